#pragma once
// Outline tracing: a closed chain of point numbers around a point set.

#include <cstdint>

#include "base/containers.hpp"
#include "base/spatial_index.hpp"

namespace varnel {

// Points: the point list (numbers are its positions). Index: built over the
// same points with first id = point number. Outline receives the chain,
// first entry repeated at the end. False with fewer than 3 points.
bool TraceOutline(const TDoubleDoubleCont& Points, TSpatInd& Index, TIntCont& Outline,
                  TIntCont& Candidates, TIntCont& SecondIds);

namespace detail {
// TraceOutline with its bound on insertions given (TraceOutline allows twice
// the point count); past it the open gaps close as straight edges.
bool TraceOutlineWithLimit(const TDoubleDoubleCont& Points, TSpatInd& Index, TIntCont& Outline,
                           TIntCont& Candidates, TIntCont& SecondIds, int64_t MaxInsertions);
}  // namespace detail

// The angle at B between B->A and B->C in degrees; false when B meets A or C.
bool VertexAngle(const TPointXY& A, const TPointXY& B, const TPointXY& C, double& Angle);

}  // namespace varnel
