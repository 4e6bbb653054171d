// Within-cluster sums of pair distances (the W_k of the gap statistic),
// from the row engine's columns: see gap.h.
#include "gap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace trovamet {

std::size_t within_pair_row_bytes(const Clusterings& cl) {
  // A row's own codes and its sum per clustering.
  return cl.m * (sizeof(int) + sizeof(double));
}

void within_pair_rows(const DistanceSource& src, const Clusterings& cl,
                      double power, const RowBlocks& rows, double* out,
                      const Run& run) {
  const std::size_t n = src.n, m = cl.m, all = rows.r1 - rows.r0;
  auto raise = [power](double d) {
    if (power == 1.0) return d;
    if (power == 2.0) return d * d;
    return std::pow(d, power);
  };
  auto work = [&](std::size_t b, const std::atomic<bool>& stop) {
    const std::size_t i0 = rows.begin(b), i1 = rows.end(b), w = i1 - i0;
    std::vector<int> own(m * w);
    for (std::size_t c = 0; c < m; ++c) {
      for (std::size_t r = 0; r < w; ++r)
        own[c * w + r] = cl.codes[c * n + i0 + r];
    }
    std::vector<double> acc(m * w, 0.0);
    // Only the columns after a row count: the block's pairs start at i0 + 1.
    const std::size_t step = std::max<std::size_t>(2, kTileBytes / 8 / w);
    std::vector<double> cols(step * w);
    for (std::size_t j0 = i0 + 1; j0 < n; j0 += step) {
      if (stop.load(std::memory_order_relaxed)) return;
      const std::size_t j1 = std::min(n, j0 + step);
      src.columns(j0, j1, i0, i1, cols.data());
      for (std::size_t j = j0; j < j1; ++j) {
        double* d = cols.data() + (j - j0) * w;
        const std::size_t below = std::min(w, j - i0);  // rows i < j
        for (std::size_t r = 0; r < below; ++r) d[r] = raise(d[r]);
        for (std::size_t c = 0; c < m; ++c) {
          const int g = cl.codes[c * n + j];
          const int* gi = own.data() + c * w;
          double* a = acc.data() + c * w;
          for (std::size_t r = 0; r < below; ++r) {
            if (gi[r] == g) a[r] += d[r];
          }
        }
      }
    }
    for (std::size_t c = 0; c < m; ++c) {
      std::copy(acc.begin() + c * w, acc.begin() + (c + 1) * w,
                out + c * all + (i0 - rows.r0));
    }
  };
  run_blocks(rows.count(), run, work);
}

}  // namespace trovamet
