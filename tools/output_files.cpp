#include "tools/output_files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>

namespace varnel::cli {
namespace fs = std::filesystem;
namespace {

std::string Reason(int Code) { return std::strerror(Code); }

// The temporaries that exist right now, for the signal handlers and exit
// hooks: fixed storage, slots published with an atomic flag, so a handler may
// read it at any moment and call nothing but unlink.
constexpr size_t kMaxLiveTemporaries = 32;
constexpr size_t kMaxTemporaryPath = 4096;
constexpr std::array<int, 3> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP};

struct TLiveSlot {
  std::atomic<bool> Used{false};
  char Path[kMaxTemporaryPath] = {};
};
std::array<TLiveSlot, kMaxLiveTemporaries> gLive;

void UnlinkLiveTemporaries() {
  for (TLiveSlot& slot : gLive) {
    if (slot.Used.load()) ::unlink(slot.Path);
  }
}

extern "C" void RemoveTemporariesOnSignal(int Signal) {
  UnlinkLiveTemporaries();
  // Die of the same signal, so the parent sees how the run ended.
  std::signal(Signal, SIG_DFL);
  std::raise(Signal);
}

extern "C" void RemoveTemporariesAtExit() { UnlinkLiveTemporaries(); }

std::terminate_handler gPreviousTerminate = nullptr;

void RemoveTemporariesOnTerminate() {
  UnlinkLiveTemporaries();
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
}

void InstallCleanupHooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int sig : kCleanupSignals) {
      struct sigaction previous {};
      if (::sigaction(sig, nullptr, &previous) != 0) continue;
      // A signal the caller chose to ignore (nohup) stays ignored.
      if (previous.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = RemoveTemporariesOnSignal;
      sigemptyset(&action.sa_mask);
      for (const int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
      ::sigaction(sig, &action, nullptr);
    }
    std::atexit(RemoveTemporariesAtExit);
    gPreviousTerminate = std::set_terminate(RemoveTemporariesOnTerminate);
  });
}

// The cleanup signals blocked for the life of the object, so that a
// temporary is never created without being listed.
class TSignalsHeld {
 public:
  TSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kCleanupSignals) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &FPrevious);
  }
  ~TSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &FPrevious, nullptr); }
  TSignalsHeld(const TSignalsHeld&) = delete;
  TSignalsHeld& operator=(const TSignalsHeld&) = delete;

 private:
  sigset_t FPrevious{};
};

// Slot of a new temporary, or -1 when the table is full or the path too long
// (such a temporary is still removed on every ordinary path).
int ListLiveTemporary(const std::string& Path) {
  if (Path.size() >= kMaxTemporaryPath) return -1;
  static std::mutex guard;
  const std::lock_guard<std::mutex> lock(guard);
  for (size_t i = 0; i < gLive.size(); ++i) {
    if (gLive[i].Used.load()) continue;
    std::memcpy(gLive[i].Path, Path.c_str(), Path.size() + 1);
    gLive[i].Used.store(true);
    return static_cast<int>(i);
  }
  return -1;
}

// Called once the temporary is gone or renamed: a signal in between only
// unlinks a name that no longer exists.
void UnlistLiveTemporary(int Slot) {
  if (Slot >= 0) gLive[static_cast<size_t>(Slot)].Used.store(false);
}

