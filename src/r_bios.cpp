// The .Call wrapper of the threaded BioS index (bios.h).
#include <RcppArmadillo.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "bios.h"
#include "r_args.h"

namespace {

// Labels as the BioS routine takes them: an integer or double vector of
// `len` labels without NA, read in place.
trovamet::LabelVector bios_labels(SEXP x, std::size_t len, const char* what) {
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

}  // namespace

// The BioS index of m clusterings of n items: a list of m label vectors,
// the classes, and a list of n leave-one-out labellings, each (n - 1) x m.
// The steps run on worker threads; R's thread adds their values in step
// order, so every result has the bits of _trovaMet_BioSIndexCpp.
RcppExport SEXP _trovaMet_bios_indices(SEXP clustersSEXP, SEXP classesSEXP,
                                       SEXP looSEXP, SEXP threadsSEXP,
                                       SEXP progressSEXP, SEXP memorySEXP) {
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
  trovamet::RunArgs args(threadsSEXP, memorySEXP, progressSEXP);
  trovamet::bios_step_values(index, loo, value.data(),
                             args.run(trovamet::bios_block_count(m, n)));
  Rcpp::NumericVector out(m);
  for (std::size_t c = 0; c < m; ++c) {
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i) total += value[c * n + i];
    out[c] = total / n;
  }
  return out;
  END_RCPP
}
