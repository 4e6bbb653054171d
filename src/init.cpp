// The .Call routines: Rcpp-style wrappers and their registration. Written
// by hand rather than generated so that the table keeps its order and every
// argument is converted in a fixed order, whatever the compiler's order of
// evaluating function arguments.
#include "trovaMet.h"

#include <R_ext/Rdynload.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bios.h"
#include "engine.h"
#include "glue.h"
#include "kernel.h"
#include "tree.h"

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
  trovamet::check_elements(double(x.n_cols) * x.n_cols);
  Rcpp::NumericMatrix d(trovamet::alloc_square(x.n_cols));
  trovamet::fill_distances(x.memptr(), x.n_rows, x.n_cols, d.begin(),
                           trovamet::Pacer());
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
  trovamet::check_elements(double(dims[0]) * double(dims[1]));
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

// The row engine's routines. Their arguments come checked from R (see
// R/engine.R); the data are viewed in place and the results allocated here,
// on R's thread, before worker threads fill them through plain pointers.

namespace {

// The distances of n points: data with points in columns (kind 0), a dist
// object's lower triangle (1) or an n x n matrix (2), all doubles.
struct Source {
  trovamet::DistanceSource src;
  std::unique_ptr<trovamet::Panels> panels;
  Source(SEXP x, SEXP kindSEXP) {
    const int kind = Rcpp::as<int>(kindSEXP);
    if (TYPEOF(x) != REALSXP) Rcpp::stop("the distances must be doubles");
    const double* mem = REAL(x);
    const R_xlen_t len = Rf_xlength(x);
    std::size_t n = 0, p = 0;
    if (kind == trovamet::DistanceSource::kDist) {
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
      if (kind == trovamet::DistanceSource::kMatrix && p != n) {
        Rcpp::stop("the distance matrix is not square");
      }
    }
    src = {static_cast<trovamet::DistanceSource::Kind>(kind), n, mem, p,
           nullptr};
    if (kind == trovamet::DistanceSource::kData) {
      panels.reset(new trovamet::Panels(mem, p, n));
      src.panels = panels.get();
    } else if (kind != trovamet::DistanceSource::kDist &&
               kind != trovamet::DistanceSource::kMatrix) {
      Rcpp::stop("unknown kind of distances");
    }
  }
};

// Rows i0 .. i1-1 from R's c(i0, i1), 0-based, within the n points.
trovamet::RowBlocks row_range(SEXP rowsSEXP, std::size_t n, std::size_t size) {
  Rcpp::IntegerVector rows(rowsSEXP);
  if (rows.size() != 2 || rows[0] < 0 || rows[0] > rows[1] ||
      static_cast<std::size_t>(rows[1]) > n) {
    Rcpp::stop("the rows must be c(i0, i1) with 0 <= i0 <= i1 <= n");
  }
  return {std::size_t(rows[0]), std::size_t(rows[1]), size};
}

}  // namespace

RcppExport SEXP _trovaMet_score_rows(SEXP xSEXP, SEXP kindSEXP, SEXP codesSEXP,
                                     SEXP rowsSEXP, SEXP whatSEXP,
                                     SEXP threadsSEXP, SEXP progressSEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  Source in(xSEXP, kindSEXP);
  const std::size_t n = in.src.n;
  Rcpp::IntegerMatrix codes(codesSEXP);
  if (static_cast<std::size_t>(codes.nrow()) != n) {
    Rcpp::stop("the clusterings must have one code per point");
  }
  for (int c : codes) {
    if (c < 1 || static_cast<std::size_t>(c) > n) {
      Rcpp::stop(
          "cluster codes must be 1, 2, ..., at most the number of points");
    }
  }
  const std::size_t m = codes.ncol();
  Rcpp::LogicalVector what(whatSEXP);
  if (what.size() != 2) Rcpp::stop("`what` must be two logicals");
  const bool sil = what[0] == TRUE, dunn = what[1] == TRUE;
  const int threads = Rcpp::as<int>(threadsSEXP);
  const trovamet::Clusterings cl(codes.begin(), n, m);
  const trovamet::RowBlocks rows =
      row_range(rowsSEXP, n, trovamet::score_block_size(cl, sil));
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
                                         SEXP progressSEXP, SEXP treeSEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  Source in(xSEXP, kindSEXP);
  const std::size_t n = in.src.n;
  const int k = Rcpp::as<int>(kSEXP);
  if (k < 1 && n > 1) throw std::range_error(trovamet::msg::kRangeBounds);
  const trovamet::RowBlocks rows = row_range(rowsSEXP, n, trovamet::kBlockRows);
  const std::size_t keep =
      n == 0 ? 0 : std::min<std::size_t>(std::max(k, 0), n - 1);
  const std::size_t nr = rows.r1 - rows.r0;
  std::vector<int> index(keep * nr);
  trovamet::Progress progress(rows.count(), Rcpp::as<bool>(progressSEXP));
  const int threads = Rcpp::as<int>(threadsSEXP);
  // The k-d tree: NA where it is quicker, TRUE wherever it is exact, FALSE
  // never; the lists are the same.
  Rcpp::LogicalVector tree(treeSEXP);
  if (tree.size() != 1) Rcpp::stop("`tree` must be one logical");
  const trovamet::Poll poll = [&progress](std::size_t done) { progress(done); };
  if (in.src.kind != trovamet::DistanceSource::kData || tree[0] == FALSE ||
      !trovamet::tree_neighbours(in.src.mem, in.src.p, n, keep, rows,
                                 index.data(), threads, poll,
                                 tree[0] == TRUE)) {
    trovamet::neighbour_rows(in.src, keep, rows, index.data(), threads, poll);
  }
  Rcpp::List out(nr);
  for (std::size_t r = 0; r < nr; ++r) {
    const int* from = index.data() + r * keep;
    out[r] = Rcpp::IntegerVector(from, from + keep);
  }
  return out;
  END_RCPP
}

