// The steps of the BioS index and their threaded driver. Plain C++; see
// bios.h. BioSIndexCpp, one of the eight first routines, runs these steps
// too: what changes here changes its results.
#include "bios.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "labels.h"

namespace trovamet {

// One step's working values and results.
struct BiosStep::Data {
  // The classes of the step with members, ascending: members, pair sum.
  struct Class {
    std::size_t m;
    double T;
  };
  std::vector<Class> classes;
  int K = 0;
  std::size_t work = 0;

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

BiosStep::BiosStep() : d_(new Data) {}
BiosStep::~BiosStep() {}
std::size_t BiosStep::work() const { return d_->work; }

namespace {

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

int exact_ids(LabelVector x, std::size_t n, std::vector<int>& ids,
              std::vector<int>& table) {
  return x.ints ? exact_ids(x.ints, n, ids, table)
                : exact_ids(x.reals, n, ids, table);
}

// The pair sum of a class from the share table, its members' cluster ids
// xs and leave-one-out ids ys.
double table_pair_sum(const double* share, std::size_t W, const int* xs,
                      const int* ys, std::size_t m) {
  double T = 0.0;
  for (std::size_t j = 0; j < m; ++j) {
    const double* row = share + xs[j] * W;
    for (std::size_t k = 0; k < j; ++k) T += row[ys[k]];
    for (std::size_t k = j + 1; k < m; ++k) T += row[ys[k]];
  }
  return T;
}

// A chain as bios_pair_sums() reads it: row j of the sum is
// rows[row_of[j] * m + k] for k = 0 .. m - 1, k != j.
struct ChainView {
  const double* rows;
  const int* row_of;
  std::size_t m;
  double* out;
};

inline double add_row(double t, const ChainView& ch, std::size_t j) {
  const double* r = ch.rows + std::size_t(ch.row_of[j]) * ch.m;
  for (std::size_t k = 0; k < j; ++k) t += r[k];
  for (std::size_t k = j + 1; k < ch.m; ++k) t += r[k];
  return t;
}

// The running sums of C chains, one per chain, each added to in its own
// order. Named members rather than an array, so that they stay in
// registers through the loops.
template <int C>
struct Sums {
  double t = 0.0;
  Sums<C - 1> rest;
  // Element k of every chain's current row.
  void add(const double* const* r, std::size_t k) {
    t += r[0][k];
    rest.add(r + 1, k);
  }
  // Elements from .. m - 1 of every chain's current row.
  void add_tail(const double* const* r, std::size_t from, const ChainView* ch) {
    for (std::size_t k = from; k < ch->m; ++k) t += r[0][k];
    rest.add_tail(r + 1, from, ch + 1);
  }
  // Rows from .. m - 1 of every chain, and the sums out.
  void finish(std::size_t from, const ChainView* ch) {
    for (std::size_t j = from; j < ch->m; ++j) t = add_row(t, *ch, j);
    *ch->out = t;
    rest.finish(from, ch + 1);
  }
};

template <>
struct Sums<0> {
  void add(const double* const*, std::size_t) {}
  void add_tail(const double* const*, std::size_t, const ChainView*) {}
  void finish(std::size_t, const ChainView*) {}
};

// C chains side by side: a sum alone is a chain of dependent additions
// that waits on each one; C of them keep the adders busy. Over the rows
// and columns that all the chains have, one pass; beyond, each alone.
template <int C>
void lockstep(const ChainView* ch) {
  std::size_t lo = ch[0].m;
  for (int c = 1; c < C; ++c) lo = std::min(lo, ch[c].m);
  Sums<C> sums;
  const double* r[C];
  for (std::size_t j = 0; j < lo; ++j) {
    for (int c = 0; c < C; ++c) {
      r[c] = ch[c].rows + std::size_t(ch[c].row_of[j]) * ch[c].m;
    }
    for (std::size_t k = 0; k < j; ++k) sums.add(r, k);
    for (std::size_t k = j + 1; k < lo; ++k) sums.add(r, k);
    sums.add_tail(r, lo, ch);
  }
  sums.finish(lo, ch);
}

// The shares of one step's pairs, joint(x, y) / count(x) for a cluster
// id x of P and a leave-one-out id y of L: from the dense table (row NC
// for a NaN cluster label, of count 0; column NL for a NaN leave-one-out
// label, of joint 0) or from the joint counts.
struct Shares {
  int NC, NL;
  std::size_t W;
  bool dense;
  const BiosStep::Data& st;

