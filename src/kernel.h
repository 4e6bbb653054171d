// The Euclidean distance kernel: plain C++ on raw column-major data (p rows,
// one point per column), with no R in it, so that worker threads can run it.
// Every function is a pure function of its arguments and throws nothing.
// Under Rescale::kZero the bits are those of Armadillo's
// norm(X.col(i) - X.col(j), 2).
#ifndef TROVAMET_KERNEL_H
#define TROVAMET_KERNEL_H

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "run.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#include <immintrin.h>
#endif

namespace trovamet {

// Adds term(0) .. term(p-1) as Armadillo's 2-norm does: even positions into
// one running sum, odd into another, an odd last term into the first after
// the others, then the first plus the second.
template <class Term>
inline double two_sums(std::size_t p, Term term) {
  double a1 = 0.0, a2 = 0.0;
  std::size_t k = 0;
  for (; k + 1 < p; k += 2) {
    a1 += term(k);
    a2 += term(k + 1);
  }
  if (k < p) a1 += term(k);
  return a1 + a2;
}

// Armadillo's rescaled 2-norm of x - y, for differences whose squares
// underflow or overflow: divide by the largest magnitude (a NaN never
// replaces it), add the squares, scale back. Out of line: inlined, the
// compiler may swap the operands of a sum, and so which of two NaNs
// survives; out of line it adds as Armadillo does.
__attribute__((noinline)) inline double rescaled_distance(const double* x,
                                                          const double* y,
                                                          std::size_t p) {
  if (p == 0) return 0.0;
  double m = -std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < p; ++k) {
    const double a = std::abs(x[k] - y[k]);
    if (a > m) m = a;
  }
  if (m == 0.0) return 0.0;
  const double t = two_sums(p, [x, y, m](std::size_t k) {
    const double q = (x[k] - y[k]) / m;
    return q * q;
  });
  const double r = std::sqrt(t) * m;
  return (r > 0.0 || std::isnan(r)) ? r : 0.0;
}

// When a plain sum of squares gives the distance as its root. kZero: when
// it is neither 0 nor infinite nor NaN, Armadillo's rule, kept by the first
// routines for their bits. kTiny: also not subnormal, where the squares
// have lost digits (at 1e-160 the root is off by 1e-5, at 1e-162 by 40%);
// every other computation takes this one.
enum class Rescale { kZero, kTiny };

// Whether a sum of squares is such a sum (a NaN fails both comparisons).
template <Rescale kR>
inline bool plain_sum(double s) {
  return (kR == Rescale::kZero ? s > 0.0 : s >= DBL_MIN) && s <= DBL_MAX;
}

// The sum of squares of x - y, added as two_sums() adds them.
inline double squares(const double* x, const double* y, std::size_t p) {
  return two_sums(p, [x, y](std::size_t k) {
    const double d = x[k] - y[k];
    return d * d;
  });
}

// The one way a distance is finished from the plain sum s of x - y: its
// root, or the rescaled pass, with the lower point as x (the operands
// arma::norm was given, so NaNs come out alike).
template <Rescale kR>
inline double finish(double s, const double* x, const double* y,
                     std::size_t p) {
  return plain_sum<kR>(s) ? std::sqrt(s) : rescaled_distance(x, y, p);
}

// What arma::norm(x - y, 2) gives under kZero.
template <Rescale kR>
inline double distance(const double* x, const double* y, std::size_t p) {
  return finish<kR>(squares(x, y, p), x, y, p);
}

// The data repacked for distances_from(): points in panels of 4, and within
// a panel coordinate k of the 4 points side by side, so that the kernel reads
// memory in order. Points past the last column are zero padding.
struct Panels {
  // An enumerator, not a static member: std::max and friends take their
  // arguments by reference, which would need an out-of-class definition.
  enum : std::size_t { width = 4 };
  std::size_t p, n;
  std::vector<double> data;
  Panels(const double* X, std::size_t p, std::size_t n)
      : p(p), n(n), data((n + width - 1) / width * width * p, 0.0) {
    for (std::size_t j = 0; j < n; ++j) {
      const double* col = X + j * p;
      double* dst = data.data() + (j / width) * width * p + j % width;
      for (std::size_t k = 0; k < p; ++k) dst[k * width] = col[k];
    }
  }
  const double* panel(std::size_t b) const {
    return data.data() + b * width * p;
  }
};

