// Every query against every candidate, a tile at a time: the distances of
// the row engine (DistanceSource::columns), whatever the metric.
#include "tendency.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace trovamet {

namespace {

// A tile of candidates against a block of queries stays in the cache.
const std::size_t kColumns = kTileBytes / (kTileRows * sizeof(double));

}  // namespace

RowBlocks query_blocks(std::size_t n, std::size_t N, const Run& run) {
  return block_rows(n, N, kColumns * sizeof(double), 1, run);
}

void query_nearest(const DistanceSource& src, std::size_t n, const int* self,
                   const RowBlocks& rows, double* out, const Run& run) {
  const std::size_t cols = kColumns;
  auto work = [&](std::size_t b, const std::atomic<bool>& stop) {
    const std::size_t i0 = rows.begin(b), i1 = rows.end(b), w = i1 - i0;
    std::vector<double> tile(w * cols);
    std::vector<double> best(w, HUGE_VAL);
    for (std::size_t j0 = 0; j0 < n; j0 += cols) {
      if (stop.load(std::memory_order_relaxed)) return;
      const std::size_t j1 = std::min(n, j0 + cols);
      src.columns(j0, j1, i0, i1, tile.data());
      for (std::size_t j = j0; j < j1; ++j) {
        const double* col = tile.data() + (j - j0) * w;
        for (std::size_t i = 0; i < w; ++i) {
          const double v = col[i];
          if (v != v) throw std::domain_error(kNaNDistance);
          if (v < best[i] && self[i0 - n + i] != static_cast<int>(j)) {
            best[i] = v;
          }
        }
      }
    }
    std::copy(best.begin(), best.end(), out + (i0 - n));
  };
  run_blocks(rows.count(), run, work);
}

}  // namespace trovamet
