// The pair statistics of consensus clustering from the labels of B
// resamples, streamed over the pairs: O(n^2 B) time, O(n B) memory, never
// the n x n consensus matrix. Plain C++ on std types, no R.
#ifndef TROVAMET_CONSENSUS_H
#define TROVAMET_CONSENSUS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "run.h"

namespace trovamet {

// The labels of n items in B resamples, resample by resample (so that a
// row of pairs runs over contiguous memory): 1 .. K, or 0 where the item
// was not drawn; B < 65536. Each resample's row is padded with 0 to
// `stride`, a multiple of kChunk. `reference` gives each item's cluster
// 1 .. G in the clustering whose item and cluster consensus is asked for.
const std::size_t kChunk = 32;
struct ConsensusInput {
  const std::uint16_t* labels;  // stride x B
  std::size_t B, n, stride;
  const int* reference;  // n
  std::size_t G;
};

// What the pass counts. The consensus of a pair is same / both, `both` the
// resamples drawing the two items and `same` those that also put them in
// one cluster. pairs[both * (B + 1) + same] counts the pairs i < j of each
// (both, same); item_sum[c * n + i] adds, in the order j = 0 .. n-1, the
// consensus of item i with each other item j of reference cluster c drawn
// with it at least once, and item_count[c * n + i] counts them.
struct ConsensusOutput {
  std::vector<double> pairs;
  std::vector<double> item_sum, item_count;
};

// Rows of pairs in blocks on the run's threads; each item's sums are
// added by one thread in a fixed order and the pair counts are integers,
// so nothing depends on the thread count.
ConsensusOutput consensus_pairs(const ConsensusInput& in, const Run& run);

// The blocks consensus_pairs() makes of the n items, for progress.
std::size_t consensus_block_count(const ConsensusInput& in, const Run& run);

}  // namespace trovamet

#endif
