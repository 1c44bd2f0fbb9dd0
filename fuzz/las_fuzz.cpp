// Fuzz target: the LAS reader on arbitrary bytes. Every input is either
// read, with as many finite points as its header announces, or refused with
// a message; AddressSanitizer stops any read past the input's end.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "formats/las_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::span<const uint8_t> bytes(Data, Size);
  std::vector<varnel::Point> points;
  std::string error;
  if (!varnel::formats::ReadLas(bytes, "fuzz.las", points, error)) {
    if (error.empty() || !points.empty()) std::abort();
    return 0;
  }
  varnel::formats::TLasHeader header;
  std::string again;
  if (!varnel::formats::ParseLasHeader(bytes, Size, "fuzz.las", header, again)) std::abort();
  if (points.size() != header.PointCount) std::abort();
  for (const varnel::Point& p : points) {
    if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z)) std::abort();
  }
  return 0;
}
