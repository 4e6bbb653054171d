// The BioS index a step at a time, step i leaving item i out: the checks,
// the share tables and the pair sums of one step. Plain C++ on std types,
// no R, so that worker threads can run the steps; BioSIndexCpp runs them
// one by one on R's thread.
#ifndef TROVAMET_BIOS_H
#define TROVAMET_BIOS_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine.h"
#include "labels.h"

namespace trovamet {

// Ids 0, 1, ... of labels compared as doubles, in order of first
// appearance, -1 for NaN: the ids of LabelIds(LabelRule::kExact). Small
// whole numbers are looked up in `table` rather than hashed. Returns the
// number of ids.
template <class T>
int exact_ids(const T* x, std::size_t n, std::vector<int>& ids,
              std::vector<int>& table) {
  ids.resize(n);
  const double limit = 4.0 * n + 1024.0;
  double top = 0.0;
  bool small = true;
  for (std::size_t t = 0; t < n && small; ++t) {
    const double v = static_cast<double>(x[t]);
    small = v >= 0.0 && v < limit && v == std::floor(v);
    if (v > top) top = v;
  }
  if (!small) {
    LabelIds seen(LabelRule::kExact);
    for (std::size_t t = 0; t < n; ++t) ids[t] = seen.add(x[t]);
    return seen.size();
  }
  table.assign(static_cast<std::size_t>(top) + 1, -1);
  int size = 0;
  for (std::size_t t = 0; t < n; ++t) {
    int& id = table[static_cast<std::size_t>(x[t])];
    if (id < 0) id = size++;
    ids[t] = id;
  }
  return size;
}

// One step's working values and results; reused from step to step.
struct BiosStep {
  // The classes of the step with members, ascending: members, pair sum.
  struct Class {
    std::size_t m;
    double T;
  };
  std::vector<Class> classes;
  int K = 0;
  std::size_t work = 0;  // about the number of operations, for pacing

  // Pair sums left to bios_pair_sums(): the class, its members, and where
  // its rows of shares (one per distinct cluster among the members, m
  // values each) and each member's row start in `rows` and `row_of`.
  struct Chain {
    std::size_t cls, m, rows, row_of;
  };
  std::vector<Chain> chains;
  std::vector<double> rows;
  std::vector<int> row_of;

  // Scratch.
  std::vector<int> pid, lid, cnt, table, xs, ys, local, distinct;
  std::vector<std::size_t> pos;
  std::vector<double> share;
  std::unordered_map<std::uint64_t, int> joint;
};

// What the steps of one clustering share: the clustering's ids and
// cluster sizes, and the classes, ascending, with their members.
class BiosIndex {
 public:
  // The cluster labels of the n items and the nc class labels.
  template <class T>
  BiosIndex(const T* clusters, std::size_t n, const double* classes,
            std::size_t nc)
      : n_(n), nc_(nc) {
    std::vector<int> table;
    NC_ = exact_ids(clusters, n, cid_, table);
    init(classes);
  }

  std::size_t size() const { return n_; }

  // Step i given L, the leave-one-out labelling of the items other than i
  // (nL labels): the checks, the tables, and the pair sums that
  // bios_pair_sums() does not take, in class order. nan_lookup(), unless
  // null, is called wherever Armadillo's find() would look up a NaN.
  // Faults throw Armadillo's exceptions and messages.
  template <class T>
  void begin(std::size_t i, const T* L, std::size_t nL, BiosStep& st,
             void (*nan_lookup)()) const {
    const int NL = exact_ids(L, nL, st.lid, st.table);
    begin_ids(i, NL, st, nan_lookup);
  }

 private:
  void init(const double* classes);
  void begin_ids(std::size_t i, int NL, BiosStep& st,
                 void (*nan_lookup)()) const;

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
// clusterings of n items.
const std::size_t kBiosSteps = 8;
std::size_t bios_block_count(std::size_t m, std::size_t n);

// Labels held as integers or as doubles: one pointer is null.
struct LabelVector {
  const int* ints;
  const double* reals;
};

// s_i / K_i of every step i of every clustering c into value[c * n + i],
// blocks of steps on `threads` threads. `index` holds the m clusterings,
// loo[i] the labellings without item i, (n - 1) x m labels column-major
// (one column per clustering), none of them NaN.
void bios_step_values(const std::vector<BiosIndex>& index,
                      const std::vector<LabelVector>& loo, double* value,
                      int threads, const Poll& poll);

}  // namespace trovamet

#endif
