// The pairwise family's passes over the lower triangle of the distances.
// See pairwise.h. The order statistics are exact without holding the
// distances: a histogram of the within and between distances by their
// bits counts every pair of distances in different bins; the distances
// of the bins that hold both kinds (or the N_W-th smallest or largest)
// are then gathered, as many bins at a time as the budget holds, sorted
// and counted; a bin too large for the budget gets a histogram of its own.
#include "pairwise.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace trovamet {

namespace {

// Rows of a block: fixed, so that the sums, added per block in row order
// and then block by block, have the same bits for any number of threads.
const std::size_t kRows = 64;
// Bins of a histogram pass.
const std::size_t kBins = std::size_t(1) << 16;

// The bits of a positive double, in the order of the values.
inline std::uint64_t key_of(double d) {
  std::uint64_t k;
  std::memcpy(&k, &d, sizeof k);
  return k;
}

inline double value_of(std::uint64_t k) {
  double d;
  std::memcpy(&d, &k, sizeof d);
  return d;
}

// Runs block(b, i0, i1, stop) on the blocks of rows of n points, the
// longest (last) rows first; tick(f) with f the share of blocks done.
template <class Tick, class Block>
void each_block(std::size_t n, const Run& run, Tick&& tick, Block&& block) {
  const std::size_t nb = (n + kRows - 1) / kRows;
  run_blocks(nb, run.polled([&](std::size_t done) {
    tick(nb ? double(done) / nb : 1.0);
  }),
             [&](std::size_t b, const std::atomic<bool>& stop) {
               const std::size_t a = nb - 1 - b;
               block(b, a * kRows, std::min(n, (a + 1) * kRows), stop);
             });
}

// Hands consume(j, r0, d) the columns j of rows i0 .. i1-1 below the
// diagonal: d[r] for r0 <= r < i1 - i0 is the distance of points i0 + r
// and j < i0 + r. False when told to stop first.
template <class Consume>
bool lower_columns(const DistanceSource& src, std::size_t i0, std::size_t i1,
                   const std::atomic<bool>& stop, Consume&& consume) {
  if (i1 < 2) return true;
  const std::size_t w = i1 - i0, last = i1 - 1;
  const std::size_t step = std::max<std::size_t>(2, kTileBytes / 8 / w);
  std::vector<double> cols(step * w);
  for (std::size_t j0 = 0; j0 < last; j0 += step) {
    if (stop.load(std::memory_order_relaxed)) return false;
    const std::size_t j1 = std::min(last, j0 + step);
    src.columns(j0, j1, i0, i1, cols.data());
    for (std::size_t j = j0; j < j1; ++j) {
      consume(j, j >= i0 ? j - i0 + 1 : 0, cols.data() + (j - j0) * w);
    }
  }
  return true;
}

// Parts of a sum, one per block, folded into the total in block order
// whatever order the blocks finish in; a part waits only for those before.
class InOrder {
 public:
  InOrder(std::size_t nb, std::vector<double>* total)
      : parts_(nb), ready_(nb, false), total_(total) {}
  void put(std::size_t b, std::vector<double>&& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    parts_[b] = std::move(part);
    ready_[b] = true;
    while (next_ < parts_.size() && ready_[next_]) {
      const std::vector<double>& p = parts_[next_];
      for (std::size_t t = 0; t < p.size(); ++t) (*total_)[t] += p[t];
      std::vector<double>().swap(parts_[next_]);
      ++next_;
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::vector<double>> parts_;
  std::vector<bool> ready_;
  std::vector<double>* total_;
  std::size_t next_ = 0;
};

// Counts per worker, taken for a block and given back: integers, so how
// the blocks fall on the workers changes nothing.
class Pool {
 public:
  explicit Pool(std::size_t size) : size_(size) {}
  std::unique_ptr<std::vector<std::uint64_t>> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) {
      return std::unique_ptr<std::vector<std::uint64_t>>(
          new std::vector<std::uint64_t>(size_, 0));
    }
    std::unique_ptr<std::vector<std::uint64_t>> h = std::move(free_.back());
    free_.pop_back();
    return h;
  }
  void give(std::unique_ptr<std::vector<std::uint64_t>> h) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(h));
  }
  std::vector<std::uint64_t> total() const {
    std::vector<std::uint64_t> t(size_, 0);
    for (const auto& h : free_) {
      for (std::size_t i = 0; i < size_; ++i) t[i] += (*h)[i];
    }
    return t;
  }

 private:
  std::size_t size_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<std::vector<std::uint64_t>>> free_;
};

