// Exact nearest neighbours from a matrix product: the product gives every
// squared distance with a bound on its rounding, the bound passes over the
// points that cannot rank in, and the exact kernel ranks the rest. The same
// lists as neighbour_rows() on the data, bit for bit. Plain C++, no R.
#ifndef TROVAMET_GEMM_H
#define TROVAMET_GEMM_H

#include <cstddef>
#include <cstdint>

#include "run.h"

namespace trovamet {

// Whether the product can run here (x86-64 with AVX2 and FMA).
bool gemm_available();

// out (na x nb, column-major) = A B for A (na x p, column-major with
// leading dimension lda) and B (p x nb, column-major): Eigen's kernels,
// compiled for AVX2 and FMA. Only where gemm_available().
void cross_products(const double* a, std::size_t lda, std::size_t na,
                    const double* b, std::size_t nb, std::size_t p,
                    double* out);

// The t < len for which w[t] - 2 g[t] <= limit (as rounded there, with or
// without a fused step), in ascending order into at; how many. Only where
// gemm_available().
std::size_t passing(const double* w, const double* g, std::size_t len,
                    double limit, std::uint32_t* at);

// Both tests of one column g of a product of two blocks a and b: the t <
// len for which wb - 2 g[t] <= limit_a[t] into rows (block a's rows that
// may take this point of b), and those for which wa[t] - 2 g[t] <= limit_b
// into cols (block a's points that this row of b may take), with their
// counts. Only where gemm_available().
void passing_both(const double* g, std::size_t len, const double* wa,
                  const double* limit_a, double wb, double limit_b,
                  std::uint32_t* rows, std::size_t* nrows, std::uint32_t* cols,
                  std::size_t* ncols);

// The k nearest other points of rows r0 .. r1-1 of the n points of X (p x n),
// as neighbour_rows() gives them for the data: keep per row, nearest first,
// ties to the lower point, 1-based, into index (keep x (r1 - r0)). Returns
// false, having done nothing, where the product cannot run or its bound
// does not hold (a coordinate not finite, or nonzero beyond 1e-100 ..
// 1e100); whether it is quicker is nearest_rows()'s to say. On the run's
// threads over blocks of rows.
bool gemm_neighbours(const double* X, std::size_t p, std::size_t n,
                     std::size_t keep, const RowBlocks& rows, int* index,
                     const Run& run);

}  // namespace trovamet

#endif
