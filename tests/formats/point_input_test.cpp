/*
 * Checks how point clouds get in, from a single line of text up to whole files and pipes, and what
 * the built-in demo and random clouds contain. Single lines run through a table of accepted and
 * refused forms; text and file tests then add line numbers, comments, byte order marks and size
 * limits. A refused text must leave the caller's list as it was, while a successful read replaces
 * it. The pipe test depends on its order of closing and joining, since a writer thread feeds the
 * reader until the reading end is gone.
 */
#include "formats/point_input.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/tools/temp_folder.hpp"

namespace varnel::formats {
namespace {

using cli::TTempFolder;

// One row of the table: the line, whether it parses, whether it holds a point, and either that
// point or a piece of the expected message. A blank or comment line parses but holds no point.
struct TLineCase {
  const char* Line;
  bool Ok;
  bool IsPoint;
  TInputPoint Point;
  const char* Problem;  // part of the message when not Ok
};

// GoogleTest finds this overload by the argument's type and uses it to show a failing row;
// otherwise it would dump the struct's raw bytes.
void PrintTo(const TLineCase& c, std::ostream* os) { *os << "line \"" << c.Line << "\""; }

class PointLineTest : public ::testing::TestWithParam<TLineCase> {};

TEST_P(PointLineTest, ParsesOrNamesTheProblem) {
  const TLineCase& c = GetParam();
  // The start values differ from those in the table, so a field left unwritten is noticed, such as
  // the Z that has to become 0 for '1 2'. Likewise isPoint starts true and must be set to false
  // for a blank line.
  TInputPoint p{-7, -7, -7};
  bool isPoint = true;
  std::string problem;
  const bool ok = ParsePointLine(c.Line, p, isPoint, problem);
  ASSERT_EQ(ok, c.Ok) << "line '" << c.Line << "': " << problem;
  // For a refused line only the message is checked; nothing is asked of the point.
  if (!ok) {
    EXPECT_NE(problem.find(c.Problem), std::string::npos) << problem;
    return;
  }
  EXPECT_EQ(isPoint, c.IsPoint);
  if (c.IsPoint) {
    EXPECT_EQ(p.X, c.Point.X);
    EXPECT_EQ(p.Y, c.Point.Y);
    EXPECT_EQ(p.Z, c.Point.Z);
  }
}

// A '#' ends the line wherever it stands, even directly after a digit, so '1 # 2 3' has one field
// and '1 2 3 4 # note' has four. One leading plus is allowed, but neither two nor a plus alone. A
// number too large for a double is told apart from text that is no number.
INSTANTIATE_TEST_SUITE_P(
    Lines, PointLineTest,
    ::testing::Values(TLineCase{"", true, false, {}, ""}, TLineCase{"   \t  ", true, false, {}, ""},
                      TLineCase{"# x y z", true, false, {}, ""},
                      TLineCase{"   # indented comment 1 2 3", true, false, {}, ""},
                      TLineCase{"1 2", true, true, {1, 2, 0}, ""},
                      TLineCase{"1.5 -2.25 3e2", true, true, {1.5, -2.25, 300}, ""},
                      TLineCase{"\t0.1\t\t0.2  0.3\r", true, true, {0.1, 0.2, 0.3}, ""},
                      TLineCase{"+4 -0 1e-300", true, true, {4, -0.0, 1e-300}, ""},
                      TLineCase{"1", false, false, {}, "found 1 field"},
                      TLineCase{"1 2 3 4", false, false, {}, "found 4 fields"},
                      TLineCase{"1 2 3 # note", true, true, {1, 2, 3}, ""},
                      TLineCase{"0 0#note 5", true, true, {0, 0, 0}, ""},
                      TLineCase{"1 # 2 3", false, false, {}, "found 1 field"},
                      TLineCase{"1 2 3 4 # note", false, false, {}, "found 4 fields"},
                      TLineCase{"1 2 x", false, false, {}, "not a number: 'x'"},
                      TLineCase{"1 2 3x", false, false, {}, "not a number: '3x'"},
                      TLineCase{"1,5 2", false, false, {}, "not a number: '1,5'"},
                      TLineCase{"1;2 3", false, false, {}, "not a number"},
                      TLineCase{"nan 1", false, false, {}, "not a finite number: 'nan'"},
                      TLineCase{"1 inf", false, false, {}, "not a finite number: 'inf'"},
                      TLineCase{"1 -infinity", false, false, {}, "not a finite number"},
                      TLineCase{"1e400 2", false, false, {}, "out of range: '1e400'"},
                      TLineCase{"0x10 2", false, false, {}, "not a number: '0x10'"},
                      TLineCase{"++1 2", false, false, {}, "not a number"},
                      TLineCase{"+ 2", false, false, {}, "not a number: '+'"}));

TEST(PointText, SkipsCommentsAndBlanksAndKeepsOrder) {
  std::vector<TInputPoint> points;
  std::string error;
  // The text combines a UTF-8 byte order mark before the comment, a blank line, a CR before the
  // line feed and a last line without a line end.
  ASSERT_TRUE(
      ParsePointText("\xEF\xBB\xBF# header\n\n1 2\r\n  3 4 5\n6 7", "pts.txt", points, error))
      << error;
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].X, 1);
  EXPECT_EQ(points[1].Z, 5);
  EXPECT_EQ(points[2].Y, 7);
}

