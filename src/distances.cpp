#include "trovaMet.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Asks the kernel for huge pages behind a large, fresh output buffer: the
// first touch of an n x n result otherwise costs one page fault per 4 kB.
// Advice only; nothing changes if it is refused.
static void advise_huge_pages(double* mem, std::size_t n_elem) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const std::uintptr_t huge = std::uintptr_t(1) << 21;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mem);
  const std::uintptr_t end = start + n_elem * sizeof(double);
  const std::uintptr_t lo = (start + huge - 1) & ~(huge - 1);
  const std::uintptr_t hi = end & ~(huge - 1);
  if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
#else
  (void)mem;
  (void)n_elem;
#endif
}

double euclideanDistance(const arma::colvec& x, const arma::colvec& y) {
  return arma::norm(x - y, 2);
}

double manhattanDistance(const arma::colvec& x, const arma::colvec& y) {
  return arma::accu(arma::abs(x - y));
}

void trovamet::fill_distances(const arma::mat& X, double* D) {
  const arma::uword n = X.n_cols, B = 64;
  if (n == 0) return;
  advise_huge_pages(D, static_cast<std::size_t>(n) * n);
  const Panels P(X);
  // Columns go in blocks of B: each column below the diagonal is computed,
  // then the block is mirrored into rows i0 .. i1-1 of the later columns
  // while it is still in cache, whole cache lines per column.
  for (arma::uword i0 = 0; i0 < n; i0 += B) {
    const arma::uword i1 = std::min(n, i0 + B);
    for (arma::uword i = i0; i < i1; i += 2) {
      // Points i and i + 1 against the points after i; the entry of i + 1
      // against itself lands on its diagonal and is reset below.
      double* col0 = D + static_cast<std::size_t>(i) * n;
      double* col1 = col0 + n;
      const bool two = i + 1 < i1;
      col0[i] = 0.0;
      if (i + 1 < n) distances_from(X, P, i, two, i + 1, n, col0 + i + 1, col1 + i + 1);
      if (two) col1[i + 1] = 0.0;
    }
    for (arma::uword j = i0 + 1; j < n; ++j) {
      double* dst = D + static_cast<std::size_t>(j) * n;
      const arma::uword imax = std::min(i1, j);
      for (arma::uword i = i0; i < imax; ++i) {
        dst[i] = D[static_cast<std::size_t>(i) * n + j];
      }
    }
  }
}

arma::mat dist_mat(const arma::mat& X) {
  const arma::uword n = X.n_cols;
  trovamet::check_square_size(n);
  arma::mat D(n, n, arma::fill::none);
  trovamet::fill_distances(X, D.memptr());
  return D;
}

Rcpp::NumericVector rowMeansC(Rcpp::NumericMatrix x) {
  const R_xlen_t nr = x.nrow(), nc = x.ncol();
  if (nc == 1) {
    Rcpp::NumericVector out(nr);
    std::copy(x.begin(), x.begin() + nr, out.begin());
    return out;
  }
  // One running sum per row, walked in column order: each row sees the
  // same additions in the same order as a row-by-row loop, with
  // contiguous reads.
  Rcpp::NumericVector out(nr);
  double* sum = out.begin();
  const double* mem = x.begin();
  for (R_xlen_t j = 0; j < nc; ++j) {
    const double* col = mem + j * nr;
    for (R_xlen_t i = 0; i < nr; ++i) sum[i] += col[i];
  }
  const double denom = static_cast<double>(nc);
  for (R_xlen_t i = 0; i < nr; ++i) sum[i] /= denom;
  return out;
}
