// varnel-cli triangulate with constraints and a boundary, run in-process:
// the fixture as --in, GeoJSON constraints and boundaries, reported
// crossings and the errors of each input.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/tools/temp_folder.hpp"
#include "tools/commands.hpp"

namespace varnel::cli {
namespace {

// Calls RunTriangulate directly with filled-in options, so argument parsing plays no part here,
// and collects its output in string streams. Triangulate turns the printed lines into a map, from
// which the tests read counts and check results. Input texts and outputs live in a temporary
// folder local to each test, which has to outlive the runs that use its paths.
struct TResult {
  int Status = -1;
  std::map<std::string, std::string> Keys;
  std::string Out;
  std::string Err;
};

// Lines without ": " are left out of Keys but stay in Out. A repeated name keeps its last value.
// Tests read with at(), which throws for a missing name and so fails the test instead of yielding
// an empty text.
TResult Triangulate(const TTriangulateOptions& Options) {
  std::ostringstream out, err;
  TResult r;
  r.Status = RunTriangulate(Options, out, err);
  r.Out = out.str();
  r.Err = err.str();
  std::istringstream lines(r.Out);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) r.Keys[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return r;
}

std::string Fixture(const char* name) {
  return std::string(VARNEL_CONSTRAINT_FIXTURES) + "/" + name + ".txt";
}

// Replaces a file of the same name, and has it closed before the path is returned. The name is
// used as given, without an extension, and turns up in error messages such as "lines:3:".
std::string Write(const TTempFolder& dir, const char* name, const std::string& text) {
  const std::string path = (dir.Path() / name).string();
  std::ofstream(path) << text;
  return path;
}

// The exact counts belong to this fixture and the present triangulation rules; a deliberate change
// of either means new numbers. The two runs differ in EqualHeight, which brings the flat triangles
// down from 251 to 71.
TEST(ConstraintCli, ContourFixtureMakesACheckedTerrain) {
  TTempFolder dir;
  TTriangulateOptions o;
  o.Input.InFile = Fixture("contour_valley");
  o.EqualHeight = true;
  o.Check = true;
  o.ObjFile = (dir.Path() / "valley.obj").string();
  const TResult r = Triangulate(o);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Keys.at("constraints"), "6");
  EXPECT_EQ(r.Keys.at("constraint_segments"), "600");
  EXPECT_EQ(r.Keys.at("crossings"), "0");
  EXPECT_EQ(r.Keys.at("triangles"), "1267");
  EXPECT_EQ(r.Keys.at("flat_triangles"), "71");
  EXPECT_EQ(r.Keys.at("check_circle_violations"), "0");
  // The OBJ is the terrain: every vertex carries its height.
  std::ifstream obj(o.ObjFile);
  int vertices = 0, faces = 0, raised = 0;
  for (std::string line; std::getline(obj, line);) {
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    double x = 0, y = 0, z = 0;
    // x, y and z are read only for "v" lines, and a vertex counts only if all three are there. A
    // file without heights would therefore give fewer than the 646 expected.
    if (tag == "v" && in >> x >> y >> z) {
      ++vertices;
      raised += z != 0 ? 1 : 0;
    }
    faces += tag == "f" ? 1 : 0;
  }
  EXPECT_EQ(vertices, 646);
  EXPECT_EQ(faces, 1267);
  EXPECT_GT(raised, 500);
  // The mode off: the plain rule, more flat triangles.
  o.EqualHeight = false;
  o.ObjFile.clear();
  const TResult off = Triangulate(o);
  ASSERT_EQ(off.Status, 0) << off.Err;
  EXPECT_EQ(off.Keys.at("flat_triangles"), "251");
}

TEST(ConstraintCli, GeoJsonConstraintsAndBoundaryWithAHole) {
  TTempFolder dir;
  std::string points;
  for (int x = 0; x <= 20; ++x) {
    for (int y = 0; y <= 20; ++y) {
      // A 21 by 21 grid with spacing 5, shifted so that its squares no longer have four corners on
      // one circle. For x = 1, y = 2 the shifts are 0.37 * 3 and 0.41 * 4, giving (6.11, 11.64).
      // The outer points reach 101.48 and 102.46, so some lie beyond the boundary at 101.
      points += std::to_string(x * 5 + 0.37 * ((x * 7 + y * 3) % 5)) + " " +
                std::to_string(y * 5 + 0.41 * ((x * 3 + y * 11) % 7)) + " 1\n";
    }
  }
  TTriangulateOptions o;
  o.Input.InFile = Write(dir, "points.txt", points);
  // The lines give their heights in the two accepted ways: the first as a property of the feature,
  // the second as the third coordinate with no properties.
  o.ConstraintsFile = Write(dir, "lines.json", R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"height": 12},
     "geometry": {"type": "LineString", "coordinates": [[10, 10], [50, 33], [90, 12]]}},
    {"type": "Feature", "properties": null,
     "geometry": {"type": "LineString", "coordinates": [[10, 90, 7], [90, 88, 7]]}}]})");
  o.BoundaryFile = Write(dir, "boundary.json", R"({"type": "Polygon", "coordinates": [
    [[-1, -1], [101, -1], [101, 101], [-1, 101], [-1, -1]],
    [[40, 50], [60, 50], [60, 70], [40, 70], [40, 50]]]})");
  o.Check = true;
  const TResult r = Triangulate(o);
  ASSERT_EQ(r.Status, 0) << r.Err << r.Out;
  EXPECT_EQ(r.Keys.at("constraints"), "4");  // two lines, two boundary rings
  EXPECT_EQ(r.Keys.at("check_area_mismatch"), "0");
  EXPECT_GT(std::stoi(r.Keys.at("boundary_kept_triangles")), 500);
  // Clipping only: whole triangles kept inside, the rings no constraints.
  o.BoundaryClipOnly = true;
  const TResult clip = Triangulate(o);
  ASSERT_EQ(clip.Status, 0) << clip.Err << clip.Out;
  EXPECT_EQ(clip.Keys.at("constraints"), "2");
  // Whole triangles need not fill the boundary exactly, so this run looks for triangles outside it
  // and not at the area.
  EXPECT_EQ(clip.Keys.at("check_triangles_outside"), "0");
}

