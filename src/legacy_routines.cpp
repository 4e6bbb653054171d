// The wrappers of the eight first routines, Rcpp-style, written by hand so
// that every argument is converted in a fixed order, whatever the
// compiler's order of evaluating function arguments. Registered first in
// init.cpp.
#include "legacy.h"

#include <utility>

#include "kernel.h"

using Rcpp::traits::input_parameter;

static SEXP safe(SEXP x) { return trovamet::coerce_protected(x, REALSXP); }

RcppExport SEXP _trovaMet_euclideanDistance(SEXP xSEXP, SEXP ySEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  input_parameter<const arma::colvec&>::type x(safe(xSEXP));
  input_parameter<const arma::colvec&>::type y(safe(ySEXP));
  rcpp_result_gen = Rcpp::wrap(euclideanDistance(x, y));
  return rcpp_result_gen;
  END_RCPP
}

RcppExport SEXP _trovaMet_rowMeansC(SEXP xSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  Rcpp::NumericMatrix x = Rcpp::as<Rcpp::NumericMatrix>(safe(xSEXP));
  rcpp_result_gen = Rcpp::wrap(rowMeansC(x));
  return rcpp_result_gen;
  END_RCPP
}

RcppExport SEXP _trovaMet_list_nn(SEXP XSEXP, SEXP kSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  input_parameter<const arma::mat&>::type X(safe(XSEXP));
  const int k = Rcpp::as<int>(trovamet::coerce_protected(kSEXP, INTSXP));
  rcpp_result_gen = Rcpp::wrap(list_nn(X, k));
  return rcpp_result_gen;
  END_RCPP
}

RcppExport SEXP _trovaMet_dist_mat(SEXP XSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  input_parameter<const arma::mat&>::type X(safe(XSEXP));
  // What wrap(dist_mat(X)) returns, written straight into R's memory
  // rather than copied there from a matrix of Armadillo's.
  const arma::mat& x = X;
  legacy::check_elements(double(x.n_cols) * x.n_cols);
  Rcpp::NumericMatrix d(trovamet::alloc_matrix(REALSXP, x.n_cols, x.n_cols));
  trovamet::fill_distances<trovamet::Rescale::kZero>(
      x.memptr(), x.n_rows, x.n_cols, d.begin(), trovamet::Pacer());
  rcpp_result_gen = d;
  return rcpp_result_gen;
  END_RCPP
}

RcppExport SEXP _trovaMet_SilhouetteDistancecpp(SEXP labelsSEXP, SEXP dSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  input_parameter<const Rcpp::NumericVector&>::type labels(safe(labelsSEXP));
  input_parameter<const Rcpp::NumericMatrix&>::type d(safe(dSEXP));
  rcpp_result_gen = Rcpp::wrap(SilhouetteDistancecpp(labels, d));
  return rcpp_result_gen;
  END_RCPP
}

RcppExport SEXP _trovaMet_create_contingency_table(SEXP aSEXP, SEXP bSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  // The second labelling is converted first.
  Rcpp::NumericVector b = Rcpp::as<Rcpp::NumericVector>(safe(bSEXP));
  Rcpp::NumericVector a = Rcpp::as<Rcpp::NumericVector>(safe(aSEXP));
  rcpp_result_gen = Rcpp::wrap(create_contingency_table(a, b));
  return rcpp_result_gen;
  END_RCPP
}

RcppExport SEXP _trovaMet_DunnIndexCpp(SEXP labelsSEXP, SEXP dSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  // The matrix is converted before the labels, with the checks of a
  // by-value conversion in their order (shape, size, type), but viewed in
  // place rather than copied: the computation only reads it.
  Rcpp::Shield<SEXP> dim(Rf_getAttrib(dSEXP, R_DimSymbol));
  if (Rf_isNull(dim) || Rf_length(dim) != 2) throw Rcpp::not_a_matrix();
  const int* dims = INTEGER(dim);
  legacy::check_elements(double(dims[0]) * double(dims[1]));
  Rcpp::NumericVector values = Rcpp::as<Rcpp::NumericVector>(safe(dSEXP));
  arma::mat d(values.begin(), dims[0], dims[1], false, false);
  Rcpp::NumericVector labels = Rcpp::as<Rcpp::NumericVector>(safe(labelsSEXP));
  rcpp_result_gen = Rcpp::wrap(DunnIndexCpp(labels, std::move(d)));
  return rcpp_result_gen;
  END_RCPP
}

RcppExport SEXP _trovaMet_BioSIndexCpp(SEXP clusterLabelsSEXP,
                                       SEXP classLabelsSEXP,
                                       SEXP leaveOneOutLabelsSEXP) {
  BEGIN_RCPP
  Rcpp::RObject rcpp_result_gen;
  Rcpp::RNGScope rcpp_rngScope_gen;
  input_parameter<const arma::colvec&>::type clusterLabels(
      safe(clusterLabelsSEXP));
  input_parameter<const arma::colvec&>::type classLabels(safe(classLabelsSEXP));
  input_parameter<const Rcpp::List&>::type leaveOneOutLabels(
      leaveOneOutLabelsSEXP);
  rcpp_result_gen =
      Rcpp::wrap(BioSIndexCpp(clusterLabels, classLabels, leaveOneOutLabels));
  return rcpp_result_gen;
  END_RCPP
}
