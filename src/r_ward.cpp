// The .Call wrapper of Ward's tree from the data (ward.h).
#include <RcppArmadillo.h>

#include <cstddef>

#include "r_args.h"
#include "ward.h"

// Ward's tree of the rows of x (a double matrix) with column weights
// (NULL or one per column): list(merge, height, order) in hclust's
// convention.
RcppExport SEXP _trovaMet_ward_tree(SEXP xSEXP, SEXP weightsSEXP,
                                    SEXP threadsSEXP, SEXP progressSEXP) {
  BEGIN_RCPP
  const Rcpp::NumericMatrix x(xSEXP);
  const std::size_t n = x.nrow(), p = x.ncol();
  if (n < 2) Rcpp::stop("a tree needs at least 2 rows");
  const double* weights = nullptr;
  Rcpp::NumericVector w;
  if (!Rf_isNull(weightsSEXP)) {
    w = Rcpp::NumericVector(weightsSEXP);
    if (static_cast<std::size_t>(w.size()) != p) {
      Rcpp::stop("the weights must be one per column");
    }
    weights = w.begin();
  }
  trovamet::RunArgs args(threadsSEXP, R_NilValue, progressSEXP);
  const trovamet::WardTree tree =
      trovamet::ward_tree(x.begin(), n, p, weights, args.run(n - 1));
  Rcpp::IntegerMatrix merge(n - 1, 2);
  std::copy(tree.merge.begin(), tree.merge.end(), merge.begin());
  return Rcpp::List::create(Rcpp::Named("merge") = merge,
                            Rcpp::Named("height") = Rcpp::NumericVector(
                                tree.height.begin(), tree.height.end()),
                            Rcpp::Named("order") = Rcpp::IntegerVector(
                                tree.order.begin(), tree.order.end()));
  END_RCPP
}
