/*
 * Turns point text into coordinate triples, and builds clouds from the random generator as well.
 * ReadPointFile loads a whole file and passes it to ParsePointText, which cuts it into lines for
 * ParsePointLine, which in turn gives each token to ParseNumber. The first failure ends the whole
 * read: the lower functions describe only the problem, and ParsePointText puts the name and line
 * number in front. Points gather in a local vector that replaces the caller's at the very end.
 * DemoPoints and RandomPoints skip the text path.
 */
#include "tools/point_input.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/lcg_random.hpp"

namespace varnel::cli {
namespace {

// The carriage return counts as blank, so lines ending in CR LF parse like those ending in LF. The
// newline is absent because ParsePointText has already split on it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The token as quoted in a message, cut short when it is long.
std::string Quoted(std::string_view Token) {
  constexpr size_t kMaxShown = 40;
  std::string text(1, '\'');
  text.append(Token.substr(0, kMaxShown));
  if (Token.size() > kMaxShown) text.append("...");
  text.push_back('\'');
  return text;
}

}  // namespace

bool ParseNumber(std::string_view Token, double& Value, std::string& Problem) {
  std::string_view digits = Token;
  // from_chars takes no leading '+', which people do write.
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-' && digits[1] != '+') {
    // A plus followed by another sign stays in place: stripped, "+-5" would be accepted as -5, but
    // with its plus from_chars refuses it.
    digits.remove_prefix(1);
  }
  const char* first = digits.data();
  const char* last = digits.data() + digits.size();
  const auto result = std::from_chars(first, last, Value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    Problem = "number out of range: " + Quoted(Token);
    return false;
  }
  // Stopping early is a failure too: "1.5x" yields 1.5 with the pointer at the x, so the token as
  // a whole is no number.
  if (result.ec != std::errc{} || result.ptr != last) {
    Problem = "not a number: " + Quoted(Token);
    return false;
  }
  // from_chars accepts "inf" and "nan" as valid input, so they have to be refused here.
  if (!std::isfinite(Value)) {
    Problem = "not a finite number: " + Quoted(Token);
    return false;
  }
  return true;
}

bool ParsePointLine(std::string_view Line, TInputPoint& Point, bool& IsPoint,
                    std::string& Problem) {
  IsPoint = false;
  std::string_view tokens[3];
  size_t count = 0;
  size_t fields = 0;
  size_t i = 0;
  while (true) {
    while (i < Line.size() && IsBlank(Line[i])) ++i;
    if (i >= Line.size()) break;
    // Only a '#' that opens the line makes a comment. In "1 2 # note" it is an ordinary token, and
    // the line fails with 4 fields.
    if (fields == 0 && Line[i] == '#') return true;
    const size_t start = i;
    while (i < Line.size() && !IsBlank(Line[i])) ++i;
    // Storage stops at three tokens while fields keeps counting, so the message can give the true
    // number found.
    if (count < 3) tokens[count++] = Line.substr(start, i - start);
    ++fields;
  }
  if (fields == 0) return true;
  if (fields < 2 || fields > 3) {
    Problem = "expected 2 or 3 numbers (x y [z]), found " + std::to_string(fields) +
              (fields == 1 ? " field" : " fields");
    return false;
  }
  double values[3] = {0, 0, 0};
  for (size_t k = 0; k < count; ++k) {
    if (!ParseNumber(tokens[k], values[k], Problem)) return false;
  }
  Point = TInputPoint{values[0], values[1], values[2]};
  IsPoint = true;
  return true;
}

bool ParsePointText(std::string_view Text, std::string_view Name,
                    std::vector<TInputPoint>& Points, std::string& Error) {
  // A byte-order mark some editors put at the start is not part of line 1.
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);
  std::vector<TInputPoint> points;
  size_t lineNumber = 0;
  size_t pos = 0;
  while (pos < Text.size()) {
    ++lineNumber;
    size_t end = Text.find('\n', pos);
    if (end == std::string_view::npos) end = Text.size();
    const std::string_view line = Text.substr(pos, end - pos);
    // Stepping past the newline means that a final newline starts no extra line; without one, pos
    // ends beyond the size and the loop stops as well.
    pos = end + 1;
    if (line.find('\0') != std::string_view::npos) {
      Error = std::string(Name) + ":" + std::to_string(lineNumber) + ": not a text line (NUL byte)";
      return false;
    }
    TInputPoint point;
    bool isPoint = false;
    std::string problem;
    if (!ParsePointLine(line, point, isPoint, problem)) {
      Error = std::string(Name) + ":" + std::to_string(lineNumber) + ": " + problem;
      return false;
    }
    if (isPoint) points.push_back(point);
  }
  Points = std::move(points);
  return true;
}

bool ReadPointFile(const std::string& Path, std::vector<TInputPoint>& Points,
                   std::string& Error) {
  // With an error code the directory test returns false instead of throwing, so a missing path
  // goes on to the open below, which reports the reason.
  std::error_code ec;
  if (std::filesystem::is_directory(Path, ec)) {
    Error = "cannot read '" + Path + "': it is a directory";
    return false;
  }
  // Cleared first so that a code left by an earlier call is not reported as the cause; if it is
  // still 0 after a failed open, the message gives no reason.
  errno = 0;
  std::ifstream in(Path, std::ios::binary);
  if (!in) {
    const int code = errno;
    Error = "cannot read '" + Path + "'" + (code != 0 ? std::string(": ") + std::strerror(code) : "");
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    Error = "cannot read '" + Path + "': read error";
    return false;
  }
  return ParsePointText(text, Path, Points, Error);
}

std::vector<TInputPoint> DemoPoints() {
  std::vector<TInputPoint> points;
  points.reserve(kDemoPointCount);
  GenerateDemoCloud([&points](double x, double y, double z) { points.push_back({x, y, z}); });
  return points;
}

std::vector<TInputPoint> RandomPoints(int32_t Count, uint32_t Seed) {
  TLcgRandom rng(Seed);
  // 26 + 27 high bits of two successive states make one double in [0, 1).
  auto unit = [&rng]() {
    const double high = rng.Random(1u << 26);
    const double low = rng.Random(1u << 27);
    // The factor is 2^27 and the divisor 2^53. The largest sum is (2^26 - 1) * 2^27 + 2^27 - 1 =
    // 2^53 - 1, which a double holds exactly, so the quotient stays below 1.
    return (high * 134217728.0 + low) / 9007199254740992.0;
  };
  auto scaled = [&unit](double extent) {
    const double v = unit() * extent;
    // Keeps the upper bound exclusive: a product equal to extent becomes the next double below it.
    return v < extent ? v : std::nextafter(extent, 0.0);
  };
  std::vector<TInputPoint> points;
  // Must come before the cast, which would turn a negative count into a huge reservation.
  if (Count <= 0) return points;
  points.reserve(static_cast<size_t>(Count));
  for (int32_t i = 0; i < Count; ++i) {
    // The draw order x, y, z is part of the result: swapping these lines gives another cloud for
    // the same seed.
    const double x = scaled(500.0);
    const double y = scaled(300.0);
    const double z = scaled(255.0);
    points.push_back({x, y, z});
  }
  return points;
}

}  // namespace varnel::cli
