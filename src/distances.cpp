#include "trovaMet.h"

#include "glue.h"
#include "kernel.h"

double euclideanDistance(const arma::colvec& x, const arma::colvec& y) {
  return arma::norm(x - y, 2);
}

double manhattanDistance(const arma::colvec& x, const arma::colvec& y) {
  return arma::accu(arma::abs(x - y));
}

arma::mat dist_mat(const arma::mat& X) {
  const arma::uword n = X.n_cols;
  trovamet::check_elements(double(n) * n);
  arma::mat D(n, n, arma::fill::none);
  trovamet::fill_distances(X.memptr(), X.n_rows, n, D.memptr(),
                           trovamet::Pacer());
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
