// The LAS reader on files built byte by byte (tests/formats/las_bytes.hpp):
// every point format, scale and offset, and the refusal of every kind of
// broken or compressed file without reading past its end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "formats/las_reader.hpp"
#include "tests/formats/las_bytes.hpp"

namespace varnel::formats {
namespace {

using testing::LasBytes;
using testing::PutAt;
using testing::TLasLayout;
using testing::TLasRecord;

// Coordinates in 1/1024 steps around a projected origin: every value is
// exact in binary, so the expected points are exact too.
constexpr double kStep = 1.0 / 1024;
// The second X is 10 + 1/1024 above the origin and becomes the raw value 10241, so one lost step
// would show. The third point lies below both offsets (X is stored as -10240), which tests signed
// raw values.
const std::vector<Point> kPoints = {{500000.5, 4000000.25, 12.75},
                                    {500010.0009765625, 4000003.5, -1.5},
                                    {499990.0, 3999999.0, 0.0}};

// Builds a layout whose record length is the format's minimum plus Extra bytes. The scale and
// offsets match kPoints, so RecordsFor can store those points without loss.
TLasLayout LayoutFor(uint8_t Minor, uint8_t Format, uint16_t Extra = 0) {
  TLasLayout layout;
  layout.Minor = Minor;
  layout.Format = Format;
  layout.RecordLength = static_cast<uint16_t>(LasMinimumRecordLength(Format) + Extra);
  for (double& s : layout.Scale) s = kStep;
  layout.Offset[0] = 500000;
  layout.Offset[1] = 4000000;
  layout.Offset[2] = 0;
  return layout;
}

// Inverts the reader's scaling: the offset is taken off, the rest divided by the scale and rounded
// to the nearest integer. With the steps used here a Z of 12.75 is stored as 13056 and -1.5 as
// -1536.
std::vector<TLasRecord> RecordsFor(const TLasLayout& Layout, const std::vector<Point>& Points) {
  std::vector<TLasRecord> records;
  for (const Point& p : Points) {
    records.push_back(
        {static_cast<int32_t>(std::lround((p.X - Layout.Offset[0]) / Layout.Scale[0])),
         static_cast<int32_t>(std::lround((p.Y - Layout.Offset[1]) / Layout.Scale[1])),
         static_cast<int32_t>(std::lround((p.Z - Layout.Offset[2]) / Layout.Scale[2]))});
  }
  return records;
}

// Compares with exact equality, which holds only because the test values are whole steps. The size
// assertion leaves this helper before the loop could index past the shorter list, but the calling
// test carries on.
void ExpectPoints(const std::vector<Point>& Got, const std::vector<Point>& Expected) {
  ASSERT_EQ(Got.size(), Expected.size());
  for (size_t i = 0; i < Got.size(); ++i) {
    EXPECT_EQ(Got[i].X, Expected[i].X) << "point " << i;
    EXPECT_EQ(Got[i].Y, Expected[i].Y) << "point " << i;
    EXPECT_EQ(Got[i].Z, Expected[i].Z) << "point " << i;
  }
}

TEST(LasReader, EveryPointFormatWithScaleAndOffset) {
  for (uint8_t format = 0; format <= 10; ++format) {
    // Formats 6 to 10 came with 1.4; 0 to 5 are read in every version.
    const std::vector<uint8_t> minors =
        format <= 5 ? std::vector<uint8_t>{0, 2, 3, 4} : std::vector<uint8_t>{4};
    for (const uint8_t minor : minors) {
      // With 7 extra bytes the records are longer than their format needs. A reader that advanced
      // by the format's own size would go wrong from the second record on, so the header's record
      // length has to be used.
      for (const uint16_t extra : {uint16_t{0}, uint16_t{7}}) {
        SCOPED_TRACE("LAS 1." + std::to_string(minor) + " format " + std::to_string(format) +
                     " with " + std::to_string(extra) + " extra bytes");
        TLasLayout layout = LayoutFor(minor, format, extra);
        // LasBytes fills this room with 0xEE bytes, so a reader that started right after the
        // header instead of at the stored point offset would return wrong coordinates.
        layout.VlrBytes = 54;  // a variable-length record's room before the points
        std::vector<Point> points;
        std::string error;
        ASSERT_TRUE(ReadLas(LasBytes(layout, RecordsFor(layout, kPoints)), "t.las", points, error))
            << error;
        ExpectPoints(points, kPoints);
      }
    }
  }
}

TEST(LasReader, HeaderCountsAndSizes) {
  TLasLayout layout = LayoutFor(4, 6);
  std::vector<uint8_t> bytes = LasBytes(layout, RecordsFor(layout, kPoints));
  TLasHeader header;
  std::string error;
  ASSERT_TRUE(ParseLasHeader(bytes, bytes.size(), "t.las", header, error)) << error;
  // For format 6 LasBytes leaves the 32-bit count at zero, so this number can only come from the
  // 64-bit field.
  EXPECT_EQ(header.PointCount, kPoints.size());
  EXPECT_EQ(header.RecordLength, 30);
  // With no room reserved for variable-length records the points begin where the 375-byte header
  // of version 1.4 ends.
  EXPECT_EQ(header.PointOffset, 375u);

  // A 1.4 file of an old format may give its count in the legacy field only.
  layout = LayoutFor(4, 1);
  bytes = LasBytes(layout, RecordsFor(layout, kPoints));
  // LasBytes wrote both counts for this format; clearing the 64-bit one leaves the 32-bit count of
  // 3 as the only source.
  PutAt<uint64_t>(bytes, 247, 0);
  std::vector<Point> points;
  ASSERT_TRUE(ReadLas(bytes, "t.las", points, error)) << error;
  ExpectPoints(points, kPoints);
}

// One damaged file: the name appears in the test trace, and Words is the part of the message that
// tells this refusal from the others.
struct TBroken {
  const char* Name;
  std::vector<uint8_t> Bytes;
  const char* Words;
};

// Derives nearly every case from a valid file by a single change, so that the refusal can be put
// down to that change.
std::vector<TBroken> BrokenFiles() {
  const TLasLayout layout12 = LayoutFor(2, 0);
  const TLasLayout layout14 = LayoutFor(4, 6);
  const std::vector<uint8_t> good12 = LasBytes(layout12, RecordsFor(layout12, kPoints));
  const std::vector<uint8_t> good14 = LasBytes(layout14, RecordsFor(layout14, kPoints));
  // An old format in 1.4 carries both counts.
  const TLasLayout layout14old = LayoutFor(4, 0);
  const std::vector<uint8_t> good14old = LasBytes(layout14old, RecordsFor(layout14old, kPoints));
  // The bytes are taken by value, so each case edits its own copy and the valid files stay intact
  // for the next one.
  auto with = [](std::vector<uint8_t> Bytes, auto Change) {
    Change(Bytes);
    return Bytes;
  };
  const std::string text = "1 2 3\n4 5 6\n";
  // The fields are patched by their place in the header: 94 header size, 96 point offset, 104
  // format, 105 record length, 107 and 247 the two counts, 131 and 139 the scales of x and y, 171
  // the offset of z. A count of 2^63 times 30-byte records is 0 modulo 2^64, so a size check that
  // multiplied without care would accept it. With a scale of 1e308 the first raw X of 512 goes
  // beyond the range of a double.
  return {
      {"empty", {}, "does not begin with \"LASF\""},
      {"text", std::vector<uint8_t>(text.begin(), text.end()), "does not begin with \"LASF\""},
      {"signature only", {'L', 'A', 'S', 'F'}, "truncated LAS header"},
      {"header cut short", std::vector<uint8_t>(good12.begin(), good12.begin() + 200),
       "truncated LAS header"},
      {"1.4 header cut short", std::vector<uint8_t>(good14.begin(), good14.begin() + 300),
       "truncated LAS header"},
      {"version 2.0", with(good12, [](auto& B) { B[24] = 2, B[25] = 0; }), "version 2.0"},
      {"version 1.5", with(good12, [](auto& B) { B[25] = 5; }), "version 1.5"},
      {"LAZ", with(good12, [](auto& B) { B[104] = 0x83; }), "LAZ point data is not read"},
      {"format 11", with(good12, [](auto& B) { B[104] = 11; }), "point format 11"},
      {"record below its format", with(good12, [](auto& B) { PutAt<uint16_t>(B, 105, 19); }),
       "below the 20 bytes"},
      {"header size below its version", with(good12, [](auto& B) { PutAt<uint16_t>(B, 94, 200); }),
       "header size 200"},
      {"points inside the header", with(good12, [](auto& B) { PutAt<uint32_t>(B, 96, 100); }),
       "inside the 227-byte header"},
      {"points past the end", with(good12, [](auto& B) { PutAt<uint32_t>(B, 96, 1u << 30); }),
       "truncated or inconsistent"},
      {"last record cut short", std::vector<uint8_t>(good12.begin(), good12.end() - 1),
       "truncated or inconsistent"},
      {"count past the end", with(good12, [](auto& B) { PutAt<uint32_t>(B, 107, 0xFFFFFFFFu); }),
       "truncated or inconsistent"},
      {"64-bit count that would overflow",
       with(good14, [](auto& B) { PutAt<uint64_t>(B, 247, uint64_t{1} << 63); }),
       "truncated or inconsistent"},
      {"counts that differ", with(good14old, [](auto& B) { PutAt<uint32_t>(B, 107, 2); }),
       "two point counts differ"},
      {"zero scale", with(good12, [](auto& B) { PutAt<double>(B, 139, 0.0); }), "scale of y"},
      {"offset not a number", with(good12, [](auto& B) { PutAt<double>(B, 171, std::nan("")); }),
       "offset of z"},
      {"scaled coordinate overflows", with(good12, [](auto& B) { PutAt<double>(B, 131, 1e308); }),
       "not a finite number"},
  };
}

TEST(LasReader, BrokenFilesAreRefusedWithTheirReason) {
  for (const TBroken& broken : BrokenFiles()) {
    SCOPED_TRACE(broken.Name);
    // An exact-size copy: reading a byte past it is an error the sanitizers see.
    const std::vector<uint8_t> bytes(broken.Bytes);
    // The list starts with one point so that the last check can show that a refused file neither
    // clears nor extends it.
    std::vector<Point> points = {{1, 2, 3}};
    std::string error;
    EXPECT_FALSE(ReadLas(bytes, "broken.las", points, error));
    EXPECT_NE(error.find(broken.Words), std::string::npos) << error;
    // The message must open with the file name the caller passed in.
    EXPECT_EQ(error.rfind("broken.las: ", 0), 0u) << error;
    EXPECT_EQ(points.size(), 1u) << "points changed on failure";
  }
}

// Puts the process id into the name, so test processes running side by side do not share a file.
std::filesystem::path TempPath(const std::string& Name) {
  return std::filesystem::temp_directory_path() /
         ("varnel_las_test_" + std::to_string(::getpid()) + "_" + Name);
}

TEST(LasReader, FilesAreReadInBlocksLikeBytes) {
  // More records than one block of the file reader.
  std::vector<Point> many;
  for (int i = 0; i < 70000; ++i) {
    // Lays out 70 rows of 1000 points in whole multiples of 1/1024, so they survive the round trip
    // exactly. Point 1234 is at 500117, 4000000.25 with a height of 2/1024, and a lost or repeated
    // block would shift the values.
    many.push_back({500000 + (i % 1000) * 0.5, 4000000 + (i / 1000) * 0.25, (i % 7) * kStep});
  }
  // Two extra bytes make each record 36 bytes long instead of the 34 of format 3.
  const TLasLayout layout = LayoutFor(3, 3, 2);
  const std::vector<uint8_t> bytes = LasBytes(layout, RecordsFor(layout, many));
  const std::filesystem::path path = TempPath("blocks.las");
  {
    // The surrounding block closes the stream, and so flushes it, before the file is opened for
    // reading.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  EXPECT_TRUE(IsLasFile(path.string()));
  std::vector<Point> points;
  std::string error;
  ASSERT_TRUE(ReadLasFile(path.string(), points, error)) << error;
  ExpectPoints(points, many);

  // Cut inside the records: refused from the header's counts, by name.
  std::filesystem::resize_file(path, bytes.size() - 5);
  // Five bytes less leave the last record incomplete. The file is refused as a whole, with the
  // announced count in the message.
  EXPECT_FALSE(ReadLasFile(path.string(), points, error));
  EXPECT_NE(error.find(path.string() + ": the header announces 70000 points"), std::string::npos)
      << error;
  std::filesystem::remove(path);

  // The path has just been removed. The type test simply answers false for a missing file, and it
  // is the reader that reports the reason.
  EXPECT_FALSE(IsLasFile(path.string()));
  EXPECT_FALSE(ReadLasFile(path.string(), points, error));
  EXPECT_NE(error.find("cannot read '" + path.string() + "'"), std::string::npos) << error;
}

}  // namespace
}  // namespace varnel::formats
