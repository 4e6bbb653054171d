// The one reader of the .Call wrappers' arguments: the distances and their
// kind, the metric, the rows, the cluster codes and the run (threads,
// working memory, interrupts and progress on R's thread). The arguments
// come checked from R; what is checked here keeps a wrong call from
// reading past the end of a vector.
#ifndef TROVAMET_R_ARGS_H
#define TROVAMET_R_ARGS_H

#include <RcppArmadillo.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine.h"
#include "glue.h"
#include "run.h"

namespace trovamet {

// What R's thread does while worker threads compute: look for an interrupt
// (Rcpp's check, which throws Rcpp's interrupt exception) and, when asked,
// draw a progress bar on the console, once the call has run a second and
// looks like it needs a few more.
class Progress {
 public:
  explicit Progress(bool show)
      : show_(show), start_(std::chrono::steady_clock::now()) {}
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() {
    if (drawn_ >= 0) REprintf("\n");
  }

  // The steps the call will report done.
  void steps(std::size_t total) { total_ = total; }

  void operator()(std::size_t done) {
    Rcpp::checkUserInterrupt();
    if (!show_ || total_ == 0) return;
    const double t =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_)
            .count();
    if (drawn_ < 0) {
      const double left = done ? t * (total_ - done) / done : 1e9;
      if (t < 1.0 || done == total_ || left < 2.0) return;
    }
    // A computation that counts more steps than it announced stays at 100%.
    const int percent =
        static_cast<int>(100.0 * std::min(done, total_) / total_);
    if (percent == drawn_) return;
    drawn_ = percent;
    const int width = 40, bar = percent * width / 100;
    REprintf("\r|%s%s| %3d%%", std::string(bar, '=').c_str(),
             std::string(width - bar, ' ').c_str(), percent);
  }

 private:
  std::size_t total_ = 0;
  bool show_;
  std::chrono::steady_clock::time_point start_;
  int drawn_ = -1;  // the percentage on the console, -1 before the first
};

// A call's run from R's `threads`, `memory` (bytes, a positive number) and
// `progress` (whether to draw it); R_NilValue for the memory or the
// progress of a routine that takes none. Its poll is R's thread's: an
// interrupt, and the progress bar over the steps given.
class RunArgs {
 public:
  RunArgs(SEXP threads, SEXP memory, SEXP progress)
      : progress_(!Rf_isNull(progress) && Rcpp::as<bool>(progress)),
        run_{0.0, Rcpp::as<int>(threads),
             [this](std::size_t done) { progress_(done); }} {
    if (!Rf_isNull(memory)) {
      run_.bytes = Rcpp::as<double>(memory);
      if (!(run_.bytes > 0)) {
        Rcpp::stop("the working memory must be a positive number");
      }
    }
  }
  RunArgs(const RunArgs&) = delete;
  RunArgs& operator=(const RunArgs&) = delete;

  const Run& run() const { return run_; }
  // The run of a computation that polls `total` steps.
  const Run& run(std::size_t total) {
    progress_.steps(total);
    return run_;
  }

 private:
  Progress progress_;
  Run run_;
};

// The kind of distances from R's source_kinds (R/engine.R).
inline SourceKind source_kind(SEXP kindSEXP) {
  const int kind = Rcpp::as<int>(kindSEXP);
  for (SourceKind k :
       {SourceKind::kData, SourceKind::kDist, SourceKind::kMatrix}) {
    if (kind == static_cast<int>(k)) return k;
  }
  Rcpp::stop("unknown kind of distances");
}