RcppExport SEXP _trovaMet_distance_matrix_threads(SEXP XSEXP, SEXP threadsSEXP,
                                                  SEXP progressSEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  Source in(XSEXP, Rcpp::wrap(int(trovamet::DistanceSource::kData)));
  const std::size_t n = in.src.n;
  Rcpp::NumericMatrix d(trovamet::alloc_square(n));
  trovamet::Progress progress(
      (n + trovamet::kDistanceBlock - 1) / trovamet::kDistanceBlock,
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
  Source in(XSEXP, Rcpp::wrap(int(trovamet::DistanceSource::kData)));
  const std::size_t n = in.src.n;
  const double len = n < 2 ? 0.0 : double(n) * double(n - 1) / 2;
  Rcpp::NumericVector tri(trovamet::alloc_vector(len));
  trovamet::Progress progress(
      (n + trovamet::kDistanceBlock - 1) / trovamet::kDistanceBlock,
      Rcpp::as<bool>(progressSEXP));
  trovamet::dist_threads(in.src.mem, in.src.p, n, tri.begin(),
                         Rcpp::as<int>(threadsSEXP),
                         [&progress](std::size_t done) { progress(done); });
  return tri;
  END_RCPP
}

RcppExport SEXP _trovaMet_check_distances(SEXP dSEXP) {
  BEGIN_RCPP
  const bool dist = Rf_isNull(Rf_getAttrib(dSEXP, R_DimSymbol));
  Source in(dSEXP, Rcpp::wrap(int(dist ? trovamet::DistanceSource::kDist
                                       : trovamet::DistanceSource::kMatrix)));
  const trovamet::BadDistance bad =
      trovamet::check_distances(in.src.mem, in.src.n, dist);
  if (bad.kind == trovamet::BadDistance::kNone) return R_NilValue;
  // 1-based, as R prints them.
  return Rcpp::wrap(Rcpp::NumericVector::create(bad.kind, double(bad.i) + 1,
                                                double(bad.j) + 1));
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
                                             SEXP progressSEXP) {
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
                             Rcpp::as<int>(threadsSEXP),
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
    {"_trovaMet_score_rows", (DL_FUNC)&_trovaMet_score_rows, 7},
    {"_trovaMet_neighbour_rows", (DL_FUNC)&_trovaMet_neighbour_rows, 7},
    {"_trovaMet_distance_matrix_threads",
     (DL_FUNC)&_trovaMet_distance_matrix_threads, 3},
    {"_trovaMet_check_distances", (DL_FUNC)&_trovaMet_check_distances, 1},
    {"_trovaMet_bios_index_threads", (DL_FUNC)&_trovaMet_bios_index_threads, 5},
    {"_trovaMet_dist_threads", (DL_FUNC)&_trovaMet_dist_threads, 3},
    {NULL, NULL, 0}};

RcppExport void R_init_trovaMet(DllInfo* dll) {
  R_registerRoutines(dll, NULL, CallEntries, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}
