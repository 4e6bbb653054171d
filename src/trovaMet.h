// Computations behind the registered routines, and the small pieces they
// share. The wrappers in init.cpp convert R arguments and call these.
#ifndef TROVAMET_H
#define TROVAMET_H

#include <RcppArmadillo.h>

#include <cmath>
#include <climits>
#include <cstddef>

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

// A label as a cluster number: truncated toward zero; NaN and values outside
// the 32-bit range all become INT_MIN (a plain cast would be undefined).
inline int label_to_int(double x) {
  if (std::isnan(x)) return INT_MIN;
  const double t = std::trunc(x);
  if (t < -2147483648.0 || t > 2147483647.0) return INT_MIN;
  return static_cast<int>(t);
}

// Distances from point i to points j0..j1-1 (j1 > j0), written to out.
// Xt holds the data transposed (coordinate k of point j at k * n + j), so the
// inner loops run over points; each pair keeps its own two running sums of
// squares (even and odd coordinates), exactly as arma::norm adds them. Pairs
// whose root is 0, infinite or NaN are redone by arma::norm itself, with the
// lower point first, so they take the rescaled pass with the same operands.
inline void distances_from(const arma::mat& X, const double* Xt,
                           arma::uword i, arma::uword j0, arma::uword j1,
                           double* acc1, double* acc2, double* out) {
  const arma::uword p = X.n_rows, n = X.n_cols, m = j1 - j0;
  const double* xi = X.colptr(i);
  for (arma::uword jj = 0; jj < m; ++jj) {
    acc1[jj] = 0.0;
    acc2[jj] = 0.0;
  }
  arma::uword k = 0;
  for (; k + 1 < p; k += 2) {
    const double a = xi[k], b = xi[k + 1];
    const double* t0 = Xt + k * n + j0;
    const double* t1 = Xt + (k + 1) * n + j0;
    for (arma::uword jj = 0; jj < m; ++jj) {
      const double d0 = a - t0[jj];
      const double d1 = b - t1[jj];
      acc1[jj] += d0 * d0;
      acc2[jj] += d1 * d1;
    }
  }
  if (k < p) {
    const double a = xi[k];
    const double* t0 = Xt + k * n + j0;
    for (arma::uword jj = 0; jj < m; ++jj) {
      const double d0 = a - t0[jj];
      acc1[jj] += d0 * d0;
    }
  }
  for (arma::uword jj = 0; jj < m; ++jj) {
    const double r = std::sqrt(acc1[jj] + acc2[jj]);
    if (r != 0.0 && std::isfinite(r)) {
      out[jj] = r;
    } else {
      const arma::uword j = j0 + jj;
      out[jj] = (i < j) ? arma::norm(X.col(i) - X.col(j), 2)
                        : arma::norm(X.col(j) - X.col(i), 2);
    }
  }
}

// The data matrix transposed into a plain buffer for distances_from().
inline std::vector<double> transposed(const arma::mat& X) {
  const arma::uword p = X.n_rows, n = X.n_cols;
  std::vector<double> Xt(static_cast<std::size_t>(p) * n);
  for (arma::uword j = 0; j < n; ++j) {
    const double* col = X.colptr(j);
    for (arma::uword k = 0; k < p; ++k) Xt[k * n + j] = col[k];
  }
  return Xt;
}

// Issues an R warning through R's own warning(), evaluated under Rcpp's
// unwind protection: when warn = 2 turns it into an error, the C++ frames
// are unwound before R's error continues.
void r_warning(const std::string& msg);

// Armadillo's console warning for a lookup of NaN, as find() writes it.
inline void find_nan_warning() {
  Rcpp::Rcerr << "\nwarning: "
              << "find(): NaN is not equal to anything; suggest to use "
                 "find_nonfinite() instead"
              << '\n'
              << std::flush;
}

}  // namespace trovamet

#endif
