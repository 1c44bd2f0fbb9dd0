// Runs the built varnel-cli and checks its exit status, its "key: value"
// lines and the files it writes.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/lcg_random.hpp"
#include "check/triangulation_checker.hpp"
#include "engine/triangle.hpp"
#include "tests/tools/temp_folder.hpp"

namespace varnel::cli {
namespace {

namespace fs = std::filesystem;

// Runs the built program through the shell and judges it by its exit status, its captured output
// and the files it leaves. Run quotes the arguments, redirects the three standard streams, waits
// for the end and splits stdout into name/value pairs, which the tests compare. Where exact engine
// counts matter, TDemoTriangulation builds the demo cloud again in this process as the reference.
// File gives paths in a folder that belongs to one test, so a test may create inputs, name outputs
// and count what remains. Each Run overwrites the captures of the one before, so results have to
// be taken from the returned TRun.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A trailing newline adds no empty last line, but an empty line in the middle is kept: "a\n\nb\n"
// gives "a", "" and "b", and empty text gives no lines at all. Line counts in the tests rely on
// this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Inside single quotes the shell expands nothing, but a single quote cannot be escaped there
// either. It is written by closing the quotes, adding an escaped quote and opening them again:
// it's becomes 'it'\''s'. An empty word becomes '' and so still reaches the program as an
// argument, which the usage tests with empty file names need.
std::string Quote(const std::string& word) {
  std::string out = "'";
  for (const char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out.push_back('\'');
  return out;
}

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
  // A vector rather than a map, so that tests can compare the order of the lines and a repeated
  // name stays visible as an extra entry.
  std::vector<std::pair<std::string, std::string>> Keys;  // in printed order
  // Returns the first value under the name. A missing name gives a marker text that equals no
  // expected value, so the comparison fails and shows what was absent.
  [[nodiscard]] std::string Key(const std::string& name) const {
    for (const auto& [k, v] : Keys) {
      if (k == name) return v;
    }
    return "<missing>";
  }
};

// GoogleTest builds a new fixture object for each TEST_F, so the folders are not shared between
// tests. Within one test they are, and files from an earlier Run are still there for the next.
class CliTest : public ::testing::Test {
 protected:
  // Stdin: the file the program reads as standard input.
  TRun Run(const std::vector<std::string>& args, const std::string& stdinFile = "/dev/null") {
    // The binary's path is quoted like any argument, so a build folder with spaces in its name
    // works.
    std::string command = Quote(VARNEL_CLI_BINARY);
    for (const std::string& a : args) {
      command.push_back(' ');
      command.append(Quote(a));
    }
    const fs::path out = FRunFolder.Path() / "stdout";
    const fs::path err = FRunFolder.Path() / "stderr";
    // The redirections come after the last argument. The shell empties both capture files at the
    // start of a run, so nothing of an earlier run's output can be read back.
    command.append(" >");
    command.append(Quote(out.string()));
    command.append(" 2>");
    command.append(Quote(err.string()));
    command.append(" <");
    command.append(Quote(stdinFile));
    TRun run;
    const int raw = std::system(command.c_str());
    // system returns a wait status, not an exit code, so it has to be decoded. Death by a signal
    // maps to 128 plus its number, as shells report it: signal 11 gives 139, which cannot be
    // mistaken for the program's own 0 or 1.
    run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    run.Out = Slurp(out);
    run.Err = Slurp(err);
    for (const std::string& line : Lines(run.Out)) {
      // Splits at the first ": ", so "points: 1000" gives "points" and "1000". With no separator,
      // substr takes the whole line as the name. A stray line thus still becomes an entry and
      // upsets the tests that compare names or the number of entries.
      const size_t colon = line.find(": ");
      run.Keys.emplace_back(line.substr(0, colon),
                            colon == std::string::npos ? "<no colon>" : line.substr(colon + 2));
    }
    return run;
  }
  // Builds the path and creates nothing, so it also serves for files that are expected to be
  // absent.
  fs::path File(const std::string& name) const { return FFolder.Path() / name; }

