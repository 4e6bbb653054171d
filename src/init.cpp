// The .Call routines: the registration table, and the wrappers of the row
// engine's routines. The eight first routines come first in the table;
// their wrappers are in legacy_routines.cpp, declared here only.
#include <R_ext/Rdynload.h>
#include <RcppArmadillo.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bios.h"
#include "consensus.h"
#include "engine.h"
#include "gap.h"
#include "gemm.h"
#include "glue.h"
#include "kernel.h"
#include "pairwise.h"
#include "tree.h"

extern "C" {
SEXP _trovaMet_euclideanDistance(SEXP, SEXP);
SEXP _trovaMet_rowMeansC(SEXP);
SEXP _trovaMet_list_nn(SEXP, SEXP);
SEXP _trovaMet_dist_mat(SEXP);
SEXP _trovaMet_SilhouetteDistancecpp(SEXP, SEXP);
SEXP _trovaMet_create_contingency_table(SEXP, SEXP);
SEXP _trovaMet_DunnIndexCpp(SEXP, SEXP);
SEXP _trovaMet_BioSIndexCpp(SEXP, SEXP, SEXP);
// src/contingency.cpp
SEXP _trovaMet_count_pairs(SEXP, SEXP, SEXP, SEXP);
SEXP _trovaMet_label_table(SEXP, SEXP, SEXP, SEXP);
SEXP _trovaMet_pair_counts(SEXP, SEXP, SEXP, SEXP);
SEXP _trovaMet_expected_mutual_info(SEXP, SEXP, SEXP, SEXP);
SEXP _trovaMet_whole_codes(SEXP);
}

// The row engine's routines. Their arguments come checked from R (see
// R/engine.R); the data are viewed in place and the results allocated here,
// on R's thread, before worker threads fill them through plain pointers.