TEST(PointText, ErrorNamesFileAndLineAndKeepsTheListUntouched) {
  std::vector<TInputPoint> points{{9, 9, 9}};
  std::string error;
  EXPECT_FALSE(ParsePointText("# c\n1 2\n\n3 4 5 6\n7 8\n", "data/in.xyz", points, error));
  // The faulty line is the fourth in the file although it is only the second with numbers, because
  // comment and blank lines are counted too.
  EXPECT_EQ(error, "data/in.xyz:4: expected 2 or 3 numbers (x y [z]), found 4 fields");
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].X, 9);

  // The length of 7 covers the whole literal, and the NUL appended next falls on the second line,
  // which the message has to name.
  std::string withNul("1 2\n3 4", 7);
  withNul.push_back('\0');
  EXPECT_FALSE(ParsePointText(withNul, "bin", points, error));
  EXPECT_EQ(error.rfind("bin:2:", 0), 0u) << error;
}

TEST(PointLine, LongJunkIsCutShortInTheMessage) {
  TInputPoint p;
  bool isPoint = false;
  std::string problem;
  EXPECT_FALSE(ParsePointLine("1 " + std::string(5000, 'z'), p, isPoint, problem));
  // The field is 5000 characters long, but the message quotes only its beginning, followed by
  // dots.
  EXPECT_LT(problem.size(), 80u) << problem;
  EXPECT_NE(problem.find("zzz...'"), std::string::npos) << problem;
}

TEST(PointText, EmptyTextGivesNoPoints) {
  // Unlike a failed parse, a successful one replaces the list, so the old point must be gone even
  // though the text yields none.
  std::vector<TInputPoint> points{{1, 1, 1}};
  std::string error;
  EXPECT_TRUE(ParsePointText("", "e", points, error));
  EXPECT_TRUE(points.empty());
}

TEST(PointText, LongLinesUpToTheLimitAndTheLineNamedPastIt) {
  // The byte order mark is a literal of its own because a hex escape runs on over every hex digit;
  // joined to the text it would swallow the 1 that follows.
  const std::string text =
      "\xEF\xBB\xBF"
      "1 2 # " +
      std::string(50000, 'c') + "\n3 4\n5 6";
  std::vector<TInputPoint> points;
  std::string error;
  ASSERT_TRUE(ParsePointText(text, "t", points, error)) << error;
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].X, 1);
  EXPECT_EQ(points[2].Y, 6);
  // Apart from its length the second line is a valid point with trailing spaces, so only the
  // length limit can refuse it.
  const std::string tooLong = "1 2\n3 4" + std::string(kMaxPointLineBytes, ' ') + "\n";
  EXPECT_FALSE(ParsePointText(tooLong, "t", points, error));
  EXPECT_NE(error.find("t:2: line longer than"), std::string::npos) << error;
  // These are the three points of the successful parse above, untouched by the failure.
  EXPECT_EQ(points.size(), 3u);
}

