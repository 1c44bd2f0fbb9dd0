#pragma once
// An allocator for the large arrays that are read in random order. Blocks of
// 2 MiB and more are aligned to 2 MiB and offered to the kernel as huge
// pages, so that a random read of such an array seldom misses the address
// translation cache as well as the data cache. The offer is a hint: where
// the system does not take it, the block is an ordinary one.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace varnel {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Asks for huge pages over [Block, Block + Bytes); Block is 2 MiB aligned.
void AdviseHugePages(void* Block, std::size_t Bytes) noexcept;
// Has the system map and clear the whole pages of [Block, Block + Bytes) now,
// as a first write would, without changing what they hold: a thread that
// does this ahead of time spares the one that writes them later the wait.
void PrefaultPages(void* Block, std::size_t Bytes) noexcept;

template <class T>
class THugePageAllocator {
 public:
  using value_type = T;

  THugePageAllocator() noexcept = default;
  template <class U>
  THugePageAllocator(const THugePageAllocator<U>& /*other*/) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    void* block = ::operator new(bytes, Alignment(bytes));
    // Before the first write: a page the program has touched stays small.
    if (bytes >= kHugePageBytes) AdviseHugePages(block, bytes);
    return static_cast<T*>(block);
  }
  void deallocate(T* p, std::size_t n) noexcept { ::operator delete(p, Alignment(n * sizeof(T))); }

  friend bool operator==(const THugePageAllocator&, const THugePageAllocator&) noexcept {
    return true;
  }

 private:
  static std::align_val_t Alignment(std::size_t bytes) noexcept {
    return std::align_val_t{
        bytes >= kHugePageBytes
            ? kHugePageBytes
            : std::max(alignof(T), std::size_t{__STDCPP_DEFAULT_NEW_ALIGNMENT__})};
  }
};

template <class T>
using THugeVector = std::vector<T, THugePageAllocator<T>>;

// As THugePageAllocator, but a vector's resize leaves new elements of a
// trivial type unwritten: the threads that fill such an array are then the
// first to touch its pages, and the kernel clears them on those threads.
template <class T>
class TUnsetHugePageAllocator : public THugePageAllocator<T> {
 public:
  template <class U>
  struct rebind {
    using other = TUnsetHugePageAllocator<U>;
  };
  TUnsetHugePageAllocator() noexcept = default;
  template <class U>
  TUnsetHugePageAllocator(const TUnsetHugePageAllocator<U>& /*other*/) noexcept {}

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T>
using TUnsetHugeVector = std::vector<T, TUnsetHugePageAllocator<T>>;

}  // namespace varnel