typedef double lanes2 __attribute__((vector_size(16)));

inline lanes2 load2(const double* p) {
  lanes2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline lanes2 broadcast(double x) { return lanes2{x, x}; }

// Adds one coordinate of a panel's four points (at tk, side by side) to two
// points' running sums of squares: x0k against points 0, 1 into s00 and
// against 2, 3 into s01; x1k likewise into s10 and s11.
inline void add_squares(const double* tk, double x0k, double x1k, lanes2& s00,
                        lanes2& s01, lanes2& s10, lanes2& s11) {
  const lanes2 u = load2(tk), v = load2(tk + 2);
  lanes2 a = broadcast(x0k), d;
  d = a - u, s00 += d * d;
  d = a - v, s01 += d * d;
  a = broadcast(x1k);
  d = a - u, s10 += d * d;
  d = a - v, s11 += d * d;
}

// The distance of points i and j of X from their sum of squares.
template <Rescale kR>
inline double finish_distance(const double* X, std::size_t p, std::size_t i,
                              std::size_t j, double sum) {
  const std::size_t lo = std::min(i, j), hi = std::max(i, j);
  return finish<kR>(sum, X + lo * p, X + hi * p, p);
}

// Whether all four sums are plain_sum()s.
template <Rescale kR>
inline bool all_plain(const double* s) {
  return plain_sum<kR>(s[0]) && plain_sum<kR>(s[1]) && plain_sum<kR>(s[2]) &&
         plain_sum<kR>(s[3]);
}

// Four correctly rounded square roots, as std::sqrt gives them.
inline void store_roots(double* out, const double* s) {
#if defined(__SSE2__)
  _mm_storeu_pd(out, _mm_sqrt_pd(_mm_loadu_pd(s)));
  _mm_storeu_pd(out + 2, _mm_sqrt_pd(_mm_loadu_pd(s + 2)));
#else
  for (int l = 0; l < 4; ++l) out[l] = std::sqrt(s[l]);
#endif
}

// The sums of squares of x0 and x1 against the four points of a panel t,
// into s0 and s1: per lane two running sums (even and odd coordinates),
// added exactly as two_sums() adds them; both points share each load.
inline void panel_sums(const double* t, const double* x0, const double* x1,
                       std::size_t p, double* s0, double* s1) {
  const std::size_t W = Panels::width;
  lanes2 e00 = {0, 0}, e01 = e00, o00 = e00, o01 = e00;
  lanes2 e10 = e00, e11 = e00, o10 = e00, o11 = e00;
  std::size_t k = 0;
  for (; k + 1 < p; k += 2) {
    const double* tk = t + k * W;
    add_squares(tk, x0[k], x1[k], e00, e01, e10, e11);
    add_squares(tk + W, x0[k + 1], x1[k + 1], o00, o01, o10, o11);
  }
  if (k < p) add_squares(t + k * W, x0[k], x1[k], e00, e01, e10, e11);
  const lanes2 r00 = e00 + o00, r01 = e01 + o01;
  const lanes2 r10 = e10 + o10, r11 = e11 + o11;
  std::memcpy(s0, &r00, sizeof r00);
  std::memcpy(s0 + 2, &r01, sizeof r01);
  std::memcpy(s1, &r10, sizeof r10);
  std::memcpy(s1 + 2, &r11, sizeof r11);
}

// The distances of points i and i + 1 (when `two`) to points lo .. hi-1 of
// panel b from their sums of squares s0 and s1 (lane j - b W), written to
// out0 and out1 at j - j0; a point against itself is left alone. The sums
// may be read from the output itself.
template <Rescale kR>
inline void finish_panel(const double* X, std::size_t p, std::size_t i,
                         bool two, std::size_t b, std::size_t lo,
                         std::size_t hi, const double* s0, const double* s1,
                         std::size_t j0, double* out0, double* out1) {
  const std::size_t W = Panels::width;
  for (std::size_t j = lo; j < hi; ++j) {
    if (j != i) out0[j - j0] = finish_distance<kR>(X, p, i, j, s0[j - b * W]);
    if (two && j != i + 1) {
      out1[j - j0] = finish_distance<kR>(X, p, i + 1, j, s1[j - b * W]);
    }
  }
}

// What distances_from() writes for a pair: its distance, or a key from
// which the distance is cheap to get: the sum of squares where its root is
// the distance (a plain_sum()), else -1 (the whole computation is needed).
// Keys let a caller skip the square root of pairs it will not keep.
enum class PairOutput { kDistance, kKey };

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define TROVAMET_WIDE 1
typedef double lanes4 __attribute__((vector_size(32)));

// panel_sums() four lanes at a time, where the CPU has AVX2: the same
// subtractions, products and sums lane by lane, with no fused
// multiply-add (the target has none, and contraction is off), so the same
// bits, chosen at run time (no -march=native).
__attribute__((target("avx2"), optimize("fp-contract=off"),
               always_inline)) inline void
wide_sums(const double* t, const double* x0, const double* x1, std::size_t p,
          lanes4& r0, lanes4& r1) {
  const std::size_t W = Panels::width;
  lanes4 e0 = {0, 0, 0, 0}, o0 = e0, e1 = e0, o1 = e0, u, a, d;
  std::size_t k = 0;
  for (; k + 1 < p; k += 2) {
    const double* tk = t + k * W;
    std::memcpy(&u, tk, sizeof u);
    a = lanes4{x0[k], x0[k], x0[k], x0[k]}, d = a - u, e0 += d * d;
    a = lanes4{x1[k], x1[k], x1[k], x1[k]}, d = a - u, e1 += d * d;
    std::memcpy(&u, tk + W, sizeof u);
    a = lanes4{x0[k + 1], x0[k + 1], x0[k + 1], x0[k + 1]}, d = a - u,
    o0 += d * d;
    a = lanes4{x1[k + 1], x1[k + 1], x1[k + 1], x1[k + 1]}, d = a - u,
    o1 += d * d;
  }
  if (k < p) {
    std::memcpy(&u, t + k * W, sizeof u);
    a = lanes4{x0[k], x0[k], x0[k], x0[k]}, d = a - u, e0 += d * d;
    a = lanes4{x1[k], x1[k], x1[k], x1[k]}, d = a - u, e1 += d * d;
  }
  r0 = e0 + o0;
  r1 = e1 + o1;
}

__attribute__((target("avx2"), optimize("fp-contract=off"))) inline void
panel_sums_wide(const double* t, const double* x0, const double* x1,
                std::size_t p, double* s0, double* s1) {
  lanes4 r0, r1;
  wide_sums(t, x0, x1, p, r0, r1);
  std::memcpy(s0, &r0, sizeof r0);
  std::memcpy(s1, &r1, sizeof r1);
}

// distances_from() on a run of `count` whole panels from t on, none holding
// x0 or x1, with the checks and roots four lanes at a time: for keys the
// plain sums or -1; for distances the roots where all eight sums of a
// panel are plain, else that panel's sums, its number in odd[] and the
// finishing left to the caller. Returns how many panels are odd.
template <Rescale kR, PairOutput kOut>
__attribute__((target("avx2"), optimize("fp-contract=off"))) inline std::size_t
panels_wide(const double* t, std::size_t count, const double* x0,
            const double* x1, bool two, std::size_t p, double* out0,
            double* out1, std::size_t* odd) {
  const std::size_t W = Panels::width;
  const __m256d none = _mm256_set1_pd(-1.0), big = _mm256_set1_pd(DBL_MAX);
  const __m256d least = _mm256_set1_pd(kR == Rescale::kZero ? 0.0 : DBL_MIN);
  const int above = kR == Rescale::kZero ? _CMP_GT_OQ : _CMP_GE_OQ;
  std::size_t nodd = 0;
  for (std::size_t b = 0; b < count; ++b, t += W * p) {
    lanes4 s0, s1;
    wide_sums(t, x0, x1, p, s0, s1);
    const __m256d r0 = (__m256d)s0, r1 = (__m256d)s1;
    // plain_sum<kR>() four lanes at a time.
    const __m256d m0 = _mm256_and_pd(_mm256_cmp_pd(r0, least, above),
                                     _mm256_cmp_pd(r0, big, _CMP_LE_OQ));
    const __m256d m1 = _mm256_and_pd(_mm256_cmp_pd(r1, least, above),
                                     _mm256_cmp_pd(r1, big, _CMP_LE_OQ));
    double* at0 = out0 + b * W;
    double* at1 = out1 + b * W;
    if (kOut == PairOutput::kKey) {
      _mm256_storeu_pd(at0, _mm256_blendv_pd(none, r0, m0));
      if (two) _mm256_storeu_pd(at1, _mm256_blendv_pd(none, r1, m1));
      continue;
    }
    const int plain =
        _mm256_movemask_pd(m0) & (two ? _mm256_movemask_pd(m1) : 15);
    if (plain == 15) {
      _mm256_storeu_pd(at0, _mm256_sqrt_pd(r0));
      if (two) _mm256_storeu_pd(at1, _mm256_sqrt_pd(r1));
    } else {
      _mm256_storeu_pd(at0, r0);
      if (two) _mm256_storeu_pd(at1, r1);
      odd[nodd++] = b;
    }
  }
  return nodd;
}

// Whether panel_sums_wide() may run here.
inline bool wide_lanes() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}
#endif