TEST(PointFile, LinesAcrossReadsParseWhole) {
  // Some megabytes, so that lines straddle the reader's pieces.
  const TTempFolder folder;
  const std::string path = (folder.Path() / "big.xyz").string();
  constexpr int kLines = 300000;
  {
    std::ofstream out(path);
    // The text after '#' makes the file larger without adding fields. X grows with each line, so a
    // line lost or split between two reads would show at once.
    for (int i = 0; i < kLines; ++i) out << i << ".5 " << (i % 977) << " # point " << i << "\n";
  }
  std::vector<TInputPoint> points;
  std::string error;
  ASSERT_TRUE(ReadPointFile(path, points, error)) << error;
  ASSERT_EQ(points.size(), static_cast<size_t>(kLines));
  for (int i = 0; i < kLines; ++i) {
    // Stops at the first wrong point, where an expectation could report hundreds of thousands of
    // failures.
    ASSERT_EQ(points[static_cast<size_t>(i)].X, i + 0.5) << i;
    ASSERT_EQ(points[static_cast<size_t>(i)].Y, i % 977) << i;
  }
}

TEST(PointFile, InputThatIsNoPointFileIsRefusedClearly) {
  const TTempFolder folder;
  std::vector<TInputPoint> points;
  std::string error;
  struct TCase {
    std::string Text;
    const char* Message;
  };
  // A file without a single point is an error, whereas ParsePointText accepts an empty text. In
  // the last case the NUL bytes begin on the third line, after two valid points.
  const TCase cases[] = {
      {"", "holds no points"},
      {"# only a comment\n\n   \n# another\n", "holds no points"},
      {"1 2\n3 4\n" + std::string(100, '\0'), ":3: not a text line (NUL byte)"},
  };
  for (const TCase& c : cases) {
    const std::string path = (folder.Path() / "in.xyz").string();
    // The unnamed stream is destroyed at the end of this statement, so the file is closed before
    // it is read.
    std::ofstream(path, std::ios::binary) << c.Text;
    EXPECT_FALSE(ReadPointFile(path, points, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.Message), std::string::npos) << error;
  }
  // A device of zeros never ends; the first bytes refuse it.
  EXPECT_FALSE(ReadPointFile("/dev/zero", points, error));
  EXPECT_EQ(error, "/dev/zero:1: not a text line (NUL byte)");
}

// Valid lines that never end stop at the point limit, not when memory runs
// out: a writer fills a pipe with points until the reader has gone.
TEST(PointFile, AnEndlessStreamStopsAtThePointLimit) {
  // By default a write to a pipe that nobody reads kills the process. With the signal ignored
  // write returns -1 instead, and that is what ends the writer's loop. The setting holds for the
  // whole test process.
  std::signal(SIGPIPE, SIG_IGN);
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(ends), 0);
  // The descriptor is copied into the thread, which then owns the writing end and closes it
  // itself.
  std::thread writer([fd = ends[1]] {
    const std::string lines = "1 2\n3 4 5\n";
    while (::write(fd, lines.data(), lines.size()) > 0) {
    }
    ::close(fd);
  });
  const std::string path = "/dev/fd/" + std::to_string(ends[0]);
  std::vector<TInputPoint> points;
  std::string error;
  const bool read = ReadPointFile(path, points, error, 1000);
  ::close(ends[0]);
  // Joining is possible only after the reading end is closed: until then the writer may be blocked
  // on a full pipe and would never finish.
  writer.join();
  EXPECT_FALSE(read);
  EXPECT_EQ(error, path + ":1001: more than 1000 points, the input limit");
  // A pipe is read from its first byte (no signature test takes bytes away).
  ASSERT_EQ(::pipe(ends), 0);
  const std::string two = "10 20\n30 40\n";
  // These few bytes fit into the pipe's buffer, so no second thread is needed. Closing the writing
  // end before the read is what lets the reader meet an end of input.
  ASSERT_EQ(::write(ends[1], two.data(), two.size()), static_cast<ssize_t>(two.size()));
  ::close(ends[1]);
  ASSERT_TRUE(ReadPointFile("/dev/fd/" + std::to_string(ends[0]), points, error)) << error;
  ::close(ends[0]);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].X, 10);
  EXPECT_EQ(points[0].Y, 20);
  // The same limit for text in memory; the last point within it is taken.
  EXPECT_FALSE(ParsePointText("1 2\n3 4\n5 6\n", "t", points, error, 2));
  // The limit itself is still allowed: the third point breaks a limit of 2, and the two-point text
  // below passes with the same limit.
  EXPECT_EQ(error, "t:3: more than 2 points, the input limit");
  ASSERT_TRUE(ParsePointText("1 2\n3 4\n", "t", points, error, 2)) << error;
  EXPECT_EQ(points.size(), 2u);
}

