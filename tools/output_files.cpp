#include "tools/output_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace varnel::cli {
namespace fs = std::filesystem;
namespace {

std::string Reason(int Code) { return std::strerror(Code); }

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
      Error = Option + ": cannot write '" + Path + "': folder '" + folder.string() +
              "' does not exist";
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
  // New files get the usual permissions: 0666 less the process umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = 0666 & ~mask;

  for (TOutput& o : FOutputs) {
    if (o.Direct) continue;
    const fs::path target = o.Target;
    // A hidden name beside the target, so that the rename stays in one folder.
    std::string name(1, '.');
    name.append(target.filename().string());
    name.append(".XXXXXX");
    std::string pattern = (target.parent_path() / name).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      Error = o.Option + ": cannot write '" + o.Path + "': " + Reason(errno);
      RemoveTemporaries();
      return false;
    }
    o.Temporary = pattern;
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
    if (o.Direct) {
      const int fd = ::open(o.Target.c_str(), O_WRONLY | O_TRUNC);
      if (fd < 0 || !WriteAll(fd, o.Content)) {
        const int code = errno;
        if (fd >= 0) ::close(fd);
        Error = o.Option + ": cannot write '" + o.Path + "': " + Reason(code);
        RemoveTemporaries();
        return false;
      }
      ::close(fd);
      continue;
    }
    if (std::rename(o.Temporary.c_str(), o.Target.c_str()) != 0) {
      Error = o.Option + ": cannot write '" + o.Path + "': " + Reason(errno);
      RemoveTemporaries();
      return false;
    }
    o.Temporary.clear();
  }
  return true;
}

}  // namespace varnel::cli