  double of(int x, int y) const {
    const int xr = x < 0 ? NC : x;
    const int yc = y < 0 ? NL : y;
    if (dense) return st.share[xr * W + yc];
    double joint = 0.0;
    if (x >= 0 && y >= 0) {
      auto it = st.joint.find((std::uint64_t(x) << 32) | std::uint32_t(y));
      if (it != st.joint.end()) joint = it->second;
    }
    return joint / static_cast<double>(st.cnt[xr]);
  }
};

// Counts the joint ids of the first `overlap` items into the step's dense
// table of shares or its joint counts.
void count_shares(BiosStep::Data& st, std::size_t overlap, const Shares& sh) {
  const std::vector<int>&pid = st.pid, &lid = st.lid;
  std::vector<double>& share = st.share;
  st.joint.clear();
  if (!sh.dense) {
    for (std::size_t t = 0; t < overlap; ++t) {
      if (pid[t] >= 0 && lid[t] >= 0) {
        ++st.joint[(std::uint64_t(pid[t]) << 32) | std::uint32_t(lid[t])];
      }
    }
    return;
  }
  const std::size_t W = sh.W;
  share.assign((sh.NC + 1) * W, 0.0);
  for (std::size_t t = 0; t < overlap; ++t) {
    if (pid[t] >= 0 && lid[t] >= 0) share[pid[t] * W + lid[t]] += 1.0;
  }
  for (int x = 0; x <= sh.NC; ++x) {
    for (std::size_t y = 0; y < W; ++y) {
      share[x * W + y] = share[x * W + y] / static_cast<double>(st.cnt[x]);
    }
  }
}

// The pair sum of the class of members st.pos (m of them, all with ids),
// from the dense table: left as a chain to bios_pair_sums() (0 here) where
// its rows fit `bytes`, else summed at once.
double dense_class_sum(BiosStep::Data& st, std::size_t m, std::size_t W,
                       std::size_t bytes) {
  std::vector<int>&xs = st.xs, &ys = st.ys, &local = st.local,
  &distinct = st.distinct;
  xs.resize(m);
  ys.resize(m);
  distinct.clear();
  for (std::size_t k = 0; k < m; ++k) {
    xs[k] = st.pid[st.pos[k]];
    ys[k] = st.lid[st.pos[k]];
    if (local[xs[k]] < 0) {
      local[xs[k]] = static_cast<int>(distinct.size());
      distinct.push_back(xs[k]);
    }
  }
  double T = 0.0;
  // A chain's rows of shares take at most the step's bytes; a class with
  // more (many clusters among many members) is summed at once, row by row.
  if (distinct.size() * m * sizeof(double) <= bytes) {
    // A member's row of shares is that of its cluster, in member order:
    // one row per distinct cluster.
    const std::size_t at = st.rows.size();
    st.chains.push_back({st.classes.size() - 1, m, at, st.row_of.size()});
    st.rows.resize(at + distinct.size() * m);
    double* row = st.rows.data() + at;
    for (int x : distinct) {
      const double* from = st.share.data() + x * W;
      for (std::size_t k = 0; k < m; ++k) row[k] = from[ys[k]];
      row += m;
    }
    for (std::size_t j = 0; j < m; ++j) st.row_of.push_back(local[xs[j]]);
  } else {
    T = table_pair_sum(st.share.data(), W, xs.data(), ys.data(), m);
  }
  for (std::size_t k = 0; k < m; ++k) local[xs[k]] = -1;
  return T;
}

// The pair sum of the class of members st.pos (m of them) by lookups,
// where some member has no id or (unless `plain`) lies past the end of a
// labelling: that fails as Armadillo's bounds check did, and a NaN label
// calls nan_found() where Armadillo's find() would look it up.
template <class NanFound>
double looked_up_class_sum(const BiosStep::Data& st, const Shares& sh,
                           std::size_t m, bool plain, std::size_t nP,
                           std::size_t nL, NanFound&& nan_found) {
  const std::vector<std::size_t>& pos = st.pos;
  double T = 0.0;
  if (plain) {
    for (std::size_t j = 0; j < m; ++j) {
      const int x = st.pid[pos[j]];
      for (std::size_t k = 0; k < m; ++k) {
        if (k != j) T += sh.of(x, st.lid[pos[k]]);
      }
    }
    return T;
  }
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t k = 0; k < m; ++k) {
      if (k == j) continue;
      if (pos[j] >= nP) {
        throw BiosError(BiosFault::kPastEnd,
                        "a labelling is shorter than the items");
      }
      const int x = st.pid[pos[j]];
      if (x < 0) nan_found();
      if (pos[k] >= nL) {
        throw BiosError(BiosFault::kPastEnd,
                        "a labelling is shorter than the items");
      }
      const int y = st.lid[pos[k]];
      if (y < 0) nan_found();
      T += sh.of(x, y);
    }
  }
  return T;
}

}  // namespace