TEST(PointFile, UnreadableFilesAreNamed) {
  const TTempFolder folder;
  std::vector<TInputPoint> points;
  std::string error;
  const std::string missing = (folder.Path() / "missing.xyz").string();
  EXPECT_FALSE(ReadPointFile(missing, points, error));
  EXPECT_NE(error.find("'" + missing + "'"), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;

  // A folder exists and so needs a message of its own, different from the one for a missing file.
  EXPECT_FALSE(ReadPointFile(folder.Path().string(), points, error));
  EXPECT_NE(error.find("directory"), std::string::npos) << error;

  const std::string good = (folder.Path() / "good.xyz").string();
  std::ofstream(good) << "1 2 3\n4 5\n";
  ASSERT_TRUE(ReadPointFile(good, points, error)) << error;
  EXPECT_EQ(points.size(), 2u);
}

TEST(PointSources, DemoCloudIsTheWindowsCloud) {
  const std::vector<TInputPoint> points = DemoPoints();
  ASSERT_EQ(points.size(), 1000u);
  // The first and the last point are pinned together, so a change in the order or number of the
  // values drawn would show at one end or the other.
  EXPECT_EQ(points[0].X, 192);
  EXPECT_EQ(points[0].Y, 86);
  EXPECT_EQ(points[0].Z, 20);
  EXPECT_EQ(points[999].X, 430);
  EXPECT_EQ(points[999].Y, 194);
  EXPECT_EQ(points[999].Z, 238);
}

TEST(PointSources, RandomCloudIsSeededUniformAndInsideTheBox) {
  // Two clouds share a seed and must agree point by point; the third differs only in its seed and
  // must not.
  const std::vector<TInputPoint> a = RandomPoints(5000, 7);
  const std::vector<TInputPoint> b = RandomPoints(5000, 7);
  const std::vector<TInputPoint> c = RandomPoints(5000, 8);
  ASSERT_EQ(a.size(), 5000u);
  int differing = 0;
  int wholeX = 0;
  double sumX = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].X, b[i].X);
    EXPECT_EQ(a[i].Z, b[i].Z);
    if (a[i].X != c[i].X) ++differing;
    if (a[i].X == std::floor(a[i].X)) ++wholeX;
    // The ranges are half open: 0 is allowed, while 500, 300 and 255 themselves are not.
    EXPECT_TRUE(a[i].X >= 0 && a[i].X < 500) << a[i].X;
    EXPECT_TRUE(a[i].Y >= 0 && a[i].Y < 300) << a[i].Y;
    EXPECT_TRUE(a[i].Z >= 0 && a[i].Z < 255) << a[i].Z;
    sumX += a[i].X;
  }
  // Leaves room for a few X values that coincide by chance between the two seeds.
  EXPECT_GT(differing, 4990);
  EXPECT_LT(wholeX, 5);  // continuous values, not the demo's grid
  // Uniform values below 500 average 250, and the mean of 5000 of them strays by about 2 (144
  // divided by the root of 5000), so 10 is a wide margin that still reveals a lopsided spread.
  EXPECT_NEAR(sumX / 5000, 250, 10);
  EXPECT_TRUE(RandomPoints(0, 1).empty());
}

}  // namespace
}  // namespace varnel::formats