namespace {

// The distances of n points, all doubles, as `kind` says (R's
// source_kinds): data with points in columns, a dist object's lower
// triangle, or an n x n matrix.
using trovamet::SourceKind;

SourceKind source_kind(SEXP kindSEXP) {
  const int kind = Rcpp::as<int>(kindSEXP);
  for (SourceKind k :
       {SourceKind::kData, SourceKind::kDist, SourceKind::kMatrix}) {
    if (kind == static_cast<int>(k)) return k;
  }
  Rcpp::stop("unknown kind of distances");
}

// The metric that distance_source() attached to the data (attributes
// "metric", the code of metric_kinds; "power", Minkowski's; "types", Gower's
// per coordinate), or none: data without one, and Euclidean data with no
// missing value, take the Euclidean kernel.
std::unique_ptr<trovamet::Metric> metric_of(SEXP x, const double* mem,
                                            std::size_t p, std::size_t n) {
  using trovamet::MetricKind;
  SEXP code = Rf_getAttrib(x, Rf_install("metric"));
  if (Rf_isNull(code)) return nullptr;
  const int kind = Rf_asInteger(code);
  if (kind < 0 || kind > static_cast<int>(MetricKind::kGower)) {
    Rcpp::stop("unknown metric");
  }
  const double power = Rf_asReal(Rf_getAttrib(x, Rf_install("power")));
  std::vector<trovamet::GowerType> types;
  if (kind == static_cast<int>(MetricKind::kGower)) {
    SEXP t = Rf_getAttrib(x, Rf_install("types"));
    if (TYPEOF(t) != INTSXP || static_cast<std::size_t>(Rf_xlength(t)) != p) {
      Rcpp::stop("Gower's distance needs one type per coordinate");
    }
    for (R_xlen_t k = 0; k < Rf_xlength(t); ++k) {
      if (INTEGER(t)[k] < 0 || INTEGER(t)[k] > 2) Rcpp::stop("unknown type");
      types.push_back(static_cast<trovamet::GowerType>(INTEGER(t)[k]));
    }
  }
  std::unique_ptr<trovamet::Metric> m(new trovamet::Metric(
      static_cast<MetricKind>(kind), power, NA_REAL, mem, p, n, types));
  if (m->kind == MetricKind::kEuclidean && !m->missing) return nullptr;
  return m;
}

struct Source {
  trovamet::DistanceSource src;
  std::unique_ptr<trovamet::Panels> panels;
  std::unique_ptr<trovamet::Metric> metric;
  Source(SEXP x, SourceKind kind) {
    if (TYPEOF(x) != REALSXP) Rcpp::stop("the distances must be doubles");
    const double* mem = REAL(x);
    const R_xlen_t len = Rf_xlength(x);
    std::size_t n = 0, p = 0;
    if (kind == SourceKind::kDist) {
      const int size = Rf_asInteger(Rf_getAttrib(x, Rf_install("Size")));
      n = size > 0 ? size : 0;
      if (size == NA_INTEGER || double(n) * (n - 1) / 2 != double(len)) {
        Rcpp::stop("not a dist object");
      }
    } else {
      Rcpp::Shield<SEXP> dim(Rf_getAttrib(x, R_DimSymbol));
      if (Rf_isNull(dim) || Rf_length(dim) != 2) throw Rcpp::not_a_matrix();
      p = INTEGER(dim)[0];
      n = INTEGER(dim)[1];
      if (kind == SourceKind::kMatrix && p != n) {
        Rcpp::stop("the distance matrix is not square");
      }
    }
    src = {kind, n, mem, p, nullptr};
    if (kind == SourceKind::kData) {
      metric = metric_of(x, mem, p, n);
      src.metric = metric.get();
      if (!metric || metric->paneled()) {
        panels.reset(new trovamet::Panels(metric ? metric->X : mem, p, n));
        src.panels = panels.get();
      }
    }
  }
};

// Rows i0 .. i1-1 from R's c(i0, i1), 0-based, within the n points, in
// blocks whose rows take row_bytes each (block_rows()).
trovamet::RowBlocks row_range(SEXP rowsSEXP, std::size_t n,
                              std::size_t row_bytes, std::size_t multiple,
                              const trovamet::Budget& budget) {
  Rcpp::IntegerVector rows(rowsSEXP);
  if (rows.size() != 2 || rows[0] < 0 || rows[0] > rows[1] ||
      static_cast<std::size_t>(rows[1]) > n) {
    Rcpp::stop("the rows must be c(i0, i1) with 0 <= i0 <= i1 <= n");
  }
  return trovamet::block_rows(rows[0], rows[1], row_bytes, multiple, budget);
}

// The working-memory budget from R: bytes, a positive number.
trovamet::Budget budget_of(SEXP memorySEXP, int threads) {
  const double bytes = Rcpp::as<double>(memorySEXP);
  if (!(bytes > 0)) Rcpp::stop("the working memory must be a positive number");
  return {bytes, threads};
}

// Clusterings of the n points as the routines read them: a column of
// codes 1 .. at most n per clustering.
void check_codes(const Rcpp::IntegerMatrix& codes, std::size_t n) {
  if (static_cast<std::size_t>(codes.nrow()) != n) {
    Rcpp::stop("the clusterings must have one code per point");
  }
  for (int c : codes) {
    if (c < 1 || static_cast<std::size_t>(c) > n) {
      Rcpp::stop(
          "cluster codes must be 1, 2, ..., at most the number of points");
    }
  }
}

}  // namespace

RcppExport SEXP _trovaMet_score_rows(SEXP xSEXP, SEXP kindSEXP, SEXP codesSEXP,
                                     SEXP rowsSEXP, SEXP whatSEXP,
                                     SEXP threadsSEXP, SEXP progressSEXP,
                                     SEXP memorySEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  Source in(xSEXP, source_kind(kindSEXP));
  const std::size_t n = in.src.n;
  Rcpp::IntegerMatrix codes(codesSEXP);
  check_codes(codes, n);
  const std::size_t m = codes.ncol();
  Rcpp::LogicalVector what(whatSEXP);
  if (what.size() != 2) Rcpp::stop("`what` must be two logicals");
  const bool sil = what[0] == TRUE, dunn = what[1] == TRUE;
  const int threads = Rcpp::as<int>(threadsSEXP);
  const trovamet::Clusterings cl(codes.begin(), n, m);
  const trovamet::RowBlocks rows =
      row_range(rowsSEXP, n, trovamet::score_row_bytes(cl, sil, dunn),
                trovamet::Panels::width, budget_of(memorySEXP, threads));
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
  trovamet::Progress progress(rows.count(), Rcpp::as<bool>(progressSEXP));
  trovamet::score_rows(in.src, cl, rows, {NA_REAL, NA_INTEGER}, out, threads,
                       [&progress](std::size_t done) { progress(done); });
  return Rcpp::List::create(Rcpp::Named("width") = width,
                            Rcpp::Named("neighbour") = neighbour,
                            Rcpp::Named("separation") = separation,
                            Rcpp::Named("diameter") = diameter);
  END_RCPP
}

