#pragma once
// Assertions on internal preconditions, and indexing by the signed numbers
// the stores use.
//
// VARNEL_ASSERT(cond) states what a caller inside the library guarantees: a
// false condition is a bug here, not bad input (bad input gets a false
// return or an error message). Builds that define VARNEL_ASSERTIONS (Debug
// and the sanitizer builds) report the condition with its place and abort;
// other builds do not evaluate it.

#include <concepts>
#include <cstddef>

namespace varnel {

// Prints "file:line: assertion failed: text" to stderr and aborts.
[[noreturn]] void AssertionFailed(const char* Text, const char* File, int Line);

}  // namespace varnel

#ifdef VARNEL_ASSERTIONS
#define VARNEL_ASSERT(cond) \
  ((cond) ? static_cast<void>(0) : ::varnel::AssertionFailed(#cond, __FILE__, __LINE__))
#else
// Unevaluated, so that a name used only here still counts as used.
#define VARNEL_ASSERT(cond) static_cast<void>(sizeof(!(cond)))
#endif

namespace varnel {

// Items[I] for a signed I: point, edge and cell numbers and the places of
// the scan arrays and of the mesh are int32_t, the containers' positions
// size_t. The one conversion between them, with its range asserted.
template <class TItems, std::integral TIndex>
[[nodiscard]] inline decltype(auto) ItemAt(TItems& Items, TIndex I) {
  VARNEL_ASSERT(I >= 0 && static_cast<size_t>(I) < Items.size());
  return Items[static_cast<size_t>(I)];
}

}  // namespace varnel
