// The binary PLY writer, read back by a small parser of the test's own.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "formats/ply_writer.hpp"

namespace varnel::formats {
namespace {

struct TParsedPly {
  std::vector<std::string> HeaderLines;
  std::vector<Point> Vertices;
  std::vector<std::vector<int32_t>> Faces;
  bool Complete = false;  // the data ended exactly after the last face
};

// Copies a value out with memcpy because the data after the header need not be aligned. Past the
// end it returns zero but still moves At forward, so a short file is never overread and ends with
// At beyond the size. The bytes are taken in host order, which suits a little-endian machine.
template <typename T>
T Read(const std::string& Bytes, size_t& At) {
  T value{};
  if (At + sizeof value <= Bytes.size()) std::memcpy(&value, Bytes.data() + At, sizeof value);
  At += sizeof value;
  return value;
}

// Counts from the header's element lines; layout as the writer promises.
TParsedPly Parse(const std::string& Bytes) {
  TParsedPly ply;
  const size_t end = Bytes.find("end_header\n");
  // Without the end marker the result keeps Complete false, so a caller that checks it cannot
  // mistake a broken header for an empty mesh.
  if (end == std::string::npos) return ply;
  std::istringstream header(Bytes.substr(0, end));
  size_t vertices = 0;
  size_t faces = 0;
  for (std::string line; std::getline(header, line);) {
    ply.HeaderLines.push_back(line);
    std::istringstream words(line);
    std::string word, name;
    size_t count = 0;
    // The first word has to be checked as well: in 'format binary_little_endian 1.0' the third
    // word also yields a count, namely 1. Property lines such as 'property double x' fail already
    // at the number.
    if (words >> word >> name >> count && word == "element") {
      (name == "vertex" ? vertices : faces) = count;
    }
  }
  size_t at = end + std::strlen("end_header\n");
  for (size_t i = 0; i < vertices; ++i) {
    Point p;
    p.X = Read<double>(Bytes, at);
    p.Y = Read<double>(Bytes, at);
    p.Z = Read<double>(Bytes, at);
    ply.Vertices.push_back(p);
  }
  for (size_t i = 0; i < faces; ++i) {
    // Each face starts with a one-byte corner count, followed by that many 32-bit indices.
    const auto n = Read<uint8_t>(Bytes, at);
    std::vector<int32_t> face;
    for (uint8_t k = 0; k < n; ++k) face.push_back(Read<int32_t>(Bytes, at));
    ply.Faces.push_back(face);
  }
  // Equality catches both kinds of error: missing data leaves the position past the end, surplus
  // data leaves it short of it.
  ply.Complete = at == Bytes.size();
  return ply;
}

TEST(PlyWriter, HeaderVerticesAndFacesReadBack) {
  // The values are picked to suffer under a narrower type: 1e300 does not fit a float, and
  // 500000.125 would be damaged by text with few digits.
  const std::vector<Point> points = {{0, 0, 1.5}, {4, 0, -2}, {0, 3, 1e300}, {500000.125, 4e6, 0}};
  const std::vector<int32_t> triangles = {0, 1, 2, 1, 3, 2};
  const TParsedPly ply = Parse(PlyBytes(points, triangles));
  const std::vector<std::string> header = {"ply",
                                           "format binary_little_endian 1.0",
                                           "comment made by varnel",
                                           "element vertex 4",
                                           "property double x",
                                           "property double y",
                                           "property double z",
                                           "element face 2",
                                           "property list uchar int vertex_indices"};
  EXPECT_EQ(ply.HeaderLines, header);
  ASSERT_TRUE(ply.Complete);
  ASSERT_EQ(ply.Vertices.size(), points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    // Comparing the bits is stricter than comparing doubles, for which 0 and -0 are equal.
    EXPECT_EQ(std::bit_cast<uint64_t>(ply.Vertices[i].Z), std::bit_cast<uint64_t>(points[i].Z));
    EXPECT_EQ(ply.Vertices[i].X, points[i].X);
    EXPECT_EQ(ply.Vertices[i].Y, points[i].Y);
  }
  EXPECT_EQ(ply.Faces, (std::vector<std::vector<int32_t>>{{0, 1, 2}, {1, 3, 2}}));
}

TEST(PlyWriter, EngineRecordsKeepEveryPointAndNumberFromZero) {
  TTriPointList points;
  points.Count = 3;
  // Four slots for three points, because the engine's records begin at slot 1.
  points.Items.resize(4);
  points.Items[1] = {.X = 1, .Y = 2, .Z = 3, .Num = 1};
  points.Items[2] = {.X = 4, .Y = 5, .Z = 6, .Num = 0};  // excluded: still a vertex
  points.Items[3] = {.X = 7, .Y = 8, .Z = 9, .Num = 3};
  const TParsedPly ply = Parse(PlyBytes(points, {TTriFace{1, 3, 2}}));
  ASSERT_TRUE(ply.Complete);
  ASSERT_EQ(ply.Vertices.size(), 3u);
  EXPECT_EQ(ply.Vertices[1].Z, 6);
  // Each engine number is lowered by one, so 1, 3, 2 becomes 0, 2, 1. This works only because the
  // excluded second point keeps its place; dropping it would leave index 2 without a vertex.
  EXPECT_EQ(ply.Faces, (std::vector<std::vector<int32_t>>{{0, 2, 1}}));

  // Complete also proves here that a header was written, as Parse leaves it false when the end
  // marker is absent.
  const TParsedPly empty = Parse(PlyBytes(std::vector<Point>{}, std::vector<int32_t>{}));
  EXPECT_TRUE(empty.Complete && empty.Vertices.empty() && empty.Faces.empty());
}

}  // namespace
}  // namespace varnel::formats