// A stretch k0 .. k1 of keys in bins of 2^shift keys, with the number of
// distances below it.
struct Range {
  std::uint64_t k0, k1, below;
  int shift;
  std::size_t bins() const { return std::size_t((k1 - k0) >> shift) + 1; }
  std::uint64_t start(std::size_t b) const {
    return k0 + (std::uint64_t(b) << shift);
  }
  std::uint64_t end(std::size_t b) const {
    const std::uint64_t e = start(b) + ((std::uint64_t(1) << shift) - 1);
    return e < start(b) || e > k1 ? k1 : e;
  }
};

Range make_range(std::uint64_t k0, std::uint64_t k1, std::uint64_t below) {
  int shift = 0;
  while (((k1 - k0) >> shift) >= kBins) ++shift;
  return {k0, k1, below, shift};
}

struct Passes {
  const DistanceSource& src;
  const int* codes;
  int G;
  const Run& run;
  std::size_t done = 0, planned = 1;

  // Progress as the share f of the work done, 0 .. 1.
  void share(double f) const {
    run.poll(static_cast<std::size_t>(f * kPairwiseSteps));
  }
  std::function<void(double)> tick() {
    return [this](double f) {
      share(std::min(1.0,
                     (double(done) + f) / double(std::max(planned, done + 1))));
    };
  }
};

// The sums, minima and maxima per pair of clusters, the zero distances of
// each kind, and the smallest positive and the largest distance.
struct Stats {
  std::vector<double> sum, lo, hi;
  std::uint64_t zero_w = 0, zero_b = 0;
  double min_pos = std::numeric_limits<double>::infinity(), max = 0;
};

Stats stats_pass(Passes& ps) {
  const DistanceSource& src = ps.src;
  const std::size_t n = src.n, G = ps.G, nb = (n + kRows - 1) / kRows;
  const double inf = std::numeric_limits<double>::infinity();
  Stats st;
  st.sum.assign(G * G, 0.0);
  st.lo.assign(G * G, inf);
  st.hi.assign(G * G, -inf);
  InOrder sums(nb, &st.sum);
  std::mutex mutex;
  each_block(
      n, ps.run, ps.tick(),
      [&](std::size_t b, std::size_t i0, std::size_t i1,
          const std::atomic<bool>& stop) {
        const std::size_t w = i1 - i0;
        std::vector<int> own(w);
        for (std::size_t r = 0; r < w; ++r) own[r] = ps.codes[i0 + r] - 1;
        std::vector<double> acc(G * w, 0.0), lo(G * G, inf), hi(G * G, -inf);
        std::uint64_t zw = 0, zb = 0;
        double mp = inf, mx = 0;
        auto consume = [&](std::size_t j, std::size_t r0, const double* d) {
          const int h = ps.codes[j] - 1;
          double* a = acc.data() + h * w;
          for (std::size_t r = r0; r < w; ++r) {
            const double v = d[r];
            a[r] += v;
            const std::size_t at = own[r] * G + h;
            if (v < lo[at]) lo[at] = v;
            if (v > hi[at]) hi[at] = v;
            if (v == 0.0) {
              (own[r] == h ? zw : zb)++;
            } else {
              if (v < mp) mp = v;
              if (v > mx) mx = v;
            }
          }
        };
        if (!lower_columns(src, i0, i1, stop, consume)) return;
        // Row by row, each pair of clusters once (the larger code first).
        std::vector<double> part(G * G, 0.0);
        for (std::size_t r = 0; r < w; ++r) {
          const std::size_t g = own[r];
          for (std::size_t h = 0; h < G; ++h) {
            const std::size_t at = g >= h ? g * G + h : h * G + g;
            part[at] += acc[h * w + r];
          }
        }
        sums.put(b, std::move(part));
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t t = 0; t < G * G; ++t) {
          if (lo[t] < st.lo[t]) st.lo[t] = lo[t];
          if (hi[t] > st.hi[t]) st.hi[t] = hi[t];
        }
        st.zero_w += zw;
        st.zero_b += zb;
        if (mp < st.min_pos) st.min_pos = mp;
        if (mx > st.max) st.max = mx;
      });
  ++ps.done;
  // Both halves of every pair of clusters.
  for (std::size_t g = 0; g < G; ++g) {
    for (std::size_t h = 0; h < g; ++h) {
      st.sum[h * G + g] = st.sum[g * G + h];
      const double lo = std::min(st.lo[g * G + h], st.lo[h * G + g]);
      const double hi = std::max(st.hi[g * G + h], st.hi[h * G + g]);
      st.lo[g * G + h] = st.lo[h * G + g] = lo;
      st.hi[g * G + h] = st.hi[h * G + g] = hi;
    }
  }
  return st;
}

