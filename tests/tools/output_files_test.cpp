/*
 * Checks that a set of output files is written as a whole or not at all, and that the progress bar
 * draws what it should. The output tests follow the order a command uses: protect the input, add
 * the targets under their option names, set the content by the same names, then commit. They look
 * at the real folder afterwards, counting its entries to catch temporaries left behind. One test
 * forks a child so that a signal can end a commit halfway without ending the test run.
 */
#include "tools/output_files.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/tools/temp_folder.hpp"
#include "tools/progress_bar.hpp"

namespace varnel::cli {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Names that begin with a dot are counted too, which matters because the temporaries have such
// names.
int EntriesIn(const fs::path& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
  return n;
}

TEST(OutputSet, WritesEveryFileWholeAndReplacesOldContent) {
  const TTempFolder folder;
  const fs::path a = folder.Path() / "a.txt";
  const fs::path b = folder.Path() / "b.txt";
  // The old text is longer than the new one, so a write that did not replace the file whole would
  // leave a tail behind.
  std::ofstream(a) << "old content that is longer than the new one\n";
  TOutputSet outputs;
  std::string error;
  ASSERT_TRUE(outputs.Add("--a", a.string(), error)) << error;
  ASSERT_TRUE(outputs.Add("--b", b.string(), error)) << error;
  outputs.SetContent("--a", "new\n");
  outputs.SetContent("--b", std::string(100000, 'x'));
  ASSERT_TRUE(outputs.Commit(error)) << error;
  EXPECT_EQ(Slurp(a), "new\n");
  EXPECT_EQ(Slurp(b).size(), 100000u);
  EXPECT_EQ(EntriesIn(folder.Path()), 2);  // no temporaries left
}

TEST(OutputSet, RefusesBadTargetsBeforeAnyWork) {
  const TTempFolder folder;
  const fs::path input = folder.Path() / "in.xyz";
  std::ofstream(input) << "1 2\n";
  struct TCase {
    std::string Path;
    const char* Message;
  };
  const TCase cases[] = {
      {(folder.Path() / "no-such-folder" / "x.svg").string(), "does not exist"},
      {folder.Path().string(), "is a directory"},
      {"", "empty file name"},
      {input.string(), "is the --in file"},
      {(folder.Path() / "." / "in.xyz").string(), "is the --in file"},
  };
  // A fresh set for each case keeps one target from clashing with another. The input is protected
  // first, since Add is where the refusal must come. The last case spells the input with an extra
  // "." and must still be recognised as the same file.
  for (const TCase& c : cases) {
    TOutputSet outputs;
    outputs.Protect("--in", input.string());
    std::string error;
    EXPECT_FALSE(outputs.Add("--svg", c.Path, error)) << c.Path;
    EXPECT_NE(error.find(c.Message), std::string::npos) << c.Path << ": " << error;
  }
  TOutputSet outputs;
  std::string error;
  const fs::path same = folder.Path() / "same.txt";
  ASSERT_TRUE(outputs.Add("--obj", same.string(), error));
  // The test never creates same.txt, so two spellings of one path must be matched before there is
  // a file to compare. The message puts the newly added option first and the earlier one second.
  EXPECT_FALSE(outputs.Add("--svg", (folder.Path() / "." / "same.txt").string(), error));
  EXPECT_NE(error.find("--svg and --obj name the same file"), std::string::npos) << error;
}

TEST(OutputSet, AFailedWriteLeavesNoFileAnywhere) {
  const TTempFolder folder;
  const fs::path first = folder.Path() / "first.txt";
  const fs::path lost = folder.Path() / "lost";
  fs::create_directory(lost);
  std::ofstream(first) << "keep me\n";
  TOutputSet outputs;
  std::string error;
  ASSERT_TRUE(outputs.Add("--a", first.string(), error));
  // The folder still exists here, so the target is accepted; the failure is left for Commit to
  // meet.
  ASSERT_TRUE(outputs.Add("--b", (lost / "second.txt").string(), error));
  outputs.SetContent("--a", "replaced\n");
  outputs.SetContent("--b", "second\n");
  fs::remove_all(lost);  // the folder goes away while the run works
  EXPECT_FALSE(outputs.Commit(error));
  EXPECT_NE(error.find("--b"), std::string::npos) << error;
  EXPECT_EQ(Slurp(first), "keep me\n");
  // first.txt alone remains: the temporary made for the first target must be gone as well.
  EXPECT_EQ(EntriesIn(folder.Path()), 1);
}

TEST(OutputSet, ASignalDuringTheWritesRemovesTheTemporaries) {
  // The child writes a regular file's temporary, then blocks opening a pipe
  // that has no reader; the signal comes while the temporary exists.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const TTempFolder folder;
    const fs::path regular = folder.Path() / "a.txt";
    const fs::path pipe = folder.Path() / "pipe";
    // Opening a pipe for writing blocks until a reader opens it, and here none does. That holds
    // the child inside Commit for as long as the parent needs.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it runs neither the folder's destructor nor the test
    // framework's shutdown. Code 3 means the set-up failed and code 4 that Commit returned; either
    // one fails the parent's signal check.
    if (child == 0) {
      TOutputSet outputs;
      std::string error;
      if (!outputs.Add("--a", regular.string(), error) ||
          !outputs.Add("--p", pipe.string(), error)) {
        ::_exit(3);
      }
      outputs.SetContent("--a", "content\n");
      outputs.SetContent("--p", "content\n");
      static_cast<void>(outputs.Commit(error));
      ::_exit(4);
    }
    // The wait is bounded: 2000 tries of 5 ms each make about ten seconds.
    bool temporarySeen = false;
    for (int tries = 0; tries < 2000 && !temporarySeen; ++tries) {
      for (const auto& entry : fs::directory_iterator(folder.Path())) {
        // rfind with position 0 can match at the start alone, so this is a prefix test.
        if (entry.path().filename().string().rfind(".a.txt.", 0) == 0) temporarySeen = true;
      }
      if (!temporarySeen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(temporarySeen);
    ::kill(child, sig);
    // The child must have ended before the folder is examined, or its clean-up could still be
    // under way.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child has to die of the signal itself; an ordinary exit, whatever its code, does not
    // pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(fs::exists(regular));
    EXPECT_EQ(EntriesIn(folder.Path()), 1);  // the pipe alone
  }
}

TEST(OutputSet, DevicesAreWrittenInPlace) {
  TOutputSet outputs;
  std::string error;
  ASSERT_TRUE(outputs.Add("--svg", "/dev/null", error)) << error;
  outputs.SetContent("--svg", "<svg/>");
  EXPECT_TRUE(outputs.Commit(error)) << error;
  // Renaming a temporary over the device would have left a regular file here.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(ProgressBar, ShowsThePercentageAndKeepsTheFixedRange) {
  const TTempFolder folder;
  const fs::path log = folder.Path() / "stderr.txt";
  std::FILE* stream = std::fopen(log.c_str(), "w");
  ASSERT_NE(stream, nullptr);
  {
    // The inner scope ends the bar's life before its stream is closed.
    TProgressBar bar(stream);
    bar.SetMin(7);
    bar.SetMax(50);
    EXPECT_EQ(bar.GetMin(), 0);
    EXPECT_EQ(bar.GetMax(), 100);
    EXPECT_FALSE(bar.GetStop());
    bar.SetPosition(37);
    bar.SetPosition(37);
    // The position is kept as given, 150, while the log must show 100%.
    bar.SetPosition(150);
    EXPECT_EQ(bar.GetPosition(), 150);
    bar.SetStop(true);
    EXPECT_TRUE(bar.GetStop());
    bar.Finish();
  }
  std::fclose(stream);
  const std::string text = Slurp(log);
  // Equal first and last places mean a single match, but also hold when there is none, which the
  // next line rules out.
  EXPECT_EQ(text.find("37%"), text.rfind("37%"));  // drawn once
  EXPECT_NE(text.find("37%"), std::string::npos);
  EXPECT_NE(text.find("100%"), std::string::npos);
  // A carriage return and the terminal's erase-to-end-of-line sequence leave the line blank for
  // whatever is printed next.
  EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
}

}  // namespace
}  // namespace varnel::cli