// Distances (or keys) from points i and i + 1 (when `two`) of X (P's data,
// in place) to points j0 .. j1-1, written to out0 and out1 at j - j0. Each
// lane is one pair with its own two running sums of squares (even and odd
// coordinates), added exactly as two_sums() adds them; both points share
// each load of the panel. A pair of a point with itself is left to the
// caller (as a key it may be written).
template <Rescale kR, PairOutput kOut = PairOutput::kDistance>
inline void distances_from(const double* X, const Panels& P, std::size_t i,
                           bool two, std::size_t j0, std::size_t j1,
                           double* out0, double* out1) {
  const std::size_t p = P.p, W = Panels::width;
  const double* x0 = X + i * p;
  const double* x1 = two ? x0 + p : x0;
  double s0[Panels::width], s1[Panels::width];
  // Panels wholly within j0 .. j1-1, and those holding point i or i + 1.
  const std::size_t whole0 = (j0 + W - 1) / W, whole1 = j1 / W;
  const std::size_t mine0 = i / W, mine1 = (two ? i + 1 : i) / W;
  for (std::size_t b = j0 / W; b * W < j1; ++b) {
    const double* t = P.panel(b);
#if defined(TROVAMET_WIDE)
    if (wide_lanes() && b >= whole0 && b < whole1 && b != mine0 && b != mine1) {
      // A run of whole panels up to the next one of i's, in stretches of
      // at most kRun panels: the size of a stack array, no share of the
      // budget.
      const std::size_t kRun = 64;
      std::size_t end = std::min(whole1, b + kRun);
      if (mine0 > b && mine0 < end) end = mine0;
      if (mine1 > b && mine1 < end) end = mine1;
      std::size_t odd[kRun];
      const std::size_t nodd =
          panels_wide<kR, kOut>(t, end - b, x0, x1, two, p, out0 + (b * W - j0),
                                out1 + (b * W - j0), odd);
      for (std::size_t o = 0; kOut == PairOutput::kDistance && o < nodd; ++o) {
        const std::size_t ob = b + odd[o];
        finish_panel<kR>(X, p, i, two, ob, ob * W, ob * W + W,
                         out0 + (ob * W - j0), out1 + (ob * W - j0), j0, out0,
                         out1);
      }
      b = end - 1;
      continue;
    }
    if (wide_lanes()) {
      panel_sums_wide(t, x0, x1, p, s0, s1);
    } else {
      panel_sums(t, x0, x1, p, s0, s1);
    }
#else
    panel_sums(t, x0, x1, p, s0, s1);
#endif
    const std::size_t lo = std::max(j0, b * W), hi = std::min(j1, b * W + W);
    if (kOut == PairOutput::kKey) {
      for (std::size_t j = lo; j < hi; ++j) {
        const double a = s0[j - b * W], c = s1[j - b * W];
        out0[j - j0] = plain_sum<kR>(a) ? a : -1.0;
        if (two) out1[j - j0] = plain_sum<kR>(c) ? c : -1.0;
      }
      continue;
    }
    if (lo == b * W && hi == lo + W && (i < lo || i >= hi) &&
        (!two || i + 1 < lo || i + 1 >= hi) && all_plain<kR>(s0) &&
        all_plain<kR>(s1)) {
      // The usual case: four ordinary roots for each point, stored as they are.
      store_roots(out0 + (lo - j0), s0);
      if (two) store_roots(out1 + (lo - j0), s1);
      continue;
    }
    finish_panel<kR>(X, p, i, two, b, lo, hi, s0, s1, j0, out0, out1);
  }
}

