#pragma once
// varnel-cli crossings: the crossings of a polyline set, and the set with
// the crossings inserted, callable without a process.

#include <ostream>
#include <string>

namespace varnel::cli {

struct TCrossingsOptions {
  std::string InFile;
  std::string Mode = "all";  // all, self or between
  std::string OutFile;
  std::string InsertFile;
  std::string SvgFile;
  std::string GeoJsonFile;
};

// Exit status: 0 done, 1 bad input, a search that cannot run, a set that
// stays unnoded after insertion, or a failed write (nothing is written then).
// Results go to Out as "key: value" lines, messages to Err.
[[nodiscard]] int RunCrossings(const TCrossingsOptions& Options, std::ostream& Out,
                               std::ostream& Err);

}  // namespace varnel::cli
