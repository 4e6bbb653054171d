// The .Call wrapper of DBCV's pieces (dbcv.h).
#include <RcppArmadillo.h>

#include <cstddef>

#include "dbcv.h"
#include "glue.h"
#include "r_args.h"

// For points sorted by cluster, cluster c the points start[c] ..
// start[c + 1] - 1 (0-based, each of at least two): list(core, internal,
// sparseness, separation), the first two per point, the others per cluster;
// ties of the trees to the plain distance with `ties` TRUE, else the order.
RcppExport SEXP _trovaMet_dbcv_scores(SEXP xSEXP, SEXP kindSEXP, SEXP startSEXP,
                                      SEXP dimensionSEXP, SEXP tiesSEXP,
                                      SEXP threadsSEXP, SEXP progressSEXP,
                                      SEXP memorySEXP) {
  BEGIN_RCPP
  Rcpp::RNGScope rcpp_rngScope_gen;
  trovamet::DbcvClusters cl;
  cl.dimension = Rcpp::as<int>(dimensionSEXP);
  if (cl.dimension < 1) Rcpp::stop("the dimension must be at least 1");
  cl.plain_ties = Rcpp::as<bool>(tiesSEXP);
  const trovamet::Source in(xSEXP, kindSEXP);
  const std::size_t n = in.src.n;
  const Rcpp::IntegerVector start(startSEXP);
  bool good = start.size() >= 1 && start[0] == 0 &&
              static_cast<std::size_t>(start[start.size() - 1]) == n;
  for (R_xlen_t c = 0; good && c + 1 < start.size(); ++c)
    good = start[c + 1] >= start[c] + 2;
  if (!good) {
    Rcpp::stop("the clusters must be runs of at least two of the n points");
  }
  cl.start.assign(start.begin(), start.end());
  trovamet::RunArgs args(threadsSEXP, memorySEXP, progressSEXP);
  const std::size_t G = cl.count();
  Rcpp::NumericVector core(trovamet::alloc_vector(n)),
      sparseness(trovamet::alloc_vector(G)),
      separation(trovamet::alloc_vector(G));
  Rcpp::LogicalVector internal(n);
  trovamet::dbcv_scores(
      in.src, cl,
      {core.begin(), internal.begin(), sparseness.begin(), separation.begin()},
      args.run(trovamet::dbcv_steps(cl, args.run())));
  return Rcpp::List::create(Rcpp::Named("core") = core,
                            Rcpp::Named("internal") = internal,
                            Rcpp::Named("sparseness") = sparseness,
                            Rcpp::Named("separation") = separation);
  END_RCPP
}