BiosIndex::BiosIndex(LabelVector clusters, std::size_t n, const double* classes,
                     std::size_t nc)
    : n_(n), nc_(nc) {
  std::vector<int> table;
  NC_ = exact_ids(clusters, n, cid_, table);
  cnt_all_.assign(NC_ + 1, 0);
  for (std::size_t t = 0; t < n_; ++t) {
    if (cid_[t] >= 0) ++cnt_all_[cid_[t]];
  }
  std::map<double, std::vector<std::size_t>> by_value;
  class_nan_.assign(nc_, false);
  for (std::size_t g = 0; g < nc_; ++g) {
    const double v = classes[g];
    if (std::isnan(v)) {
      class_nan_[g] = true;
      ++n_nan_class_;
    } else {
      by_value[v + 0.0].push_back(g);
    }
  }
  for (auto& c : by_value) classes_.push_back(std::move(c.second));
}

void BiosIndex::begin(std::size_t i, LabelVector L, std::size_t nL,
                      BiosStep& step, void (*nan_lookup)(),
                      std::size_t bytes) const {
  BiosStep::Data& st = step.data();
  const int NL = exact_ids(L, nL, st.lid, st.table);
  const std::size_t n = n_, nP = n - 1;
  if (i >= nc_) throw BiosError(BiosFault::kNoClass, "an item has no class");
  const std::size_t nQ = nc_ - 1;
  const bool removed_nan = class_nan_[i];
  if (nQ >= 2 && n_nan_class_ - (removed_nan ? 1 : 0) > 0) {
    throw BiosError(BiosFault::kNaNClass, "the classes hold NaN");
  }

  // Ids of P (cluster labels without item i) and of L; the share of a
  // pair is joint(x, y) / count(x), each a table lookup.
  std::vector<int>& pid = st.pid;
  const std::vector<int>& lid = st.lid;
  pid.resize(nP);
  for (std::size_t t = 0; t < nP; ++t) pid[t] = cid_[t + (t >= i)];
  std::vector<int>& cnt = st.cnt;
  cnt = cnt_all_;
  if (cid_[i] >= 0) --cnt[cid_[i]];
  const int NC = NC_;
  const std::size_t overlap = std::min(nP, nL);
  // Row NC stands for a NaN cluster label (count 0), column NL for a NaN
  // leave-one-out label (joint 0).
  const std::size_t W = static_cast<std::size_t>(NL) + 1;
  const bool dense = dense_table((NC + 1.0) * W, sizeof(double), n, bytes);
  const Shares shares = {NC, NL, W, dense, st};
  count_shares(st, overlap, shares);
  auto nan_found = [nan_lookup]() {
    if (nan_lookup) nan_lookup();
  };

  st.classes.clear();
  st.chains.clear();
  st.rows.clear();
  st.row_of.clear();
  st.K = 0;
  st.work = nP + nL + nc_;
  if (nQ == 1 && removed_nan == false && n_nan_class_ > 0) {
    // Q is a single NaN: its only class has no members.
    st.K = 1;
    nan_found();
  }
  std::vector<std::size_t>& pos = st.pos;
  st.local.assign(NC, -1);
  for (const std::vector<std::size_t>& members : classes_) {
    pos.clear();
    for (std::size_t g : members) {
      if (g != i) pos.push_back(g - (g > i));
    }
    const std::size_t m = pos.size();
    if (m == 0) continue;
    ++st.K;
    st.classes.push_back({m, 0.0});
    if (m == 1) continue;
    st.work += m * m;
    bool plain = true;
    for (std::size_t t : pos) {
      if (t >= nP || t >= nL || pid[t] < 0 || lid[t] < 0) plain = false;
    }
    st.classes.back().T =
        plain && dense
            ? dense_class_sum(st, m, W, bytes)
            : looked_up_class_sum(st, shares, m, plain, nP, nL, nan_found);
  }
}

