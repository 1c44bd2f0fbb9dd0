#include "base/huge_page_allocator.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace varnel {

void AdviseHugePages(void* Block, std::size_t Bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // A refusal (no transparent huge pages here) leaves ordinary pages.
  static_cast<void>(madvise(Block, Bytes, MADV_HUGEPAGE));
#else
  static_cast<void>(Block);
  static_cast<void>(Bytes);
#endif
}

void PrefaultPages(void* Block, std::size_t Bytes) noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || Block == nullptr) return;
  const auto size = static_cast<std::uintptr_t>(page);
  const auto from = (reinterpret_cast<std::uintptr_t>(Block) + size - 1) / size * size;
  const auto to = (reinterpret_cast<std::uintptr_t>(Block) + Bytes) / size * size;
  // A kernel without it refuses, and the pages come at the first write.
  if (to > from)
    static_cast<void>(madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE));
#else
  static_cast<void>(Block);
  static_cast<void>(Bytes);
#endif
}

}  // namespace varnel