RcppExport SEXP _trovaMet_neighbour_rows(SEXP xSEXP, SEXP kindSEXP, SEXP kSEXP,
                                         SEXP rowsSEXP, SEXP threadsSEXP,
                                         SEXP progressSEXP, SEXP treeSEXP,
                                         SEXP memorySEXP, SEXP gemmSEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  Source in(xSEXP, source_kind(kindSEXP));
  const std::size_t n = in.src.n;
  const int k = Rcpp::as<int>(kSEXP);
  if (k < 1 && n > 1) Rcpp::stop("`k` must be at least 1");
  const std::size_t keep =
      n == 0 ? 0 : std::min<std::size_t>(std::max(k, 0), n - 1);
  const int threads = Rcpp::as<int>(threadsSEXP);
  const trovamet::Budget budget = budget_of(memorySEXP, threads);
  const trovamet::RowBlocks rows =
      row_range(rowsSEXP, n, trovamet::neighbour_row_bytes(keep), 1, budget);
  const std::size_t nr = rows.r1 - rows.r0;
  // The lists as R's integer matrix, keep x nr, filled in place.
  Rcpp::IntegerMatrix index(trovamet::alloc_matrix(INTSXP, keep, nr));
  trovamet::Progress progress(rows.count(), Rcpp::as<bool>(progressSEXP));
  // The k-d tree, then the product's candidates: NA where it is quicker,
  // TRUE wherever it is exact, FALSE never; the lists are the same.
  Rcpp::LogicalVector tree(treeSEXP), gemm(gemmSEXP);
  if (tree.size() != 1) Rcpp::stop("`tree` must be one logical");
  if (gemm.size() != 1) Rcpp::stop("`gemm` must be one logical");
  const trovamet::Poll poll = [&progress](std::size_t done) { progress(done); };
  // Data with missing values, and the metrics other than the tree's, go
  // the brute way; the product's candidates are for Euclidean data only.
  const trovamet::Metric* metric = in.src.metric;
  const bool data = in.src.kind == SourceKind::kData;
  if (data && !(metric && metric->missing) && tree[0] != FALSE &&
      trovamet::tree_neighbours(
          in.src.mem, in.src.p, n, keep, rows, index.begin(), threads, poll,
          tree[0] == TRUE,
          metric ? metric->kind : trovamet::MetricKind::kEuclidean)) {
    return index;
  }
  if (data && !metric && gemm[0] != FALSE &&
      trovamet::gemm_neighbours(in.src.mem, in.src.p, n, keep, rows,
                                index.begin(), threads, poll, budget,
                                gemm[0] == TRUE)) {
    return index;
  }
  trovamet::neighbour_rows(in.src, keep, rows, index.begin(), threads, poll);
  return index;
  END_RCPP
}

RcppExport SEXP _trovaMet_distance_matrix_threads(SEXP XSEXP, SEXP threadsSEXP,
                                                  SEXP progressSEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  Source in(XSEXP, SourceKind::kData);
  const std::size_t n = in.src.n;
  Rcpp::NumericMatrix d(trovamet::alloc_matrix(REALSXP, n, n));
  trovamet::Progress progress(trovamet::distance_blocks(n),
                              Rcpp::as<bool>(progressSEXP));
  trovamet::distance_matrix_threads(
      in.src.mem, in.src.p, n, d.begin(), Rcpp::as<int>(threadsSEXP),
      [&progress](std::size_t done) { progress(done); });
  return d;
  END_RCPP
}

// Every pair's distance in a dist object's order, a plain double vector
// allocated by R (no attributes, no second copy).
RcppExport SEXP _trovaMet_dist_threads(SEXP XSEXP, SEXP threadsSEXP,
                                       SEXP progressSEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  Source in(XSEXP, SourceKind::kData);
  const std::size_t n = in.src.n;
  const double len = n < 2 ? 0.0 : double(n) * double(n - 1) / 2;
  Rcpp::NumericVector tri(trovamet::alloc_vector(len));
  trovamet::Progress progress(trovamet::distance_blocks(n),
                              Rcpp::as<bool>(progressSEXP));
  trovamet::dist_threads(in.src.mem, in.src.p, n, tri.begin(),
                         Rcpp::as<int>(threadsSEXP),
                         [&progress](std::size_t done) { progress(done); });
  return tri;
  END_RCPP
}

