// varnel-cli crossings, run in-process: a fixture end to end, GeoJSON input,
// and the errors, each of which must leave every output file unwritten.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/polygon_set.hpp"
#include "formats/geojson.hpp"
#include "tests/tools/temp_folder.hpp"
#include "tools/crossings_command.hpp"
#include "tools/polyline_input.hpp"

namespace varnel::cli {

using formats::ParseGeoJsonFeatures;
using formats::TGeoFeature;

namespace {

// Reads in binary mode so that the bytes come back unchanged. A file that cannot be opened gives
// an empty string, so a missing output turns up as a failed comparison and not as an exception.
std::string Read(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of the statement, so the command run next sees the whole
// text.
void Write(const std::filesystem::path& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

struct TResult {
  int Status = 0;
  std::string Out, Err;
};

// Runs the command on string streams in place of the process's own, so that its status and both of
// its texts can be checked together.
TResult RunCommand(const TCrossingsOptions& Options) {
  std::ostringstream out, err;
  TResult r;
  r.Status = RunCrossings(Options, out, err);
  r.Out = out.str();
  r.Err = err.str();
  return r;
}

TEST(CrossingsCommand, FixtureEndToEnd) {
  TTempFolder folder;
  TCrossingsOptions o;
  o.InFile = std::string(VARNEL_CROSSING_FIXTURES) + "/id_collision_insert.txt";
  o.OutFile = (folder.Path() / "c.txt").string();
  o.InsertFile = (folder.Path() / "inserted.txt").string();
  o.SvgFile = (folder.Path() / "c.svg").string();
  o.GeoJsonFile = (folder.Path() / "c.json").string();
  const TResult r = RunCommand(o);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("polylines: 3\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("segments: 6\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("crossings: 5\n"), std::string::npos) << r.Out;
  // The time differs from run to run, so the label alone is checked.
  EXPECT_NE(r.Out.find("time_ms: "), std::string::npos);

  // --out: one point a line; the square's (2,0) among them.
  const std::string list = Read(o.OutFile);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 5);
  EXPECT_NE(list.find("2 0\n"), std::string::npos);

  // --geojson: one Point per crossing, keys of both sides.
  std::vector<TGeoFeature> points;
  std::string error;
  ASSERT_TRUE(ParseGeoJsonFeatures(Read(o.GeoJsonFile), points, error)) << error;
  // This is an assertion because points[0] is read below and must exist.
  ASSERT_EQ(points.size(), 5u);
  EXPECT_EQ(points[0].Type, "Point");
  int32_t id1 = 0, id2 = 0;
  EXPECT_TRUE(points[0].IntegerProperty("id1", id1, error));
  EXPECT_TRUE(points[0].IntegerProperty("id2", id2, error));
  // The first crossing lies between two different polylines, so its two keys must differ.
  EXPECT_NE(id1, id2);
  EXPECT_NE(Read(o.SvgFile).find("<polyline"), std::string::npos);

  // --insert reads back, keeps the ids, and has nothing left to split.
  TPolylineInput again;
  ASSERT_TRUE(ParsePolylineText(Read(o.InsertFile), "inserted", again, error)) << error;
  ASSERT_EQ(again.Polylines.size(), 3u);
  EXPECT_EQ(again.Polylines[1].Id, 1);
  // Nine points less the four crossings leave five: the corners and the return to the first one.
  EXPECT_EQ(again.Polylines[0].Points.size(), 9u);  // the square with its 4 crossings
  TCrossPolyPolygonM set;
  for (const TInputPolyline& p : again.Polylines) {
    ASSERT_TRUE(set.AddPolygon(p.Points, p.RingSizes, p.Attr, p.Id));
  }
  int32_t count = 0;
  // The five crossings are still there and still counted. What has gone is the need to split: a
  // pending count of 0 shows that the written vertices already stand at the crossings.
  ASSERT_TRUE(set.FindCrossings(0, count, nullptr));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(set.GetEngine().PendingSplitCount(), 0);
}

TEST(CrossingsCommand, GeoJsonInputWithModes) {
  TTempFolder folder;
  // The first feature's positions carry a third ordinate, the second feature has null properties
  // and so no id, and the polygon's ring returns to its start. The command has to accept all of
  // these with status 0.
  const std::string text = R"({"type":"FeatureCollection","features":[
    {"type":"Feature","properties":{"attr":3,"id":7},
     "geometry":{"type":"LineString","coordinates":[[0,0,5],[2,2,5]]}},
    {"type":"Feature","properties":null,
     "geometry":{"type":"MultiLineString","coordinates":[[[0,2],[2,0]],[[0,1.5],[3,1.5]]]}},
    {"type":"Feature","properties":{"id":0},
     "geometry":{"type":"Polygon","coordinates":[[[10,10],[12,12],[12,10],[10,12],[10,10]]]}}
  ]})";
  Write(folder.Path() / "in.json", text);
  TCrossingsOptions o;
  o.InFile = (folder.Path() / "in.json").string();
  struct TCase {
    const char* Mode;
    const char* Crossings;
  };
  // Between: the X at (1,1), the line y = 1.5 across the first at (1.5,1.5);
  // self: the second feature's two lines at (0.5,1.5), the bow tie at (11,11).
  for (const TCase& c : {TCase{"all", "crossings: 4\n"}, TCase{"between", "crossings: 2\n"},
                         TCase{"self", "crossings: 2\n"}}) {
    // No output file is named, so the counts on the output stream are the whole result. A crossing
    // is either between two features or within one, so "all" must give 2 + 2 = 4.
    o.Mode = c.Mode;
    const TResult r = RunCommand(o);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find(c.Crossings), std::string::npos) << c.Mode << "\n" << r.Out;
  }
}

