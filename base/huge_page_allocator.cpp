#include "base/huge_page_allocator.hpp"

#if defined(__linux__)
#include <sys/mman.h>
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

}  // namespace varnel
