// The block text reader of constraint sets: every fixture reads, and each
// kind of malformed line is refused with its line number.

#include "formats/constraint_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel::formats {
namespace {

TEST(ConstraintInput, ReadsBlocksRingsPointsAndParameters) {
  const std::string text =
      "# a comment\n"
      "@ equal_height on\n"
      "@ points_per_cell 5\n"
      "C 10\n"
      "0 0\n"
      "4 0\n"
      "R\n"
      "1 1\n"
      "2 1\n"
      "2 2\n"
      "1 1\n"
      "C -2.5\n"
      "+1e1 3\n"
      "5 5\n"
      "F 1 2 3\n"
      "F 4 5\n"
      "B\n"
      "0 0\n"
      "9 0\n"
      "9 9\n"
      "0 0\n"
      "R\n"
      "1 1\n"
      "1 2\n"
      "2 2\n";
  // The text covers both block kinds with inner rings, a comment line, a signed exponent number,
  // and free points with and without a height.
  TConstraintSet set;
  std::string error;
  ASSERT_TRUE(ParseConstraintText(text, "t", set, error)) << error;
  ASSERT_EQ(set.Polygons.size(), 2u);
  EXPECT_EQ(set.Polygons[0].Height, 10);
  // The first ring has the two vertices under 'C 10'. The ring after 'R' keeps all four of its
  // lines, the repeated 1 1 included, unlike a boundary ring, where four lines give a size of 3.
  EXPECT_EQ(set.Polygons[0].RingSizes, (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(set.Polygons[1].Height, -2.5);
  // The vertex was written as +1e1, so a leading plus and an exponent are both accepted.
  EXPECT_EQ(set.Polygons[1].Points[0].X, 10);
  ASSERT_EQ(set.FreePoints.size(), 2u);
  // 'F 4 5' gives no height, and a missing z is read as 0.
  EXPECT_EQ(set.FreePoints[1].Z, 0);
  // The boundary's repeated closing vertex is dropped: the closing edge is
  // implied.
  EXPECT_EQ(set.BoundaryRings, (std::vector<int32_t>{3, 3}));
  EXPECT_EQ(set.EqualHeight, true);
  EXPECT_EQ(set.PointsPerCell, 5);
  EXPECT_TRUE(LooksLikeConstraintText(text));
  // A plain point file, even one that opens with a comment, must not be taken for constraint text.
  EXPECT_FALSE(LooksLikeConstraintText("# points\n1 2 3\n"));
}

TEST(ConstraintInput, ErrorsNameTheLine) {
  struct TCase {
    const char* Text;
    const char* Where;
  };
  const TCase cases[] = {
      {"0 0\n", "t:1:"},                         // vertex before any block
      {"C 1\n0 0\n1 x\n", "t:3: not a number"},  // bad coordinate
      {"C\n", "t:1: expected 'C height'"},       // missing height
      {"C 1\n0 0 0\n", "t:2: expected 'x y'"},   // three numbers for a vertex
      {"C 1\n0 0\nC 2\n1 1\n2 2\n", "t:3: the constraint ring started on line 1"},  // one vertex
      {"B\n0 0\n1 0\n0 0\n", "t:1: the boundary ring"},                             // two distinct
      {"F 1\n", "t:1: expected 'F x y [z]'"},
      {"@ equal_height maybe\n", "t:1: equal_height"},
      {"@ points_per_cell 0\n", "t:1: points_per_cell"},
      {"@ colour red\n", "t:1: unknown parameter"},
      {"R\n", "t:1: 'R' outside"},
      {"C 1\n0 0\nnan 1\n", "t:3: not a finite number"},
      {"C 1e999\n", "t:1: number out of range"},
      {"Q 1 2\n", "t:1:"},
  };
  for (const TCase& c : cases) {
    TConstraintSet set;
    // This marker point must survive the failed parse; a reader that cleared or filled the set
    // before finding the error would change the count.
    set.FreePoints.push_back({7, 7, 7});
    std::string error;
    EXPECT_FALSE(ParseConstraintText(c.Text, "t", set, error)) << c.Text;
    // rfind with position 0 can match only at the start, so this is a prefix test: the message has
    // to begin with the place.
    EXPECT_EQ(error.rfind(c.Where, 0), 0u) << c.Text << " -> " << error;
    EXPECT_EQ(set.FreePoints.size(), 1u) << "the set is untouched on error";
  }
}

TEST(ConstraintInput, EveryFixtureReads) {
  for (const char* name : {"boundary_square_hole", "contour_valley", "equal_height_encloses_free",
                           "equal_height_encloses_own", "one_side_segment", "one_side_square",
                           "point_on_diagonal", "point_on_short_segment", "refused_leaves_hole",
                           "relink_end_cell", "widened_apex_circle"}) {
    TConstraintSet set;
    std::string error;
    const std::string path = std::string(VARNEL_CONSTRAINT_FIXTURES) + "/" + name + ".txt";
    EXPECT_TRUE(ReadConstraintFile(path, set, error)) << error;
    // Reading without an error is not enough, as a text with only free points or parameters would
    // pass too; each fixture must bring at least one polygon or boundary ring.
    EXPECT_FALSE(set.Polygons.empty() && set.BoundaryRings.empty()) << name;
  }
  TConstraintSet set;
  std::string error;
  // A file that cannot be opened is an error that names the path, not an empty set.
  EXPECT_FALSE(ReadConstraintFile("no/such/file.txt", set, error));
  EXPECT_NE(error.find("no/such/file.txt"), std::string::npos);
}

}  // namespace
}  // namespace varnel::formats