bool WriteAll(int Fd, const std::string& Content) {
  const char* data = Content.data();
  size_t left = Content.size();
  while (left > 0) {
    const ssize_t n = ::write(Fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TOutputSet::~TOutputSet() { RemoveTemporaries(); }

void TOutputSet::RemoveTemporaries() {
  for (TOutput& o : FOutputs) {
    if (!o.Temporary.empty()) {
      ::unlink(o.Temporary.c_str());
      o.Temporary.clear();
    }
    UnlistLiveTemporary(o.LiveSlot);
    o.LiveSlot = -1;
  }
}

bool TOutputSet::Add(const std::string& Option, const std::string& Path, std::string& Error) {
  if (Path.empty()) {
    Error = Option + ": empty file name";
    return false;
  }
  std::error_code ec;
  fs::path target = Path;
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  const fs::file_status status = fs::status(target, ec);
  bool direct = false;
  if (fs::exists(status)) {
    if (fs::is_directory(status)) {
      Error = Option + ": '" + Path + "' is a directory";
      return false;
    }
    direct = !fs::is_regular_file(status);
  }
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (!direct) {
    if (!fs::is_directory(folder, ec)) {
      Error =
          Option + ": cannot write '" + Path + "': folder '" + folder.string() + "' does not exist";
      return false;
    }
    if (::access(folder.c_str(), W_OK) != 0) {
      Error = Option + ": cannot write '" + Path + "': " + Reason(errno);
      return false;
    }
  } else if (::access(target.c_str(), W_OK) != 0) {
    Error = Option + ": cannot write '" + Path + "': " + Reason(errno);
    return false;
  }
  // Two outputs into one file would leave only the last; compare the files
  // the names resolve to.
  const fs::path key = fs::weakly_canonical(fs::absolute(target, ec), ec);
  for (const TOutput& o : FOutputs) {
    if (!direct && !o.Direct && fs::path(o.Target) == key) {
      Error = Option + " and " + o.Option + " name the same file '" + Path + "'";
      return false;
    }
  }
  for (const auto& [option, path] : FProtected) {
    if (!direct && fs::path(path) == key) {
      Error = Option + ": '" + Path + "' is the " + option + " file; it is not overwritten";
      return false;
    }
  }
  TOutput output;
  output.Option = Option;
  output.Path = Path;
  output.Target = key.empty() ? target.string() : key.string();
  output.Direct = direct;
  FOutputs.push_back(std::move(output));
  return true;
}

void TOutputSet::Protect(const std::string& Option, const std::string& Path) {
  std::error_code ec;
  const fs::path key = fs::weakly_canonical(fs::absolute(Path, ec), ec);
  if (!ec) FProtected.emplace_back(Option, key.string());
}

void TOutputSet::SetContent(const std::string& Option, std::string Content) {
  for (TOutput& o : FOutputs) {
    if (o.Option == Option) o.Content = std::move(Content);
  }
}

bool TOutputSet::Commit(std::string& Error) {
  InstallCleanupHooks();
  // New files get the usual permissions: 0666 less the process umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = 0666 & ~mask;

  // All or nothing: every temporary is written, then every device or pipe,
  // and only then is any target replaced.
  for (TOutput& o : FOutputs) {
    if (o.Direct) continue;
    const fs::path target = o.Target;
    // A hidden name beside the target, so that the rename stays in one folder.
    std::string name(1, '.');
    name.append(target.filename().string());
    name.append(".XXXXXX");
    std::string pattern = (target.parent_path() / name).string();
    int fd = -1;
    {
      const TSignalsHeld held;
      fd = ::mkstemp(pattern.data());
      if (fd >= 0) {
        o.Temporary = pattern;
        o.LiveSlot = ListLiveTemporary(pattern);
      }
    }
    if (fd < 0) {
      Error = o.Option + ": cannot write '" + o.Path + "': " + Reason(errno);
      RemoveTemporaries();
      return false;
    }
    const bool written = WriteAll(fd, o.Content) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
      Error = o.Option + ": cannot write '" + o.Path + "': " + Reason(written ? errno : writeErrno);
      RemoveTemporaries();
      return false;
    }
  }
  for (TOutput& o : FOutputs) {
    if (!o.Direct) continue;
    const int fd = ::open(o.Target.c_str(), O_WRONLY | O_TRUNC);
    const bool written = fd >= 0 && WriteAll(fd, o.Content);
    const int code = errno;
    if (fd >= 0 && ::close(fd) != 0 && written) {
      Error = o.Option + ": cannot write '" + o.Path + "': " + Reason(errno);
      RemoveTemporaries();
      return false;
    }
    if (!written) {
      Error = o.Option + ": cannot write '" + o.Path + "': " + Reason(code);
      RemoveTemporaries();
      return false;
    }
  }
  // The renames run as one step: a signal now waits until they are done.
  const TSignalsHeld held;
  for (TOutput& o : FOutputs) {
    if (o.Direct) continue;
    if (std::rename(o.Temporary.c_str(), o.Target.c_str()) != 0) {
      Error = o.Option + ": cannot write '" + o.Path + "': " + Reason(errno);
      RemoveTemporaries();
      return false;
    }
    o.Temporary.clear();
    UnlistLiveTemporary(o.LiveSlot);
    o.LiveSlot = -1;
  }
  return true;
}

}  // namespace varnel::cli
