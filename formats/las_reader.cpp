/*
 * Turns uncompressed LAS point records into scaled Points in two stages. ParseLasHeader checks the
 * header block against the file size, and DecodeLasRecords then relies on those checks without
 * repeating them: it divides by RecordLength and reads twelve bytes per record. ReadLas runs both
 * stages over bytes in memory, while ReadLasFile reads the header first and then decodes block by
 * block. Both gather points in a local vector and hand it over at the end, so a failure halfway
 * leaves the caller's Points as it was.
 */
#include "formats/las_reader.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "formats/text_file.hpp"

namespace varnel::formats {
namespace {

// Offsets of the public header block's fields (little-endian throughout).
constexpr size_t kVersionMajorAt = 24;
constexpr size_t kVersionMinorAt = 25;
constexpr size_t kHeaderSizeAt = 94;
constexpr size_t kPointOffsetAt = 96;
constexpr size_t kPointFormatAt = 104;
constexpr size_t kRecordLengthAt = 105;
constexpr size_t kLegacyCountAt = 107;
constexpr size_t kScaleAt = 131;  // x, y, z scale, then x, y, z offset
constexpr size_t kOffsetAt = 155;
// Lies past the end of a 227- or 235-byte header, so it may be read only once the version is known
// to need 375 bytes.
constexpr size_t kPointCountAt = 247;  // 1.4: the 64-bit count

// Headers of 1.0 to 1.2 end after the z extremes, 1.3 adds the waveform
// offset, 1.4 the extended records and 64-bit counts.
constexpr uint32_t kHeaderSize12 = 227;
constexpr uint32_t kHeaderSize13 = 235;
constexpr uint32_t kHeaderSize14 = 375;

// The LAZ compressor marks its files by setting the top bits of the format.
constexpr uint8_t kCompressedFormatBits = 0xC0;

// Points decoded per block when a file is read.
constexpr size_t kRecordsPerBlock = 1 << 16;

// Built byte by byte, so neither the host's byte order nor the alignment of P matters: 34 12 (hex)
// gives 0x1234. The caller guarantees that the bytes exist.
uint16_t U16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }

uint32_t U32(const uint8_t* P) {
  // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never passes
  // through a negative int.
  return static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) |
         (static_cast<uint32_t>(P[2]) << 16) | (static_cast<uint32_t>(P[3]) << 24);
}

uint64_t U64(const uint8_t* P) { return U32(P) | (static_cast<uint64_t>(U32(P + 4)) << 32); }

// Keeps the bit pattern: four bytes of FF give -1.
int32_t I32(const uint8_t* P) { return std::bit_cast<int32_t>(U32(P)); }

double F64(const uint8_t* P) { return std::bit_cast<double>(U64(P)); }

std::string Prefixed(std::string_view Name, const std::string& Message) {
  return std::string(Name) + ": " + Message;
}

}  // namespace

bool HasLasSignature(std::span<const uint8_t> Bytes) {
  // The size is tested first, so memcmp never reads beyond a short or empty span.
  return Bytes.size() >= kLasSignature.size() &&
         std::memcmp(Bytes.data(), kLasSignature.data(), kLasSignature.size()) == 0;
}

uint32_t LasHeaderSize(uint8_t Major, uint8_t Minor) {
  if (Major != 1 || Minor > 4) return 0;
  if (Minor <= 2) return kHeaderSize12;
  return Minor == 3 ? kHeaderSize13 : kHeaderSize14;
}