// Every pair (i, j), i0 <= i < i1, i < j < n, of the n points of P, in
// stretches of the later points a few panels at a time (a tile, kept in
// the first-level cache) against every pair of the block's points:
// pairs(i, two, from, to) is to give the distances of i and, when `two`,
// i + 1 to the points from .. to-1 (i + 1 against itself is to be left
// alone), and pace(work) is called between stretches with the number of
// coordinates read.
template <class Pairs, class Pace>
void pair_stretches(const Panels& P, std::size_t n, std::size_t i0,
                    std::size_t i1, Pairs&& pairs, Pace&& pace) {
  const std::size_t p = P.p, W = Panels::width;
  const std::size_t tile = kTileBytes / sizeof(double) / W;
  const std::size_t stretch = std::max<std::size_t>(1, tile / (p + 1)) * W;
  for (std::size_t c0 = (i0 + 1) / W * W; c0 < n; c0 += stretch) {
    const std::size_t c1 = std::min(n, c0 + stretch);
    std::size_t work = 0;
    for (std::size_t i = i0; i < i1 && i + 1 < c1; i += 2) {
      const std::size_t from = std::max(c0, i + 1);
      pairs(i, i + 1 < i1, from, c1);
      work += 2 * (c1 - from) * (p + 1);
    }
    pace(work);
  }
}

