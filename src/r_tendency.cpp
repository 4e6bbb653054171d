// The .Call wrapper of the nearest neighbours of queries (tendency.h).
#include <RcppArmadillo.h>

#include <cstddef>

#include "glue.h"
#include "r_args.h"
#include "tendency.h"

// The distance from each of the points n + 1 .. N of x (the data, p x N,
// points in columns, with their metric) to the nearest of points 1 .. n
// other than self (one per query, a point number, or 0 for none).
RcppExport SEXP _trovaMet_query_nearest(SEXP xSEXP, SEXP nSEXP, SEXP selfSEXP,
                                        SEXP threadsSEXP, SEXP progressSEXP,
                                        SEXP memorySEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  const trovamet::Source in(xSEXP, trovamet::SourceKind::kData);
  const int n = Rcpp::as<int>(nSEXP);
  Rcpp::IntegerVector self(selfSEXP);
  if (n < 1 || static_cast<std::size_t>(n) > in.src.n ||
      static_cast<std::size_t>(self.size()) != in.src.n - n) {
    Rcpp::stop(
        "the queries must be the points after the first n, one self each");
  }
  std::vector<int> own(self.size());
  for (R_xlen_t t = 0; t < self.size(); ++t) {
    if (self[t] < 0 || self[t] > n) Rcpp::stop("a self must be 0 .. n");
    own[t] = self[t] - 1;
  }
  trovamet::RunArgs args(threadsSEXP, memorySEXP, progressSEXP);
  Rcpp::NumericVector out(trovamet::alloc_vector(in.src.n - n));
  const trovamet::RowBlocks rows =
      trovamet::query_blocks(n, in.src.n, args.run());
  trovamet::query_nearest(in.src, n, own.data(), rows, out.begin(),
                          args.run(rows.count()));
  return out;
  END_RCPP
}
