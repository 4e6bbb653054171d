// Within-cluster sums of pair distances for the gap statistic. Plain C++ on
// std types, no R; see engine.h.
#ifndef TROVAMET_GAP_H
#define TROVAMET_GAP_H

#include <cstddef>

#include "engine.h"
#include "run.h"

namespace trovamet {

// The scratch of one row of a block of within_pair_rows(), to size the
// blocks.
std::size_t within_pair_row_bytes(const Clusterings& cl);

// For rows r0 .. r1-1 and every clustering c: the sum of D(i, j)^power over
// the points j > i of the cluster of i, into out ((r1 - r0) x m,
// column-major). Each row's terms are added from 0 in ascending j, so the
// sums are the same whatever the blocks and threads.
void within_pair_rows(const DistanceSource& src, const Clusterings& cl,
                      double power, const RowBlocks& rows, double* out,
                      const Run& run);

}  // namespace trovamet

#endif
