// The wrappers of the contingency-table routines (src/counts.h): the
// table of two labellings, its pair counts and the expected mutual
// information of its margins.
#include <RcppArmadillo.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "counts.h"
#include "glue.h"
#include "r_args.h"

namespace {

const char* const kNotWhole =
    "the codes must be whole numbers in the integer range";

// Codes as the table reads them, in place: integer, logical or double.
template <class Visit>
SEXP with_codes(SEXP x, Visit&& visit) {
  switch (TYPEOF(x)) {
    case INTSXP:
    case LGLSXP:
      return visit(static_cast<const int*>(INTEGER(x)));
    case REALSXP:
      return visit(static_cast<const double*>(REAL(x)));
    default:
      Rcpp::stop("the codes must be integer, logical or double");
  }
}

// The table of a and b (of one length) in `order`, refusing codes that
// are not whole.
trovamet::Table table_of(SEXP aSEXP, SEXP bSEXP, trovamet::TableOrder order,
                         SEXP memorySEXP, SEXP threadsSEXP) {
  trovamet::RunArgs args(threadsSEXP, memorySEXP, R_NilValue);
  const std::size_t n = Rf_xlength(aSEXP);
  if (static_cast<std::size_t>(Rf_xlength(bSEXP)) != n) {
    Rcpp::stop("the labellings must have one length");
  }
  trovamet::Table table;
  with_codes(aSEXP, [&](auto a) {
    return with_codes(bSEXP, [&](auto b) -> SEXP {
      table = trovamet::tabulate(a, b, n, order, args.run());
      return R_NilValue;
    });
  });
  if (!table.whole) Rcpp::stop(kNotWhole);
  return table;
}

// yy, yn, ny, nn, the pairs each labelling joins, all pairs and
// yy nn - yn ny, each rounded to a double once.
Rcpp::NumericVector pairs_vector(const trovamet::PairCounts& p) {
  Rcpp::NumericVector out = {double(p.yy),  double(p.yn), double(p.ny),
                             double(p.nn),  double(p.a),  double(p.b),
                             double(p.all), p.cross()};
  out.names() =
      Rcpp::CharacterVector{"yy", "yn", "ny", "nn", "a", "b", "all", "cross"};
  return out;
}

template <class V>
Rcpp::NumericVector as_doubles(const V& v) {
  Rcpp::NumericVector out(trovamet::alloc_vector(double(v.size())));
  for (std::size_t i = 0; i < v.size(); ++i) out[i] = double(v[i]);
  return out;
}

// Counts given as doubles, whole and non-negative.
std::vector<std::uint64_t> as_counts(SEXP x) {
  const Rcpp::NumericVector v(x);
  std::vector<std::uint64_t> out(v.size());
  for (R_xlen_t i = 0; i < v.size(); ++i) {
    if (!(v[i] >= 0 && v[i] < 18446744073709551616.0 &&
          v[i] == std::floor(v[i]))) {
      Rcpp::stop("the counts must be whole numbers of at least 0");
    }
    out[i] = std::uint64_t(v[i]);
  }
  return out;
}

// Cluster sizes as the expected mutual information reads them: whole
// numbers of at least 0 adding up to n (log-factorials index a table by
// them, so none may be negative or above n).
std::vector<double> as_sizes(SEXP x, double n) {
  const std::vector<double> v = Rcpp::as<std::vector<double>>(x);
  double sum = 0;
  for (double s : v) {
    if (!(s >= 0 && s <= n - sum && s == std::floor(s))) sum = -1;
    if (sum < 0) break;
    sum += s;
  }
  if (sum != n) Rcpp::stop("the cluster sizes must be whole and add up to n");
  return v;
}

}  // namespace

// The (a, b, count) rows of the pairs of codes of two labellings of one
// length, ordered by a then b, as a double matrix with 3 columns.
RcppExport SEXP _trovaMet_count_pairs(SEXP aSEXP, SEXP bSEXP, SEXP memorySEXP,
                                      SEXP threadsSEXP) {
  BEGIN_RCPP
  const trovamet::Table table = table_of(
      aSEXP, bSEXP, trovamet::TableOrder::kCode, memorySEXP, threadsSEXP);
  const std::size_t nr = table.cells.size();
  Rcpp::NumericMatrix out(trovamet::alloc_matrix(REALSXP, nr, 3));
  for (std::size_t r = 0; r < nr; ++r) {
    const trovamet::Cell& c = table.cells[r];
    out[r] = double(table.row_code[c.row]);
    out[nr + r] = double(table.col_code[c.col]);
    out[2 * nr + r] = double(c.count);
  }
  return out;
  END_RCPP
}

