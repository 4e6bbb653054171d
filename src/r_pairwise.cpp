// The .Call wrapper of the pairwise family's passes (pairwise.h).
#include <RcppArmadillo.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "count128.h"
#include "pairwise.h"
#include "r_args.h"

// The sums, minima and maxima of the distances within and between the
// clusters of one clustering (codes 1 .. G), and with `order` the exact
// concordance counts (as decimal strings and as doubles) and the C-index's
// sums of the N_W smallest and largest distances.
RcppExport SEXP _trovaMet_pairwise_scores(SEXP xSEXP, SEXP kindSEXP,
                                          SEXP codesSEXP, SEXP orderSEXP,
                                          SEXP threadsSEXP, SEXP progressSEXP,
                                          SEXP memorySEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  const trovamet::Source in(xSEXP, kindSEXP);
  Rcpp::IntegerVector codes(codesSEXP);
  const int G =
      trovamet::check_codes(codes.begin(), codes.size(), 1, in.src.n, in.src.n);
  trovamet::RunArgs args(threadsSEXP, memorySEXP, progressSEXP);
  const trovamet::PairwiseScores s = trovamet::pairwise_scores(
      in.src, codes.begin(), G, Rcpp::as<bool>(orderSEXP),
      args.run(trovamet::kPairwiseSteps));
  auto square = [G](const std::vector<double>& v) {
    Rcpp::NumericMatrix m(G, G);
    std::copy(v.begin(), v.end(), m.begin());
    return m;
  };
  const bool ahead = s.s_plus >= s.s_minus;
  const double diff =
      ahead ? double(s.s_plus - s.s_minus) : -double(s.s_minus - s.s_plus);
  return Rcpp::List::create(
      Rcpp::Named("sum") = square(s.sum), Rcpp::Named("lo") = square(s.lo),
      Rcpp::Named("hi") = square(s.hi),
      Rcpp::Named("s_plus") = double(s.s_plus),
      Rcpp::Named("s_minus") = double(s.s_minus), Rcpp::Named("s_diff") = diff,
      Rcpp::Named("counts") = Rcpp::CharacterVector::create(
          trovamet::count_string(s.s_plus), trovamet::count_string(s.s_minus)),
      Rcpp::Named("t_lo") = s.t_lo, Rcpp::Named("t_hi") = s.t_hi,
      Rcpp::Named("s_min") = s.s_min, Rcpp::Named("s_max") = s.s_max,
      Rcpp::Named("passes") = double(s.passes));
  END_RCPP
}
