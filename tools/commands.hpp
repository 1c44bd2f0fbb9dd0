#pragma once
// The two subcommands of varnel-cli, callable without a process.

#include <cstdint>
#include <ostream>
#include <string>

#include "formats/point_input.hpp"

namespace varnel::cli {

inline constexpr uint32_t kDefaultRandomSeed = 12345;

struct TInputOptions {
  bool Demo = false;
  int64_t RandomCount = -1;  // -1: not chosen
  uint32_t Seed = kDefaultRandomSeed;
  std::string InFile;  // empty: not chosen; "-": standard input
  int64_t MaxPoints = static_cast<int64_t>(formats::kDefaultMaxInputPoints);  // of --in
};

struct TTriangulateOptions {
  TInputOptions Input;
  std::string EdgesFile;
  std::string ObjFile;
  std::string PlyFile;
  std::string SvgFile;
  bool Check = false;
  bool ShowProgress = false;  // a bar on stderr while the run lasts
  int32_t Threads = 0;        // 0: as many as the machine has
  // Constraint lines and a boundary (block text or GeoJSON); --in may also
  // name a block text file holding points, constraints and parameters.
  std::string ConstraintsFile;
  std::string BoundaryFile;
  bool EqualHeight = false;
  bool ReportCrossings = false;   // report crossing constraints and stop
  bool BoundaryClipOnly = false;  // the boundary only clips, it is no constraint
};

struct TOutlineOptions {
  TInputOptions Input;
  std::string OutFile;
  std::string SvgFile;
  std::string GeoJsonFile;
  bool ShowProgress = false;  // a bar on stderr while the tracing lasts
};

// Each returns the exit status: 0 done, 1 bad input (all points on one line
// included), a failed run, a failed write or (triangulate --check) a failed
// check. Results go to Out as
// "key: value" lines, messages to Err.
[[nodiscard]] int RunTriangulate(const TTriangulateOptions& Options, std::ostream& Out,
                                 std::ostream& Err);
[[nodiscard]] int RunOutline(const TOutlineOptions& Options, std::ostream& Out, std::ostream& Err);

}  // namespace varnel::cli
