/*
 * Compares the text that the writers produce for edges, vertices and faces, outlines, GeoJSON and
 * SVG with small inputs worked out by hand, along with the number formatting and the mapping from
 * coordinates to pixels. Two helpers build the inputs in the layout the writers read: records
 * numbered from 1, with slot 0 unused. The GeoJSON and SVG checks look for fragments and count
 * them, so they rest on the exact attribute order and spacing of the output.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/number_format.hpp"
#include "tools/svg_writer.hpp"
#include "tools/text_writers.hpp"

namespace varnel::cli {
namespace {

// A point record written as number first: {Num, X, Y, Z, Poly}.
struct TPointRow {
  int32_t Num;
  double X, Y, Z;
  int32_t Poly;
};

// Builds a list whose record i sits in slot i, so one more slot than there are points is needed,
// and Count leaves slot 0 out. A Num of 0 marks an excluded point, as in the tests below.
TTriPointList MakePoints(const std::vector<TPointRow>& records) {
  TTriPointList list;
  list.Items.resize(records.size() + 1);
  for (size_t i = 0; i < records.size(); ++i) {
    const TPointRow& r = records[i];
    list.Items[i + 1] = TTriPoint{.X = r.X, .Y = r.Y, .Z = r.Z, .Num = r.Num, .Poly = r.Poly};
  }
  list.Count = static_cast<int32_t>(records.size());
  list.Capacity = list.Count;
  return list;
}

// Edge records with slot 0 unused, as the edge store hands them out.
struct TEdgeFixture {
  // List borrows this storage through a raw pointer, so Records must stay alive and must not grow
  // while List is in use.
  std::vector<TTriEdge> Records;
  TTriEdgeList List;
  explicit TEdgeFixture(const std::vector<TTriEdge>& edges) : Records(edges.size() + 1) {
    for (size_t i = 0; i < edges.size(); ++i) Records[i + 1] = edges[i];
    List.Count = static_cast<int32_t>(edges.size());
    List.Capacity = List.Count;
    List.Items = Records.data();
  }
};

TEST(NumberFormat, ShortestRoundTripText) {
  EXPECT_EQ(FormatNumber(192), "192");
  EXPECT_EQ(FormatNumber(-0.5), "-0.5");
  EXPECT_EQ(FormatNumber(0.1), "0.1");
  EXPECT_EQ(FormatNumber(1e20), "1e+20");
  // These values are hard to print: one with no finite decimal form, the double just below 500,
  // one near the top of the range, and the smallest subnormal. Parsing the text must give back the
  // same bits' value, not a near one.
  for (const double v : {1.0 / 3.0, 499.99999999999994, 1.7e308, 4.9e-324, -123456.789}) {
    const std::string text = FormatNumber(v);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, v) << text;
  }
  // Three decimals are kept, and the last is rounded.
  EXPECT_EQ(FormatMilliseconds(12.3456), "12.346");
}

TEST(EdgeList, OneLinePerLiveRecordDroppedOnesLeftOut) {
  // A record counts as dropped when either end is 0: both {0, 0} and {3, 0} are left out, so five
  // records give three lines.
  const TEdgeFixture edges({{1, 2}, {0, 0}, {2, 3}, {3, 0}, {3, 1}});
  EXPECT_EQ(EdgeListText(edges.List), "1 2\n2 3\n3 1\n");
  EXPECT_EQ(EdgeListText(TTriEdgeList{}), "");
}

TEST(Obj, EveryPointAVertexFacesAsGiven) {
  // Point 2 was excluded; it still gets a vertex so that face numbers are
  // point numbers.
  const TTriPointList points =
      MakePoints({{1, 0, 0, 5, 0}, {0, 0, 0, 5, 0}, {3, 10, 0, 7.25, 0}, {4, 0, 10, -1, 0}});
  // Had point 2 been skipped, three vertices would remain and the 4 in the face would name none of
  // them.
  const std::string obj = ObjText(points, {{1, 3, 4}});
  EXPECT_EQ(obj,
            "# varnel-cli: 4 vertices, 1 triangles\n"
            "v 0 0 5\nv 0 0 5\nv 10 0 7.25\nv 0 10 -1\n"
            "f 1 3 4\n");
}

TEST(OutlineList, OnePointNumberPerLineAsHeld) {
  // The 4 stands at both ends on purpose: the closing entry is printed like the others and not
  // removed.
  TIntCont outline;
  for (const int32_t n : {4, 2, 9, 4}) outline.Add(n);
  EXPECT_EQ(OutlineListText(outline), "4\n2\n9\n4\n");
}

// The ring's positions in order, parsed from the GeoJSON text.
std::vector<std::pair<double, double>> Positions(const std::string& text) {
  std::vector<std::pair<double, double>> out;
  // Tries every '[' in the text. One followed by another bracket opens a list of positions, and
  // the next pass reaches the inner one. What remains must be exactly two numbers parted by ", "
  // and ended by ']', otherwise it is passed over.
  for (size_t pos = text.find('['); pos != std::string::npos; pos = text.find('[', pos + 1)) {
    const char next = pos + 1 < text.size() ? text[pos + 1] : ' ';
    if (next != '-' && (next < '0' || next > '9')) continue;
    const char* start = text.c_str() + pos + 1;
    char* end = nullptr;
    const double x = std::strtod(start, &end);
    if (std::string_view(end, 2) != ", ") continue;
    char* endY = nullptr;
    const double y = std::strtod(end + 2, &endY);
    if (*endY != ']') continue;
    out.emplace_back(x, y);
  }
  return out;
}

TEST(GeoJson, ClosedCounterClockwiseRing) {
  // Points are numbered from 1 in the order they are added. The fifth, (5,5), lies inside and is
  // not named by the outline, so it must not appear in the ring.
  TDoubleDoubleCont points;
  for (const TPointXY p :
       {TPointXY{0, 0}, TPointXY{0, 10}, TPointXY{10, 10}, TPointXY{10, 0}, TPointXY{5, 5}}) {
    points.Add(p);
  }
  // Traced clockwise with y up: 1 -> 2 -> 3 -> 4 -> 1.
  TIntCont outline;
  for (const int32_t n : {1, 2, 3, 4, 1}) outline.Add(n);
  const std::string json = GeoJsonText(points, outline);
  EXPECT_NE(json.find("\"type\": \"FeatureCollection\""), std::string::npos);
  EXPECT_NE(json.find("\"type\": \"Polygon\""), std::string::npos);
  const auto ring = Positions(json);
  ASSERT_EQ(ring.size(), 5u) << json;
  EXPECT_EQ(ring.front(), ring.back());
  // The shoelace sum is twice the signed area and is positive for a counter-clockwise ring. The
  // square gives 0 + 100 + 100 + 0 = 200; traced the other way it would give -200.
  double twiceArea = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i) {
    twiceArea += ring[i].first * ring[i + 1].second - ring[i + 1].first * ring[i].second;
  }
  EXPECT_GT(twiceArea, 0) << json;
  // The reversal keeps the starting vertex: 1, 2, 3, 4, 1 becomes 1, 4, 3, 2, 1, so (10,0) comes
  // second.
  EXPECT_EQ(ring[0], (std::pair<double, double>{0, 0}));
  EXPECT_EQ(ring[1], (std::pair<double, double>{10, 0}));

  // An already counter-clockwise outline is kept as it is.
  TIntCont ccw;
  for (const int32_t n : {1, 4, 3, 2, 1}) ccw.Add(n);
  EXPECT_EQ(Positions(GeoJsonText(points, ccw)), ring);
}

TEST(GeoJson, OutlinesWithoutAreaGiveLowerGeometries) {
  TDoubleDoubleCont points;
  // Points 1 and 2 share one place, so an outline can return to its start under another number.
  points.Add({1.5, 2});
  points.Add({1.5, 2});
  points.Add({3, 4});
  TIntCont single;
  single.Add(1);
  EXPECT_NE(GeoJsonText(points, single).find("{\"type\": \"Point\", \"coordinates\": [1.5, 2]}"),
            std::string::npos);
  TIntCont pair;
  // The outline goes to (3,4) and back to the first place under number 2. The expected text closes
  // after two positions, so the way back must not be written.
  for (const int32_t n : {1, 3, 2}) pair.Add(n);
  EXPECT_NE(GeoJsonText(points, pair).find("\"LineString\", \"coordinates\": [[1.5, 2], [3, 4]]"),
            std::string::npos);
}

// The search moves on by one character after a match, so overlapping matches would be counted as
// well.
int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

TEST(PlotView, FitsTheDemoBoxLikeTheWindow) {
  const TTriPointList points =
      MakePoints({{1, 0, 0, 0, 0}, {2, 499, 299, 0, 0}, {3, 250, 150, 0, 0}});
  const TPlotView view(points, 862, 521);
  // A margin of 5 on all sides leaves 852 by 511 pixels. The scale is in units per pixel, and the
  // larger ratio wins: 499 / 852 is about 0.5857 and 299 / 511 about 0.5851, so the width decides.
  EXPECT_DOUBLE_EQ(view.Scale(), 499.0 / 852.0);
  int32_t px = 0, py = 0;
  view.Map(0, 0, px, py);
  EXPECT_EQ(px, 5);
  EXPECT_EQ(py, 5);
  view.Map(499, 299, px, py);
  EXPECT_EQ(px, 857);
  // 299 divided by the scale is about 510.52, which rounds to 511 and gives 516, the last row
  // inside the margin.
  EXPECT_EQ(py, 5 + static_cast<int32_t>(std::nearbyint(299 / (499.0 / 852.0))));
  EXPECT_LE(py, 521 - 5);
}

TEST(PlotView, DegenerateCloudsStayOnTheCanvas) {
  // One place: no extent at all.
  const TTriPointList same = MakePoints({{1, 7, 7, 0, 0}, {2, 7, 7, 0, 0}});
  int32_t px = 0, py = 0;
  TPlotView(same, 862, 521).Map(7, 7, px, py);
  EXPECT_EQ(px, 5);
  EXPECT_EQ(py, 5);
  // An extent beyond the double range.
  const TTriPointList huge = MakePoints({{1, -1.5e308, 0, 0, 0}, {2, 1.5e308, 1, 0, 0}});
  const TPlotView view(huge, 862, 521);
  view.Map(1.5e308, 1, px, py);
  EXPECT_EQ(px, 857);
  EXPECT_EQ(py, 5);
  // Zero is halfway between the extremes: 5 + 852 / 2 = 431.
  view.Map(0, 0, px, py);
  EXPECT_EQ(px, 431);
}

TEST(Svg, DrawsLikeTheWindow) {
  // The second record is an excluded point at the same place as point 3. It must get the black
  // square, while the other three get red ones.
  const TTriPointList points =
      MakePoints({{1, 0, 0, 0, 0}, {0, 10, 0, 0, 0}, {3, 10, 0, 0, 0}, {4, 0, 10, 0, 0}});
  // The 2 in the last record's fifth value makes it a constraint edge, which is drawn red and
  // thicker; the {0, 0} record is a dropped one.
  const TEdgeFixture edges({{1, 3}, {3, 4}, {0, 0}, {4, 1, 0, 0, 2}});
  TPicture picture;
  picture.Points = &points;
  picture.Edges = &edges.List;
  const std::string svg = SvgText(picture);
  EXPECT_NE(svg.find("width=\"862\" height=\"521\""), std::string::npos);
  EXPECT_NE(svg.find("fill=\"#ffffff\"/>"), std::string::npos);
  EXPECT_EQ(Occurrences(svg, "<line"), 3);  // the dropped record is not drawn
  EXPECT_EQ(Occurrences(svg, "stroke=\"#0000ff\"/>"), 2);
  EXPECT_EQ(Occurrences(svg, "stroke=\"#ff0000\" stroke-width=\"2\""), 1);  // constraint edge
  // Three red squares of half-size 2, one black square of half-size 3.
  EXPECT_EQ(Occurrences(svg, "width=\"3\" height=\"3\" fill=\"#ffffff\" stroke=\"#ff0000\""), 3);
  EXPECT_EQ(Occurrences(svg, "width=\"5\" height=\"5\" fill=\"#ffffff\" stroke=\"#000000\""), 1);
  // Scale 10 / 511 per pixel: point 1 at (5, 5), point 4 at (5, 516).
  EXPECT_NE(svg.find("<rect x=\"3.5\" y=\"3.5\" width=\"3\""), std::string::npos) << svg;
  // A square's corner lies 1.5 before its centre: 5 - 1.5 = 3.5 across and 516 - 1.5 = 514.5 down.
  EXPECT_NE(svg.find("<rect x=\"3.5\" y=\"514.5\" width=\"3\""), std::string::npos) << svg;
  // Edges before points, so squares lie over the lines.
  EXPECT_LT(svg.find("<line"), svg.find("<rect x=\"3.5\""));
}

TEST(Svg, OutlineIsAClosedBluePolylineWithBlackMarks) {
  const TTriPointList points = MakePoints({{1, 0, 0, 0, 0}, {2, 0, 10, 0, 0}, {3, 10, 10, 0, 0}});
  TDoubleDoubleCont outlinePoints;
  for (int32_t i = 1; i <= 3; ++i) {
    outlinePoints.Add(
        {points.Items[static_cast<size_t>(i)].X, points.Items[static_cast<size_t>(i)].Y});
  }
  TIntCont outline;
  for (const int32_t n : {1, 2, 3, 1}) outline.Add(n);
  TPicture picture;
  picture.Points = &points;
  picture.OutlinePoints = &outlinePoints;
  picture.Outline = &outline;
  const std::string svg = SvgText(picture);
  // Four outline entries, the first point repeated at the end, make three segments.
  EXPECT_EQ(Occurrences(svg, "<line"), 3);
  EXPECT_EQ(Occurrences(svg, "stroke=\"#0000ff\"/>"), 3);
  // Marks follow the entries and not the distinct points, so the first vertex is marked twice and
  // four are counted.
  EXPECT_EQ(Occurrences(svg, "width=\"1\" height=\"1\" fill=\"#ffffff\" stroke=\"#000000\""), 4);
  // The last segment returns to the first vertex.
  EXPECT_NE(svg.find("x2=\"5.5\" y2=\"5.5\" stroke=\"#0000ff\""), std::string::npos) << svg;
  // Marks are drawn over the points.
  EXPECT_GT(svg.find("stroke=\"#000000\""), svg.rfind("stroke=\"#ff0000\""));
}

TEST(Svg, NoPointsGivesABlankCanvas) {
  const TTriPointList none;
  TPicture picture;
  picture.Points = &none;
  const std::string svg = SvgText(picture);
  // The one rectangle is the white background.
  EXPECT_EQ(Occurrences(svg, "<rect"), 1);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace
}  // namespace varnel::cli
