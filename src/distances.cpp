#include "trovaMet.h"

double euclideanDistance(const arma::colvec& x, const arma::colvec& y) {
  return arma::norm(x - y, 2);
}

double manhattanDistance(const arma::colvec& x, const arma::colvec& y) {
  return arma::accu(arma::abs(x - y));
}

arma::mat dist_mat(const arma::mat& X) {
  const arma::uword n = X.n_cols;
  // Allocating the result first makes Armadillo's size check fail before
  // any distance is computed.
  arma::mat D(n, n, arma::fill::zeros);
  if (n < 2) return D;

  const std::vector<double> Xt = trovamet::transposed(X);
  std::vector<double> acc1(n), acc2(n);
  // Column i below the diagonal is contiguous: fill it, then mirror.
  for (arma::uword i = 0; i + 1 < n; ++i) {
    trovamet::distances_from(X, Xt.data(), i, i + 1, n, acc1.data(),
                             acc2.data(), D.colptr(i) + i + 1);
  }
  // Mirror the lower triangle into the upper one in tiles, so both the
  // reads and the writes stay within a few cache lines per tile.
  const arma::uword B = 64;
  double* mem = D.memptr();
  for (arma::uword c0 = 0; c0 < n; c0 += B) {
    const arma::uword c1 = std::min(n, c0 + B);
    for (arma::uword r0 = c0; r0 < n; r0 += B) {
      const arma::uword r1 = std::min(n, r0 + B);
      for (arma::uword r = r0; r < r1; ++r) {
        double* dst = mem + r * n;  // column r
        for (arma::uword c = c0; c < c1 && c < r; ++c) {
          dst[c] = mem[c * n + r];
        }
      }
    }
  }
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
