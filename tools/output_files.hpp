#pragma once
// Output files that appear whole or not at all. Each one is checked before
// the work starts, written to a temporary file in the same folder once every
// result is ready, and renamed over its target only after all of them (and
// every device or pipe target) were written; a failure removes every
// temporary and leaves the targets alone. Temporaries are also removed when
// the process gets SIGINT, SIGTERM or SIGHUP, exits or terminates meanwhile.

#include <string>
#include <utility>
#include <vector>

namespace varnel::cli {

class TOutputSet {
 public:
  TOutputSet() = default;
  ~TOutputSet();
  TOutputSet(const TOutputSet&) = delete;
  TOutputSet& operator=(const TOutputSet&) = delete;

  // Registers Path for the option Option (used in messages). False with an
  // error when the folder is missing or not writable, when Path is a
  // folder, or when another output already names the same file.
  [[nodiscard]] bool Add(const std::string& Option, const std::string& Path, std::string& Error);

  // Outputs may not replace this file (the input being read).
  void Protect(const std::string& Option, const std::string& Path);

  // Sets the content of the output registered for Option.
  void SetContent(const std::string& Option, std::string Content);

  // Writes every temporary, then the targets that exist but are not regular
  // files (a device such as /dev/null, a pipe: written directly, since they
  // cannot be replaced), then renames the temporaries over their targets.
  [[nodiscard]] bool Commit(std::string& Error);

  [[nodiscard]] bool Empty() const { return FOutputs.empty(); }

 private:
  struct TOutput {
    std::string Option;
    std::string Path;    // as given, for messages
    std::string Target;  // the file actually replaced (symbolic links followed)
    std::string Temporary;
    std::string Content;
    bool Direct = false;
    int LiveSlot = -1;  // in the table the signal handlers clean up
  };
  void RemoveTemporaries();

  std::vector<TOutput> FOutputs;
  std::vector<std::pair<std::string, std::string>> FProtected;  // option, resolved path
};

}  // namespace varnel::cli
