/*
 * Ends the process when VARNEL_ASSERT finds a false condition, so no caller continues.
 */
#include "base/checked.hpp"

#include <cstdio>
#include <cstdlib>

namespace varnel {

void AssertionFailed(const char* Text, const char* File, int Line) {
  std::fprintf(stderr, "%s:%d: assertion failed: %s\n", File, Line, Text);
  std::abort();
}

}  // namespace varnel
