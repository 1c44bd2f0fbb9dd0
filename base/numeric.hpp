#pragma once
// Rounding and conversion rules shared by all layers.
//   "round": to the nearest integer, halves to the even neighbour.
//   "trunc": toward zero.
// Converting NaN, an infinity or an out-of-range double to an integer is
// undefined behaviour in C++, so every conversion clamps in double first.

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace varnel {

// Empty bounding boxes and running extremes start from these values.
inline constexpr double kEmptyMin = 1.7E308;
inline constexpr double kEmptyMax = -1.7E308;

// Half an ulp of 1.0 (2^-53): the relative error of one rounded operation
// on doubles, the unit of every forward error bound in the code.
inline constexpr double kRoundoff = 0x1p-53;

// Halves to even in the default floating-point environment.
[[nodiscard]] inline double RoundHalfEven(double x) { return std::nearbyint(x); }

// Clamps x to [lo, hi] in double (NaN to lo), then converts.
template <typename Int>
[[nodiscard]] inline Int SaturatingCast(double x) {
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
  if (!(x >= lo)) return std::numeric_limits<Int>::min();
  if (x >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(x);
}

[[nodiscard]] inline int32_t TruncToInt32(double x) {
  return SaturatingCast<int32_t>(std::trunc(x));
}
[[nodiscard]] inline int32_t RoundToInt32(double x) {
  return SaturatingCast<int32_t>(RoundHalfEven(x));
}
[[nodiscard]] inline int32_t SaturateToInt32(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// The shared growth rule of the lists and stores. Sets newCapacity to the
// capacity; returns false when needed is 0 or not above it. Otherwise
// newCapacity = needed + round(needed * factor) clamped to [minStep, maxStep].
[[nodiscard]] inline bool GrowCapacity(int32_t needed, int32_t capacity, int32_t& newCapacity,
                                       double factor, int32_t maxStep, int32_t minStep) {
  newCapacity = capacity;
  if (needed == 0 || needed <= capacity) return false;
  if (minStep < 1) minStep = 1;
  if (maxStep < minStep) maxStep = minStep;
  int64_t step = SaturatingCast<int64_t>(RoundHalfEven(static_cast<double>(needed) * factor));
  if (step < minStep) step = minStep;
  if (step > maxStep) step = maxStep;
  newCapacity = SaturateToInt32(static_cast<int64_t>(needed) + step);
  return true;
}

}  // namespace varnel
