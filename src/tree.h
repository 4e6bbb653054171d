// Nearest neighbours from a k-d tree, for data in few dimensions: the same
// lists as neighbour_rows() on the data, bit for bit, in far less time than
// all n^2 distances. Plain C++, no R: worker threads run the queries.
#ifndef TROVAMET_TREE_H
#define TROVAMET_TREE_H

#include <cstddef>

#include "metric.h"
#include "run.h"

namespace trovamet {

// The k nearest other points of rows r0 .. r1-1 of the n points of X (p x n),
// as neighbour_rows() gives them for the data: keep per row, nearest first,
// ties to the lower point, 1-based, into index (keep x (r1 - r0)). Returns
// false, having done nothing, where the tree could differ (a coordinate
// not finite or beyond 1e150, too many dimensions); whether it is quicker
// is nearest_rows()'s to say. The blocks of `rows` on the run's threads.
// Under `metric` (Euclidean, Manhattan or maximum; false for any other):
// the distances of the brute rows, bit for bit.
bool tree_neighbours(const double* X, std::size_t p, std::size_t n,
                     std::size_t keep, const RowBlocks& rows, int* index,
                     const Run& run, MetricKind metric);

}  // namespace trovamet

#endif
