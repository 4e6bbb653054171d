// The pairs of codes of two labellings and how often each occurs, the
// table behind the contingency table and the external indices. Plain C++,
// no R.
#ifndef TROVAMET_COUNTS_H
#define TROVAMET_COUNTS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "budget.h"

namespace trovamet {

struct PairCount {
  std::int64_t a, b;
  std::size_t count;
};

// Every pair (a[t], b[t]) of 32-bit whole-number codes that occurs, with its
// count, ordered by a then b: one pass into a dense table of the codes' ranges
// when dense_table() says so for `bytes`, else the pairs sorted.
template <class A, class B>
std::vector<PairCount> count_pairs(const A* a, const B* b, std::size_t n,
                                   double bytes) {
  std::vector<PairCount> out;
  if (n == 0) return out;
  std::int64_t amin = a[0], amax = a[0], bmin = b[0], bmax = b[0];
  for (std::size_t t = 1; t < n; ++t) {
    amin = std::min<std::int64_t>(amin, a[t]);
    amax = std::max<std::int64_t>(amax, a[t]);
    bmin = std::min<std::int64_t>(bmin, b[t]);
    bmax = std::max<std::int64_t>(bmax, b[t]);
  }
  const std::uint64_t ka = amax - amin + 1, kb = bmax - bmin + 1;
  if (dense_table(double(ka) * double(kb), sizeof(std::size_t), n, bytes)) {
    // The table walked in (a, b) order gives the pairs sorted.
    std::vector<std::size_t> table(ka * kb, 0);
    for (std::size_t t = 0; t < n; ++t) {
      ++table[std::uint64_t(std::int64_t(a[t]) - amin) * kb +
              std::uint64_t(std::int64_t(b[t]) - bmin)];
    }
    for (std::uint64_t key = 0; key < ka * kb; ++key) {
      if (table[key]) {
        out.push_back({std::int64_t(key / kb) + amin,
                       std::int64_t(key % kb) + bmin, table[key]});
      }
    }
    return out;
  }
  // Codes are 32-bit, so their offsets side by side make a sortable key.
  std::vector<std::uint64_t> keys(n);
  for (std::size_t t = 0; t < n; ++t) {
    keys[t] = std::uint64_t(std::int64_t(a[t]) - amin) << 32 |
              std::uint64_t(std::int64_t(b[t]) - bmin);
  }
  std::sort(keys.begin(), keys.end());
  for (std::size_t t = 0; t < n;) {
    std::size_t u = t + 1;
    while (u < n && keys[u] == keys[t]) ++u;
    out.push_back({std::int64_t(keys[t] >> 32) + amin,
                   std::int64_t(keys[t] & 0xffffffffu) + bmin, u - t});
    t = u;
  }
  return out;
}

}  // namespace trovamet

#endif
