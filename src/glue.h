// What touches R: coercions, allocation, warnings, the console and
// interrupts. Only R's own thread may call these.
#ifndef TROVAMET_GLUE_H
#define TROVAMET_GLUE_H

#include <RcppArmadillo.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace trovamet {

// Coercions that may warn (complex to double drops imaginary parts; a double
// outside the integer range becomes NA) are done ahead of the usual
// conversion, under unwind protection: when warn = 2 turns the warning into
// an error, the C++ frames are unwound. Same coercion, same result; other
// arguments pass through untouched to the usual conversions and checks.
inline SEXP coerce_protected(SEXP x, int type) {
  // A single integer checks its length before its type: leave that to Rcpp.
  if (type == INTSXP && Rf_xlength(x) != 1) return x;
  const bool may_warn =
      TYPEOF(x) == CPLXSXP || (type == INTSXP && TYPEOF(x) == REALSXP);
  if (!may_warn) return x;
  return Rcpp::unwindProtect([x, type]() { return Rf_coerceVector(x, type); });
}

// R's allocator reports failure with an R error, a long jump: run it under
// unwind protection so that the converted arguments and the random-number
// scope are released on the way out, as for any other failure.
inline SEXP alloc_matrix(SEXPTYPE type, std::size_t nrow, std::size_t ncol) {
  return Rcpp::unwindProtect([type, nrow, ncol]() {
    return Rf_allocMatrix(type, int(nrow), int(ncol));
  });
}

// A double vector of len elements from R's allocator, likewise.
inline SEXP alloc_vector(double len) {
  const R_xlen_t size = static_cast<R_xlen_t>(len);
  return Rcpp::unwindProtect(
      [size]() { return Rf_allocVector(REALSXP, size); });
}

// Issues an R warning through R's own warning(), evaluated under Rcpp's
// unwind protection: when warn = 2 turns it into an error, the C++ frames
// are unwound before R's error continues.
inline void r_warning(const std::string& text) {
  Rcpp::Environment base = Rcpp::Environment::base_env();
  Rcpp::Function warning = base["warning"];
  warning(text, Rcpp::Named("call.") = false);
}

// Looks for a user interrupt once enough work has been done since the last
// look (about a few milliseconds' worth), so that long loops stay
// interruptible at little cost. Rcpp::checkUserInterrupt runs R's check
// under R_ToplevelExec, so no long jump crosses C++ frames; it throws
// Rcpp's interrupt exception, which the wrappers turn back into R's
// interrupt.
class Pacer {
 public:
  void operator()(std::size_t work) {
    done_ += work;
    if (done_ < kBudget) return;
    done_ = 0;
    Rcpp::checkUserInterrupt();
  }

 private:
  static const std::size_t kBudget = std::size_t(1) << 24;
  std::size_t done_ = 0;
};

}  // namespace trovamet

#endif
