// What touches R: coercions, allocation, warnings, the console and
// interrupts. Only R's own thread may call these.
#ifndef TROVAMET_GLUE_H
#define TROVAMET_GLUE_H

#include <RcppArmadillo.h>

#include <chrono>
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

// What R's thread does while worker threads compute: look for an interrupt
// (Rcpp's check, which throws Rcpp's interrupt exception) and, when asked,
// draw a progress bar on the console, once the call has run a second and
// looks like it needs a few more.
class Progress {
 public:
  Progress(std::size_t total, bool show)
      : total_(total), show_(show), start_(std::chrono::steady_clock::now()) {}
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() {
    if (drawn_ >= 0) REprintf("\n");
  }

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
    const int percent = static_cast<int>(100.0 * done / total_);
    if (percent == drawn_) return;
    drawn_ = percent;
    const int width = 40, bar = percent * width / 100;
    REprintf("\r|%s%s| %3d%%", std::string(bar, '=').c_str(),
             std::string(width - bar, ' ').c_str(), percent);
  }

 private:
  std::size_t total_;
  bool show_;
  std::chrono::steady_clock::time_point start_;
  int drawn_ = -1;  // the percentage on the console, -1 before the first
};

}  // namespace trovamet

#endif