// The within (odd entries) and between (even) counts of the positive
// distances in each bin of the range.
std::vector<std::uint64_t> histogram_pass(Passes& ps, const Range& R) {
  const std::size_t nbins = R.bins();
  const std::uint64_t span = R.k1 - R.k0;
  Pool pool(2 * nbins);
  each_block(ps.src.n, ps.run, ps.tick(),
             [&](std::size_t, std::size_t i0, std::size_t i1,
                 const std::atomic<bool>& stop) {
               std::unique_ptr<std::vector<std::uint64_t>> hist = pool.take();
               std::uint64_t* h = hist->data();
               const int* own = ps.codes + i0;
               const std::size_t w = i1 - i0;
               auto consume = [&](std::size_t j, std::size_t r0,
                                  const double* d) {
                 const int c = ps.codes[j];
                 for (std::size_t r = r0; r < w; ++r) {
                   if (!(d[r] > 0.0)) continue;
                   const std::uint64_t off = key_of(d[r]) - R.k0;
                   if (off > span) continue;
                   ++h[2 * (off >> R.shift) + (own[r] == c)];
                 }
               };
               lower_columns(ps.src, i0, i1, stop, consume);
               pool.give(std::move(hist));
             });
  ++ps.done;
  return pool.total();
}

// Where a bin's distances go in a gathering pass, and what is found there.
struct Slot {
  std::size_t bin;
  std::uint64_t w, b;   // counts of each kind
  std::uint64_t below;  // distances below the bin
  std::size_t at;       // first within distance in the buffer, then between
};

struct Order {
  Count128 s_plus = 0, s_minus = 0;
  std::uint64_t rank[2];  // 1-based, of the two distances sought
  double value[2];
  bool found[2] = {false, false};
};

// Whether one of the sought ranks falls in the slot's bin.
bool sought_in(const Order& order, const Slot& sl) {
  for (int q = 0; q < 2; ++q) {
    if (order.rank[q] > sl.below && order.rank[q] <= sl.below + sl.w + sl.b)
      return true;
  }
  return false;
}

// The sums of the distances below t_lo and above t_hi, with their counts:
// added per row in column order, per block in row order, then block by
// block, so the bits are the same in whichever pass they are taken.
class Tails {
 public:
  struct Rows {
    std::vector<double> lo, hi;
    std::uint64_t nlo = 0, nhi = 0;
    explicit Rows(std::size_t w) : lo(w, 0.0), hi(w, 0.0) {}
  };
  Tails(std::size_t n, double t_lo, double t_hi)
      : t_lo(t_lo),
        t_hi(t_hi),
        total_(2, 0.0),
        fold_((n + kRows - 1) / kRows, &total_) {}
  void add(Rows& a, std::size_t r, double d) const {
    if (d < t_lo) {
      a.lo[r] += d;
      ++a.nlo;
    }
    if (d > t_hi) {
      a.hi[r] += d;
      ++a.nhi;
    }
  }
  void put(std::size_t b, const Rows& a) {
    std::vector<double> part(2, 0.0);
    for (std::size_t r = 0; r < a.lo.size(); ++r) {
      part[0] += a.lo[r];
      part[1] += a.hi[r];
    }
    fold_.put(b, std::move(part));
    nlo_ += a.nlo;
    nhi_ += a.nhi;
  }
  double sum(int q) const { return total_[q]; }
  std::uint64_t count(int q) const {
    return q == 0 ? nlo_.load() : nhi_.load();
  }
  const double t_lo, t_hi;

 private:
  std::vector<double> total_;
  InOrder fold_;
  std::atomic<std::uint64_t> nlo_{0}, nhi_{0};
};