  TTempFolder FFolder;     // the files a test reads and writes
  // Kept apart from FFolder because some tests count the entries there, and the captures would be
  // counted too.
  TTempFolder FRunFolder;  // captured stdout and stderr
};

// The demo cloud triangulated in-process, to compare against the program.
struct TDemoTriangulation {
  TTriangle Triangle;
  int32_t Edges = 0;
  size_t Triangles = 0;
  // The order matters: points first, then parameters, then the triangulation, and the counts last.
  // The results of these calls are dropped, so a failed step would show up only in the comparisons
  // made later.
  TDemoTriangulation() {
    GenerateDemoCloud(
        [this](double x, double y, double z) { static_cast<void>(Triangle.AddPoint(x, y, z)); });
    // These values have to lead to the same triangulation as the program's defaults, since the
    // tests demand equal edge and triangle counts. A change of the defaults has to be made here
    // too.
    static_cast<void>(Triangle.SetParams(20, 1, false, true, true));
    int32_t crossings = 0;
    static_cast<void>(Triangle.Triangulate(crossings, nullptr));
    TTriEdgeList edges;
    Triangle.GetEdges(edges);
    // This is the length of the edge list. It may include entries with a zero end point, which the
    // edge file leaves out, so it is not the number to expect for lines in that file.
    Edges = edges.Count;
    std::vector<TTriFace> faces;
    Triangle.GetTriangles(faces);
    Triangles = faces.size();
  }
};

// Comparing the whole list of names fixes their order and also fails on an added line, so a new
// output key has to be entered here.
TEST_F(CliTest, TriangulateDemoPrintsTheEnginesCounts) {
  const TRun run = Run({"triangulate", "--demo"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::vector<std::string> names;
  for (const auto& [k, v] : run.Keys) names.push_back(k);
  EXPECT_EQ(names,
            (std::vector<std::string>{"points", "excluded", "edges", "triangles", "left_apex_-1",
                                      "left_apex_-2", "left_apex_-3", "time_ms"}));
  const TDemoTriangulation engine;
  EXPECT_EQ(run.Key("points"), "1000");
  EXPECT_EQ(run.Key("excluded"), "4");
  EXPECT_EQ(run.Key("edges"), std::to_string(engine.Edges));
  EXPECT_EQ(run.Key("triangles"), std::to_string(engine.Triangles));
  EXPECT_GT(std::stod(run.Key("time_ms")), 0.0);
  EXPECT_EQ(run.Err, "");  // stderr is no terminal here: no progress bar
}

TEST_F(CliTest, CheckReportsTheCheckersCountsWithNoFault) {
  const TRun run = Run({"triangulate", "--demo", "--check"});
  const TDemoTriangulation engine;
  const check::TCheckReport report = check::CheckTriangulation(engine.Triangle);
  // The reference has to pass first. Otherwise equal counts would show no more than that the
  // program and this process share the same fault.
  ASSERT_TRUE(report.Ok());
  EXPECT_EQ(run.Status, 0) << run.Err;
  // The 8 are the names a run without --check prints, as listed in the test above. The checker
  // adds one line for each of its counts, and the sum leaves no room for others.
  ASSERT_EQ(run.Keys.size(), 8 + report.Counts().size()) << run.Out;
  for (const auto& [name, value] : report.Counts()) {
    EXPECT_EQ(run.Key(name), std::to_string(value)) << name;
  }
}

TEST_F(CliTest, TriangulateWritesEdgesObjAndSvg) {
  const TRun run = Run({"triangulate", "--demo", "--edges", File("e.txt").string(), "--obj",
                        File("m.obj").string(), "--svg", File("p.svg").string()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const TDemoTriangulation engine;
  TTriEdgeList edges;
  engine.Triangle.GetEdges(edges);
  int live = 0;
  // The edge list is numbered from 1 to Count inclusive. Entries with 0 at either end are not live
  // and must not appear in the file.
  for (int32_t i = 1; i <= edges.Count; ++i) {
    if (edges.Items[i].FromPoint != 0 && edges.Items[i].ToPoint != 0) ++live;
  }
  const std::vector<std::string> edgeLines = Lines(Slurp(File("e.txt")));
  EXPECT_EQ(static_cast<int>(edgeLines.size()), live);
  for (const std::string& line : edgeLines) {
    std::istringstream in(line);
    int a = 0, b = 0;
    std::string rest;
    ASSERT_TRUE(in >> a >> b) << line;
    // This read has to fail: a line holds two point numbers and nothing after them.
    EXPECT_FALSE(in >> rest) << line;
    EXPECT_TRUE(a >= 1 && a <= 1000 && b >= 1 && b <= 1000) << line;
  }

  // OBJ: every point a vertex; every face counter-clockwise.
  std::vector<std::array<double, 3>> vertices;
  int faces = 0;
  for (const std::string& line : Lines(Slurp(File("m.obj")))) {
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    if (tag == "v") {
      std::array<double, 3> v{};
      ASSERT_TRUE(in >> v[0] >> v[1] >> v[2]) << line;
      vertices.push_back(v);
    } else if (tag == "f") {
      size_t a = 0, b = 0, c = 0;
      ASSERT_TRUE(in >> a >> b >> c) << line;
      // OBJ numbers vertices from 1. The test is against the vertices read so far, so a face must
      // follow the vertices it uses. It is an ASSERT because the three lookups below would
      // otherwise read outside the vector.
      ASSERT_TRUE(a >= 1 && b >= 1 && c >= 1 && a <= vertices.size() && b <= vertices.size() &&
                  c <= vertices.size())
          << line;
      const auto& p = vertices[a - 1];
      const auto& q = vertices[b - 1];
      const auto& r = vertices[c - 1];
      // Twice the signed area in the x-y plane, with height ignored. (0,0), (1,0), (0,1) gives 1 *
      // 1 - 0 * 0 = 1, counter-clockwise; with the last two swapped it is -1. A face without area
      // gives 0 and fails as well.
      const double cross = (q[0] - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (q[1] - p[1]);
      EXPECT_GT(cross, 0) << line;
      ++faces;
    }
  }
  EXPECT_EQ(vertices.size(), 1000u);
  // Fixes the first point exactly, which shows that the vertices keep the input order and that no
  // digits are lost in writing.
  EXPECT_EQ(vertices[0], (std::array<double, 3>{192, 86, 20}));
  EXPECT_EQ(static_cast<size_t>(faces), engine.Triangles);

  const std::string svg = Slurp(File("p.svg"));
  EXPECT_NE(svg.find("stroke=\"#0000ff\""), std::string::npos);
  EXPECT_NE(svg.find("stroke=\"#ff0000\""), std::string::npos);
  // The four excluded duplicates are black squares of half-size 3.
  const std::string blackSquare = "width=\"5\" height=\"5\" fill=\"#ffffff\" stroke=\"#000000\"";
  size_t black = 0;
  // Searching again from pos + 1 moves past the match just counted; from pos it would find the
  // same one without end.
  for (size_t pos = svg.find(blackSquare); pos != std::string::npos;
       pos = svg.find(blackSquare, pos + 1)) {
    ++black;
  }
  EXPECT_EQ(black, 4u);
}

TEST_F(CliTest, FixtureFilesTriangulateAndPassTheCheck) {
  for (const char* name : {"rhombus4.xyz", "oneedge12.xyz", "iso66.xyz", "notch243.xyz",
                           "overlap200.xyz", "nested429.xyz"}) {
    const fs::path input = fs::path(VARNEL_FIXTURE_DIR) / name;
    // Every line is taken for a point, so a fixture in this list must hold no comment or blank
    // lines.
    const size_t lines = Lines(Slurp(input)).size();
    const TRun run =
        Run({"triangulate", "--in", input.string(), "--check", "--obj", File("f.obj").string()});
    EXPECT_EQ(run.Status, 0) << name << "\n" << run.Out << run.Err;
    EXPECT_EQ(run.Key("points"), std::to_string(lines)) << name;
    size_t vertices = 0;
    for (const std::string& line : Lines(Slurp(File("f.obj")))) {
      // rfind with position 0 tests for a prefix and does not search the rest of the line. The
      // space keeps tags such as "vn" from being counted.
      if (line.rfind("v ", 0) == 0) ++vertices;
    }
    EXPECT_EQ(vertices, lines) << name;
  }
}

// Both commands have to refuse the input before they touch a target: an existing file keeps its
// text and a new one does not appear.
TEST_F(CliTest, BadInputStopsTheRunAndWritesNothing) {
  struct TCase {
    const char* Text;
    const char* Message;  // after "FILE:"
  };
  const TCase cases[] = {
      {"1 2 3\n# fine\n4 5 6 7\n", "3: expected 2 or 3 numbers"},
      {"1 2\n\n3 nan\n", "3: not a finite number: 'nan'"},
      {"1 2\n3,5 4\n", "2: not a number: '3,5'"},
      {"1 2\n3 4 5x\n", "2: not a number: '5x'"},
  };
  const fs::path existing = File("old.svg");
  for (const TCase& c : cases) {
    const fs::path input = File("bad.xyz");
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // program starts. A named stream would have to be closed first.
    std::ofstream(input) << c.Text;
    std::ofstream(existing) << "previous picture";
    const TRun run = Run({"triangulate", "--in", input.string(), "--svg", existing.string(),
                          "--edges", File("e.txt").string(), "--obj", File("m.obj").string()});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find(input.string() + ":" + c.Message), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(Slurp(existing), "previous picture");
    EXPECT_FALSE(fs::exists(File("e.txt")));
    EXPECT_FALSE(fs::exists(File("m.obj")));
    const TRun outline = Run({"outline", "--in", input.string(), "--out", File("o.txt").string()});
    EXPECT_EQ(outline.Status, 1);
    EXPECT_NE(outline.Err.find(input.string() + ":"), std::string::npos) << outline.Err;
    EXPECT_FALSE(fs::exists(File("o.txt")));
  }
  // Only the inputs and the untouched picture: no temporaries left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(FFolder.Path())) ++entries;
  // The two are bad.xyz and old.svg, which every round writes again under the same names.
  EXPECT_EQ(entries, 2);
}

// Each run must stop with status 1, a message that names the reason, no output and no file. The
// one output path is shared by the cases, so a file left by any of them would fail its check.
TEST_F(CliTest, RunsThatCannotStartFailClearly) {
  std::ofstream(File("two.xyz")) << "0 0\n1 1\n";
  std::ofstream(File("huge.xyz")) << "0 0\n1 0\n0 2e100\n";
  std::ofstream(File("tiny.xyz")) << "0 0\n1e-101 0\n0 1e-200\n";
  std::ofstream(File("tinier.xyz")) << "0 0\n1e-200 0\n0 1e-200\n";
  // Both x values are finite doubles, but their distance of 2e308 is beyond the largest double,
  // about 1.8e308.
  std::ofstream(File("far.xyz")) << "-1e308 0\n1e308 1\n0 2\n";
  std::ofstream(File("comments.xyz")) << "# x y\n\n";
  struct TCase {
    std::vector<std::string> Args;
    const char* Message;
  };
  const std::string out = File("out.txt").string();
  // The tiny cloud's message shows 1e-101 with 17 significant digits, hence the 1 at the end. The
  // last three cases are about the targets: a missing parent folder, two outputs with one name,
  // and an output that would overwrite its own input.
  const TCase cases[] = {
      {{"triangulate", "--in", File("missing.xyz").string()}, "cannot read '"},
      {{"triangulate", "--in", File("two.xyz").string(), "--edges", out}, "at least 3"},
      {{"triangulate", "--in", File("huge.xyz").string(), "--edges", out},
       "coordinates too large: 2e+100 is past the accepted magnitude of 1e+100"},
      {{"triangulate", "--in", File("tiny.xyz").string(), "--edges", out},
       "extent too small: the points span 1.0000000000000001e-101 x"},
      {{"outline", "--in", File("two.xyz").string(), "--out", out}, "at least 3"},
      {{"outline", "--in", File("far.xyz").string(), "--out", out}, "coordinates too large"},
      {{"outline", "--in", File("tinier.xyz").string(), "--out", out}, "extent too small"},
      {{"triangulate", "--in", File("comments.xyz").string(), "--edges", out},
       "comments.xyz' holds no points"},
      {{"triangulate", "--demo", "--svg", File("nowhere/p.svg").string()}, "does not exist"},
      {{"triangulate", "--demo", "--svg", out, "--obj", out}, "name the same file"},
      {{"outline", "--in", File("two.xyz").string(), "--geojson", File("two.xyz").string()},
       "is the --in file"},
  };
  for (const TCase& c : cases) {
    const TRun run = Run(c.Args);
    EXPECT_EQ(run.Status, 1) << c.Args.back() << "\n" << run.Err;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_FALSE(fs::exists(out));
  }
  // The table checks the wording up to the opening quote; this checks that the file's name is
  // reported too.
  EXPECT_NE(Run({"triangulate", "--in", File("missing.xyz").string()}).Err.find("missing.xyz"),
            std::string::npos);
}

// The whole of stderr is compared, final newline included, so any additional engine message would
// fail the test.
TEST_F(CliTest, PointsOnOneLineGetOnePlainAnswer) {
  // Along an axis the engine cannot build its grid; slanted it makes one
  // edge and no triangle. Both are the same answer to the user.
  const char* clouds[] = {
      "0 0\n1 0\n2 0\n3 0\n",         // along x
      "0 5\n0 1\n0 2\n",              // along y
      "0 0\n1 1\n2 2\n",              // slanted
      "0 0\n2 1\n4 2\n2 1\n-6 -3\n",  // slanted, with a duplicate
      "1 1\n1 1\n1 1\n",              // one place
      "0 0\n0 0\n1e-300 3\n",         // two places
  };
  const std::string edges = File("e.txt").string();
  const std::string outline = File("o.txt").string();
  for (const char* cloud : clouds) {
    SCOPED_TRACE(cloud);
    std::ofstream(File("line.xyz")) << cloud;
    const TRun tri = Run({"triangulate", "--in", File("line.xyz").string(), "--edges", edges});
    EXPECT_EQ(tri.Status, 1);
    EXPECT_EQ(tri.Err, "varnel-cli: all points lie on one line: no triangle\n");
    EXPECT_EQ(tri.Out, "");
    const TRun out = Run({"outline", "--in", File("line.xyz").string(), "--out", outline});
    EXPECT_EQ(out.Status, 1);
    EXPECT_EQ(out.Err, "varnel-cli: all points lie on one line: no outline\n");
    EXPECT_FALSE(fs::exists(edges));
    EXPECT_FALSE(fs::exists(outline));
  }
  // One point off the line is a triangle.
  std::ofstream(File("line.xyz")) << "0 0\n1 1\n2 2\n2 2.0000000000000004\n";
  // The last point's y is the next double above 2, the smallest possible step off the line there.
  // A tolerance in the test for collinear points would wrongly refuse this cloud.
  const TRun off = Run({"triangulate", "--in", File("line.xyz").string()});
  EXPECT_EQ(off.Status, 0) << off.Err;
  EXPECT_NE(off.Key("triangles"), "0");
}

// The cloud is a square with one point inside. With n = 5 points and h = 4 on the hull, 2n - 2 - h
// gives the 4 triangles expected.
TEST_F(CliTest, StandardInputAndTrailingComments) {
  std::ofstream(File("in.xyz")) << "# a square\n0 0 # origin\n4 0\n4 4 1  # top\n0 4\n2 1\n";
  const TRun tri =
      Run({"triangulate", "--in", "-", "--obj", File("m.obj").string()}, File("in.xyz").string());
  ASSERT_EQ(tri.Status, 0) << tri.Err;
  EXPECT_EQ(tri.Key("points"), "5");
  EXPECT_EQ(tri.Key("triangles"), "4");
  EXPECT_NE(Slurp(File("m.obj")).find("\nv 4 4 1\n"), std::string::npos);
  const TRun out =
      Run({"outline", "--in", "-", "--out", File("o.txt").string()}, File("in.xyz").string());
  ASSERT_EQ(out.Status, 0) << out.Err;
  // Point numbers in input order: (0,0), (0,4), (4,4), (4,0) and back to the first, which is
  // clockwise with y pointing up. Point 5 lies inside and does not appear.
  EXPECT_EQ(Lines(Slurp(File("o.txt"))), (std::vector<std::string>{"1", "4", "3", "2", "1"}));
  // Errors name standard input; an empty one holds no points.
  std::ofstream(File("bad.xyz")) << "1 2\n3\n";
  EXPECT_NE(Run({"outline", "--in", "-"}, File("bad.xyz").string()).Err.find("<stdin>:2: expected"),
            std::string::npos);
  // With no file given, Run connects standard input to /dev/null, which ends at once.
  const TRun empty = Run({"outline", "--in", "-"});
  EXPECT_EQ(empty.Status, 1);
  EXPECT_NE(empty.Err.find("'<stdin>' holds no points"), std::string::npos) << empty.Err;
  // A device of zeros is refused at its first bytes, not when memory runs out.
  const TRun zeros = Run({"triangulate", "--in", "/dev/zero"});
  EXPECT_EQ(zeros.Status, 1);
  EXPECT_EQ(zeros.Err, "varnel-cli: /dev/zero:1: not a text line (NUL byte)\n");
  // So is an input of more points than --max-points allows.
  const TRun limited =
      Run({"triangulate", "--in", "-", "--max-points", "4"}, File("in.xyz").string());
  EXPECT_EQ(limited.Status, 1);
  EXPECT_EQ(limited.Err, "varnel-cli: <stdin>:6: more than 4 points, the input limit\n");
}

// On Linux /dev/full accepts being opened but fails writes with "no space left". The failing
// target stands between two good ones, so neither the file named before it nor the one after it
// may be put in place.
TEST_F(CliTest, AFailingTargetReplacesNoOtherFile) {
  std::ofstream(File("e.txt")) << "old edges\n";
  std::ofstream(File("o.txt")) << "old outline\n";
  const TRun tri = Run({"triangulate", "--demo", "--edges", File("e.txt").string(), "--obj",
                        "/dev/full", "--svg", File("new.svg").string()});
  EXPECT_EQ(tri.Status, 1);
  EXPECT_NE(tri.Err.find("--obj: cannot write '/dev/full'"), std::string::npos) << tri.Err;
  const TRun out =
      Run({"outline", "--demo", "--out", File("o.txt").string(), "--geojson", "/dev/full"});
  EXPECT_EQ(out.Status, 1);
  EXPECT_EQ(Slurp(File("e.txt")), "old edges\n");
  EXPECT_EQ(Slurp(File("o.txt")), "old outline\n");
  int entries = 0;  // no new file, no temporary
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(FFolder.Path())) ++entries;
  EXPECT_EQ(entries, 2);
}

// Covers a missing command or source, two sources at once, values out of range, --seed without
// --random, unknown words, options of the other command and empty file names.
TEST_F(CliTest, UsageErrorsGoThroughTheParser) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"triangulate"},
      {"triangulate", "--demo", "--random", "5"},
      {"outline", "--demo", "--in", "x.xyz"},
      {"triangulate", "--random", "-1"},
      {"triangulate", "--random", "ten"},
      {"triangulate", "--demo", "--seed", "3"},
      {"triangulate", "--random", "10", "--seed", "-1"},
      {"triangulate", "--demo", "--frobnicate"},
      {"outline", "--demo", "--check"},
      {"tessellate", "--demo"},
      {"triangulate", "--demo", "--obj", ""},
      {"triangulate", "--demo", "--edges", ""},
      {"triangulate", "--demo", "--svg", ""},
      {"outline", "--demo", "--out", ""},
      {"outline", "--demo", "--geojson", ""},
      {"outline", "--demo", "--svg", ""},
      {"outline", "--in", ""},
  };
  for (const auto& args : cases) {
    const TRun run = Run(args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_NE(run.Status, 0) << joined;
    EXPECT_NE(run.Status, 1) << joined;  // 1 is kept for bad data and failed runs
    EXPECT_FALSE(run.Err.empty()) << joined;
    // Run turns even a line without a separator into an entry, so no entries means that nothing at
    // all was printed on stdout.
    EXPECT_EQ(run.Keys.size(), 0u) << joined << run.Out;
  }
}

// Help that was asked for is a success and goes to stdout, unlike the usage errors above. The list
// also holds pieces of the explanations, the default seed and the input format, so rewording them
// affects this test.
TEST_F(CliTest, HelpExplainsEveryOption) {
  const TRun top = Run({"--help"});
  EXPECT_EQ(top.Status, 0);
  EXPECT_NE(top.Out.find("triangulate"), std::string::npos);
  EXPECT_NE(top.Out.find("outline"), std::string::npos);
  const TRun tri = Run({"triangulate", "--help"});
  EXPECT_EQ(tri.Status, 0);
  for (const char* option : {"--demo", "--random", "--seed", "--in", "--edges", "--obj", "--svg",
                             "--check", "default 12345", "x y z"}) {
    EXPECT_NE(tri.Out.find(option), std::string::npos) << option;
  }
  const TRun out = Run({"outline", "--help"});
  EXPECT_EQ(out.Status, 0);
  for (const char* option :
       {"--demo", "--random", "--seed", "--in", "--out", "--svg", "--geojson"}) {
    EXPECT_NE(out.Out.find(option), std::string::npos) << option;
  }
}

TEST_F(CliTest, RandomCloudsFollowTheSeed) {
  // Each call writes to its own file name. The checks are EXPECT because the ASSERT macros return
  // without a value and do not compile in a lambda that returns a string.
  const auto obj = [this](const char* seed, const char* name) {
    const TRun run =
        Run({"triangulate", "--random", "300", "--seed", seed, "--obj", File(name).string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Key("points"), "300");
    return Slurp(File(name));
  };
  const std::string a = obj("7", "a.obj");
  // The same seed has to give the same bytes, heights and faces included; the seed has no other
  // source of variation beside it.
  EXPECT_EQ(a, obj("7", "b.obj"));
  EXPECT_NE(a, obj("8", "c.obj"));
  EXPECT_NE(a.find("."), std::string::npos);  // real coordinates, not the demo grid
}

TEST_F(CliTest, OutlineDemoWritesAClosedOutline) {
  const TRun run = Run({"outline", "--demo", "--out", File("o.txt").string(), "--svg",
                        File("o.svg").string(), "--geojson", File("o.json").string()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::vector<std::string> names;
  for (const auto& [k, v] : run.Keys) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"points", "entries", "time_ms"}));
  EXPECT_EQ(run.Key("points"), "1000");
  const std::vector<std::string> entries = Lines(Slurp(File("o.txt")));
  // The smallest closed outline has three corners and the first one repeated, which makes four
  // entries.
  ASSERT_GE(entries.size(), 4u);
  EXPECT_EQ(run.Key("entries"), std::to_string(entries.size()));
  EXPECT_EQ(entries.front(), entries.back());
  for (const std::string& e : entries) {
    const int n = std::stoi(e);
    EXPECT_TRUE(n >= 1 && n <= 1000) << e;
  }
  const std::string json = Slurp(File("o.json"));
  EXPECT_NE(json.find("\"type\": \"Polygon\""), std::string::npos);
  const size_t open = json.find("[[[");
  const size_t close = json.find("]]]");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  // Cuts out the first position with its brackets. In "[[[1, 2], [3, 4], [1, 2]]]" open is 0, the
  // text starts at 2 and the first "]" is at 7, so the length is 7 - 0 - 1 = 6: "[1, 2]".
  const std::string first = json.substr(open + 2, json.find(']', open) - open - 1);
  // Goes back from "]]]" to the nearest "[" and takes the text up to the first of the three
  // brackets. GeoJSON requires the first and last positions of a ring to be equal, and comparing
  // text also demands that they are printed alike.
  const std::string last = json.substr(json.rfind('[', close), close - json.rfind('[', close) + 1);
  EXPECT_EQ(first, last);
  const std::string svg = Slurp(File("o.svg"));
  EXPECT_NE(svg.find("<g id=\"outline\">"), std::string::npos);
  EXPECT_NE(svg.find("stroke=\"#0000ff\""), std::string::npos);
}

}  // namespace
}  // namespace varnel::cli