uint16_t LasMinimumRecordLength(uint8_t Format) {
  // X, Y, Z, intensity, flags, classification, ... then GPS time (1, 3-10),
  // colour (2, 3, 5, 7, 8, 10), near infrared (8, 10), wave packet (4, 5,
  // 9, 10).
  constexpr uint16_t kLengths[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
  // The bound protects the index; format 11 or above yields 0, which ParseLasHeader reports as an
  // unknown format.
  return Format < std::size(kLengths) ? kLengths[Format] : 0;
}

bool ParseLasHeader(std::span<const uint8_t> Head, uint64_t FileSize, std::string_view Name,
                    TLasHeader& Header, std::string& Error) {
  auto fail = [&](const std::string& Message) {
    Error = Prefixed(Name, Message);
    return false;
  };
  if (!HasLasSignature(Head)) return fail("not a LAS file (it does not begin with \"LASF\")");
  // ReadLasFile passes just the first bytes of a larger file, so the smaller of the two sizes
  // limits what may be read through h.
  const uint64_t available = std::min<uint64_t>(Head.size(), FileSize);
  // Enough for the fixed fields read below, the last of which (the z offset) ends at byte 179. The
  // 64-bit count needs the second length check, made once the version is known.
  if (available < kHeaderSize12) {
    return fail("truncated LAS header: the file holds " + std::to_string(available) +
                " bytes, a header at least " + std::to_string(kHeaderSize12));
  }
  const uint8_t* h = Head.data();
  TLasHeader header;
  header.VersionMajor = h[kVersionMajorAt];
  header.VersionMinor = h[kVersionMinorAt];
  const std::string version =
      std::to_string(header.VersionMajor) + "." + std::to_string(header.VersionMinor);
  const uint32_t needed = LasHeaderSize(header.VersionMajor, header.VersionMinor);
  if (needed == 0) return fail("LAS version " + version + " is not read (1.0 to 1.4 are)");

  // Tested before the format's range, so that a compressed file gets the advice: 0x83 would
  // otherwise be reported as unknown point format 131.
  const uint8_t formatByte = h[kPointFormatAt];
  if ((formatByte & kCompressedFormatBits) != 0) {
    return fail(
        "compressed LAZ point data is not read; convert the file to uncompressed LAS first, "
        "for example with \"laszip -i FILE.laz -o FILE.las\" or "
        "\"pdal translate FILE.laz FILE.las\"");
  }
  header.PointFormat = formatByte;
  header.RecordLength = U16(h + kRecordLengthAt);
  const uint16_t shortest = LasMinimumRecordLength(header.PointFormat);
  if (shortest == 0) {
    return fail("point format " + std::to_string(header.PointFormat) +
                " is not a LAS point format (0 to 10 are)");
  }
  // Longer records are accepted, and their extra bytes are stepped over when decoding. Passing
  // this test also makes RecordLength at least 20, so later divisions by it are sound and X, Y and
  // Z lie inside each record.
  if (header.RecordLength < shortest) {
    return fail("point record length " + std::to_string(header.RecordLength) + " is below the " +
                std::to_string(shortest) + " bytes of point format " +
                std::to_string(header.PointFormat));
  }

  header.HeaderSize = U16(h + kHeaderSizeAt);
  if (header.HeaderSize < needed) {
    return fail("header size " + std::to_string(header.HeaderSize) + " is below the " +
                std::to_string(needed) + " bytes of a LAS " + version + " header");
  }
  // A 1.4 file of 300 bytes passes the first length check but stops here, before the count at byte
  // 247 is trusted.
  if (available < needed) {
    return fail("truncated LAS header: the file holds " + std::to_string(available) +
                " bytes, a LAS " + version + " header " + std::to_string(needed));
  }
  header.PointOffset = U32(h + kPointOffsetAt);
  if (header.PointOffset < header.HeaderSize) {
    return fail("the point data would start at byte " + std::to_string(header.PointOffset) +
                ", inside the " + std::to_string(header.HeaderSize) + "-byte header");
  }

  const uint32_t legacyCount = U32(h + kLegacyCountAt);
  header.PointCount = legacyCount;
  if (needed >= kHeaderSize14) {
    const uint64_t count = U64(h + kPointCountAt);
    // Zero in one field means the other is used: legacy 0 with 5000000000 gives 5000000000, legacy
    // 1000 with 0 gives 1000. Two nonzero counts must agree, and two zeros mean a file without
    // points.
    if (count != 0 && legacyCount != 0 && count != legacyCount) {
      return fail("the header's two point counts differ (" + std::to_string(legacyCount) + " and " +
                  std::to_string(count) + ")");
    }
    if (count != 0) header.PointCount = count;
  }

  const char* axes[] = {"x", "y", "z"};
  for (int k = 0; k < 3; ++k) {
    header.Scale[k] = F64(h + kScaleAt + 8 * static_cast<size_t>(k));
    header.Offset[k] = F64(h + kOffsetAt + 8 * static_cast<size_t>(k));
    // A zero scale would collapse the whole axis onto its offset. Negative scales pass.
    if (!std::isfinite(header.Scale[k]) || header.Scale[k] == 0) {
      return fail(std::string("the scale of ") + axes[k] + " is not a finite number other than 0");
    }
    if (!std::isfinite(header.Offset[k])) {
      return fail(std::string("the offset of ") + axes[k] + " is not a finite number");
    }
  }

  // Compared without overflow: the records must end inside the file.
  const uint64_t room = FileSize >= header.PointOffset ? FileSize - header.PointOffset : 0;
  // With 1227 bytes, an offset of 227 and 20-byte records, room is 1000: 50 points pass, 51 are
  // refused. The first test is still needed, because a count of 0 would pass the second even with
  // an offset beyond the end.
  if (FileSize < header.PointOffset || header.PointCount > room / header.RecordLength) {
    return fail("the header announces " + std::to_string(header.PointCount) + " points of " +
                std::to_string(header.RecordLength) + " bytes from byte " +
                std::to_string(header.PointOffset) + ", but the file has " +
                std::to_string(FileSize) + " bytes: it is truncated or inconsistent");
  }
  // Assigned last, so a refused file leaves the caller's Header unchanged.
  Header = header;
  return true;
}

bool DecodeLasRecords(std::span<const uint8_t> Records, const TLasHeader& Header, uint64_t First,
                      std::string_view Name, std::vector<Point>& Points, std::string& Error) {
  // Rounds down, so trailing bytes short of a whole record are ignored.
  const size_t count = Records.size() / Header.RecordLength;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* r = Records.data() + i * Header.RecordLength;
    // Stored integers become coordinates as raw * scale + offset: 12345 with scale 0.01 and offset
    // 500 gives 623.45.
    const Point p{static_cast<double>(I32(r)) * Header.Scale[0] + Header.Offset[0],
                  static_cast<double>(I32(r + 4)) * Header.Scale[1] + Header.Offset[1],
                  static_cast<double>(I32(r + 8)) * Header.Scale[2] + Header.Offset[2]};
    // A finite scale can still overflow: 2000000000 * 1e300 is infinite.
    if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z)) {
      // First counts the records before this span, and messages number points from 1: First 65536
      // with i 0 is point 65537.
      Error = Prefixed(Name, "point " + std::to_string(First + i + 1) +
                                 ": a scaled coordinate is not a finite number");
      return false;
    }
    Points.push_back(p);
  }
  return true;
}

