/*
 * Formats doubles with std::to_chars, which ignores the locale and writes no terminating zero, so
 * each text is cut at the returned end pointer.
 */
#include "tools/number_format.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace varnel::cli {

void AppendNumber(std::string& Out, double Value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value);
  if (result.ec != std::errc{}) {
    Out += "0";  // cannot happen: 32 characters hold any shortest double
    return;
  }
  Out.append(buffer, result.ptr);
}

std::string FormatNumber(double Value) {
  std::string text;
  AppendNumber(text, Value);
  return text;
}

// 1.5 gives "1.500". Fixed notation spells out every digit, so values from 1e60 overflow the
// buffer and give "0.000".
std::string FormatMilliseconds(double Milliseconds) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, Milliseconds, std::chars_format::fixed, 3);
  if (result.ec != std::errc{}) return "0.000";
  return std::string(buffer, result.ptr);
}

}  // namespace varnel::cli