RcppExport SEXP _trovaMet_check_distances(SEXP dSEXP, SEXP threadsSEXP) {
  BEGIN_RCPP
  const bool dist = Rf_isNull(Rf_getAttrib(dSEXP, R_DimSymbol));
  Source in(dSEXP, dist ? SourceKind::kDist : SourceKind::kMatrix);
  trovamet::Progress progress(0, false);
  const trovamet::BadDistance bad = trovamet::check_distances(
      in.src.mem, in.src.n, dist, Rcpp::as<int>(threadsSEXP),
      [&progress](std::size_t done) { progress(done); });
  if (bad.kind == trovamet::BadDistance::kNone) return R_NilValue;
  // 1-based, as R prints them.
  return Rcpp::wrap(Rcpp::NumericVector::create(bad.kind, double(bad.i) + 1,
                                                double(bad.j) + 1));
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

// Labels as the BioS routine takes them: an integer or double vector of
// `len` labels without NA, read in place.
static trovamet::LabelVector bios_labels(SEXP x, std::size_t len,
                                         const char* what) {
  const bool ints = TYPEOF(x) == INTSXP, reals = TYPEOF(x) == REALSXP;
  if ((!ints && !reals) || static_cast<std::size_t>(Rf_xlength(x)) != len) {
    Rcpp::stop(std::string(what) + " must be integer or double vectors of " +
               std::to_string(len) + " labels");
  }
  const trovamet::LabelVector labels = {ints ? INTEGER(x) : nullptr,
                                        reals ? REAL(x) : nullptr};
  for (std::size_t t = 0; t < len; ++t) {
    if (ints ? labels.ints[t] == NA_INTEGER : std::isnan(labels.reals[t])) {
      Rcpp::stop(std::string(what) + " must not hold NA");
    }
  }
  return labels;
}

// The BioS index of m clusterings of n items: a list of m label vectors,
// the classes, and a list of n leave-one-out labellings, each (n - 1) x m.
// The steps run on worker threads; R's thread adds their values in step
// order, so every result has the bits of _trovaMet_BioSIndexCpp.
RcppExport SEXP _trovaMet_bios_index_threads(SEXP clustersSEXP,
                                             SEXP classesSEXP, SEXP looSEXP,
                                             SEXP threadsSEXP,
                                             SEXP progressSEXP,
                                             SEXP memorySEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  if (TYPEOF(clustersSEXP) != VECSXP || TYPEOF(looSEXP) != VECSXP) {
    Rcpp::stop("the clusterings and the labellings must be lists");
  }
  const std::size_t m = Rf_xlength(clustersSEXP);
  const std::size_t n = Rf_xlength(classesSEXP);
  const trovamet::LabelVector cls = bios_labels(classesSEXP, n, "the classes");
  std::vector<double> classes(n);
  for (std::size_t t = 0; t < n; ++t) {
    classes[t] = cls.ints ? cls.ints[t] : cls.reals[t];
  }
  std::vector<trovamet::BiosIndex> index;
  index.reserve(m);
  for (std::size_t c = 0; c < m; ++c) {
    index.emplace_back(
        bios_labels(VECTOR_ELT(clustersSEXP, c), n, "the clusterings"), n,
        classes.data(), n);
  }
  if (static_cast<std::size_t>(Rf_xlength(looSEXP)) != n) {
    Rcpp::stop("the labellings must be one per item");
  }
  std::vector<trovamet::LabelVector> loo(n);
  for (std::size_t i = 0; i < n; ++i) {
    loo[i] = bios_labels(VECTOR_ELT(looSEXP, i), (n - 1) * m, "the labellings");
  }
  std::vector<double> value(m * n);
  trovamet::Progress progress(trovamet::bios_block_count(m, n),
                              Rcpp::as<bool>(progressSEXP));
  trovamet::bios_step_values(index, loo, value.data(),
                             budget_of(memorySEXP, Rcpp::as<int>(threadsSEXP)),
                             [&progress](std::size_t done) { progress(done); });
  Rcpp::NumericVector out(m);
  for (std::size_t c = 0; c < m; ++c) {
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i) total += value[c * n + i];
    out[c] = total / n;
  }
  return out;
  END_RCPP
}

