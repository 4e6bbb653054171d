// The distances other than the plain Euclidean kernel's: those of
// stats::dist() (with its handling of missing values), cosine, correlation
// and Gower's (as cluster::daisy()). Plain C++ on raw column-major data
// (p rows, one point per column), no R: worker threads run it. Every
// distance is symmetric to the bit: D(i, j) and D(j, i) add the same terms
// in the same order.
#ifndef TROVAMET_METRIC_H
#define TROVAMET_METRIC_H

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel.h"

namespace trovamet {

// The metrics; the values cross from R (metric_kinds in R/engine.R), so
// they are fixed.
enum class MetricKind {
  kEuclidean = 0,
  kManhattan = 1,
  kMaximum = 2,
  kCanberra = 3,
  kBinary = 4,
  kMinkowski = 5,
  kCosine = 6,
  kCorrelation = 7,
  kGower = 8
};

// What a coordinate is to Gower's distance (as daisy's types I/O, N, A):
// its values scaled by their range, codes compared for equality, or an
// asymmetric binary whose joint zeros do not count.
enum class GowerType { kInterval = 0, kNominal = 1, kAsymmetric = 2 };

// A metric with what it needs of the data: the points the kernel reads
// (the data, or for correlation the data less each point's mean), and for
// cosine and correlation each point's inverse norm.
struct Metric {
  MetricKind kind;
  double power;  // minkowski
  bool missing;  // some coordinate is NaN (R's NA)
  double na;     // what a pair with nothing in common gives
  std::size_t p, n;
  const double* X;           // p x n
  std::vector<double> own;   // X when the metric made it
  std::vector<double> norm;  // cosine, correlation: 1 / |x|
  std::vector<GowerType> types;
  std::vector<double> weights;  // gower: each coordinate's, positive

  Metric(MetricKind kind, double power, double na, const double* data,
         std::size_t p, std::size_t n, std::vector<GowerType> types,
         std::vector<double> weights)
      : kind(kind),
        power(power),
        missing(false),
        na(na),
        p(p),
        n(n),
        X(data),
        types(std::move(types)),
        weights(std::move(weights)) {
    for (std::size_t t = 0; t < n * p && !missing; ++t)
      missing = data[t] != data[t];
    if (kind == MetricKind::kCorrelation) {
      own.assign(data, data + n * p);
      for (std::size_t j = 0; j < n; ++j) {
        double* x = own.data() + j * p;
        double s = 0.0;
        for (std::size_t k = 0; k < p; ++k) s += x[k];
        double mean = s / static_cast<double>(p), r = 0.0;
        // A second pass, as R's mean(), for a mean exact to rounding.
        for (std::size_t k = 0; k < p; ++k) r += x[k] - mean;
        mean += r / static_cast<double>(p);
        for (std::size_t k = 0; k < p; ++k) x[k] -= mean;
      }
      X = own.data();
    }
    if (kind == MetricKind::kCosine || kind == MetricKind::kCorrelation) {
      norm.resize(n);
      for (std::size_t j = 0; j < n; ++j) {
        const double* x = X + j * p;
        double s = 0.0;
        for (std::size_t k = 0; k < p; ++k) s += x[k] * x[k];
        norm[j] = 1.0 / std::sqrt(s);
      }
    }
  }

