/*
 * Splits lines into tokens and loads files, reporting failure as false plus a message that names
 * the path; ReadTextFile turns directories away itself, then leaves opening and its error text to
 * OpenForReading.
 */
#include "formats/text_file.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace varnel::formats {

// The tokens are views into Line's characters, valid only while that text lives.
std::vector<std::string_view> Tokens(std::string_view Line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < Line.size()) {
    while (i < Line.size() && IsBlank(Line[i])) ++i;
    // Reached after trailing blanks; without it "a " would yield "a" and an empty token.
    if (i >= Line.size()) break;
    const size_t start = i;
    while (i < Line.size() && !IsBlank(Line[i])) ++i;
    out.push_back(Line.substr(start, i - start));
  }
  return out;
}

std::string Quoted(std::string_view Token) {
  constexpr size_t kMaxShown = 40;
  std::string text(1, '\'');
  text.append(Token.substr(0, kMaxShown));
  if (Token.size() > kMaxShown) text.append("...");
  text.push_back('\'');
  return text;
}

bool OpenForReading(const std::string& Path, std::ifstream& In, std::string& Error) {
  // Cleared so a code left by an earlier call is not reported as the reason.
  errno = 0;
  In.open(Path, std::ios::binary);
  if (In) return true;
  const int code = errno;
  Error = "cannot read '" + Path + "'" + (code != 0 ? std::string(": ") + std::strerror(code) : "");
  return false;
}

bool ReadTextFile(const std::string& Path, std::string& Text, std::string& Error) {
  std::error_code ec;
  // Passing ec keeps this from throwing; a missing path gives false here and fails in
  // OpenForReading.
  if (std::filesystem::is_directory(Path, ec)) {
    Error = "cannot read '" + Path + "': it is a directory";
    return false;
  }
  std::ifstream in;
  if (!OpenForReading(Path, in, Error)) return false;
  Text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    Error = "cannot read '" + Path + "': read error";
    return false;
  }
  return true;
}

}  // namespace varnel::formats
