/*
 * Orders and thins lists of triples, and replaces the contents of point lists. Thinning compares
 * neighbours only, so equal triples must already stand together, as after a sort.
 */
#include "base/containers.hpp"

#include <algorithm>
#include <cmath>

namespace varnel {

bool T3DoubleCont::Sort(int32_t axis) {
  if (FCount < 2 || axis < 1 || axis > 3) return false;
  auto key = [axis](const T3Double& e) { return axis == 1 ? e.V1 : axis == 2 ? e.V2 : e.V3; };
  detail::QuickSort(FItems.data(), 0, FCount - 1, key);
  return true;
}

void T3DoubleCont::RemoveDuplicates(double tolerance) {
  if (FCount < 2 || tolerance < 0) return;
  // Going down, Delete moves only elements already visited. V1 values 0, 0.6, 1.2 with tolerance 1
  // (V2, V3 equal) leave just 0.
  for (int32_t i = FCount; i >= 2; --i) {
    const T3Double& a = At(i);
    const T3Double& b = At(i - 1);
    const double d1 = a.V1 - b.V1, d2 = a.V2 - b.V2, d3 = a.V3 - b.V3;
    // Squares of tiny differences such as 1e-200 underflow to 0, so tolerance 0 sums absolute
    // values.
    const double dist = tolerance == 0 ? std::fabs(d1) + std::fabs(d2) + std::fabs(d3)
                                       : std::sqrt(d1 * d1 + d2 * d2 + d3 * d3);
    if (dist <= tolerance) Delete(i);
  }
}

bool TDoubleDoubleCont::SetData(const TPointXY* data, int32_t n) {
  if (data == nullptr || n < 1) return false;
  // data may point into this list; copy it out before the list changes.
  std::vector<TPointXY> copy(data, data + n);
  Reset();
  if (n > FCapacity) Reallocate(n);
  std::copy(copy.begin(), copy.end(), FItems.begin());
  FCount = n;
  FChanged = false;
  return true;
}

bool TDoubleDoubleCont::Assign(const TDoubleDoubleCont& source) {
  if (&source == this) return true;
  // An empty source gives false and leaves this list unchanged.
  return SetData(source.Items(), source.Count());
}

}  // namespace varnel