// The bytes that hold a key's offset from the start of its bin, 2^shift
// keys wide: the fewer, the more distances a pass can hold.
inline std::size_t item_bytes(int shift) {
  return std::max<std::size_t>(1, (std::size_t(shift) + 7) / 8);
}

inline void put_item(unsigned char* at, std::uint64_t v, std::size_t bytes) {
  for (std::size_t k = 0; k < bytes; ++k)
    at[k] = static_cast<unsigned char>(v >> (8 * k));
}

inline std::uint64_t get_item(const unsigned char* at, std::size_t bytes) {
  std::uint64_t v = 0;
  for (std::size_t k = 0; k < bytes; ++k) v |= std::uint64_t(at[k]) << (8 * k);
  return v;
}

// Gathers the distances of the slots (bins of R, ascending) as offsets of
// their keys from their bin's start, counts the pairs within each bin
// (the smaller kind sorted, the other placed in it by binary search) and
// finds the sought ranks that fall there.
void gather_pass(Passes& ps, const Range& R, const std::vector<Slot>& slots,
                 unsigned char* buf, Order& order, Tails* tails) {
  const std::size_t first = slots.front().bin, last = slots.back().bin;
  const std::uint64_t ka = R.start(first), span = R.end(last) - ka;
  const std::size_t bytes = item_bytes(R.shift);
  std::vector<int> slot_of(last - first + 1, -1);
  for (std::size_t s = 0; s < slots.size(); ++s)
    slot_of[slots[s].bin - first] = int(s);
  std::unique_ptr<std::atomic<std::uint64_t>[]> next(
      new std::atomic<std::uint64_t>[2 * slots.size()]);
  for (std::size_t s = 0; s < slots.size(); ++s) {
    next[2 * s + 1].store(slots[s].at);
    next[2 * s].store(slots[s].at + slots[s].w);
  }
  each_block(
      ps.src.n, ps.run, ps.tick(),
      [&](std::size_t b, std::size_t i0, std::size_t i1,
          const std::atomic<bool>& stop) {
        const int* own = ps.codes + i0;
        const std::size_t w = i1 - i0;
        Tails::Rows rows(tails ? w : 0);
        auto consume = [&](std::size_t j, std::size_t r0, const double* d) {
          const int c = ps.codes[j];
          for (std::size_t r = r0; r < w; ++r) {
            if (tails) tails->add(rows, r, d[r]);
            if (!(d[r] > 0.0)) continue;
            const std::uint64_t key = key_of(d[r]);
            if (key - ka > span) continue;
            const std::size_t bin = std::size_t((key - R.k0) >> R.shift);
            const int s = slot_of[bin - first];
            if (s < 0) continue;
            const std::uint64_t at = next[2 * s + (own[r] == c)].fetch_add(
                1, std::memory_order_relaxed);
            put_item(buf + at * bytes, key - R.start(bin), bytes);
          }
        };
        if (lower_columns(ps.src, i0, i1, stop, consume) && tails)
          tails->put(b, rows);
      });
  ++ps.done;
  for (std::size_t s = 0; s < slots.size(); ++s) {
    if (next[2 * s + 1].load() != slots[s].at + slots[s].w ||
        next[2 * s].load() != slots[s].at + slots[s].w + slots[s].b) {
      throw std::logic_error("the distances of a bin changed between passes");
    }
  }
  // Slots sorted and counted in groups; integers, so any order adds up.
  const std::size_t ngroups =
      std::min<std::size_t>(slots.size(), 64 * std::max(ps.run.threads, 1));
  std::vector<Count128> plus(ngroups, 0), minus(ngroups, 0);
  std::mutex mutex;
  run_blocks(
      ngroups, ps.run.polled([&](std::size_t) {
        ps.share(std::min(1.0, double(ps.done) / ps.planned));
      }),
      [&](std::size_t g, const std::atomic<bool>& stop) {
        const std::size_t s0 = g * slots.size() / ngroups,
                          s1 = (g + 1) * slots.size() / ngroups;
        std::vector<std::uint64_t> W, B;
        for (std::size_t s = s0; s < s1 && !stop.load(); ++s) {
          const Slot& sl = slots[s];
          W.resize(sl.w);
          B.resize(sl.b);
          const unsigned char* from = buf + sl.at * bytes;
          for (std::size_t t = 0; t < sl.w; ++t)
            W[t] = get_item(from + t * bytes, bytes);
          from += sl.w * bytes;
          for (std::size_t t = 0; t < sl.b; ++t)
            B[t] = get_item(from + t * bytes, bytes);
          const bool sought = sought_in(order, sl);
          const bool w_small = sl.w <= sl.b;
          std::vector<std::uint64_t>& S = w_small ? W : B;
          std::vector<std::uint64_t>& O = w_small ? B : W;
          std::sort(S.begin(), S.end());
          if (sought) std::sort(O.begin(), O.end());
          Count128 below = 0, above = 0;  // of the sorted kind, per other
          for (std::uint64_t v : O) {
            const auto lt = std::lower_bound(S.begin(), S.end(), v);
            const auto le = std::upper_bound(lt, S.end(), v);
            below += std::uint64_t(lt - S.begin());
            above += std::uint64_t(S.end() - le);
          }
          // A within distance below a between one is concordant.
          plus[g] += w_small ? below : above;
          minus[g] += w_small ? above : below;
          if (!sought) continue;
          for (int q = 0; q < 2; ++q) {
            const std::uint64_t rank = order.rank[q];
            if (rank <= sl.below || rank > sl.below + sl.w + sl.b) continue;
            // The (rank - below)-th smallest of both kinds together.
            std::size_t a = 0, c = 0;
            std::uint64_t v = 0;
            for (std::uint64_t k = sl.below; k < rank; ++k) {
              v = (c >= sl.b || (a < sl.w && W[a] <= B[c])) ? W[a++] : B[c++];
            }
            std::lock_guard<std::mutex> lock(mutex);
            order.value[q] = value_of(R.start(sl.bin) + v);
            order.found[q] = true;
          }
        }
      });
  for (std::size_t g = 0; g < ngroups; ++g) {
    order.s_plus += plus[g];
    order.s_minus += minus[g];
  }
}

