// The .Call wrappers of the row engine's scores and distances (engine.h).
// The data are viewed in place and the results allocated here, on R's
// thread, before worker threads fill them through plain pointers.
#include <RcppArmadillo.h>

#include <cstddef>

#include "engine.h"
#include "glue.h"
#include "kernel.h"
#include "r_args.h"

using trovamet::SourceKind;

RcppExport SEXP _trovaMet_score_rows(SEXP xSEXP, SEXP kindSEXP, SEXP codesSEXP,
                                     SEXP rowsSEXP, SEXP whatSEXP,
                                     SEXP threadsSEXP, SEXP progressSEXP,
                                     SEXP memorySEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  const trovamet::Source in(xSEXP, kindSEXP);
  const std::size_t n = in.src.n;
  const Rcpp::IntegerMatrix codes(codesSEXP);
  const trovamet::Clusterings cl = trovamet::clusterings_of(codes, n);
  const std::size_t m = cl.m;
  Rcpp::LogicalVector what(whatSEXP);
  if (what.size() != 2) Rcpp::stop("`what` must be two logicals");
  const bool sil = what[0] == TRUE, dunn = what[1] == TRUE;
  trovamet::RunArgs args(threadsSEXP, memorySEXP, progressSEXP);
  const trovamet::RowBlocks rows =
      trovamet::row_range(rowsSEXP, n, trovamet::score_row_bytes(cl, sil, dunn),
                          trovamet::Panels::width, args.run());
  const int nr = static_cast<int>(rows.r1 - rows.r0);
  Rcpp::RObject width, neighbour, separation, diameter;
  trovamet::ScoreOutput out = {nullptr, nullptr, nullptr, nullptr};
  if (sil) {
    Rcpp::NumericMatrix w(nr, int(m));
    Rcpp::IntegerMatrix g(nr, int(m));
    out.width = w.begin();
    out.neighbour = g.begin();
    width = w;
    neighbour = g;
  }
  if (dunn) {
    Rcpp::NumericVector s(m), t(m);
    out.separation = s.begin();
    out.diameter = t.begin();
    separation = s;
    diameter = t;
  }
  trovamet::score_rows(in.src, cl, rows, {NA_REAL, NA_INTEGER}, out,
                       args.run(rows.count()));
  return Rcpp::List::create(Rcpp::Named("width") = width,
                            Rcpp::Named("neighbour") = neighbour,
                            Rcpp::Named("separation") = separation,
                            Rcpp::Named("diameter") = diameter);
  END_RCPP
}

namespace {

// Every pair's distance of the data's points, in memory R allocates: the
// n x n matrix or, with `lower`, a plain double vector in a dist object's
// order (no attributes, no second copy). With `metric`, under the metric
// that distance_source() attached; else the Euclidean kernel's.
SEXP pair_distances(SEXP XSEXP, bool lower, bool metric, SEXP threadsSEXP,
                    SEXP progressSEXP) {
  Rcpp::RNGScope rcpp_rngScope_gen;
  const trovamet::Source in(XSEXP, SourceKind::kData);
  const std::size_t n = in.src.n;
  Rcpp::RObject out;
  double* D = nullptr;
  if (lower) {
    Rcpp::NumericVector tri(
        trovamet::alloc_vector(n < 2 ? 0.0 : double(n) * double(n - 1) / 2));
    D = tri.begin();
    out = tri;
  } else {
    Rcpp::NumericMatrix d(trovamet::alloc_matrix(REALSXP, n, n));
    D = d.begin();
    out = d;
  }
  trovamet::RunArgs args(threadsSEXP, R_NilValue, progressSEXP);
  const trovamet::Run& run = args.run(trovamet::distance_blocks(n));
  if (metric) {
    trovamet::metric_distances(in.src, D, lower, run);
  } else if (lower) {
    trovamet::lower_distances(in.src.mem, in.src.p, n, D, run);
  } else {
    trovamet::square_distances(in.src.mem, in.src.p, n, D, run);
  }
  return out;
}

}  // namespace

RcppExport SEXP _trovaMet_square_distances(SEXP XSEXP, SEXP threadsSEXP,
                                           SEXP progressSEXP) {
  BEGIN_RCPP
  return pair_distances(XSEXP, false, false, threadsSEXP, progressSEXP);
  END_RCPP
}

RcppExport SEXP _trovaMet_lower_distances(SEXP XSEXP, SEXP threadsSEXP,
                                          SEXP progressSEXP) {
  BEGIN_RCPP
  return pair_distances(XSEXP, true, false, threadsSEXP, progressSEXP);
  END_RCPP
}

RcppExport SEXP _trovaMet_metric_distances(SEXP xSEXP, SEXP lowerSEXP,
                                           SEXP threadsSEXP,
                                           SEXP progressSEXP) {
  BEGIN_RCPP
  return pair_distances(xSEXP, Rcpp::as<bool>(lowerSEXP), true, threadsSEXP,
                        progressSEXP);
  END_RCPP
}

RcppExport SEXP _trovaMet_check_distances(SEXP dSEXP, SEXP threadsSEXP) {
  BEGIN_RCPP
  const bool dist = Rf_isNull(Rf_getAttrib(dSEXP, R_DimSymbol));
  trovamet::Source in(dSEXP, dist ? SourceKind::kDist : SourceKind::kMatrix);
  trovamet::RunArgs args(threadsSEXP, R_NilValue, R_NilValue);
  const trovamet::BadDistance bad =
      trovamet::check_distances(in.src.mem, in.src.n, dist, args.run());
  if (bad.kind == trovamet::BadDistance::kNone) return R_NilValue;
  // 1-based, as R prints them.
  return Rcpp::wrap(Rcpp::NumericVector::create(bad.kind, double(bad.i) + 1,
                                                double(bad.j) + 1));
  END_RCPP
}

// The distance of two points given as double vectors of one length.
RcppExport SEXP _trovaMet_vector_distance(SEXP xSEXP, SEXP ySEXP) {
  BEGIN_RCPP
  if (TYPEOF(xSEXP) != REALSXP || TYPEOF(ySEXP) != REALSXP ||
      Rf_xlength(xSEXP) != Rf_xlength(ySEXP)) {
    Rcpp::stop("the points must be double vectors of one length");
  }
  return Rcpp::wrap(trovamet::distance<trovamet::Rescale::kTiny>(
      REAL(xSEXP), REAL(ySEXP), Rf_xlength(xSEXP)));
  END_RCPP
}

// The mean of every row of a double matrix.
RcppExport SEXP _trovaMet_mean_by_row(SEXP xSEXP) {
  BEGIN_RCPP
  Rcpp::Shield<SEXP> dim(Rf_getAttrib(xSEXP, R_DimSymbol));
  if (TYPEOF(xSEXP) != REALSXP || Rf_isNull(dim) || Rf_length(dim) != 2) {
    Rcpp::stop("the data must be a double matrix");
  }
  const std::size_t nr = INTEGER(dim)[0], nc = INTEGER(dim)[1];
  Rcpp::NumericVector out(trovamet::alloc_vector(double(nr)));
  trovamet::row_means(REAL(xSEXP), nr, nc, out.begin());
  return out;
  END_RCPP
}
