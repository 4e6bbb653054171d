// The .Call wrappers of the neighbour searches (neighbours.h) and of the
// lists' distances.
#include <RcppArmadillo.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "engine.h"
#include "glue.h"
#include "kernel.h"
#include "neighbours.h"
#include "r_args.h"

namespace {

// R's NA, TRUE or FALSE for a search: where quicker, always, never.
trovamet::Use use_of(SEXP x, const char* what) {
  Rcpp::LogicalVector v(x);
  if (v.size() != 1) Rcpp::stop(std::string(what) + " must be one logical");
  if (v[0] == NA_LOGICAL) return trovamet::Use::kWhereQuicker;
  return v[0] == TRUE ? trovamet::Use::kAlways : trovamet::Use::kNever;
}

}  // namespace

// The k nearest other points of the rows, as a keep x rows integer matrix
// of 1-based point numbers, keep = min(k, n - 1): with the k-d tree, then
// the product's candidates, as `tree` and `gemm` say (NA where it is
// quicker, TRUE wherever it is exact, FALSE never); the lists are the same.
RcppExport SEXP _trovaMet_neighbour_rows(SEXP xSEXP, SEXP kindSEXP, SEXP kSEXP,
                                         SEXP rowsSEXP, SEXP threadsSEXP,
                                         SEXP progressSEXP, SEXP treeSEXP,
                                         SEXP memorySEXP, SEXP gemmSEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  const trovamet::Source in(xSEXP, kindSEXP);
  const std::size_t n = in.src.n;
  const int k = Rcpp::as<int>(kSEXP);
  if (k < 1 && n > 1) Rcpp::stop("`k` must be at least 1");
  const std::size_t keep = trovamet::neighbour_keep(k, n);
  trovamet::RunArgs args(threadsSEXP, memorySEXP, progressSEXP);
  const trovamet::RowBlocks rows = trovamet::row_range(
      rowsSEXP, n, trovamet::neighbour_row_bytes(keep), 1, args.run());
  const std::size_t nr = rows.r1 - rows.r0;
  // The lists as R's integer matrix, keep x nr, filled in place.
  Rcpp::IntegerMatrix index(trovamet::alloc_matrix(INTSXP, keep, nr));
  const trovamet::Use tree = use_of(treeSEXP, "`tree`");
  const trovamet::Use gemm = use_of(gemmSEXP, "`gemm`");
  trovamet::nearest_rows(in.src, keep, rows, index.begin(),
                         args.run(rows.count()), tree, gemm);
  return index;
  END_RCPP
}

// The columns of an integer matrix as a list of integer vectors: the
// neighbour lists as nearest_neighbours() gives them.
RcppExport SEXP _trovaMet_column_list(SEXP mSEXP) {
  BEGIN_RCPP
  Rcpp::IntegerMatrix m(mSEXP);
  const std::size_t nr = m.nrow(), nc = m.ncol();
  Rcpp::List out(nc);
  for (std::size_t j = 0; j < nc; ++j) {
    const int* from = m.begin() + j * nr;
    out[j] = Rcpp::IntegerVector(from, from + nr);
  }
  return out;
  END_RCPP
}

// The distance of every point in the columns of X (p x n) to each of its
// neighbours in index (k x n, 1-based): the kernel's distance, which
// ranked them.
RcppExport SEXP _trovaMet_neighbour_distances(SEXP XSEXP, SEXP indexSEXP) {
  BEGIN_RCPP
  trovamet::Source in(XSEXP, trovamet::SourceKind::kData);
  Rcpp::IntegerMatrix index(indexSEXP);
  const std::size_t n = in.src.n, p = in.src.p, k = index.nrow();
  if (static_cast<std::size_t>(index.ncol()) != n) {
    Rcpp::stop("the neighbours must be one column per point");
  }
  Rcpp::NumericMatrix out(trovamet::alloc_matrix(REALSXP, k, n));
  const double* X = in.src.mem;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t t = 0; t < k; ++t) {
      const int j = index[i * k + t];
      if (j < 1 || static_cast<std::size_t>(j) > n) {
        Rcpp::stop("the neighbours must be point numbers 1 .. n");
      }
      const std::size_t lo = std::min<std::size_t>(i, j - 1);
      const std::size_t hi = std::max<std::size_t>(i, j - 1);
      if (in.src.metric) {
        in.src.columns(hi, hi + 1, lo, lo + 1, &out[i * k + t]);
      } else {
        out[i * k + t] = trovamet::distance<trovamet::Rescale::kTiny>(
            X + lo * p, X + hi * p, p);
      }
    }
  }
  return out;
  END_RCPP
}