  // Whether panels of four points serve this metric (sums, counts and
  // maxima of one term per coordinate, with no missing value to leave out).
  bool paneled() const {
    return !missing &&
           (kind == MetricKind::kManhattan || kind == MetricKind::kMaximum ||
            kind == MetricKind::kCanberra || kind == MetricKind::kBinary ||
            kind == MetricKind::kCosine || kind == MetricKind::kCorrelation);
  }
};

// R_pow() for the finite powers here.
inline double r_pow(double x, double y) {
  if (x == 1.0 || y == 0.0) return 1.0;
  if (x == 0.0) return y > 0.0 ? 0.0 : HUGE_VAL;
  if (y == 2.0) return x * x;
  return std::pow(x, y);
}

inline bool is_missing(double v) { return v != v; }

// 1 - s / (|x| |y|) from the inverse norms a and b (a product, not a
// division, in the inner loop), never below 0 (rounding may put it a
// little under).
inline double one_less(double s, double a, double b) {
  const double d = 1.0 - s * (a * b);
  return d > 0.0 ? d : 0.0;
}

// The distance of points i and j (coordinates x and y) under m, as
// stats::dist() computes it for its methods: coordinates where either is
// missing are left out and a sum scaled by p / (those used); none in
// common gives m.na.
template <MetricKind K>
inline double pair_distance(const Metric& m, const double* x, const double* y,
                            std::size_t i, std::size_t j) {
  const std::size_t p = m.p;
  std::size_t count = 0;
  double s = 0.0;
  switch (K) {
    case MetricKind::kEuclidean:
    case MetricKind::kManhattan:
    case MetricKind::kMinkowski:
      for (std::size_t k = 0; k < p; ++k) {
        if (is_missing(x[k]) || is_missing(y[k])) continue;
        const double d = x[k] - y[k];
        s += K == MetricKind::kEuclidean   ? d * d
             : K == MetricKind::kManhattan ? std::fabs(d)
                                           : r_pow(std::fabs(d), m.power);
        ++count;
      }
      if (count == 0) return m.na;
      if (count != p) s /= (static_cast<double>(count) / p);
      return K == MetricKind::kEuclidean   ? std::sqrt(s)
             : K == MetricKind::kManhattan ? s
                                           : r_pow(s, 1.0 / m.power);
    case MetricKind::kMaximum:
      s = -DBL_MAX;
      for (std::size_t k = 0; k < p; ++k) {
        if (is_missing(x[k]) || is_missing(y[k])) continue;
        const double d = std::fabs(x[k] - y[k]);
        if (d > s) s = d;
        ++count;
      }
      return count == 0 ? m.na : s;
    case MetricKind::kCanberra:
      // Terms of 0 / 0 are left out as if missing.
      for (std::size_t k = 0; k < p; ++k) {
        if (is_missing(x[k]) || is_missing(y[k])) continue;
        const double sum = std::fabs(x[k]) + std::fabs(y[k]);
        const double diff = std::fabs(x[k] - y[k]);
        if (sum > DBL_MIN || diff > DBL_MIN) {
          s += diff / sum;
          ++count;
        }
      }
      if (count == 0) return m.na;
      if (count != p) s /= (static_cast<double>(count) / p);
      return s;
    case MetricKind::kBinary: {
      // The share of coordinates non-zero in just one, of those non-zero
      // in either; none non-zero gives 0.
      std::size_t total = 0, either = 0, one = 0;
      for (std::size_t k = 0; k < p; ++k) {
        if (is_missing(x[k]) || is_missing(y[k])) continue;
        if (x[k] != 0.0 || y[k] != 0.0) {
          ++either;
          if (!(x[k] != 0.0 && y[k] != 0.0)) ++one;
        }
        ++total;
      }
      if (total == 0) return m.na;
      if (either == 0) return 0.0;
      return static_cast<double>(one) / either;
    }
    case MetricKind::kCosine:
    case MetricKind::kCorrelation:
      for (std::size_t k = 0; k < p; ++k) s += x[k] * y[k];
      return one_less(s, m.norm[i], m.norm[j]);
    case MetricKind::kGower: {
      // daisy's arithmetic: the weighted terms over the sum of the weights
      // of the coordinates used (with unit weights, the mean).
      double used = 0.0;
      for (std::size_t k = 0; k < p; ++k) {
        if (is_missing(x[k]) || is_missing(y[k])) continue;
        const double w = m.weights[k];
        switch (m.types[k]) {
          case GowerType::kInterval:
            s += w * std::fabs(x[k] - y[k]);
            break;
          case GowerType::kAsymmetric:
            if (x[k] == 0.0 && y[k] == 0.0) continue;
            if (x[k] != y[k]) s += w;
            break;
          case GowerType::kNominal:
            if (x[k] != y[k]) s += w;
            break;
        }
        used += w;
      }
      return used > 0.0 ? s / used : m.na;
    }
  }
  return m.na;
}

typedef double lanes4m __attribute__((vector_size(32)));
typedef std::int64_t bits4m __attribute__((vector_size(32)));

// One coordinate's term of a paneled() metric added to acc for four lanes:
// |a - u| summed, its largest kept, or a u summed; for canberra its ratio
// summed where it is not 0 / 0, and those counted in cnt; for binary the
// coordinates non-zero in one counted in acc, in either in cnt. Adding 0
// for a term left out changes no sum (they start at +0 and only grow).
template <MetricKind K>
__attribute__((always_inline)) inline void add_term(lanes4m& acc, lanes4m& cnt,
                                                    const lanes4m& a,
                                                    const lanes4m& u) {
  // |a - u| by clearing the sign bits.
  const bits4m magnitude = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
  const lanes4m ones = {1.0, 1.0, 1.0, 1.0}, zeros = {0.0, 0.0, 0.0, 0.0};
  if (K == MetricKind::kCanberra) {
    const lanes4m diff = (lanes4m)((bits4m)(a - u) & magnitude);
    const lanes4m sum =
        (lanes4m)((bits4m)a & magnitude) + (lanes4m)((bits4m)u & magnitude);
    const lanes4m least = {DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN};
    const bits4m used = (sum > least) | (diff > least);
    acc += (lanes4m)((bits4m)(diff / sum) & used);
    cnt += (lanes4m)((bits4m)ones & used);
  } else if (K == MetricKind::kBinary) {
    const bits4m nx = a != zeros, nu = u != zeros;
    acc += (lanes4m)((bits4m)ones & (nx ^ nu));
    cnt += (lanes4m)((bits4m)ones & (nx | nu));
  } else if (K == MetricKind::kManhattan) {
    acc += (lanes4m)((bits4m)(a - u) & magnitude);
  } else if (K == MetricKind::kMaximum) {
    const lanes4m d = (lanes4m)((bits4m)(a - u) & magnitude);
    // The larger, neither NaN, as `if (d > s) s = d`.
    const bits4m above = d > acc;
    acc = (lanes4m)(((bits4m)d & above) | ((bits4m)acc & ~above));
  } else {
    acc += a * u;
  }
}

// The distances of points j and j + 1 (coordinates x0 and x1; the same
// point twice for one) to the four points of panel t (laid out as Panels
// lays them, from m.X) under a paneled() metric, into s0 and s1: each lane
// adds its terms in coordinate order, as pair_distance() does, so the bits
// are the same; both points share each load. b is the panel's number.
template <MetricKind K>
__attribute__((always_inline)) inline void panel_pair(
    const Metric& m, const double* t, const double* x0, const double* x1,
    std::size_t j, std::size_t b, double* s0, double* s1) {
  const std::size_t p = m.p, W = Panels::width;
  const double start = K == MetricKind::kMaximum ? -DBL_MAX : 0.0;
  lanes4m acc0 = {start, start, start, start}, acc1 = acc0;
  lanes4m cnt0 = {0.0, 0.0, 0.0, 0.0}, cnt1 = cnt0;
  for (std::size_t k = 0; k < p; ++k) {
    lanes4m u;
    std::memcpy(&u, t + k * W, sizeof u);
    add_term<K>(acc0, cnt0, lanes4m{x0[k], x0[k], x0[k], x0[k]}, u);
    add_term<K>(acc1, cnt1, lanes4m{x1[k], x1[k], x1[k], x1[k]}, u);
  }
  std::memcpy(s0, &acc0, sizeof acc0);
  std::memcpy(s1, &acc1, sizeof acc1);
  if (K == MetricKind::kCanberra || K == MetricKind::kBinary) {
    double c0[Panels::width], c1[Panels::width];
    std::memcpy(c0, &cnt0, sizeof cnt0);
    std::memcpy(c1, &cnt1, sizeof cnt1);
    // As pair_distance() finishes them.
    auto finish = [&m, p](double v, double c) {
      if (K == MetricKind::kBinary) return c == 0.0 ? 0.0 : v / c;
      if (c == 0.0) return m.na;
      return c != static_cast<double>(p) ? v / (c / p) : v;
    };
    for (std::size_t l = 0; l < W; ++l) {
      s0[l] = finish(s0[l], c0[l]);
      s1[l] = finish(s1[l], c1[l]);
    }
  }
  if (K == MetricKind::kCosine || K == MetricKind::kCorrelation) {
    const std::size_t j1 = x1 == x0 ? j : j + 1;
    for (std::size_t l = 0; l < W && b * W + l < m.n; ++l) {
      s0[l] = one_less(s0[l], m.norm[j], m.norm[b * W + l]);
      s1[l] = one_less(s1[l], m.norm[j1], m.norm[b * W + l]);
    }
  }
}

template <MetricKind K>
inline void panel_pair_plain(const Metric& m, const double* t, const double* x0,
                             const double* x1, std::size_t j, std::size_t b,
                             double* s0, double* s1) {
  panel_pair<K>(m, t, x0, x1, j, b, s0, s1);
}

#if defined(TROVAMET_WIDE)
// The same with four lanes to an instruction where the CPU has AVX2 (no
// fused multiply-add there, so the same bits), chosen at run time.
template <MetricKind K>
__attribute__((target("avx2"))) inline void panel_pair_wide(
    const Metric& m, const double* t, const double* x0, const double* x1,
    std::size_t j, std::size_t b, double* s0, double* s1) {
  panel_pair<K>(m, t, x0, x1, j, b, s0, s1);
}
#endif

}  // namespace trovamet

#endif
