// The .Call wrapper of the gap statistic's within-cluster sums (gap.h).
#include <RcppArmadillo.h>

#include <cmath>
#include <cstddef>

#include "gap.h"
#include "glue.h"
#include "r_args.h"

// For every clustering, each row's sum of distances to the power d_power
// over the later points of its cluster: (r1 - r0) x m.
RcppExport SEXP _trovaMet_within_pair_rows(SEXP xSEXP, SEXP kindSEXP,
                                           SEXP codesSEXP, SEXP rowsSEXP,
                                           SEXP powerSEXP, SEXP threadsSEXP,
                                           SEXP progressSEXP, SEXP memorySEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  const trovamet::Source in(xSEXP, kindSEXP);
  const double power = Rcpp::as<double>(powerSEXP);
  if (!(power > 0) || !std::isfinite(power)) {
    Rcpp::stop("the power must be a positive number");
  }
  const std::size_t n = in.src.n;
  const Rcpp::IntegerMatrix codes(codesSEXP);
  const trovamet::Clusterings cl = trovamet::clusterings_of(codes, n);
  trovamet::RunArgs args(threadsSEXP, memorySEXP, progressSEXP);
  const trovamet::RowBlocks rows =
      trovamet::row_range(rowsSEXP, n, trovamet::within_pair_row_bytes(cl),
                          trovamet::Panels::width, args.run());
  Rcpp::NumericMatrix out(
      trovamet::alloc_matrix(REALSXP, rows.r1 - rows.r0, cl.m));
  trovamet::within_pair_rows(in.src, cl, power, rows, out.begin(),
                             args.run(rows.count()));
  return out;
  END_RCPP
}