// The two diagonals of a 10 by 10 square meet at (5, 5). Unlike an input error, a reported
// crossing still prints its keys on stdout, although the status is 1.
TEST(ConstraintCli, ReportedCrossingsStopTheRun) {
  TTempFolder dir;
  TTriangulateOptions o;
  o.Input.InFile =
      Write(dir, "cross.txt", "C 1\n0 0\n10 10\nC 2\n0 10\n10 0\nF 5 -3 0\nF 13 5 0\nF -3 5 0\n");
  o.ReportCrossings = true;
  o.SvgFile = (dir.Path() / "never.svg").string();
  const TResult r = Triangulate(o);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Keys.at("crossings"), "1");
  EXPECT_EQ(r.Keys.at("crossing"), "5 5");
  EXPECT_NE(r.Err.find("cross"), std::string::npos);
  EXPECT_FALSE(std::ifstream(o.SvgFile).good());  // nothing written
  // Resolved: the run goes on over the split lines.
  o.ReportCrossings = false;
  o.Check = true;
  const TResult resolved = Triangulate(o);
  EXPECT_EQ(resolved.Status, 0) << resolved.Err << resolved.Out;
  // Each diagonal is split at the crossing into two parts, 2 * 2 = 4 segments.
  EXPECT_EQ(resolved.Keys.at("constraint_segments"), "4");
}

TEST(ConstraintCli, InputErrorsNameTheirPlace) {
  TTempFolder dir;
  // Each case sets one of the two texts; the null one leaves its option untouched, so the error
  // can come from one input alone.
  struct TCase {
    const char* Constraints;  // null: not given
    const char* Boundary;
    const char* Expect;
  };
  // The line number counts the "C 1" header. The GeoJSON line has two different third coordinates
  // and no property, so it has no single height. The last ring has three positions, but the
  // closing one repeats the first, which leaves two.
  const TCase cases[] = {
      {"C 1\n0 0\n1 oops\n", nullptr, "lines:3: not a number"},
      {R"({"type": "LineString", "coordinates": [[0, 0, 1], [1, 1, 2]]})", nullptr,
       "feature 1: no height"},
      {nullptr, "C 1\n0 0\n1 1\n", "no boundary ring"},
      {nullptr, R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [0, 0]]]})",
       "fewer than 3"},
  };
  for (const TCase& c : cases) {
    TTriangulateOptions o;
    o.Input.Demo = true;
    if (c.Constraints != nullptr) o.ConstraintsFile = Write(dir, "lines", c.Constraints);
    if (c.Boundary != nullptr) o.BoundaryFile = Write(dir, "ring", c.Boundary);
    const TResult r = Triangulate(o);
    EXPECT_EQ(r.Status, 1) << c.Expect;
    EXPECT_NE(r.Err.find(c.Expect), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
}

}  // namespace
}  // namespace varnel::cli
