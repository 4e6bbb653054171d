// The pairwise family of indices: sums, minima and maxima of the distances
// within and between every pair of clusters, and the order statistics of
// all distances (the concordance counts s+ and s-, the C-index's sums of
// the N_W smallest and largest distances), exact, from passes over the
// lower triangle of the distances through the row engine's DistanceSource.
// Plain C++, no R; memory O(n G + budget), never n x n.
#ifndef TROVAMET_PAIRWISE_H
#define TROVAMET_PAIRWISE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "count128.h"
#include "engine.h"
#include "run.h"

namespace trovamet {

struct PairwiseScores {
  int G;
  // G x G, column-major, symmetric: the sum, smallest and largest distance
  // of the pairs of points of clusters g and h (the diagonal: within g;
  // +inf and -inf where there is no pair).
  std::vector<double> sum, lo, hi;
  // With `order`: the (within, between) pairs of distances where the
  // within one is smaller (s_plus) or larger (s_minus); ties count in
  // neither. The N_W-th smallest and largest distance, and the sums of the
  // N_W smallest and of the N_W largest.
  Count128 s_plus = 0, s_minus = 0;
  double t_lo = 0, t_hi = 0, s_min = 0, s_max = 0;
  std::size_t passes = 0;  // over the distances
};

// The steps of progress that pairwise_scores() polls: its share of the
// work done, in thousandths.
const std::size_t kPairwiseSteps = 1000;

// codes 1 .. G of the n points. The run's working memory bounds the
// values held at once (the results do not depend on it, nor on the
// threads).
PairwiseScores pairwise_scores(const DistanceSource& src, const int* codes,
                               int G, bool order, const Run& run);

}  // namespace trovamet

#endif