// src/scatter.cpp
RcppExport SEXP _trovaMet_scatter_pass(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);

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
  Source in(xSEXP, source_kind(kindSEXP));
  const std::size_t n = in.src.n;
  Rcpp::IntegerVector codes(codesSEXP);
  if (static_cast<std::size_t>(codes.size()) != n) {
    Rcpp::stop("the clustering must have one code per point");
  }
  int G = 0;
  for (int c : codes) {
    if (c < 1 || static_cast<std::size_t>(c) > n) {
      Rcpp::stop(
          "cluster codes must be 1, 2, ..., at most the number of points");
    }
    G = std::max(G, c);
  }
  const int threads = Rcpp::as<int>(threadsSEXP);
  const double bytes = budget_of(memorySEXP, threads).bytes;
  trovamet::Progress progress(1000, Rcpp::as<bool>(progressSEXP));
  const trovamet::PairwiseScores s = trovamet::pairwise_scores(
      in.src, codes.begin(), G, Rcpp::as<bool>(orderSEXP), bytes, threads,
      [&progress](double f) { progress(static_cast<std::size_t>(f * 1000)); });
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

// The distances of every pair of the data's points under the metric that
// distance_source() attached: an n x n matrix, or (lower) a plain vector in
// a dist object's order.
RcppExport SEXP _trovaMet_metric_distances(SEXP xSEXP, SEXP lowerSEXP,
                                           SEXP threadsSEXP,
                                           SEXP progressSEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  Source in(xSEXP, SourceKind::kData);
  const std::size_t n = in.src.n;
  const bool lower = Rcpp::as<bool>(lowerSEXP);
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
  trovamet::Progress progress(trovamet::distance_blocks(n),
                              Rcpp::as<bool>(progressSEXP));
  trovamet::metric_distances(in.src, D, lower, Rcpp::as<int>(threadsSEXP),
                             [&progress](std::size_t done) { progress(done); });
  return out;
  END_RCPP
}

