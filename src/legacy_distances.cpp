// The first routines' distances, row means and neighbour lists, with
// Armadillo's rule for the rescaled pass (Rescale::kZero).
#include "legacy.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "kernel.h"
#include "nearest.h"

double euclideanDistance(const arma::colvec& x, const arma::colvec& y) {
  return arma::norm(x - y, 2);
}

arma::mat dist_mat(const arma::mat& X) {
  const arma::uword n = X.n_cols;
  legacy::check_elements(double(n) * n);
  arma::mat D(n, n, arma::fill::none);
  trovamet::fill_distances<trovamet::Rescale::kZero>(
      X.memptr(), X.n_rows, n, D.memptr(), trovamet::Pacer());
  return D;
}

Rcpp::NumericVector rowMeansC(Rcpp::NumericMatrix x) {
  const R_xlen_t nr = x.nrow(), nc = x.ncol();
  if (nc == 1) {
    Rcpp::NumericVector out(nr);
    std::copy(x.begin(), x.begin() + nr, out.begin());
    return out;
  }
  // One running sum per row, walked in column order: each row sees the
  // same additions in the same order as a row-by-row loop, with
  // contiguous reads.
  Rcpp::NumericVector out(nr);
  double* sum = out.begin();
  const double* mem = x.begin();
  for (R_xlen_t j = 0; j < nc; ++j) {
    const double* col = mem + j * nr;
    for (R_xlen_t i = 0; i < nr; ++i) sum[i] += col[i];
  }
  const double denom = static_cast<double>(nc);
  for (R_xlen_t i = 0; i < nr; ++i) sum[i] /= denom;
  return out;
}

Rcpp::List list_nn(const arma::mat& X, int k) {
  const arma::uword n = X.n_cols;
  // The n x n distance matrix is never built, but its size limit holds.
  legacy::check_elements(double(n) * n);
  Rcpp::List out(n);
  if (n == 0) return out;

  const std::int64_t len = std::int64_t(n) - 1;
  const std::int64_t kk = k;  // k - 1 would overflow for NA
  const std::int64_t keep = kk < len ? kk : len;
  const trovamet::Panels P(X.memptr(), X.n_rows, n);
  trovamet::Pacer pace;
  std::vector<double> row(n), next(n);
  trovamet::NearestHeap best(std::max<std::int64_t>(keep, 0));
  for (arma::uword i = 0; i < n; ++i) {
    // Rows come two at a time; the second waits in `next`.
    if (i % 2 == 0) {
      trovamet::distances_from<trovamet::Rescale::kZero>(
          X.memptr(), P, i, i + 1 < n, 0, n, row.data(), next.data());
      pace(2 * n * (X.n_rows + 1));
    } else {
      row.swap(next);
    }
    row[i] = 0.0;
    for (arma::uword j = 0; j < n; ++j) {
      if (std::isnan(row[j])) {
        throw std::logic_error(legacy::msg::kSortIndexNaN);
      }
    }
    if (kk < len && kk - 1 < 0) {
      throw std::range_error(legacy::msg::kRangeBounds);
    }
    // The keep nearest others by (distance, point number): nearest first
    // with ties in ascending point order, as a stable sort of the whole
    // row gives them.
    for (arma::uword j = 0; j < n; ++j) {
      if (j != i) best.offer(row[j], j);
    }
    Rcpp::IntegerVector nn(best.size());
    best.take(nn.begin());
    out[i] = nn;
  }
  return out;
}
