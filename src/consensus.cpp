// Consensus clustering's pair statistics, one row of pairs at a time.
#include "consensus.h"

#include <mutex>

namespace trovamet {

namespace {

// Blocks of rows as the engine sizes them. A block's scratch, its pair
// counts and two counts per item, does not grow with its rows; a row's
// output is its sums per reference cluster.
RowBlocks consensus_blocks(const ConsensusInput& in, const Run& run) {
  const std::size_t row = 2 * in.G * sizeof(double);
  return block_rows(0, in.n, row, 1, run);
}

// Adds one resample to a row's counts against every item: drawn with the
// row's item (of label a, not 0) and in its cluster. Chunks of
// a fixed length and unaliased arrays, so that the compiler vectorizes it
// without a scalar remainder (the rows are padded with 0).
void add_resample(const std::uint16_t* __restrict lb, std::uint16_t a,
                  std::size_t stride, std::uint16_t* __restrict both,
                  std::uint16_t* __restrict same) {
  for (std::size_t j0 = 0; j0 < stride; j0 += kChunk) {
    for (std::size_t j = j0; j < j0 + kChunk; ++j) {
      both[j] += lb[j] != 0;
      same[j] += lb[j] == a;
    }
  }
}

}  // namespace

std::size_t consensus_block_count(const ConsensusInput& in, const Run& run) {
  return consensus_blocks(in, run).count();
}

ConsensusOutput consensus_pairs(const ConsensusInput& in, const Run& run) {
  const std::size_t B = in.B, n = in.n, G = in.G, side = B + 1;
  const RowBlocks rows = consensus_blocks(in, run);
  ConsensusOutput out;
  out.pairs.assign(side * side, 0.0);
  out.item_sum.assign(G * n, 0.0);
  out.item_count.assign(G * n, 0.0);
  std::vector<std::uint64_t> total(side * side, 0);
  std::mutex mutex;

  run_blocks(
      rows.count(), run, [&](std::size_t block, const std::atomic<bool>& stop) {
        std::vector<std::uint64_t> count(side * side, 0);
        // A row's counts against every item, one resample at a time: the
        // inner loop runs over the items, contiguous in memory.
        std::vector<std::uint16_t> both(in.stride), same(in.stride);
        for (std::size_t i = rows.begin(block); i < rows.end(block); ++i) {
          if (stop.load()) return;
          std::fill(both.begin(), both.end(), 0);
          std::fill(same.begin(), same.end(), 0);
          for (std::size_t b = 0; b < B; ++b) {
            const std::uint16_t* lb = in.labels + b * in.stride;
            // i not drawn: no pair of it counts.
            if (lb[i] != 0)
              add_resample(lb, lb[i], in.stride, both.data(), same.data());
          }
          for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            if (j > i) ++count[both[j] * side + same[j]];
            if (both[j] == 0) continue;
            const std::size_t at = (in.reference[j] - 1) * n + i;
            out.item_sum[at] += double(same[j]) / double(both[j]);
            out.item_count[at] += 1.0;
          }
        }
        // Integer counts: the order in which blocks add them is no matter.
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t t = 0; t < count.size(); ++t) total[t] += count[t];
      });
  for (std::size_t t = 0; t < total.size(); ++t)
    out.pairs[t] = double(total[t]);
  return out;
}

}  // namespace trovamet
