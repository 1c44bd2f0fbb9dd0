#pragma once
// Outline tracing: a closed chain of point numbers around a point set.

#include <cstdint>

#include "base/containers.hpp"
#include "base/spatial_index.hpp"
#include "engine/progress.hpp"

namespace varnel {

// Points: the point list (numbers are its positions). Index: built over the
// same points with first id = point number. Outline receives the chain,
// first entry repeated at the end: a simple ring through distinct points,
// except where all points lie on one line (walked out and back) or at one
// place (a single entry). False with fewer than 3 points (Outline untouched),
// and with Outline cleared when the insertions pass twice the point count or
// the ring would cross or touch itself.
bool TraceOutline(const TDoubleDoubleCont& Points, TSpatInd& Index, TIntCont& Outline,
                  TIntCont& Candidates, TIntCont& SecondIds);
// The same, reporting to Progress (when not null) a percentage that estimates
// how far around the cloud the trace has come: the turn of the last outline
// point about the centre of the extremes' box, never going back, 100 at the
// end. The stop flag is not read.
bool TraceOutline(const TDoubleDoubleCont& Points, TSpatInd& Index, TIntCont& Outline,
                  TIntCont& Candidates, TIntCont& SecondIds, IProgress* Progress);

namespace detail {
// TraceOutline with its bound on insertions given (TraceOutline allows twice
// the point count); a trace that would pass it returns false with Outline
// and both work lists cleared. UseShortcuts false answers every gap by a
// query of the index read whole, also along straight outline edges and
// where rows could be narrowed (for tests: the result is the same).
// HullFromStart lets the gaps on the hull's boundary be answered from the
// hull from the first gap on, not only once the scans have read many times
// the point count (for tests of small clouds: the result is the same).
bool TraceOutlineWithLimit(const TDoubleDoubleCont& Points, TSpatInd& Index, TIntCont& Outline,
                           TIntCont& Candidates, TIntCont& SecondIds, int64_t MaxInsertions,
                           IProgress* Progress = nullptr, bool UseShortcuts = true,
                           bool HullFromStart = false);
}  // namespace detail

// The angle at B between B->A and B->C in degrees; false when B meets A or C.
bool VertexAngle(const TPointXY& A, const TPointXY& B, const TPointXY& C, double& Angle);

}  // namespace varnel
