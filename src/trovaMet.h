// Computations behind the registered routines, and the small pieces they
// share. The wrappers in init.cpp convert R arguments and call these.
#ifndef TROVAMET_H
#define TROVAMET_H

#include <RcppArmadillo.h>

#include <cmath>
#include <climits>
#include <cstddef>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

// distances.cpp
double euclideanDistance(const arma::colvec& x, const arma::colvec& y);
double manhattanDistance(const arma::colvec& x, const arma::colvec& y);
arma::mat dist_mat(const arma::mat& X);
Rcpp::NumericVector rowMeansC(Rcpp::NumericMatrix x);

// indices.cpp
double SilhouetteDistancecpp(const Rcpp::NumericVector& labels,
                             const Rcpp::NumericMatrix& d);
arma::mat create_contingency_table(Rcpp::NumericVector a,
                                   Rcpp::NumericVector b);
double DunnIndexCpp(Rcpp::NumericVector labels, arma::mat d);
double BioSIndexCpp(const arma::colvec& clusterLabels,
                    const arma::colvec& classLabels,
                    const Rcpp::List& leaveOneOutLabels);

// neighbours.cpp
Rcpp::List list_nn(const arma::mat& X, int k);

namespace trovamet {

// The data repacked for distances_from(): points in panels of 4, and within
// a panel coordinate k of the 4 points side by side, so that the kernel reads
// memory in order. Points past the last column are zero padding.
struct Panels {
  static const arma::uword width = 4;
  arma::uword p, n;
  std::vector<double> data;
  explicit Panels(const arma::mat& X)
      : p(X.n_rows), n(X.n_cols),
        data(static_cast<std::size_t>((n + width - 1) / width) * width * p,
             0.0) {
    for (arma::uword j = 0; j < n; ++j) {
      const double* col = X.colptr(j);
      double* dst = data.data() + (j / width) * width * p + j % width;
      for (arma::uword k = 0; k < p; ++k) dst[k * width] = col[k];
    }
  }
  const double* panel(arma::uword b) const {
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

// The distance of points i and j from its sum of squares, or from
// arma::norm itself (lower point first, so with the same operands) when the
// root is 0, infinite or NaN and the rescaled pass decides.
inline double finish_distance(const arma::mat& X, arma::uword i,
                              arma::uword j, double sum) {
  const double r = std::sqrt(sum);
  if (r != 0.0 && std::isfinite(r)) return r;
  return (i < j) ? arma::norm(X.col(i) - X.col(j), 2)
                 : arma::norm(X.col(j) - X.col(i), 2);
}

// Whether all four sums have roots that need no rescaled pass: positive
// and finite (a NaN fails both comparisons).
inline bool all_plain(const double* s) {
  const double big = std::numeric_limits<double>::max();
  return s[0] > 0.0 && s[0] <= big && s[1] > 0.0 && s[1] <= big &&
         s[2] > 0.0 && s[2] <= big && s[3] > 0.0 && s[3] <= big;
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

// Distances from points i and i + 1 (when `two`) to points j0 .. j1-1,
// written to out0 and out1 at j - j0. Each lane is one pair with its own two
// running sums of squares (even and odd coordinates), added exactly as
// arma::norm adds them; both points share each load of the panel. A pair of
// a point with itself is left to the caller.
inline void distances_from(const arma::mat& X, const Panels& P, arma::uword i,
                           bool two, arma::uword j0, arma::uword j1,
                           double* out0, double* out1) {
  const arma::uword p = P.p, W = Panels::width;
  const double* x0 = X.colptr(i);
  const double* x1 = two ? X.colptr(i + 1) : x0;
  double s0[Panels::width], s1[Panels::width];
  for (arma::uword b = j0 / W; b * W < j1; ++b) {
    const double* t = P.panel(b);
    lanes2 e00 = {0, 0}, e01 = e00, o00 = e00, o01 = e00;
    lanes2 e10 = e00, e11 = e00, o10 = e00, o11 = e00;
    arma::uword k = 0;
    for (; k + 1 < p; k += 2) {
      const double* tk = t + k * W;
      lanes2 u = load2(tk), v = load2(tk + 2), a, d;
      a = broadcast(x0[k]);
      d = a - u, e00 += d * d;
      d = a - v, e01 += d * d;
      a = broadcast(x1[k]);
      d = a - u, e10 += d * d;
      d = a - v, e11 += d * d;
      u = load2(tk + W), v = load2(tk + W + 2);
      a = broadcast(x0[k + 1]);
      d = a - u, o00 += d * d;
      d = a - v, o01 += d * d;
      a = broadcast(x1[k + 1]);
      d = a - u, o10 += d * d;
      d = a - v, o11 += d * d;
    }
    if (k < p) {
      const double* tk = t + k * W;
      const lanes2 u = load2(tk), v = load2(tk + 2);
      lanes2 a, d;
      a = broadcast(x0[k]);
      d = a - u, e00 += d * d;
      d = a - v, e01 += d * d;
      a = broadcast(x1[k]);
      d = a - u, e10 += d * d;
      d = a - v, e11 += d * d;
    }
    const lanes2 r00 = e00 + o00, r01 = e01 + o01;
    const lanes2 r10 = e10 + o10, r11 = e11 + o11;
    std::memcpy(s0, &r00, sizeof r00);
    std::memcpy(s0 + 2, &r01, sizeof r01);
    std::memcpy(s1, &r10, sizeof r10);
    std::memcpy(s1 + 2, &r11, sizeof r11);
    const arma::uword lo = std::max(j0, b * W), hi = std::min(j1, b * W + W);
    if (lo == b * W && hi == lo + W && (i < lo || i >= hi) &&
        (!two || i + 1 < lo || i + 1 >= hi) && all_plain(s0) && all_plain(s1)) {
      // The usual case: four ordinary roots for each point, stored as they are.
      store_roots(out0 + (lo - j0), s0);
      if (two) store_roots(out1 + (lo - j0), s1);
      continue;
    }
    for (arma::uword j = lo; j < hi; ++j) {
      if (j != i) out0[j - j0] = finish_distance(X, i, j, s0[j - b * W]);
      if (two && j != i + 1) {
        out1[j - j0] = finish_distance(X, i + 1, j, s1[j - b * W]);
      }
    }
  }
}

// The same size limit as Armadillo's for an n x n matrix.
inline void check_square_size(arma::uword n) {
  if (n > 0xFFFF) {
    throw std::logic_error(
        "Mat::init(): requested size is too large; suggest to enable "
        "ARMA_64BIT_WORD");
  }
}

// The distance matrix of the columns of X, written to D (n x n, column
// major); each pair is computed once and mirrored.
void fill_distances(const arma::mat& X, double* D);

// Coercions that may warn (complex to double drops imaginary parts; a double
// outside the integer range becomes NA) are done ahead of the usual
// conversion, under unwind protection: when warn = 2 turns the warning into
// an error, the C++ frames are unwound. Same coercion, same result; other
// arguments pass through untouched to the usual conversions and checks.
inline SEXP coerce_protected(SEXP x, int type) {
  // A single integer checks its length before its type: leave that to Rcpp.
  if (type == INTSXP && Rf_xlength(x) != 1) return x;
  const bool may_warn =
      TYPEOF(x) == CPLXSXP || (type == INTSXP && TYPEOF(x) == REALSXP);
  if (!may_warn) return x;
  return Rcpp::unwindProtect(
      [x, type]() { return Rf_coerceVector(x, type); });
}

}  // namespace trovamet

#endif
