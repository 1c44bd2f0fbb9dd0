#pragma once
// The 32-bit linear congruential generator behind the demo cloud:
//   seed := seed * 134775813 + 1 (mod 2^32); Random(n) = high 32 bits of seed * n.
// The window and the command-line tool share it so both make the same cloud.

#include <cstdint>

namespace varnel {

class TLcgRandom {
 public:
  explicit TLcgRandom(uint32_t seed = 0) : FSeed(seed) {}

  void SetSeed(uint32_t seed) { FSeed = seed; }
  [[nodiscard]] uint32_t Seed() const { return FSeed; }

  // A whole number in 0 .. n - 1 (0 when n is 0).
  [[nodiscard]] uint32_t Random(uint32_t n) {
    FSeed = FSeed * 134775813u + 1u;
    return static_cast<uint32_t>((static_cast<uint64_t>(FSeed) * n) >> 32);
  }

 private:
  uint32_t FSeed;
};

// The demo cloud: 1000 points from seed 12345, x in 0..499, y in 0..299,
// z in 0..254, drawn in the order x, y, z.
inline constexpr uint32_t kDemoSeed = 12345;
inline constexpr int kDemoPointCount = 1000;

template <typename AddPoint>
void GenerateDemoCloud(AddPoint&& add) {
  TLcgRandom rng(kDemoSeed);
  for (int i = 0; i < kDemoPointCount; ++i) {
    const double x = rng.Random(500);
    const double y = rng.Random(300);
    const double z = rng.Random(255);
    add(x, y, z);
  }
}

}  // namespace varnel