// s+, s- and the two sought distances, exactly: a histogram of each range
// (at first all positive distances), pairs in different bins from the
// counts, the rest gathered in passes of as many as `budget` bytes hold.
std::unique_ptr<Tails> order_passes(Passes& ps, const Stats& st,
                                    std::uint64_t NW, std::uint64_t NB,
                                    double budget, Order& order) {
  std::unique_ptr<Tails> tails;
  bool taken = false;  // by a pass: each pass adds every distance once
  const std::uint64_t Z = st.zero_w + st.zero_b;
  // Zero distances come before all others and tie among themselves.
  order.s_plus += Count128(st.zero_w) * (NB - st.zero_b);
  order.s_minus += Count128(st.zero_b) * (NW - st.zero_w);
  for (int q = 0; q < 2; ++q) {
    if (order.rank[q] <= Z) {
      order.value[q] = 0.0;
      order.found[q] = true;
    }
  }
  std::vector<Range> todo;
  if (Z < NW + NB)
    todo.push_back(make_range(key_of(st.min_pos), key_of(st.max), Z));
  while (!todo.empty()) {
    const Range R = todo.back();
    todo.pop_back();
    const std::vector<std::uint64_t> hist = histogram_pass(ps, R);
    const std::size_t bytes = item_bytes(R.shift);
    const std::size_t cap =
        std::max<std::size_t>(16, std::size_t(budget / bytes));
    std::vector<std::vector<Slot>> chunks;
    std::size_t held = cap;  // distances in the last chunk
    std::uint64_t below = R.below;
    Count128 cum_w = 0, cum_b = 0;
    for (std::size_t bin = 0; bin < R.bins(); ++bin) {
      const std::uint64_t w = hist[2 * bin + 1], b = hist[2 * bin];
      order.s_plus += cum_w * b;
      order.s_minus += cum_b * w;
      cum_w += w;
      cum_b += b;
      const std::uint64_t c = w + b;
      if (c == 0) continue;
      bool sought = false;
      for (int q = 0; q < 2; ++q) {
        sought = sought || (!order.found[q] && order.rank[q] > below &&
                            order.rank[q] <= below + c);
      }
      if (R.start(bin) == R.end(bin)) {
        // One value: its pairs tie.
        for (int q = 0; q < 2; ++q) {
          if (!order.found[q] && order.rank[q] > below &&
              order.rank[q] <= below + c) {
            order.value[q] = value_of(R.start(bin));
            order.found[q] = true;
          }
        }
      } else if ((w > 0 && b > 0) || sought) {
        if (c > cap) {
          todo.push_back(make_range(R.start(bin), R.end(bin), below));
          ++ps.planned;
        } else {
          if (held + c > cap) {
            chunks.emplace_back();
            held = 0;
            ++ps.planned;
          }
          chunks.back().push_back({bin, w, b, below, held});
          held += c;
        }
      }
      below += c;
    }
    if (chunks.empty()) continue;
    // One buffer for every chunk of the range, never initialised: the
    // gathering writes each entry before it is read.
    std::size_t most = 0;
    for (const std::vector<Slot>& chunk : chunks) {
      most = std::max<std::size_t>(
          most, chunk.back().at + chunk.back().w + chunk.back().b);
    }
    std::unique_ptr<unsigned char[]> buf(new unsigned char[most * bytes]);
    // The chunks with a sought distance first: once both are known, a
    // later gathering pass also takes the tails, sparing a pass.
    std::stable_partition(chunks.begin(), chunks.end(),
                          [&](const std::vector<Slot>& chunk) {
                            for (const Slot& sl : chunk) {
                              if (sought_in(order, sl)) return true;
                            }
                            return false;
                          });
    for (const std::vector<Slot>& chunk : chunks) {
      Tails* take = tails && !taken ? tails.get() : nullptr;
      gather_pass(ps, R, chunk, buf.get(), order, take);
      taken = taken || take;
      if (!tails && order.found[0] && order.found[1] &&
          &chunk != &chunks.back()) {
        tails.reset(new Tails(ps.src.n, order.value[0], order.value[1]));
        --ps.planned;
      }
    }
  }
  if (!order.found[0] || !order.found[1]) {
    throw std::logic_error("a sought distance was not found");
  }
  return tails;
}

