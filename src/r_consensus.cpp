// The .Call wrapper of consensus clustering's pair statistics
// (consensus.h).
#include <RcppArmadillo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "consensus.h"
#include "r_args.h"

// The pair statistics of consensus clustering from one number of
// clusters' B x n integer labels (NA where an item was not drawn) and the
// reference clustering's codes 1 .. G of the n items: list(pairs,
// item_sum, item_count), the first a (B + 1) x (B + 1) matrix of pair
// counts by (same, both), the others n x G.
RcppExport SEXP _trovaMet_consensus_pairs(SEXP labelsSEXP, SEXP referenceSEXP,
                                          SEXP groupsSEXP, SEXP threadsSEXP,
                                          SEXP progressSEXP, SEXP memorySEXP) {
  BEGIN_RCPP
  if (TYPEOF(labelsSEXP) != INTSXP || !Rf_isMatrix(labelsSEXP) ||
      TYPEOF(referenceSEXP) != INTSXP) {
    Rcpp::stop(
        "the labels must be an integer matrix and the reference integer");
  }
  const std::size_t B = Rf_nrows(labelsSEXP), n = Rf_ncols(labelsSEXP);
  const int G = Rcpp::as<int>(groupsSEXP);
  // G above n would only size the n x G tables without bound.
  if (G < 1 || static_cast<std::size_t>(G) > n) {
    Rcpp::stop("the reference must give one cluster per item");
  }
  const int* ref = INTEGER(referenceSEXP);
  trovamet::check_codes(ref, Rf_xlength(referenceSEXP), 1, n, G);
  const int* lab = INTEGER(labelsSEXP);
  if (B > 65535)
    Rcpp::stop("the labels must come from fewer than 65536 resamples");
  // Transposed, resample by resample, each padded to whole chunks.
  const std::size_t stride =
      (n + trovamet::kChunk - 1) / trovamet::kChunk * trovamet::kChunk;
  std::vector<std::uint16_t> labels(B * stride);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t b = 0; b < B; ++b) {
      const int v = lab[i * B + b];
      if (v == NA_INTEGER) continue;
      if (v < 1 || v > 65535) {
        Rcpp::stop("the labels must be codes from 1 to 65535 or NA");
      }
      labels[b * stride + i] = static_cast<std::uint16_t>(v);
    }
  }
  const trovamet::ConsensusInput in = {
      labels.data(), B, n, stride, ref, static_cast<std::size_t>(G)};
  trovamet::RunArgs args(threadsSEXP, memorySEXP, progressSEXP);
  const trovamet::Run& run =
      args.run(trovamet::consensus_block_count(in, args.run()));
  trovamet::ConsensusOutput out = trovamet::consensus_pairs(in, run);
  Rcpp::NumericMatrix pairs(B + 1, B + 1);
  std::copy(out.pairs.begin(), out.pairs.end(), pairs.begin());
  Rcpp::NumericMatrix sum(n, G), count(n, G);
  std::copy(out.item_sum.begin(), out.item_sum.end(), sum.begin());
  std::copy(out.item_count.begin(), out.item_count.end(), count.begin());
  return Rcpp::List::create(Rcpp::Named("pairs") = pairs,
                            Rcpp::Named("item_sum") = sum,
                            Rcpp::Named("item_count") = count);
  END_RCPP
}
