// The choice of a neighbour search, with the cut-offs measured for it.
#include "neighbours.h"

#include "gemm.h"
#include "tree.h"

namespace trovamet {

namespace {

// Where all distances stop being slower than the tree, measured on 15
// threads with Gaussian data: fewer points, or more dimensions, go the
// brute way by default; in 7 or 8 dimensions the tree wins from about
// 30,000 points. The maximum distance prunes cells harder: with many
// points the tree wins up to 12 dimensions (Manhattan's cut-offs are the
// Euclidean ones).
const std::size_t kTreeMinPoints = 2000;
const std::size_t kTreeMaxDims = 6;
const std::size_t kTreeManyPoints = 30000, kTreeMaxDimsMany = 8;
const std::size_t kTreeMaxDimsManyMaximum = 12;

bool tree_quicker(std::size_t n, std::size_t p, std::size_t keep,
                  MetricKind metric) {
  const std::size_t dims = n < kTreeManyPoints ? kTreeMaxDims
                           : metric == MetricKind::kMaximum
                               ? kTreeMaxDimsManyMaximum
                               : kTreeMaxDimsMany;
  return n >= kTreeMinPoints && p <= dims && keep <= n / 4;
}

// Where the kernel alone was as quick as the product, measured on 15
// threads with Gaussian data against neighbour_rows() (n 500 to 10,000, p
// 3 to 100, k 10 to n / 8): fewer points or coordinates, or more
// neighbours than the larger of 10 and p, at most 60 (each takes the
// kernel and the heap at every row, and the product saves less where p is
// small). Where the tree is taken it comes first: it was quicker there (p
// 7 and 8, n 30,000 and 100,000, k 10).
const std::size_t kGemmMinPoints = 5000, kGemmMinDims = 8, kGemmMaxKeep = 60;

bool gemm_quicker(std::size_t n, std::size_t p, std::size_t keep) {
  const std::size_t most = std::min(kGemmMaxKeep, std::max<std::size_t>(10, p));
  return n >= kGemmMinPoints && p >= kGemmMinDims && keep <= most;
}

bool taken(Use use, bool quicker) {
  return use == Use::kAlways || (use == Use::kWhereQuicker && quicker);
}

}  // namespace

void nearest_rows(const DistanceSource& src, std::size_t keep,
                  const RowBlocks& rows, int* index, const Run& run, Use tree,
                  Use gemm) {
  // Data with missing values, and the metrics other than the tree's, go
  // the brute way; the product's candidates are for Euclidean data only.
  const Metric* metric = src.metric;
  const bool data = src.kind == SourceKind::kData;
  const std::size_t n = src.n, p = src.p;
  const MetricKind kind = metric ? metric->kind : MetricKind::kEuclidean;
  if (data && !(metric && metric->missing) &&
      taken(tree, tree_quicker(n, p, keep, kind)) &&
      tree_neighbours(src.mem, p, n, keep, rows, index, run, kind)) {
    return;
  }
  if (data && !metric && taken(gemm, gemm_quicker(n, p, keep)) &&
      gemm_neighbours(src.mem, p, n, keep, rows, index, run)) {
    return;
  }
  neighbour_rows(src, keep, rows, index, run);
}

}  // namespace trovamet
