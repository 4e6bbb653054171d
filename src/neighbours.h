// The one choice of a neighbour search: the k-d tree, the matrix product's
// candidates or the brute rows of the row engine, all of which give the
// same lists bit for bit; the choice is only of speed. Plain C++, no R.
#ifndef TROVAMET_NEIGHBOURS_H
#define TROVAMET_NEIGHBOURS_H

#include <algorithm>
#include <cstddef>

#include "engine.h"
#include "run.h"

namespace trovamet {

// The neighbours a point has of n: min(k, n - 1), none for k below 1.
inline std::size_t neighbour_keep(int k, std::size_t n) {
  return n == 0 ? 0 : std::min<std::size_t>(std::max(k, 0), n - 1);
}

// Whether to take a search: where it is measured quicker, always where it
// can run (for tests of its lists), or never.
enum class Use { kWhereQuicker, kAlways, kNever };

// The keep nearest other points of src's rows (keep from
// neighbour_keep()), as neighbour_rows() gives them: the k-d tree first,
// then the product's candidates, where `tree` and `gemm` take them and
// they can run; else the brute rows.
void nearest_rows(const DistanceSource& src, std::size_t keep,
                  const RowBlocks& rows, int* index, const Run& run, Use tree,
                  Use gemm);

}  // namespace trovamet

#endif
