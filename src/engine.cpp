// The consumers of the row engine: silhouette and Dunn sums, neighbour
// lists and the threaded distance matrix. Plain C++; see engine.h.
#include "engine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include "nearest.h"

namespace trovamet {

const char* const kNaNDistance = "a distance is NaN";

namespace {

// Position of D(i, j), i < j, in a dist object's lower triangle.
inline std::size_t dist_index(std::size_t n, std::size_t i, std::size_t j) {
  return n * i - i * (i + 1) / 2 + j - i - 1;
}

// A tile of a dist's distances, in the second-level cache: the stretches
// of the triangle that it gathers are long enough to be read at the
// memory's speed (a cache size, not a share of the budget).
const std::size_t kStretchBytes = 262144;

// The rows of a block of score_rows() from a dist, at most.
const std::size_t kDistRows = 256;

// Hands consume(j, D(i0 .. i1-1, j)) every column j in ascending order;
// false when told to stop first.
// With keys, consume() is handed keys (DistanceSource::keys()) instead.
template <class Consume>
bool each_column(const DistanceSource& src, std::size_t i0, std::size_t i1,
                 const std::atomic<bool>& stop, Consume&& consume,
                 bool keys = false) {
  const std::size_t n = src.n, w = i1 - i0;
  // Columns are fetched a tile at a time (at least two: the kernel's pairs
  // of points); between two fetches a block looks for `stop`. A dist's
  // rows above the diagonal are stretches of the block's own columns of
  // the triangle: long stretches, one per row, read in order.
  const std::size_t bytes =
      src.kind == SourceKind::kDist ? kStretchBytes : kTileBytes;
  const std::size_t step = std::max<std::size_t>(2, bytes / 8 / w);
  std::vector<double> cols(step * w);
  std::size_t first = 0;
  if (src.kind == SourceKind::kDist) {
    // Below the block, a column's distances are one stretch of the
    // triangle: handed over in place.
    for (; first < i0; ++first) {
      if (first % step == 0 && stop.load(std::memory_order_relaxed)) {
        return false;
      }
      consume(first, src.mem + dist_index(n, first, i0));
    }
  }
  for (std::size_t j0 = first; j0 < n; j0 += step) {
    if (stop.load(std::memory_order_relaxed)) return false;
    const std::size_t j1 = std::min(n, j0 + step);
    if (keys) {
      src.keys(j0, j1, i0, i1, cols.data());
    } else {
      src.columns(j0, j1, i0, i1, cols.data());
    }
    for (std::size_t j = j0; j < j1; ++j)
      consume(j, cols.data() + (j - j0) * w);
  }
  return true;
}

// A dist's distances of rows i0 .. i1-1 in the order they are stored:
// below the block, column(j, d) for each j < i0, d its column of the
// triangle, the block's rows in place; from the block on, each row r by
// itself, its own column of the triangle read straight through: one(r, j,
// D(i, j)) for j = i0 .. i (0 for i itself, i = i0 + r), then, unless i is
// the last point, rest(r, d) with d[t] = D(i, i + 1 + t). Each row still
// takes its distances in ascending column order. False when told to stop
// first.
template <class Column, class One, class Rest>
bool dist_order(const DistanceSource& src, std::size_t i0, std::size_t i1,
                const std::atomic<bool>& stop, Column&& column, One&& one,
                Rest&& rest) {
  const std::size_t n = src.n;
  for (std::size_t j = 0; j < i0; ++j) {
    if (j % 1024 == 0 && stop.load(std::memory_order_relaxed)) return false;
    column(j, src.mem + dist_index(n, j, i0));
  }
  for (std::size_t r = 0; r < i1 - i0; ++r) {
    if (stop.load(std::memory_order_relaxed)) return false;
    const std::size_t i = i0 + r;
    for (std::size_t j = i0; j < i; ++j)
      one(r, j, src.mem[dist_index(n, j, i)]);
    one(r, i, 0.0);
    if (i + 1 < n) rest(r, src.mem + dist_index(n, i, i + 1));
  }
  return true;
}

// a[r] += d[r] for r < w. Each row has its own sum, so the width of the
// vectors changes no bits.
#if defined(TROVAMET_WIDE)
__attribute__((target("avx2"))) void add_rows_wide(double* a, const double* d,
                                                   std::size_t w) {
  std::size_t r = 0;
  for (; r + 4 <= w; r += 4) {
    _mm256_storeu_pd(
        a + r, _mm256_add_pd(_mm256_loadu_pd(a + r), _mm256_loadu_pd(d + r)));
  }
  for (; r < w; ++r) a[r] += d[r];
}
#endif

inline void add_rows(double* a, const double* d, std::size_t w) {
#if defined(TROVAMET_WIDE)
  if (wide_lanes()) return add_rows_wide(a, d, w);
#endif
  for (std::size_t r = 0; r < w; ++r) a[r] += d[r];
}

// Whether some key[r] is not at least below[r] (a NaN is not), r < w.
inline bool any_below(const double* key, const double* below, std::size_t w) {
  std::size_t r = 0;
#if defined(__SSE2__)
  __m128d at_least = _mm_castsi128_pd(_mm_set1_epi32(-1));
  for (; r + 2 <= w; r += 2) {
    at_least = _mm_and_pd(
        at_least, _mm_cmpge_pd(_mm_loadu_pd(key + r), _mm_loadu_pd(below + r)));
  }
  if (_mm_movemask_pd(at_least) != 3) return true;
#endif
  for (; r < w; ++r) {
    if (!(key[r] >= below[r])) return true;
  }
  return false;
}

}  // namespace

namespace {

// Points j0 .. j1-1 of the data against the block's points i0 .. i1-1,
// two at a time, into out as DistanceSource::columns() lays it out, with
// `self` for a point against itself: by symmetry of the kernel ((a - b)^2
// == (b - a)^2, and the rescaled pass takes the lower point first) the same
// bits as D(i, j) in dist_mat.
template <PairOutput kOut>
void data_columns(const DistanceSource& src, std::size_t j0, std::size_t j1,
                  std::size_t i0, std::size_t i1, double* out, double self) {
  const std::size_t w = i1 - i0;
  for (std::size_t j = j0; j < j1; j += 2) {
    double* col = out + (j - j0) * w;
    const bool two = j + 1 < j1;
    distances_from<Rescale::kTiny, kOut>(src.mem, *src.panels, j, two, i0, i1,
                                         col, col + w);
    if (j >= i0 && j < i1) col[j - i0] = self;
    if (two && j + 1 >= i0 && j + 1 < i1) col[w + j + 1 - i0] = self;
  }
}

// As data_columns(), under src's metric: points j and j + 1 against panels
// of the block's points where the metric takes them, else pair by pair;
// the same bits either way, and as D(j, i).
template <MetricKind K>
void metric_columns_of(const DistanceSource& src, std::size_t j0,
                       std::size_t j1, std::size_t i0, std::size_t i1,
                       double* out) {
  const Metric& m = *src.metric;
  const std::size_t w = i1 - i0, p = m.p, W = Panels::width;
  double s0[Panels::width], s1[Panels::width];
  for (std::size_t j = j0; j < j1; ++j) {
    double* col = out + (j - j0) * w;
    const double* x = m.X + j * p;
    if (src.panels == nullptr) {
      for (std::size_t i = i0; i < i1; ++i)
        col[i - i0] = pair_distance<K>(m, x, m.X + i * p, j, i);
    } else {
      const bool two = j + 1 < j1;
      const double* x1 = two ? x + p : x;
      for (std::size_t b = i0 / W; b * W < i1; ++b) {
#if defined(TROVAMET_WIDE)
        if (wide_lanes()) {
          panel_pair_wide<K>(m, src.panels->panel(b), x, x1, j, b, s0, s1);
        } else {
          panel_pair_plain<K>(m, src.panels->panel(b), x, x1, j, b, s0, s1);
        }
#else
        panel_pair_plain<K>(m, src.panels->panel(b), x, x1, j, b, s0, s1);
#endif
        const std::size_t lo = std::max(i0, b * W),
                          hi = std::min(i1, b * W + W);
        for (std::size_t i = lo; i < hi; ++i) {
          col[i - i0] = s0[i - b * W];
          if (two) col[w + i - i0] = s1[i - b * W];
        }
      }
      if (two) {
        if (j + 1 >= i0 && j + 1 < i1) col[w + j + 1 - i0] = 0.0;
        if (j >= i0 && j < i1) col[j - i0] = 0.0;
        ++j;
        continue;
      }
    }
    if (j >= i0 && j < i1) col[j - i0] = 0.0;
  }
}

void metric_columns(const DistanceSource& src, std::size_t j0, std::size_t j1,
                    std::size_t i0, std::size_t i1, double* out) {
  switch (src.metric->kind) {
#define TROVAMET_METRIC(K) \
  case MetricKind::K:      \
    return metric_columns_of<MetricKind::K>(src, j0, j1, i0, i1, out);
    TROVAMET_METRIC(kEuclidean)
    TROVAMET_METRIC(kManhattan)
    TROVAMET_METRIC(kMaximum)
    TROVAMET_METRIC(kCanberra)
    TROVAMET_METRIC(kBinary)
    TROVAMET_METRIC(kMinkowski)
    TROVAMET_METRIC(kCosine)
    TROVAMET_METRIC(kCorrelation)
    TROVAMET_METRIC(kGower)
#undef TROVAMET_METRIC
  }
}

}  // namespace

void DistanceSource::columns(std::size_t j0, std::size_t j1, std::size_t i0,
                             std::size_t i1, double* out) const {
  const std::size_t w = i1 - i0;
  switch (kind) {
    case SourceKind::kData:
      if (metric != nullptr) return metric_columns(*this, j0, j1, i0, i1, out);
      data_columns<PairOutput::kDistance>(*this, j0, j1, i0, i1, out, 0.0);
      return;
    case SourceKind::kMatrix:
      for (std::size_t j = j0; j < j1; ++j) {
        std::copy(mem + j * n + i0, mem + j * n + i1, out + (j - j0) * w);
      }
      return;
    case SourceKind::kDist:
      // Below the diagonal a column is one stretch of the triangle...
      for (std::size_t j = j0; j < j1; ++j) {
        double* col = out + (j - j0) * w;
        if (j >= i0 && j < i1) col[j - i0] = 0.0;
        const std::size_t from = std::max(i0, j + 1);
        if (from < i1) {
          const double* src = mem + dist_index(n, j, from);
          std::copy(src, src + (i1 - from), col + (from - i0));
        }
      }
      // ...and above it a row is: a transpose, in cache, eight columns at
      // a time so that both sides move a cache line at once.
      for (std::size_t c0 = j0; c0 < j1; c0 += 8) {
        const std::size_t c1 = std::min(j1, c0 + 8);
        for (std::size_t i = i0; i < std::min(i1, c1); ++i) {
          const std::size_t from = std::max(c0, i + 1);
          if (from >= c1) continue;
          const double* src = mem + dist_index(n, i, from);
          double* dst = out + (from - j0) * w + (i - i0);
          for (std::size_t j = from; j < c1; ++j, dst += w)
            *dst = src[j - from];
        }
      }
      return;
  }
}

void DistanceSource::keys(std::size_t j0, std::size_t j1, std::size_t i0,
                          std::size_t i1, double* out) const {
  if (kind != SourceKind::kData || metric != nullptr) {
    return columns(j0, j1, i0, i1, out);
  }
  data_columns<PairOutput::kKey>(*this, j0, j1, i0, i1, out,
                                 std::numeric_limits<double>::infinity());
}

Clusterings::Clusterings(const int* codes, std::size_t n, std::size_t m)
    : codes(codes), n(n), m(m), G(m, 0), size(m) {
  for (std::size_t c = 0; c < m; ++c) {
    const int* code = codes + c * n;
    for (std::size_t i = 0; i < n; ++i) G[c] = std::max(G[c], code[i]);
    size[c].assign(G[c], 0);
    for (std::size_t i = 0; i < n; ++i) ++size[c][code[i] - 1];
  }
}

std::size_t score_row_bytes(const Clusterings& cl, bool silhouette, bool dunn) {
  // A row's own codes; its sums per cluster of every clustering; its
  // smallest and largest distances per clustering.
  std::size_t clusters = 0;
  for (int g : cl.G) clusters += g;
  return cl.m * sizeof(int) + (silhouette ? clusters * sizeof(double) : 0) +
         (dunn ? 2 * cl.m * sizeof(double) : 0);
}

namespace {

// A dist's blocks of score_rows() take this many of the blocks given
// together: the stretches below a block are then longer, and cost fewer
// pages, for little more scratch (a row's sums per cluster).
std::size_t dist_merge(const DistanceSource& src, const RowBlocks& given,
                       const Run& run) {
  if (src.kind != SourceKind::kDist) return 1;
  return std::max<std::size_t>(
      1, std::min(kDistRows / given.size,
                  given.count() / (4 * std::max(run.threads, 1))));
}

// The silhouette widths and nearest other clusters of a block's w rows in
// clustering c into width[r] and neighbour[r], from their sums a_c[g * w +
// r] of distances to each cluster g and their own clusters own[r].
void block_widths(const Clusterings& cl, std::size_t c, const double* a_c,
                  const int* own, std::size_t w, const Missing& na,
                  double* width, int* neighbour) {
  const std::vector<std::int64_t>& size = cl.size[c];
  for (std::size_t r = 0; r < w; ++r) {
    const int g = own[r];
    const std::int64_t mg = size[g];
    if (mg < 2) {  // a singleton: width 0, no neighbour
      width[r] = 0.0;
      neighbour[r] = na.integer;
      continue;
    }
    const double a = a_c[g * w + r] / static_cast<double>(mg - 1);
    // The nearest other cluster, codes in ascending order (their order of
    // first appearance): a NaN never replaces a number, and a NaN is
    // replaced by the next mean, whatever it is.
    double best = na.real;
    int nearest = na.integer;
    for (int h = 0; h < cl.G[c]; ++h) {
      if (h == g || size[h] == 0) continue;
      const double mean = a_c[h * w + r] / static_cast<double>(size[h]);
      if (std::isnan(best) || mean < best) {
        best = mean;
        nearest = h + 1;
      }
    }
    const double M = best > a ? best : a;
    width[r] = (best - a) / M;
    neighbour[r] = nearest;
  }
}

// The separation and diameter of each of m clusterings from those of the
// nb blocks, in block order.
void combine_extremes(const std::vector<double>& block_sep,
                      const std::vector<double>& block_diam, std::size_t nb,
                      std::size_t m, ScoreOutput& out) {
  const double inf = std::numeric_limits<double>::infinity();
  for (std::size_t c = 0; c < m; ++c) {
    double s = inf, t = -inf;
    for (std::size_t b = 0; b < nb; ++b) {
      if (block_sep[b * m + c] < s) s = block_sep[b * m + c];
      if (block_diam[b * m + c] > t) t = block_diam[b * m + c];
    }
    out.separation[c] = s;
    out.diameter[c] = t;
  }
}

}  // namespace

void score_rows(const DistanceSource& src, const Clusterings& cl,
                const RowBlocks& given, const Missing& na, ScoreOutput out,
                const Run& given_run) {
  const std::size_t merge = dist_merge(src, given, given_run);
  const RowBlocks rows = {given.r0, given.r1, given.size * merge};
  const Run run = given_run.polled([&](std::size_t done) {
    given_run.poll(std::min(done * merge, given.count()));
  });
  const std::size_t n = src.n, m = cl.m, nb = rows.count();
  const std::size_t all = rows.r1 - rows.r0;
  const bool sil = out.width != nullptr, dunn = out.separation != nullptr;
  const double inf = std::numeric_limits<double>::infinity();
  // Each block's separation and diameter, combined in block order below.
  std::vector<double> block_sep(dunn ? nb * m : 0, inf);
  std::vector<double> block_diam(dunn ? nb * m : 0, -inf);
  std::vector<std::size_t> offset(m + 1, 0);
  for (std::size_t c = 0; c < m; ++c) offset[c + 1] = offset[c] + cl.G[c];

  auto work = [&](std::size_t b, const std::atomic<bool>& stop) {
    const std::size_t i0 = rows.begin(b), i1 = rows.end(b), w = i1 - i0;
    std::vector<double> lo, hi, acc;
    std::vector<int> own(m * w);
    for (std::size_t c = 0; c < m; ++c) {
      for (std::size_t r = 0; r < w; ++r)
        own[c * w + r] = cl.codes[c * n + i0 + r] - 1;
    }
    if (sil) acc.assign(offset[m] * w, 0.0);
    if (dunn) {
      lo.assign(m * w, inf);
      hi.assign(m * w, -inf);
    }
    // Column by column in ascending order, so every row's sums are added
    // from 0 in ascending column order, whatever the blocks and threads.
    // Row r's smallest distance to another cluster and largest within its
    // own, in clustering c, with d its distance to a point of cluster g.
    auto extremes = [&](std::size_t c, std::size_t r, int g, double d) {
      const bool same = own[c * w + r] == g;
      const double vl = same ? inf : d, vh = same ? d : -inf;
      double& l = lo[c * w + r];
      double& h = hi[c * w + r];
      l = vl < l ? vl : l;  // NaN never replaces
      h = vh > h ? vh : h;
    };
    auto consume = [&](std::size_t j, const double* d) {
      for (std::size_t c = 0; c < m; ++c) {
        const int g = cl.codes[c * n + j] - 1;
        if (sil) {
          double* a = acc.data() + (offset[c] + g) * w;
          add_rows(a, d, w);
        }
        if (dunn) {
          for (std::size_t r = 0; r < w; ++r) extremes(c, r, g, d[r]);
        }
      }
    };
    // Row r's distance d to point j, alone: the same steps as consume().
    auto consume_one = [&](std::size_t r, std::size_t j, double d) {
      for (std::size_t c = 0; c < m; ++c) {
        const int g = cl.codes[c * n + j] - 1;
        if (sil) acc[(offset[c] + g) * w + r] += d;
        if (dunn) extremes(c, r, g, d);
      }
    };
    // Row r's distances to the points after it, row[j] for j > i.
    auto consume_rest = [&](std::size_t r, const double* stretch) {
      const std::size_t i = i0 + r, after = i + 1;
      for (std::size_t c = 0; c < m; ++c) {
        const int* code = cl.codes + c * n;
        if (sil) {
          double* a = acc.data() + offset[c] * w + r;
          for (std::size_t j = i + 1; j < n; ++j) {
            a[(code[j] - 1) * w] += stretch[j - after];
          }
        }
        if (!dunn) continue;
        // Two running extremes each, as a minimum or maximum does not
        // depend on the order (and no NaN enters one that starts infinite).
        const int g = own[c * w + r];
        double l[2] = {inf, inf}, h[2] = {-inf, -inf};
        for (std::size_t j = i + 1; j < n; ++j) {
          const bool same = code[j] - 1 == g;
          const double d = stretch[j - after];
          const double vl = same ? inf : d, vh = same ? d : -inf;
          double& lj = l[j & 1];
          double& hj = h[j & 1];
          lj = vl < lj ? vl : lj;
          hj = vh > hj ? vh : hj;
        }
        for (int t = 0; t < 2; ++t) {
          double& lo_r = lo[c * w + r];
          double& hi_r = hi[c * w + r];
          lo_r = l[t] < lo_r ? l[t] : lo_r;
          hi_r = h[t] > hi_r ? h[t] : hi_r;
        }
      }
    };
    if (src.kind == SourceKind::kDist
            ? !dist_order(src, i0, i1, stop, consume, consume_one, consume_rest)
            : !each_column(src, i0, i1, stop, consume)) {
      return;
    }
    for (std::size_t c = 0; c < m; ++c) {
      if (dunn) {
        double& s = block_sep[b * m + c];
        double& t = block_diam[b * m + c];
        for (std::size_t r = 0; r < w; ++r) {
          if (lo[c * w + r] < s) s = lo[c * w + r];
          if (hi[c * w + r] > t) t = hi[c * w + r];
        }
      }
      if (!sil) continue;
      const std::size_t at = c * all + (i0 - rows.r0);
      block_widths(cl, c, acc.data() + offset[c] * w, own.data() + c * w, w, na,
                   out.width + at, out.neighbour + at);
    }
  };
  run_blocks(nb, run, work);
  if (dunn) combine_extremes(block_sep, block_diam, nb, m, out);
}

void neighbour_rows(const DistanceSource& src, std::size_t keep,
                    const RowBlocks& rows, int* index, const Run& run) {
  const bool squared = src.kind == SourceKind::kData && src.metric == nullptr;
  const double inf = std::numeric_limits<double>::infinity();
  // The smallest key whose distance can be below `bar`, or less: for data
  // a key is a sum of squares (above 2^-1000, bar^2 is rounded by less
  // than the factor's margin; below, any key of at least 2^-1000 has a
  // root of at least 2^-500 > bar), else the distance itself.
  auto threshold = [squared](double bar) {
    if (!squared) return bar;
    return std::max(bar * bar * (1.0 + 0x1p-51), 0x1p-1000);
  };
  auto work = [&](std::size_t b, const std::atomic<bool>& stop) {
    const std::size_t i0 = rows.begin(b), i1 = rows.end(b), w = i1 - i0;
    // Per row its keep nearest: columns come in ascending order, so once
    // the heap is full a later point enters only when strictly nearer than
    // its top. Below `below` are
    // the keys that may be nearer: every key (NaN, which nothing is at
    // least; an infinite distance may be kept) until the row is full, and
    // none with nothing to keep.
    std::vector<NearestHeap> best(w, NearestHeap(keep));
    const double all = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> below(w, keep == 0 ? -inf : all);
    auto consume = [&](std::size_t j, const double* key) {
      // Most columns are too far for every row: one quick pass first.
      if (!any_below(key, below.data(), w)) return;
      for (std::size_t r = 0; r < w; ++r) {
        // Too far, or (keep 0) all; a NaN distance goes on to fail below.
        const double q = key[r];
        if (q >= below[r]) continue;
        // A key is a plain sum or -1, which finish() takes as not plain.
        const double v = squared ? finish_distance<Rescale::kTiny>(
                                       src.mem, src.p, i0 + r, j, q)
                                 : q;
        if (v != v) throw std::domain_error(kNaNDistance);
        if (i0 + r == j) continue;
        NearestHeap& h = best[r];
        if (h.offer(v, j) && h.full()) below[r] = threshold(h.top());
      }
    };
    if (!each_column(src, i0, i1, stop, consume, true)) return;
    for (std::size_t r = 0; r < w; ++r) {
      best[r].take(index + (i0 - rows.r0 + r) * keep);
    }
  };
  run_blocks(rows.count(), run, work);
}

void row_means(const double* x, std::size_t nr, std::size_t nc, double* out) {
  if (nc == 1) {
    std::copy(x, x + nr, out);
    return;
  }
  std::fill(out, out + nr, 0.0);
  for (std::size_t j = 0; j < nc; ++j) {
    const double* col = x + j * nr;
    for (std::size_t i = 0; i < nr; ++i) out[i] += col[i];
  }
  const double denom = static_cast<double>(nc);
  for (std::size_t i = 0; i < nr; ++i) out[i] /= denom;
}

void square_distances(const double* X, std::size_t p, std::size_t n, double* D,
                      const Run& run) {
  if (n == 0) return;
  const Panels P(X, p, n);
  const std::size_t nb = distance_blocks(n);
  // Blocks in ascending order: the first ones are the longest.
  auto work = [&](std::size_t b, const std::atomic<bool>&) {
    const std::size_t i0 = b * kDistanceBlock;
    distance_columns<Rescale::kTiny>(
        X, P, n, D, i0, std::min(n, i0 + kDistanceBlock), [](std::size_t) {});
  };
  run_blocks(nb, run, work);
}

void lower_distances(const double* X, std::size_t p, std::size_t n, double* tri,
                     const Run& run) {
  if (n < 2) return;
  const Panels P(X, p, n);
  const std::size_t nb = distance_blocks(n);
  // Where column j of the triangle starts.
  auto start = [n](std::size_t j) { return n * j - j * (j + 1) / 2; };
  auto work = [&](std::size_t b, const std::atomic<bool>& stop) {
    const std::size_t i0 = b * kDistanceBlock;
    auto pairs = [&](std::size_t i, bool two, std::size_t from,
                     std::size_t to) {
      // Told to stop, the rest of the block is passed over.
      if (stop.load(std::memory_order_relaxed)) return;
      // Point i + 1 against itself (at from - 1 in its column) is never
      // written: the pointer may sit on column i's last entry.
      double* col0 = tri + start(i) + (from - i - 1);
      double* col1 = two ? tri + start(i + 1) + from - i - 2 : col0;
      distances_from<Rescale::kTiny>(X, P, i, two, from, to, col0, col1);
    };
    pair_stretches(P, n, i0, std::min(n, i0 + kDistanceBlock), pairs,
                   [](std::size_t) {});
  };
  run_blocks(nb, run, work);
}

void metric_distances(const DistanceSource& src, double* D, bool lower,
                      const Run& run) {
  const std::size_t n = src.n;
  if (n < 2 && lower) return;
  // Where column j of the triangle starts.
  auto start = [n](std::size_t j) { return n * j - j * (j + 1) / 2; };
  auto work = [&](std::size_t b, const std::atomic<bool>& stop) {
    const std::size_t j0 = b * kDistanceBlock;
    const std::size_t j1 = std::min(n, j0 + kDistanceBlock);
    std::vector<double> tile(kTileRows * (j1 - j0));
    // Tiles of rows down the columns; a triangle needs rows from j0 only.
    for (std::size_t i0 = lower ? j0 : 0; i0 < n; i0 += kTileRows) {
      if (stop.load(std::memory_order_relaxed)) return;
      const std::size_t i1 = std::min(n, i0 + kTileRows), w = i1 - i0;
      src.columns(j0, j1, i0, i1, tile.data());
      for (std::size_t j = j0; j < j1; ++j) {
        const double* from = tile.data() + (j - j0) * w;
        if (!lower) {
          std::copy(from, from + w, D + j * n + i0);
          continue;
        }
        const std::size_t i = std::max(i0, j + 1);
        if (i < i1)
          std::copy(from + (i - i0), from + w, D + start(j) + i - j - 1);
      }
    }
  };
  run_blocks(distance_blocks(n), run, work);
}

BadDistance check_distances(const double* d, std::size_t n, bool dist,
                            const Run& run) {
  BadDistance bad = {BadDistance::kNone, 0, 0};
  auto bad_value = [](double v) { return !(v >= 0.0) || std::isinf(v); };
  if (dist) {
    // The lower triangle in its order, column by column (entry [i, j] with
    // i > j): whole stretches first, with no branch per value, then the
    // first offence in the stretch that has one.
    const std::size_t len = n < 2 ? 0 : n * (n - 1) / 2, kStretch = 1024;
    // Parts of many stretches, one per block, each noting where its first
    // offending stretch starts (or its end); the first of all is below.
    const std::size_t kPart = 1024 * kStretch;
    const std::size_t parts = (len + kPart - 1) / kPart;
    std::vector<std::size_t> found(parts);
    auto scan = [&](std::size_t b, const std::atomic<bool>&) {
      const std::size_t from = b * kPart, to = std::min(len, from + kPart);
      std::size_t at = from;
      for (; at < to; at += kStretch) {
        const std::size_t end = std::min(to, at + kStretch);
        std::size_t t = at;
#if defined(__SSE2__)
        const __m128d zero = _mm_setzero_pd(), big = _mm_set1_pd(DBL_MAX);
        __m128d good = _mm_castsi128_pd(_mm_set1_epi32(-1));
        for (; t + 2 <= end; t += 2) {
          const __m128d v = _mm_loadu_pd(d + t);
          good = _mm_and_pd(
              good, _mm_and_pd(_mm_cmpge_pd(v, zero), _mm_cmple_pd(v, big)));
        }
        if (_mm_movemask_pd(good) != 3) break;
#endif
        for (; t < end && !bad_value(d[t]); ++t) {
        }
        if (t < end) break;
      }
      found[b] = std::min(at, to);
    };
    run_blocks(parts, run, scan);
    std::size_t at = len;
    for (std::size_t b = 0; b < parts && at == len; ++b) {
      if (found[b] < std::min(len, (b + 1) * kPart)) at = found[b];
    }
    for (std::size_t j = 0, start = 0; at < len && j + 1 < n; ++j) {
      const std::size_t next = start + (n - j - 1);
      for (std::size_t t = std::max(at, start); t < next; ++t) {
        if (bad_value(d[t])) return {BadDistance::kValue, j + 1 + t - start, j};
      }
      start = next;
    }
    return bad;
  }
  // Tiles of the lower triangle beside their mirror images, so both are
  // read once from cache; the first offence in column-major order wins.
  const std::size_t T = 64;
  std::size_t first = SIZE_MAX;
  auto offend = [&](BadDistance::Kind kind, std::size_t i, std::size_t j) {
    const std::size_t pos = j * n + i;
    if (pos < first) {
      first = pos;
      bad = {kind, i, j};
    }
  };
  // Columns before j0 have been read whole (their upper parts are the
  // mirrors of earlier strips), so an offence there is the first.
  for (std::size_t j0 = 0; j0 < n && (first == SIZE_MAX || first >= j0 * n);
       j0 += T) {
    const std::size_t j1 = std::min(n, j0 + T);
    for (std::size_t i0 = j0; i0 < n; i0 += T) {
      const std::size_t i1 = std::min(n, i0 + T);
      for (std::size_t j = j0; j < j1; ++j) {
        for (std::size_t i = std::max(i0, j); i < i1; ++i) {
          const double lower = d[j * n + i], upper = d[i * n + j];
          if (bad_value(lower)) offend(BadDistance::kValue, i, j);
          if (bad_value(upper)) offend(BadDistance::kValue, j, i);
          if (i == j || bad_value(lower) || bad_value(upper)) continue;
          const double scale = std::max(1.0, std::max(lower, upper));
          if (std::abs(lower - upper) > kSymmetric * scale) {
            offend(BadDistance::kAsymmetric, i, j);
          }
        }
      }
    }
  }
  return bad;
}

}  // namespace trovamet
