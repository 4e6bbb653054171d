// The nearest neighbour of points that need not be among those searched:
// the distances of the Hopkins statistic. Plain C++, no R.
#ifndef TROVAMET_TENDENCY_H
#define TROVAMET_TENDENCY_H

#include <cstddef>

#include "engine.h"
#include "run.h"

namespace trovamet {

// The queries, points n .. N-1, in blocks for query_nearest().
RowBlocks query_blocks(std::size_t n, std::size_t N, const Run& run);

// For each query q of `rows` (points n .. src.n-1 of src), the distance to
// the nearest of points 0 .. n-1 other than self[q - n] (0-based, or -1 for
// none), by src's distances, into out[q - n]. The blocks on the run's
// threads; a NaN distance fails the call with kNaNDistance.
void query_nearest(const DistanceSource& src, std::size_t n, const int* self,
                   const RowBlocks& rows, double* out, const Run& run);

}  // namespace trovamet

#endif
