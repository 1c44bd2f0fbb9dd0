#pragma once
// Builds LAS files byte by byte for the tests, independently of the reader:
// a public header block of the version's size, no variable-length records,
// then the records with X, Y, Z as int32 and the rest zero.

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace varnel::formats::testing {

struct TLasLayout {
  uint8_t Minor = 2;  // version 1.Minor
  uint8_t Format = 0;
  uint16_t RecordLength = 20;
  double Scale[3] = {0.001, 0.001, 0.001};
  double Offset[3] = {0, 0, 0};
  uint32_t VlrBytes = 0;  // room between the header and the points
};

struct TLasRecord {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Z = 0;
};

inline void Put(std::vector<uint8_t>& Bytes, size_t At, const void* Value, size_t Size) {
  if (Bytes.size() < At + Size) Bytes.resize(At + Size);
  std::memcpy(Bytes.data() + At, Value, Size);  // the tests run little-endian
}

template <typename T>
void PutAt(std::vector<uint8_t>& Bytes, size_t At, T Value) {
  static_assert(std::endian::native == std::endian::little);
  Put(Bytes, At, &Value, sizeof Value);
}

inline uint16_t HeaderSizeOf(uint8_t Minor) { return Minor <= 2 ? 227 : (Minor == 3 ? 235 : 375); }

inline std::vector<uint8_t> LasBytes(const TLasLayout& Layout,
                                     const std::vector<TLasRecord>& Records) {
  const uint16_t headerSize = HeaderSizeOf(Layout.Minor);
  std::vector<uint8_t> bytes(headerSize, 0);
  std::memcpy(bytes.data(), "LASF", 4);
  bytes[24] = 1;
  bytes[25] = Layout.Minor;
  PutAt<uint16_t>(bytes, 94, headerSize);
  PutAt<uint32_t>(bytes, 96, headerSize + Layout.VlrBytes);
  bytes[104] = Layout.Format;
  PutAt<uint16_t>(bytes, 105, Layout.RecordLength);
  const auto count = static_cast<uint32_t>(Records.size());
  if (Layout.Minor < 4 || Layout.Format <= 5) PutAt<uint32_t>(bytes, 107, count);
  for (int k = 0; k < 3; ++k) {
    PutAt<double>(bytes, 131 + 8 * static_cast<size_t>(k), Layout.Scale[k]);
    PutAt<double>(bytes, 155 + 8 * static_cast<size_t>(k), Layout.Offset[k]);
  }
  if (Layout.Minor >= 4) PutAt<uint64_t>(bytes, 247, Records.size());
  bytes.resize(headerSize + Layout.VlrBytes, 0xEE);
  for (const TLasRecord& r : Records) {
    const size_t at = bytes.size();
    bytes.resize(at + Layout.RecordLength, 0);
    PutAt<int32_t>(bytes, at, r.X);
    PutAt<int32_t>(bytes, at + 4, r.Y);
    PutAt<int32_t>(bytes, at + 8, r.Z);
  }
  return bytes;
}

}  // namespace varnel::formats::testing
