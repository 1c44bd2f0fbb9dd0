#pragma once
// LAS point clouds (versions 1.0 to 1.4, uncompressed, point formats 0 to
// 10): x, y and z of every point record, with the header's scale and offset.
// Every check happens before a byte past the header's claims is read; a file
// whose header promises more than it holds is refused, never read past its
// end. Compressed LAZ files are recognised and refused with advice.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/varnel.hpp"

namespace varnel::formats {

inline constexpr std::string_view kLasSignature = "LASF";

// What a checked public header block says.
struct TLasHeader {
  uint8_t VersionMajor = 0;
  uint8_t VersionMinor = 0;
  uint16_t HeaderSize = 0;
  uint32_t PointOffset = 0;  // byte where the first point record starts
  uint8_t PointFormat = 0;
  uint16_t RecordLength = 0;
  uint64_t PointCount = 0;
  double Scale[3] = {1, 1, 1};
  double Offset[3] = {0, 0, 0};
};

// True when Bytes begin with "LASF".
[[nodiscard]] bool HasLasSignature(std::span<const uint8_t> Bytes);

// The bytes of a header block a version needs, 0 for a version not read.
[[nodiscard]] uint32_t LasHeaderSize(uint8_t Major, uint8_t Minor);

// The shortest record of a point format (0 .. 10), 0 for any other.
[[nodiscard]] uint16_t LasMinimumRecordLength(uint8_t Format);

// Checks the header block at the start of Head (the file's first bytes,
// as many as there are up to 375) against the file's size. False with a
// message naming Name when the file is not LAS, is compressed, truncated or
// inconsistent.
[[nodiscard]] bool ParseLasHeader(std::span<const uint8_t> Head, uint64_t FileSize,
                                  std::string_view Name, TLasHeader& Header, std::string& Error);

// Appends the points of whole records (Records.size() / RecordLength of
// them). False with a message when a scaled coordinate is not finite;
// First is the number of the first record, for that message.
[[nodiscard]] bool DecodeLasRecords(std::span<const uint8_t> Records, const TLasHeader& Header,
                                    uint64_t First, std::string_view Name,
                                    std::vector<Point>& Points, std::string& Error);

// A whole file held in memory. Points is filled only on success.
[[nodiscard]] bool ReadLas(std::span<const uint8_t> Bytes, std::string_view Name,
                           std::vector<Point>& Points, std::string& Error);

// A file by path, read in blocks. Points is filled only on success.
[[nodiscard]] bool ReadLasFile(const std::string& Path, std::vector<Point>& Points,
                               std::string& Error);

// True when the file at Path exists and begins with the LAS signature.
[[nodiscard]] bool IsLasFile(const std::string& Path);

}  // namespace varnel::formats
