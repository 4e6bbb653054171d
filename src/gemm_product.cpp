// The one matrix product of the neighbour search, Eigen's, compiled for AVX2
// and FMA in this file alone and called only where the CPU has them (no
// -march flags, no system BLAS). No other file includes Eigen, so none of
// its code is shared with code built for the plain target; the standard
// headers it needs come first, built for the plain target too.
#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <iostream>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "gemm.h"

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
// g++ does not define the target's macros under the pragma; Eigen reads them.
#if !defined(__AVX2__)
#define __AVX__ 1
#define __AVX2__ 1
#define __FMA__ 1
#endif
#define EIGEN_DONT_PARALLELIZE
#include <Eigen/Core>

namespace trovamet {

bool gemm_available() {
  static const bool here =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return here;
}

void cross_products(const double* a, std::size_t lda, std::size_t na,
                    const double* b, std::size_t nb, std::size_t p,
                    double* out) {
  typedef Eigen::Map<const Eigen::MatrixXd, 0, Eigen::OuterStride<>> Rows;
  const Rows A(a, Eigen::Index(na), Eigen::Index(p),
               Eigen::OuterStride<>(Eigen::Index(lda)));
  const Eigen::Map<const Eigen::MatrixXd> B(b, Eigen::Index(p),
                                            Eigen::Index(nb));
  Eigen::Map<Eigen::MatrixXd> G(out, Eigen::Index(na), Eigen::Index(nb));
  G.noalias() = A * B;
}

std::size_t passing(const double* w, const double* g, std::size_t len,
                    double limit, std::uint32_t* at) {
  const __m256d two = _mm256_set1_pd(2.0), top = _mm256_set1_pd(limit);
  std::size_t count = 0, t = 0;
  for (; t + 4 <= len; t += 4) {
    const __m256d test =
        _mm256_fnmadd_pd(two, _mm256_loadu_pd(g + t), _mm256_loadu_pd(w + t));
    int mask = _mm256_movemask_pd(_mm256_cmp_pd(test, top, _CMP_LE_OQ));
    while (mask) {
      const int l = __builtin_ctz(mask);
      at[count++] = std::uint32_t(t + l);
      mask &= mask - 1;
    }
  }
  for (; t < len; ++t) {
    if (w[t] - 2.0 * g[t] <= limit) at[count++] = std::uint32_t(t);
  }
  return count;
}

void passing_both(const double* g, std::size_t len, const double* wa,
                  const double* limit_a, double wb, double limit_b,
                  std::uint32_t* rows, std::size_t* nrows, std::uint32_t* cols,
                  std::size_t* ncols) {
  const __m256d two = _mm256_set1_pd(2.0), w1 = _mm256_set1_pd(wb);
  const __m256d l1 = _mm256_set1_pd(limit_b);
  std::size_t nr = 0, nc = 0, t = 0;
  for (; t + 4 <= len; t += 4) {
    const __m256d m2 = _mm256_mul_pd(two, _mm256_loadu_pd(g + t));
    const __m256d row = _mm256_sub_pd(w1, m2);
    const __m256d col = _mm256_sub_pd(_mm256_loadu_pd(wa + t), m2);
    int r = _mm256_movemask_pd(
        _mm256_cmp_pd(row, _mm256_loadu_pd(limit_a + t), _CMP_LE_OQ));
    int c = _mm256_movemask_pd(_mm256_cmp_pd(col, l1, _CMP_LE_OQ));
    while (r) {
      rows[nr++] = std::uint32_t(t + __builtin_ctz(r));
      r &= r - 1;
    }
    while (c) {
      cols[nc++] = std::uint32_t(t + __builtin_ctz(c));
      c &= c - 1;
    }
  }
  for (; t < len; ++t) {
    if (wb - 2.0 * g[t] <= limit_a[t]) rows[nr++] = std::uint32_t(t);
    if (wa[t] - 2.0 * g[t] <= limit_b) cols[nc++] = std::uint32_t(t);
  }
  *nrows = nr;
  *ncols = nc;
}

}  // namespace trovamet

#pragma GCC diagnostic pop
#pragma GCC pop_options
#else

namespace trovamet {

bool gemm_available() { return false; }

void cross_products(const double*, std::size_t, std::size_t, const double*,
                    std::size_t, std::size_t, double*) {}

std::size_t passing(const double*, const double*, std::size_t, double,
                    std::uint32_t*) {
  return 0;
}

void passing_both(const double*, std::size_t, const double*, const double*,
                  double, double, std::uint32_t*, std::size_t* nrows,
                  std::uint32_t*, std::size_t* ncols) {
  *nrows = *ncols = 0;
}

}  // namespace trovamet

#endif