// The distance of every point in the columns of X (p x n) to each of its
// neighbours in index (k x n, 1-based): the kernel's distance, which
// ranked them.
RcppExport SEXP _trovaMet_neighbour_distances(SEXP XSEXP, SEXP indexSEXP) {
  BEGIN_RCPP
  Source in(XSEXP, SourceKind::kData);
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

// For every clustering, each row's sum of distances to the power d_power
// over the later points of its cluster: (r1 - r0) x m.
RcppExport SEXP _trovaMet_within_pair_rows(SEXP xSEXP, SEXP kindSEXP,
                                           SEXP codesSEXP, SEXP rowsSEXP,
                                           SEXP powerSEXP, SEXP threadsSEXP,
                                           SEXP progressSEXP, SEXP memorySEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  Source in(xSEXP, source_kind(kindSEXP));
  const std::size_t n = in.src.n;
  Rcpp::IntegerMatrix codes(codesSEXP);
  check_codes(codes, n);
  const double power = Rcpp::as<double>(powerSEXP);
  if (!(power > 0) || !std::isfinite(power)) {
    Rcpp::stop("the power must be a positive number");
  }
  const int threads = Rcpp::as<int>(threadsSEXP);
  const trovamet::Clusterings cl(codes.begin(), n, codes.ncol());
  const trovamet::RowBlocks rows =
      row_range(rowsSEXP, n, trovamet::within_pair_row_bytes(cl),
                trovamet::Panels::width, budget_of(memorySEXP, threads));
  Rcpp::NumericMatrix out(
      trovamet::alloc_matrix(REALSXP, rows.r1 - rows.r0, cl.m));
  trovamet::Progress progress(rows.count(), Rcpp::as<bool>(progressSEXP));
  trovamet::within_pair_rows(in.src, cl, power, rows, out.begin(), threads,
                             [&progress](std::size_t done) { progress(done); });
  return out;
  END_RCPP
}

// The pair statistics of consensus clustering (src/consensus.h) from one
// number of clusters' B x n integer labels (NA where an item was not
// drawn) and the reference clustering's codes 1 .. G of the n items:
// list(pairs, item_sum, item_count), the first a (B + 1) x (B + 1) matrix
// of pair counts by (same, both), the others n x G.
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
  if (static_cast<std::size_t>(Rf_xlength(referenceSEXP)) != n || G < 1 ||
      static_cast<std::size_t>(G) > n) {
    Rcpp::stop("the reference must give one cluster per item");
  }
  const int* ref = INTEGER(referenceSEXP);
  for (std::size_t i = 0; i < n; ++i) {
    if (ref[i] < 1 || ref[i] > G)
      Rcpp::stop("the reference codes must be 1 .. G");
  }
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
  const trovamet::Budget budget =
      budget_of(memorySEXP, Rcpp::as<int>(threadsSEXP));
  trovamet::Progress progress(trovamet::consensus_block_count(in, budget),
                              Rcpp::as<bool>(progressSEXP));
  trovamet::ConsensusOutput out = trovamet::consensus_pairs(
      in, budget, [&progress](std::size_t done) { progress(done); });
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

static const R_CallMethodDef CallEntries[] = {
    {"_trovaMet_euclideanDistance", (DL_FUNC)&_trovaMet_euclideanDistance, 2},
    {"_trovaMet_rowMeansC", (DL_FUNC)&_trovaMet_rowMeansC, 1},
    {"_trovaMet_list_nn", (DL_FUNC)&_trovaMet_list_nn, 2},
    {"_trovaMet_dist_mat", (DL_FUNC)&_trovaMet_dist_mat, 1},
    {"_trovaMet_SilhouetteDistancecpp",
     (DL_FUNC)&_trovaMet_SilhouetteDistancecpp, 2},
    {"_trovaMet_create_contingency_table",
     (DL_FUNC)&_trovaMet_create_contingency_table, 2},
    {"_trovaMet_DunnIndexCpp", (DL_FUNC)&_trovaMet_DunnIndexCpp, 2},
    {"_trovaMet_BioSIndexCpp", (DL_FUNC)&_trovaMet_BioSIndexCpp, 3},
    {"_trovaMet_score_rows", (DL_FUNC)&_trovaMet_score_rows, 8},
    {"_trovaMet_neighbour_rows", (DL_FUNC)&_trovaMet_neighbour_rows, 9},
    {"_trovaMet_distance_matrix_threads",
     (DL_FUNC)&_trovaMet_distance_matrix_threads, 3},
    {"_trovaMet_check_distances", (DL_FUNC)&_trovaMet_check_distances, 2},
    {"_trovaMet_bios_index_threads", (DL_FUNC)&_trovaMet_bios_index_threads, 6},
    {"_trovaMet_dist_threads", (DL_FUNC)&_trovaMet_dist_threads, 3},
    {"_trovaMet_vector_distance", (DL_FUNC)&_trovaMet_vector_distance, 2},
    {"_trovaMet_mean_by_row", (DL_FUNC)&_trovaMet_mean_by_row, 1},
    {"_trovaMet_count_pairs", (DL_FUNC)&_trovaMet_count_pairs, 4},
    {"_trovaMet_column_list", (DL_FUNC)&_trovaMet_column_list, 1},
    {"_trovaMet_scatter_pass", (DL_FUNC)&_trovaMet_scatter_pass, 6},
    {"_trovaMet_pairwise_scores", (DL_FUNC)&_trovaMet_pairwise_scores, 7},
    {"_trovaMet_label_table", (DL_FUNC)&_trovaMet_label_table, 4},
    {"_trovaMet_pair_counts", (DL_FUNC)&_trovaMet_pair_counts, 4},
    {"_trovaMet_expected_mutual_info", (DL_FUNC)&_trovaMet_expected_mutual_info,
     4},
    {"_trovaMet_whole_codes", (DL_FUNC)&_trovaMet_whole_codes, 1},
    {"_trovaMet_metric_distances", (DL_FUNC)&_trovaMet_metric_distances, 4},
    {"_trovaMet_neighbour_distances", (DL_FUNC)&_trovaMet_neighbour_distances,
     2},
    {"_trovaMet_within_pair_rows", (DL_FUNC)&_trovaMet_within_pair_rows, 8},
    {"_trovaMet_consensus_pairs", (DL_FUNC)&_trovaMet_consensus_pairs, 6},
    {NULL, NULL, 0}};

RcppExport void R_init_trovaMet(DllInfo* dll) {
  R_registerRoutines(dll, NULL, CallEntries, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}
