// The .Call wrapper of the centroid and scatter pass (scatter.h).
#include <RcppArmadillo.h>

#include <cstddef>
#include <vector>

#include "r_args.h"
#include "scatter.h"

// x the checked data (n x p doubles), codes 1 .. G (integer, n of them),
// wants c(matrices, each, others, density, pairs).
RcppExport SEXP _trovaMet_scatter_pass(SEXP xSEXP, SEXP codesSEXP, SEXP GSEXP,
                                       SEXP wantsSEXP, SEXP threadsSEXP,
                                       SEXP memorySEXP) {
  BEGIN_RCPP
  Rcpp::NumericMatrix x(xSEXP);
  Rcpp::IntegerVector codes(codesSEXP);
  const int G = Rcpp::as<int>(GSEXP);
  const std::size_t n = x.nrow(), p = x.ncol();
  // G above n would only size the per-cluster results without bound.
  if (G < 1 || n < 1 || static_cast<std::size_t>(G) > n) {
    Rcpp::stop("the data must have a cluster and a row, and G at most n");
  }
  // The pass below gets the codes as a bare pointer with no length, so their number and range are
  // checked against n and G first.
  trovamet::check_codes(codes.begin(), codes.size(), 1, n, G);
  trovamet::RunArgs args(threadsSEXP, memorySEXP, R_NilValue);
  Rcpp::LogicalVector wants(wantsSEXP);
  if (wants.size() != 5) Rcpp::stop("`wants` must be five logicals");
  // Comparing with TRUE makes an NA count as not wanted, since R stores NA as a nonzero integer
  // that would otherwise convert to true.
  const trovamet::ScatterWants want = {wants[0] == TRUE, wants[1] == TRUE,
                                       wants[2] == TRUE, wants[3] == TRUE,
                                       wants[4] == TRUE};
  const trovamet::ScatterResult r = trovamet::scatter_pass(
      {x.begin(), n, p, codes.begin(), static_cast<std::size_t>(G)}, want,
      args.run());
  // An empty vector becomes NULL; otherwise v must hold no more than nr * nc values, as the copy
  // runs to the end of v. Values go in by column: with p = 3 and G = 2, v[3] is row 1 of cluster
  // 2.
  auto matrix = [](const std::vector<double>& v, std::size_t nr,
                   std::size_t nc) -> SEXP {
    if (v.empty()) return R_NilValue;
    Rcpp::NumericMatrix m(static_cast<int>(nr), static_cast<int>(nc));
    std::copy(v.begin(), v.end(), m.begin());
    return m;
  };
  // Stays NULL unless `each` is wanted. The p x p matrices lie one after another, so the dim
  // attribute alone makes the array: with p = 3 and G = 2, cluster 2 starts at value 9 of 18
  // (0-based).
  Rcpp::RObject W;
  if (want.each) {
    Rcpp::NumericVector w(r.W.begin(), r.W.end());
    w.attr("dim") = Rcpp::IntegerVector::create(int(p), int(p), G);
    W = w;
  }
  // wrap() turns an empty vector into one of length zero, not NULL, so `ratio` needs its own test
  // to be NULL when not wanted.
  return Rcpp::List::create(
      Rcpp::Named("size") = Rcpp::wrap(r.size),
      Rcpp::Named("centroid") = matrix(r.centroid, p, G),
      Rcpp::Named("mean") = Rcpp::wrap(r.mean),
      Rcpp::Named("wgss") = Rcpp::wrap(r.wgss),
      Rcpp::Named("dsum") = Rcpp::wrap(r.dsum),
      Rcpp::Named("wdiag") = matrix(r.wdiag, p, G),
      Rcpp::Named("tdiag") = Rcpp::wrap(r.tdiag),
      Rcpp::Named("tdist") = r.tdist, Rcpp::Named("WG") = matrix(r.WG, p, p),
      Rcpp::Named("W") = W, Rcpp::Named("T") = matrix(r.T, p, p),
      Rcpp::Named("ratio") = want.others ? Rcpp::wrap(r.ratio) : R_NilValue,
      Rcpp::Named("db_worst") = Rcpp::wrap(r.db_worst),
      Rcpp::Named("msum") = Rcpp::wrap(r.msum), Rcpp::Named("mmin") = r.mmin,
      Rcpp::Named("mmax") = r.mmax, Rcpp::Named("density") = r.density);
  END_RCPP
}
