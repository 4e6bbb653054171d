// The BioS index a step at a time, step i leaving item i out: the checks,
// the share tables and the pair sums of one step. Plain C++ on std types,
// no R, so that worker threads can run the steps.
//
// Shared with the eight first routines: BioSIndexCpp (legacy_indices.cpp)
// runs these same steps one by one on R's thread, and bios_index() runs
// them on threads (bios_step_values()). A change here changes the fenced
// routine too; both must keep its bits, faults and messages.
#ifndef TROVAMET_BIOS_H
#define TROVAMET_BIOS_H

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

#include "run.h"

namespace trovamet {

// Labels held as integers or as doubles: one pointer is null.
struct LabelVector {
  const int* ints;
  const double* reals;
};

// What a step finds wrong with its labels, in the package's words; the
// first routines word each fault as Armadillo did.
enum class BiosFault { kNoClass, kNaNClass, kPastEnd };
struct BiosError : std::invalid_argument {
  BiosFault fault;
  BiosError(BiosFault fault, const char* what)
      : std::invalid_argument(what), fault(fault) {}
};

// One step's working memory and results, reused from step to step; what
// it holds is bios.cpp's.
class BiosStep {
 public:
  BiosStep();
  ~BiosStep();
  // About the number of operations of the last step, for pacing.
  std::size_t work() const;

  struct Data;
  Data& data() { return *d_; }
  const Data& data() const { return *d_; }

 private:
  std::unique_ptr<Data> d_;
};

// What the steps of one clustering share: the clustering's ids and
// cluster sizes, and the classes, ascending, with their members.
class BiosIndex {
 public:
  // The cluster labels of the n items and the nc class labels.
  BiosIndex(LabelVector clusters, std::size_t n, const double* classes,
            std::size_t nc);

  std::size_t size() const { return n_; }

  // Step i given L, the leave-one-out labelling of the items other than i
  // (nL labels): the checks, the tables, and the pair sums that
  // bios_pair_sums() does not take, in class order. nan_lookup(), unless
  // null, is called wherever Armadillo's find() would look up a NaN.
  // Faults throw a BiosError. The step's tables take about `bytes` at
  // most (bios_step_bytes()); the result does not depend on it.
  void begin(std::size_t i, LabelVector L, std::size_t nL, BiosStep& st,
             void (*nan_lookup)(), std::size_t bytes) const;

 private:
  std::size_t n_, nc_;
  int NC_;
  std::vector<int> cid_, cnt_all_;
  std::vector<bool> class_nan_;
  std::vector<std::vector<std::size_t>> classes_;  // members, ascending
  std::size_t n_nan_class_ = 0;
};

// The pair sums that begin() left in the given steps, several chains at a
// time. Each sum is added in its own order, so the bits are those of one
// chain at a time.
void bios_pair_sums(BiosStep* const* steps, std::size_t count);

// s_i / K_i of a finished step.
double bios_step_value(const BiosStep& st);

// Steps per block of bios_step_values(), and its number of blocks for m
// clusterings of n items. A block's chains are summed side by side, eight
// at a time (bios_pair_sums()): a register tile, no share of the budget.
const std::size_t kBiosSteps = 8;
std::size_t bios_block_count(std::size_t m, std::size_t n);

// The bytes one step's tables may take: its share of its block's.
inline std::size_t bios_step_bytes(const Run& run) {
  return run.share() / kBiosSteps;
}

// s_i / K_i of every step i of every clustering c into value[c * n + i],
// blocks of steps on the run's threads. `index` holds the m clusterings,
// loo[i] the labellings without item i, (n - 1) x m labels column-major
// (one column per clustering), none of them NaN.
void bios_step_values(const std::vector<BiosIndex>& index,
                      const std::vector<LabelVector>& loo, double* value,
                      const Run& run);

}  // namespace trovamet

#endif
