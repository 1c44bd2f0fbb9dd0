#pragma once
// What the file readers share: the blanks that part tokens, the tokens of a
// line, a token as a message quotes it, a file opened with a message naming
// it, and a whole file read into memory.

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::formats {

// Blanks within a line (the line ends are the readers' own).
[[nodiscard]] constexpr bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The tokens of a line: its runs of characters between blanks.
[[nodiscard]] std::vector<std::string_view> Tokens(std::string_view Line);

// The token in quotes, cut short when it is long, for error messages.
[[nodiscard]] std::string Quoted(std::string_view Token);

// Opens a file for binary reading; false with a message naming the file and
// the system's reason.
[[nodiscard]] bool OpenForReading(const std::string& Path, std::ifstream& In, std::string& Error);

// Reads a whole file into Text; false with a message naming the file.
[[nodiscard]] bool ReadTextFile(const std::string& Path, std::string& Text, std::string& Error);

}  // namespace varnel::formats