// The metric that distance_source() attached to the data (attributes
// "metric", the code of metric_kinds; "power", Minkowski's; "types" and
// "weights", Gower's per coordinate, weights 1 when there are none), or
// none: data without one, and Euclidean data with no missing value, take
// the Euclidean kernel.
inline std::unique_ptr<Metric> metric_of(SEXP x, const double* mem,
                                         std::size_t p, std::size_t n) {
  SEXP code = Rf_getAttrib(x, Rf_install("metric"));
  if (Rf_isNull(code)) return nullptr;
  const int kind = Rf_asInteger(code);
  if (kind < 0 || kind > static_cast<int>(MetricKind::kGower)) {
    Rcpp::stop("unknown metric");
  }
  const double power = Rf_asReal(Rf_getAttrib(x, Rf_install("power")));
  std::vector<GowerType> types;
  std::vector<double> weights;
  if (kind == static_cast<int>(MetricKind::kGower)) {
    SEXP t = Rf_getAttrib(x, Rf_install("types"));
    if (TYPEOF(t) != INTSXP || static_cast<std::size_t>(Rf_xlength(t)) != p) {
      Rcpp::stop("Gower's distance needs one type per coordinate");
    }
    for (R_xlen_t k = 0; k < Rf_xlength(t); ++k) {
      if (INTEGER(t)[k] < 0 || INTEGER(t)[k] > 2) Rcpp::stop("unknown type");
      types.push_back(static_cast<GowerType>(INTEGER(t)[k]));
    }
    SEXP w = Rf_getAttrib(x, Rf_install("weights"));
    if (Rf_isNull(w)) {
      weights.assign(p, 1.0);
    } else {
      if (TYPEOF(w) != REALSXP ||
          static_cast<std::size_t>(Rf_xlength(w)) != p) {
        Rcpp::stop("Gower's distance needs one weight per coordinate");
      }
      for (std::size_t k = 0; k < p; ++k) {
        if (!(REAL(w)[k] > 0.0 && REAL(w)[k] < R_PosInf)) {
          Rcpp::stop("Gower's weights must be positive and finite");
        }
        weights.push_back(REAL(w)[k]);
      }
    }
  }
  std::unique_ptr<Metric> m(new Metric(static_cast<MetricKind>(kind), power,
                                       NA_REAL, mem, p, n, types, weights));
  if (m->kind == MetricKind::kEuclidean && !m->missing) return nullptr;
  return m;
}

// The distances of n points, all doubles, as `kind` says: data with points
// in columns (with their metric, and repacked where the kernel takes
// panels), a dist object's lower triangle, or an n x n matrix.
struct Source {
  DistanceSource src;
  std::unique_ptr<Panels> panels;
  std::unique_ptr<Metric> metric;
  // x as R's `kind` (source_kinds) says.
  Source(SEXP x, SEXP kind) : Source(x, source_kind(kind)) {}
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
        panels.reset(new Panels(metric ? metric->X : mem, p, n));
        src.panels = panels.get();
      }
    }
  }
};

// Rows i0 .. i1-1 from R's c(i0, i1), 0-based, within the n points, in
// blocks whose rows take row_bytes each (block_rows()).
inline RowBlocks row_range(SEXP rowsSEXP, std::size_t n, std::size_t row_bytes,
                           std::size_t multiple, const Run& run) {
  Rcpp::IntegerVector rows(rowsSEXP);
  if (rows.size() != 2 || rows[0] < 0 || rows[0] > rows[1] ||
      static_cast<std::size_t>(rows[1]) > n) {
    Rcpp::stop("the rows must be c(i0, i1) with 0 <= i0 <= i1 <= n");
  }
  return block_rows(rows[0], rows[1], row_bytes, multiple, run);
}

// Cluster codes as the routines read them: m clusterings of `per` codes
// each (a column each), one per point of the n, each 1 .. most. Returns
// the largest.
inline int check_codes(const int* codes, std::size_t per, std::size_t m,
                       std::size_t n, std::size_t most) {
  int largest = 0;
  bool good = per == n;
  for (std::size_t t = 0; t < per * m && good; ++t) {
    good = codes[t] >= 1 && static_cast<std::size_t>(codes[t]) <= most;
    largest = std::max(largest, codes[t]);
  }
  if (!good) {
    Rcpp::stop("the cluster codes must be one per point, each 1 to " +
               std::to_string(most));
  }
  return largest;
}

// m clusterings of the n points, codes 1 .. n, a column each.
inline Clusterings clusterings_of(const Rcpp::IntegerMatrix& codes,
                                  std::size_t n) {
  check_codes(codes.begin(), codes.nrow(), codes.ncol(), n, n);
  return Clusterings(codes.begin(), n, codes.ncol());
}

}  // namespace trovamet

#endif