// The tails in a pass of their own.
void tail_pass(Passes& ps, Tails& tails) {
  each_block(ps.src.n, ps.run, ps.tick(),
             [&](std::size_t b, std::size_t i0, std::size_t i1,
                 const std::atomic<bool>& stop) {
               const std::size_t w = i1 - i0;
               Tails::Rows rows(w);
               auto consume = [&](std::size_t, std::size_t r0,
                                  const double* d) {
                 for (std::size_t r = r0; r < w; ++r) tails.add(rows, r, d[r]);
               };
               if (lower_columns(ps.src, i0, i1, stop, consume))
                 tails.put(b, rows);
             });
  ++ps.done;
}

}  // namespace

PairwiseScores pairwise_scores(const DistanceSource& src, const int* codes,
                               int G, bool order, const Run& run) {
  Passes ps{src, codes, G, run};
  const double bytes = run.bytes;
  ps.planned = order ? 4 : 1;
  const Stats st = stats_pass(ps);
  PairwiseScores out;
  out.G = G;
  out.sum = st.sum;
  out.lo = st.lo;
  out.hi = st.hi;
  if (order) {
    const std::uint64_t n = src.n, NT = n * (n - 1) / 2;
    std::vector<std::uint64_t> size(G, 0);
    for (std::size_t i = 0; i < n; ++i) ++size[codes[i] - 1];
    std::uint64_t NW = 0;
    for (std::uint64_t s : size) NW += s * (s - 1) / 2;
    const std::uint64_t NB = NT - NW;
    Order ord;
    ord.rank[0] = NW;
    ord.rank[1] = NT - NW + 1;
    if (NW > 0 && NB > 0) {
      std::unique_ptr<Tails> tails = order_passes(ps, st, NW, NB, bytes, ord);
      if (!tails) {
        tails.reset(new Tails(n, ord.value[0], ord.value[1]));
        tail_pass(ps, *tails);
      }
      out.t_lo = ord.value[0];
      out.t_hi = ord.value[1];
      out.s_min = tails->sum(0) + double(NW - tails->count(0)) * out.t_lo;
      out.s_max = tails->sum(1) + double(NW - tails->count(1)) * out.t_hi;
    }
    out.s_plus = ord.s_plus;
    out.s_minus = ord.s_minus;
  }
  out.passes = ps.done;
  ps.share(1.0);
  return out;
}

}  // namespace trovamet
