#include "base/huge_page_allocator.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>

namespace varnel {
namespace {

struct alignas(32) TWide {
  double V[4];
};

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Huge pages start on 2 MiB boundaries: a large block must too, and a small
// one keeps its type's alignment.
TEST(HugePageAllocator, LargeBlocksStartOnHugePageBoundaries) {
  THugeVector<int64_t> large(kHugePageBytes / sizeof(int64_t), 7);
  EXPECT_EQ(Address(large.data()) % kHugePageBytes, 0u);
  EXPECT_EQ(large.back(), 7);

  THugeVector<TWide> wide;
  for (int i = 0; i < 1000; ++i) wide.push_back(TWide{{1.0 * i, 0, 0, 0}});
  EXPECT_EQ(Address(wide.data()) % alignof(TWide), 0u);
  EXPECT_EQ(wide[999].V[0], 999.0);
  wide.resize(100000);  // grows past 2 MiB: the moved block is aligned anew
  EXPECT_EQ(Address(wide.data()) % kHugePageBytes, 0u);
  EXPECT_EQ(wide[999].V[0], 999.0);
  wide.resize(10);
  wide.shrink_to_fit();
  EXPECT_EQ(Address(wide.data()) % alignof(TWide), 0u);
  EXPECT_EQ(wide[9].V[0], 9.0);
}

TEST(HugePageAllocator, ImpossibleSizesThrowInsteadOfWrapping) {
  THugePageAllocator<TWide> allocator;
  EXPECT_THROW(static_cast<void>(allocator.allocate(std::numeric_limits<std::size_t>::max() / 8)),
               std::bad_alloc);
}

}  // namespace
}  // namespace varnel
