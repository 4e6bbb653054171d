// One working-memory budget, from which the sizes of blocks, chunks and
// tables are derived (as scikit-learn's working_memory): R passes it in
// bytes, from options(trovaMet.working_memory =) in MB. Results never
// depend on it. Plain C++, no R.
#ifndef TROVAMET_BUDGET_H
#define TROVAMET_BUDGET_H

#include <algorithm>
#include <cstddef>

namespace trovamet {

// The budget when R gives none (the option's default): 64 MB.
const double kDefaultBudget = 64.0 * 1024 * 1024;

// A tile of distances, kept in the first-level cache from their
// computation to their use: at most kTileRows rows (of the points they
// are computed against, so that those stay in cache too) and kTileBytes
// in all. A cache size, not a share of the budget, so the tiles stay fast
// whatever the budget; the budget can only make blocks smaller.
const std::size_t kTileBytes = 16384;
const std::size_t kTileRows = 64;

struct Budget {
  double bytes;  // all the blocks running at once together
  int threads;

  // Bytes one of the blocks running at once may take (a block takes at
  // least one row, whatever its share).
  std::size_t share() const {
    const double each = bytes / std::max(threads, 1);
    return each < 1.0 ? 1 : static_cast<std::size_t>(each);
  }
};

// Whether a dense table of `cells` cells of `cell` bytes each is worth it
// for n entries: within the budget, or no larger than a few entries each
// (the sorted entries take as much).
inline bool dense_table(double cells, std::size_t cell, std::size_t n,
                        double bytes) {
  return cells * cell <= bytes || cells <= 4.0 * n;
}

}  // namespace trovamet

#endif