// Columns i0 .. i1-1 of the distance matrix of the n points of X (p x n) in
// D (n x n, column-major): each column below the diagonal is computed by
// pair_stretches(), then the block is mirrored into rows i0 .. i1-1 of the
// later columns while it is still in cache, whole cache lines per column.
// Blocks write disjoint entries, so threads may fill different blocks at
// once. pace() is as for pair_stretches().
template <Rescale kR, class Pace>
void distance_columns(const double* X, const Panels& P, std::size_t n,
                      double* D, std::size_t i0, std::size_t i1, Pace&& pace) {
  for (std::size_t i = i0; i < i1; ++i) D[i * n + i] = 0.0;
  auto pairs = [&](std::size_t i, bool two, std::size_t from, std::size_t to) {
    double* col0 = D + i * n;
    distances_from<kR>(X, P, i, two, from, to, col0 + from, col0 + n + from);
  };
  pair_stretches(P, n, i0, i1, pairs, pace);
  for (std::size_t j = i0 + 1; j < n; ++j) {
    double* dst = D + j * n;
    const std::size_t imax = std::min(i1, j);
    for (std::size_t i = i0; i < imax; ++i) dst[i] = D[i * n + j];
  }
}

// Columns of the distance matrix go in blocks of this many: a block's
// columns are mirrored while in cache (a cache tile, as kTileBytes), and
// blocks are what threads take, so this is no share of the budget.
const std::size_t kDistanceBlock = 64;

// How many blocks of kDistanceBlock columns n points make.
inline std::size_t distance_blocks(std::size_t n) {
  return (n + kDistanceBlock - 1) / kDistanceBlock;
}

// The distance matrix of the n points of X (p x n), written to D (n x n,
// column major); each pair is computed once and mirrored. pace() is as for
// distance_columns(); it may throw, and D is then incomplete.
template <Rescale kR, class Pace>
void fill_distances(const double* X, std::size_t p, std::size_t n, double* D,
                    Pace&& pace) {
  if (n == 0) return;
  const Panels P(X, p, n);
  for (std::size_t i0 = 0; i0 < n; i0 += kDistanceBlock) {
    distance_columns<kR>(X, P, n, D, i0, std::min(n, i0 + kDistanceBlock),
                         pace);
  }
}

}  // namespace trovamet

#endif
