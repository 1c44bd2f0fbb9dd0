// Bytes -> polyline set -> crossings -> crossings inserted. The first byte
// picks the mode and the lattice step; then per polyline a ring count and
// per ring a vertex count, and per coordinate a tag byte: small lattice
// values (coincident vertices, T meetings, collinear overlaps and decimal
// steps made likely) or a raw double (NaN, infinities and huge values
// included). The raw bytes also go through the block text and GeoJSON
// readers. Checks: termination, no sanitizer finding, refusal only with a
// reason, agreement with the exact all-pairs oracle on small sets, and a
// noded set after insertion (or a false once the bounded passes are spent).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/polygon_set.hpp"
#include "tests/base/crossing_oracle.hpp"
#include "tests/base/crossing_test_support.hpp"
#include "tools/polyline_input.hpp"

namespace {

using varnel::TPointXY;
using varnel::oracle::TPolygonInput;

[[noreturn]] void Fail(const char* What, const std::string& Detail = "") {
  std::fprintf(stderr, "crossings_fuzz: %s\n%s\n", What, Detail.c_str());
  std::abort();
}

class TReader {
 public:
  TReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  bool More() const { return FPos < FSize; }
  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  double Raw() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | Byte();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

constexpr double kSteps[] = {1.0, 0.1, 0.25, 1e-9, 3.0, 1e6, 0.7, 1e-170};

std::vector<TPolygonInput> Decode(TReader& R, int32_t& Mode) {
  const uint8_t head = R.Byte();
  Mode = head & 3;
  const double step = kSteps[(head >> 2) & 7];
  const double offset = (head & 0x20) != 0 ? 1e9 : 0.0;
  std::vector<TPolygonInput> set;
  while (R.More() && set.size() < 64) {
    TPolygonInput p;
    p.Attr = R.Byte() & 1;
    p.Id = static_cast<int32_t>(set.size()) + 1;
    const int rings = 1 + (R.Byte() & 3);
    for (int r = 0; r < rings && R.More(); ++r) {
      const int n = R.Byte() & 15;
      std::vector<TPointXY> ring;
      for (int i = 0; i < n && R.More(); ++i) {
        TPointXY q;
        for (double* c : {&q.X, &q.Y}) {
          const uint8_t tag = R.Byte();
          *c = tag < 250 ? offset + (tag % 16) * step : R.Raw();
        }
        ring.push_back(q);
      }
      if (ring.size() >= 3 && (R.Byte() & 1) != 0) ring.push_back(ring.front());
      p.Rings.push_back(std::move(ring));
    }
    set.push_back(std::move(p));
  }
  return set;
}

size_t SegmentCount(const std::vector<TPolygonInput>& Set) {
  return varnel::oracle::Segments(Set).size();
}

void ReadersOnRawBytes(const uint8_t* Data, size_t Size) {
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  varnel::cli::TPolylineInput input;
  std::string error;
  if (!varnel::cli::ParsePolylineText(text, "fuzz", input, error)) {
    if (error.empty()) Fail("a reader refused input without a message");
    return;
  }
  varnel::TCrossPolyPolygonM set;
  for (const auto& p : input.Polylines) {
    if (!set.AddPolygon(p.Points, p.RingSizes, p.Attr, p.Id)) Fail("a read polyline was refused");
  }
  int32_t count = 0;
  if (set.GetPolygons().Count() > 0 && set.FindCrossings(0, count, nullptr)) {
    if (!set.InsertCrossings() &&
        set.ExtraPasses() < varnel::TCrossPolyPolygonM::kMaxNodingPasses) {
      Fail("insertion failed before its passes were used up");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  ReadersOnRawBytes(Data, Size);
  TReader reader(Data, Size);
  int32_t mode = 0;
  const std::vector<TPolygonInput> polygons = Decode(reader, mode);
  varnel::TCrossPolyPolygonM set;
  if (!varnel::testing::Load(polygons, set)) return 0;
  int32_t count = 0;
  if (!set.FindCrossings(mode, count, nullptr)) {
    if (set.GetPolygons().Count() > 0 && set.Failure() == varnel::TCrossFailure::None) {
      Fail("search refused without a reason");
    }
    if (count != 0 || set.GetCrossingPoints().Count() != 0) Fail("refused search left crossings");
    return 0;
  }
  const bool small = SegmentCount(polygons) <= 40;
  varnel::oracle::TResult exact;
  if (small) {
    exact = varnel::oracle::Crossings(polygons, mode);
    const std::string problems = varnel::oracle::CompareCrossings(exact, set.GetCrossingPoints());
    if (!problems.empty()) Fail("crossings differ from the oracle", problems);
  }
  // Rounded inserted points can keep making new crossings where the input
  // mixes very different scales; the passes are bounded and then the result
  // is a clear false. Otherwise the set must be noded.
  if (!set.InsertCrossings()) {
    if (set.ExtraPasses() < varnel::TCrossPolyPolygonM::kMaxNodingPasses) {
      Fail("insertion failed before its passes were used up");
    }
    return 0;
  }
  if (small) {
    const std::string problems =
        varnel::oracle::CheckInsertion(polygons, varnel::testing::ToOracle(set), exact, mode);
    if (!problems.empty()) Fail("insertion check failed", problems);
  }
  return 0;
}