bool ReadLas(std::span<const uint8_t> Bytes, std::string_view Name, std::vector<Point>& Points,
             std::string& Error) {
  TLasHeader header;
  if (!ParseLasHeader(Bytes, Bytes.size(), Name, header, Error)) return false;
  std::vector<Point> points;
  // The header check bounds this count by the file's size, so a false count cannot demand a huge
  // allocation.
  points.reserve(static_cast<size_t>(header.PointCount));
  const auto records = Bytes.subspan(header.PointOffset,
                                     static_cast<size_t>(header.PointCount) * header.RecordLength);
  if (!DecodeLasRecords(records, header, 0, Name, points, Error)) return false;
  Points = std::move(points);
  return true;
}

bool ReadLasFile(const std::string& Path, std::vector<Point>& Points, std::string& Error) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(Path, ec);
  if (ec) {
    Error = "cannot read '" + Path + "': " + ec.message();
    return false;
  }
  std::ifstream in;
  if (!OpenForReading(Path, in, Error)) return false;
  auto read = [&in](uint8_t* Into, size_t Count) {
    in.read(reinterpret_cast<char*>(Into), static_cast<std::streamsize>(Count));
    return static_cast<size_t>(in.gcount());
  };

  // The buffer is cut to the bytes really read, so a short read shows up in ParseLasHeader as a
  // truncated header.
  std::vector<uint8_t> head(std::min<uintmax_t>(size, kHeaderSize14));
  head.resize(read(head.data(), head.size()));
  TLasHeader header;
  if (!ParseLasHeader(head, size, Path, header, Error)) return false;

  std::vector<Point> points;
  points.reserve(static_cast<size_t>(header.PointCount));
  // A short header read leaves the stream in a failed state, in which seekg would not move.
  in.clear();
  in.seekg(static_cast<std::streamoff>(header.PointOffset));
  std::vector<uint8_t> block;
  for (uint64_t done = 0; done < header.PointCount;) {
    // The last block takes the remainder: 150000 points are read as 65536, 65536 and 18928.
    const size_t records =
        static_cast<size_t>(std::min<uint64_t>(header.PointCount - done, kRecordsPerBlock));
    block.resize(records * header.RecordLength);
    // Testing the stream as well catches a failed seek before anything is read.
    if (!in || read(block.data(), block.size()) != block.size()) {
      Error = Prefixed(Path, "the file ended before point " + std::to_string(done + 1) +
                                 " (it changed while it was read?)");
      return false;
    }
    if (!DecodeLasRecords(block, header, done, Path, points, Error)) return false;
    done += records;
  }
  Points = std::move(points);
  return true;
}

bool IsLasFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  char signature[kLasSignature.size()] = {};
  in.read(signature, sizeof signature);
  // A file that cannot be opened or has fewer than four bytes yields a smaller count, hence false.
  return in.gcount() == static_cast<std::streamsize>(sizeof signature) &&
         std::string_view(signature, sizeof signature) == kLasSignature;
}

}  // namespace varnel::formats
