#pragma once
// Point sources: text files of "x y [z]" lines (LAS files too), the demo
// cloud and seeded uniform clouds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::formats {

struct TInputPoint {
  double X = 0;
  double Y = 0;
  double Z = 0;
};

// One whole token as a double ('+' allowed in front), finite unless
// AllowNonFinite; on false, Problem names the token.
[[nodiscard]] bool ParseNumber(std::string_view Token, double& Value, std::string& Problem,
                               bool AllowNonFinite = false);

// Limits that refuse input that is no point file (a device of zeros, a
// stream without end) with a message instead of running out of memory: the
// line length, and the point count, kDefaultMaxInputPoints unless the caller
// asks for more, never above kMaxInputPoints.
inline constexpr size_t kMaxPointLineBytes = 64 * 1024;
inline constexpr size_t kMaxInputPoints = 2147483647;  // point numbers are 32-bit
inline constexpr size_t kDefaultMaxInputPoints = 50000000;

// The file name that means standard input, and how messages name it.
inline constexpr std::string_view kStandardInputName = "-";
inline constexpr std::string_view kStandardInputLabel = "<stdin>";

// One line of a point file. A '#' and everything after it is a comment;
// blank and comment-only lines are skipped (IsPoint false, result true). A point line
// holds 2 or 3 finite numbers separated by blanks or tabs; z defaults to 0.
// On false, Problem says what is wrong with the line.
[[nodiscard]] bool ParsePointLine(std::string_view Line, TInputPoint& Point, bool& IsPoint,
                                  std::string& Problem);

// A whole file's text; Name is used in messages, which read
// "NAME:LINE: problem". Points is filled only on success; more than
// MaxPoints points (at most kMaxInputPoints) is a problem.
[[nodiscard]] bool ParsePointText(std::string_view Text, std::string_view Name,
                                  std::vector<TInputPoint>& Points, std::string& Error,
                                  size_t MaxPoints = kDefaultMaxInputPoints);

// Reads and parses the file at Path ("-": standard input); a file that cannot
// be read, is malformed, passes a limit above (MaxPoints for the count) or
// holds no point gives an error naming it.
[[nodiscard]] bool ReadPointFile(const std::string& Path, std::vector<TInputPoint>& Points,
                                 std::string& Error, size_t MaxPoints = kDefaultMaxInputPoints);

// The window's cloud: 1000 points from the demo seed, whole numbers.
[[nodiscard]] std::vector<TInputPoint> DemoPoints();

// Count points with x, y, z uniform doubles in [0, 500) x [0, 300) x [0, 255),
// each coordinate made of 53 random bits from two draws of the demo's
// generator started at Seed.
[[nodiscard]] std::vector<TInputPoint> RandomPoints(int32_t Count, uint32_t Seed);

}  // namespace varnel::formats