// The table of two labellings as the external indices read it, rows and
// columns in order of first appearance: list(n, cells, a, b, rows, cols,
// pairs), `a` and `b` the 1-based row and column of each cell, `rows` and
// `cols` their sums, `pairs` as pairs_vector() gives them.
RcppExport SEXP _trovaMet_label_table(SEXP aSEXP, SEXP bSEXP, SEXP memorySEXP,
                                      SEXP threadsSEXP) {
  BEGIN_RCPP
  const std::uint64_t n = Rf_xlength(aSEXP);
  const trovamet::Table table = table_of(
      aSEXP, bSEXP, trovamet::TableOrder::kFirst, memorySEXP, threadsSEXP);
  const std::size_t nc = table.cells.size();
  std::vector<std::uint64_t> counts(nc);
  Rcpp::NumericVector cells(trovamet::alloc_vector(double(nc)));
  Rcpp::IntegerVector row(nc), col(nc);
  for (std::size_t r = 0; r < nc; ++r) {
    const trovamet::Cell& c = table.cells[r];
    counts[r] = c.count;
    cells[r] = double(c.count);
    row[r] = int(c.row) + 1;
    col[r] = int(c.col) + 1;
  }
  return Rcpp::List::create(
      Rcpp::Named("n") = double(n), Rcpp::Named("cells") = cells,
      Rcpp::Named("a") = row, Rcpp::Named("b") = col,
      Rcpp::Named("rows") = as_doubles(table.row_sum),
      Rcpp::Named("cols") = as_doubles(table.col_sum),
      Rcpp::Named("pairs") = pairs_vector(
          trovamet::pair_counts(counts, table.row_sum, table.col_sum, n)));
  END_RCPP
}

// The pair counts of a table given by its n, row sums, column sums and
// cells, as whole doubles.
RcppExport SEXP _trovaMet_pair_counts(SEXP nSEXP, SEXP rowsSEXP, SEXP colsSEXP,
                                      SEXP cellsSEXP) {
  BEGIN_RCPP
  const std::vector<std::uint64_t> n = as_counts(nSEXP);
  if (n.size() != 1) Rcpp::stop("n must be a single count");
  return pairs_vector(trovamet::pair_counts(
      as_counts(cellsSEXP), as_counts(rowsSEXP), as_counts(colsSEXP), n[0]));
  END_RCPP
}

// The expected mutual information of labellings with these cluster sizes
// (positive whole doubles adding up to n each).
RcppExport SEXP _trovaMet_expected_mutual_info(SEXP rowsSEXP, SEXP colsSEXP,
                                               SEXP nSEXP, SEXP threadsSEXP) {
  BEGIN_RCPP
  const double n = Rcpp::as<double>(nSEXP);
  if (!(n >= 1 && n < 9007199254740992.0 && n == std::floor(n))) {
    Rcpp::stop("n must be a whole number of at least 1");
  }
  const std::vector<double> rows = as_sizes(rowsSEXP, n),
                            cols = as_sizes(colsSEXP, n);
  trovamet::RunArgs args(threadsSEXP, R_NilValue, R_NilValue);
  return Rcpp::wrap(trovamet::expected_mutual_info(rows, cols, n, args.run()));
  END_RCPP
}

// Whether every element of a double vector is a whole number that
// as.integer() keeps (NA and NaN are not, nor -2^31, R's integer NA), in one
// pass without a copy.
RcppExport SEXP _trovaMet_whole_codes(SEXP xSEXP) {
  BEGIN_RCPP
  if (TYPEOF(xSEXP) != REALSXP) Rcpp::stop("the codes must be double");
  const double* x = REAL(xSEXP);
  const R_xlen_t n = Rf_xlength(xSEXP);
  bool whole = true;
  for (R_xlen_t t = 0; t < n && whole; t += 4096) {
    const R_xlen_t end = std::min<R_xlen_t>(n, t + 4096);
    for (R_xlen_t u = t; u < end; ++u) {
      whole &= x[u] > INT_MIN && x[u] <= INT_MAX && x[u] == std::floor(x[u]);
    }
  }
  return Rf_ScalarLogical(whole);
  END_RCPP
}
