#include "trovaMet.h"

#include <algorithm>
#include <cstdint>
#include <vector>

Rcpp::List list_nn(const arma::mat& X, int k) {
  const arma::uword n = X.n_cols;
  // The same size limit as the n x n distance matrix, which is never built.
  if (n > 0xFFFF) {
    throw std::logic_error(
        "Mat::init(): requested size is too large; suggest to enable "
        "ARMA_64BIT_WORD");
  }
  Rcpp::List out(n);
  if (n == 0) return out;

  const std::int64_t len = std::int64_t(n) - 1;
  const std::int64_t kk = k;  // k - 1 would overflow for NA
  const std::vector<double> Xt = trovamet::transposed(X);
  std::vector<double> acc1(n), acc2(n), row(n);
  std::vector<arma::uword> idx(n > 0 ? n - 1 : 0);
  for (arma::uword i = 0; i < n; ++i) {
    trovamet::distances_from(X, Xt.data(), i, 0, n, acc1.data(), acc2.data(),
                             row.data());
    row[i] = 0.0;
    for (arma::uword j = 0; j < n; ++j) {
      if (std::isnan(row[j])) throw std::logic_error("sort_index(): detected NaN");
    }
    if (kk < len && kk - 1 < 0) {
      throw std::range_error("upper value must be greater than lower value");
    }
    // Nearest first; equal distances in ascending point order.
    for (arma::uword j = 0, t = 0; j < n; ++j) {
      if (j != i) idx[t++] = j;
    }
    auto closer = [&row](arma::uword a, arma::uword b) {
      return row[a] < row[b] || (row[a] == row[b] && a < b);
    };
    const std::int64_t keep = kk < len ? kk : len;
    if (keep < len) {
      std::nth_element(idx.begin(), idx.begin() + keep, idx.end(), closer);
    }
    std::sort(idx.begin(), idx.begin() + keep, closer);
    Rcpp::IntegerVector nn(keep);
    for (std::int64_t t = 0; t < keep; ++t) nn[t] = int(idx[t]) + 1;
    out[i] = nn;
  }
  return out;
}