void bios_pair_sums(BiosStep* const* steps, std::size_t count) {
  std::vector<ChainView> views;
  for (std::size_t s = 0; s < count; ++s) {
    BiosStep::Data& st = steps[s]->data();
    for (const BiosStep::Data::Chain& ch : st.chains) {
      views.push_back({st.rows.data() + ch.rows, st.row_of.data() + ch.row_of,
                       ch.m, &st.classes[ch.cls].T});
    }
  }
  // Chains of like length side by side leave little to finish alone.
  std::sort(views.begin(), views.end(),
            [](const ChainView& a, const ChainView& b) { return a.m > b.m; });
  std::size_t a = 0;
  for (; a + 8 <= views.size(); a += 8) lockstep<8>(&views[a]);
  if (a + 4 <= views.size()) {
    lockstep<4>(&views[a]);
    a += 4;
  }
  if (a + 2 <= views.size()) {
    lockstep<2>(&views[a]);
    a += 2;
  }
  if (a < views.size()) lockstep<1>(&views[a]);
}

double bios_step_value(const BiosStep& step) {
  const BiosStep::Data& st = step.data();
  double s = 0.0;
  for (const BiosStep::Data::Class& c : st.classes) {
    if (c.m < 2) continue;
    const double md = static_cast<double>(c.m);
    s += c.T / (md * (md - 1.0));
  }
  return s / st.K;
}

std::size_t bios_block_count(std::size_t m, std::size_t n) {
  return m * ((n + kBiosSteps - 1) / kBiosSteps);
}

void bios_step_values(const std::vector<BiosIndex>& index,
                      const std::vector<LabelVector>& loo, double* value,
                      const Run& run) {
  const std::size_t m = index.size();
  if (m == 0) return;
  const std::size_t n = index[0].size();
  const std::size_t per = (n + kBiosSteps - 1) / kBiosSteps;
  auto work = [&](std::size_t b, const std::atomic<bool>& stop) {
    const std::size_t c = b / per, i0 = (b % per) * kBiosSteps;
    const std::size_t i1 = std::min(n, i0 + kBiosSteps);
    const BiosIndex& bios = index[c];
    std::vector<BiosStep> steps(i1 - i0);
    std::vector<BiosStep*> begun;
    for (std::size_t i = i0; i < i1; ++i) {
      if (stop.load(std::memory_order_relaxed)) return;
      const std::size_t at = c * (n - 1);
      BiosStep& st = steps[i - i0];
      const LabelVector L = {loo[i].ints ? loo[i].ints + at : nullptr,
                             loo[i].reals ? loo[i].reals + at : nullptr};
      bios.begin(i, L, n - 1, st, nullptr, bios_step_bytes(run));
      begun.push_back(&st);
    }
    bios_pair_sums(begun.data(), begun.size());
    for (std::size_t i = i0; i < i1; ++i) {
      value[c * n + i] = bios_step_value(steps[i - i0]);
    }
  };
  run_blocks(bios_block_count(m, n), run, work);
}

}  // namespace trovamet
