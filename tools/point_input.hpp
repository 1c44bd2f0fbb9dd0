#pragma once
// The point sources of varnel-cli: text files of "x y [z]" lines, the demo
// cloud and seeded uniform clouds.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::cli {

struct TInputPoint {
  double X = 0;
  double Y = 0;
  double Z = 0;
};

// One whole token as a finite double ('+' allowed in front); on false,
// Problem names the token.
[[nodiscard]] bool ParseNumber(std::string_view Token, double& Value, std::string& Problem);

// One line of a point file. Blank lines and lines whose first non-blank
// character is '#' are skipped (IsPoint false, result true). A point line
// holds 2 or 3 finite numbers separated by blanks or tabs; z defaults to 0.
// On false, Problem says what is wrong with the line.
[[nodiscard]] bool ParsePointLine(std::string_view Line, TInputPoint& Point, bool& IsPoint,
                                  std::string& Problem);

// A whole file's text; Name is used in messages, which read
// "NAME:LINE: problem". Points is filled only on success.
[[nodiscard]] bool ParsePointText(std::string_view Text, std::string_view Name,
                                  std::vector<TInputPoint>& Points, std::string& Error);

// Reads and parses the file at Path; a file that cannot be read gives an
// error naming it.
[[nodiscard]] bool ReadPointFile(const std::string& Path, std::vector<TInputPoint>& Points,
                                 std::string& Error);

// The window's cloud: 1000 points from the demo seed, whole numbers.
[[nodiscard]] std::vector<TInputPoint> DemoPoints();

// Count points with x, y, z uniform doubles in [0, 500) x [0, 300) x [0, 255),
// each coordinate made of 53 random bits from two draws of the demo's
// generator started at Seed.
[[nodiscard]] std::vector<TInputPoint> RandomPoints(int32_t Count, uint32_t Seed);

}  // namespace varnel::cli
