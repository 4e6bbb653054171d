// Consensus clustering's pair statistics, one row of pairs at a time.
#include "consensus.h"

#include <mutex>

#include "engine.h"

namespace trovamet {

namespace {

// A row's scratch: its counts of pairs and its sums per reference cluster.
RowBlocks consensus_blocks(const ConsensusInput& in, const Budget& budget) {
  const std::size_t row = (in.B + 1) * (in.B + 1) * sizeof(std::uint64_t) /
                              std::max<std::size_t>(in.n, 1) +
                          2 * in.G * sizeof(double);
  return block_rows(0, in.n, row, 1, budget);
}

}  // namespace

std::size_t consensus_block_count(const ConsensusInput& in,
                                  const Budget& budget) {
  return consensus_blocks(in, budget).count();
}

ConsensusOutput consensus_pairs(const ConsensusInput& in, const Budget& budget,
                                const std::function<void(std::size_t)>& poll) {
  const std::size_t B = in.B, n = in.n, G = in.G, side = B + 1;
  const RowBlocks rows = consensus_blocks(in, budget);
  ConsensusOutput out;
  out.pairs.assign(side * side, 0.0);
  out.item_sum.assign(G * n, 0.0);
  out.item_count.assign(G * n, 0.0);
  std::vector<std::uint64_t> total(side * side, 0);
  std::mutex mutex;

  run_blocks(
      rows.count(), budget.threads,
      [&](std::size_t block, const std::atomic<bool>& stop) {
        std::vector<std::uint64_t> count(side * side, 0);
        for (std::size_t i = rows.begin(block); i < rows.end(block); ++i) {
          if (stop.load()) return;
          const std::uint16_t* li = in.labels + i * B;
          for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const std::uint16_t* lj = in.labels + j * B;
            unsigned both = 0, same = 0;
            for (std::size_t b = 0; b < B; ++b) {
              const unsigned a = li[b], c = lj[b];
              both += (a != 0) & (c != 0);
              same += (a == c) & (a != 0);
            }
            if (j > i) ++count[both * side + same];
            if (both == 0) continue;
            const std::size_t at = (in.reference[j] - 1) * n + i;
            out.item_sum[at] += double(same) / double(both);
            out.item_count[at] += 1.0;
          }
        }
        // Integer counts: the order in which blocks add them is no matter.
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t t = 0; t < count.size(); ++t) total[t] += count[t];
      },
      poll);
  for (std::size_t t = 0; t < total.size(); ++t) out.pairs[t] = double(total[t]);
  return out;
}

}  // namespace trovamet