TEST(CrossingsCommand, ErrorsNameThePlaceAndWriteNothing) {
  TTempFolder folder;
  struct TCase {
    // The name is also the input's file name. The GeoJSON cases have no extension, so their format
    // has to be told from the text.
    const char* Name;
    std::string Text;
    std::string Message;
  };
  const std::vector<TCase> cases = {
      {"bad_line", "P 0 1\n0 0\n1 x\n", ":3: not a number"},
      {"vertex_first", "# nothing yet\n0 0\n", ":2: a vertex before the first 'P' line"},
      {"repeated_id", "P 0 4\n0 0\n1 1\nP 1 4\n0 1\n1 0\n", ":4: id 4 is already the id"},
      {"not_finite", "P 0 1\n0 0\nnan 1\n", ":3: not a finite number"},
      {"huge", "P 0 1\n0 0\n1 1\nP 0 2\n0 0\n3e200 1\n", ":4: a coordinate is beyond 1e150"},
      {"bad_p", "P 0\n", ":1: expected 'P attr id'"},
      {"geojson_feature", R"({"type":"FeatureCollection","features":[
         {"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[0,0],[1,1]]}},
         {"type":"Feature","properties":{"id":1.5},"geometry":{"type":"LineString","coordinates":[[0,1],[1,0]]}}]})",
       "feature 2: property \"id\" is not a whole number"},
      {"geojson_point", R"({"type":"Point","coordinates":[0,0]})", "feature 1: a Point"},
      {"geojson_syntax", "{\"type\": [1,\n 2,,]}", "JSON line 2 column"},
  };
  for (const TCase& c : cases) {
    Write(folder.Path() / c.Name, c.Text);
    TCrossingsOptions o;
    o.InFile = (folder.Path() / c.Name).string();
    // Two outputs are asked for, so that a failing run has something it could wrongly leave
    // behind.
    o.OutFile = (folder.Path() / "out.txt").string();
    o.InsertFile = (folder.Path() / "ins.txt").string();
    const TResult r = RunCommand(o);
    EXPECT_EQ(r.Status, 1) << c.Name;
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << c.Name << ": " << r.Err;
    EXPECT_FALSE(std::filesystem::exists(o.OutFile)) << c.Name;
    EXPECT_FALSE(std::filesystem::exists(o.InsertFile)) << c.Name;
  }
  // The input is never an output.
  TCrossingsOptions o;
  // The file from the bad_p case is overwritten with valid text. The clash between input and
  // output is then the one reason left for the run to fail.
  o.InFile = (folder.Path() / "bad_p").string();
  Write(o.InFile, "P 0 1\n0 0\n1 1\n");
  o.InsertFile = o.InFile;
  EXPECT_EQ(RunCommand(o).Status, 1);
  EXPECT_EQ(Read(o.InFile), "P 0 1\n0 0\n1 1\n");
  // With the clash removed, the unknown mode alone must make the run fail.
  o.InsertFile.clear();
  o.Mode = "some";
  EXPECT_EQ(RunCommand(o).Status, 1);
}

}  // namespace
}  // namespace varnel::cli
