// DBCV from the distances' columns, in three passes over the points sorted
// by cluster: see dbcv.h. The conventions, where the paper leaves room:
// - a point with a duplicate in its cluster (a distance 0) has core
//   distance 0, the limit of the paper's sum as a distance goes to 0;
// - each tree is Prim's from its cluster's first point over the mutual
//   reachability distances, their ties broken by the plain distance (so
//   that the tree does not depend on the order of the points; unless
//   plain_ties is false) and then by the first point in the data's order;
// - a tree with no edge between two inner points (degree above 1) takes its
//   largest edge as the sparseness, and a cluster with no inner point (two
//   points) separates through both, as the authors' own code does.
#include "dbcv.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace trovamet {

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// The points of a stretch of distances fetched at once: two columns of
// them within a tile.
const std::size_t kChunk = kTileBytes / sizeof(double) / 2;

// A row needs no scratch of its own: the blocks share a tile.
const std::size_t kRowBytes = 2 * sizeof(double);

inline double power(double x, int k) {
  double r = 1.0;
  for (; k > 0; k >>= 1, x *= x) {
    if (k & 1) r *= x;
  }
  return r;
}

// A distance as the passes read it: never NaN, and +0 for -0 so that the
// extremes keep one sign whatever the order.
inline double read(double d) {
  if (d != d) throw std::domain_error(kNaNDistance);
  return d + 0.0;
}

// The mean of (1 / d)^dim over a point's other members, kept relative to
// the least distance so far (each term at most 1), so that neither the
// nearest nor the farthest over- or underflows.
struct Density {
  double scale = kInf, sum = 0.0;
  bool zero = false;
  void add(double d, int dim) {
    if (d == 0.0) {
      zero = true;
    } else if (d < scale) {
      sum = sum * power(d / scale, dim) + 1.0;
      scale = d;
    } else {
      sum += power(scale / d, dim);
    }
  }
  double core(std::size_t others, int dim) const {
    if (zero) return 0.0;
    return scale * std::pow(sum / static_cast<double>(others), -1.0 / dim);
  }
};

// The cluster of point i.
inline std::size_t cluster_of(const DbcvClusters& cl, std::size_t i) {
  return std::upper_bound(cl.start.begin(), cl.start.end(), i) -
         cl.start.begin() - 1;
}

// Hands each(t, j, D(j, i + t)) for t < w (w = 1 or 2) and every j of
// [j0, j1), chunk by chunk in ascending j; false when told to stop first.
template <class Each>
bool each_distance(const DistanceSource& src, std::size_t i, std::size_t w,
                   std::size_t j0, std::size_t j1, std::vector<double>& buf,
                   const std::atomic<bool>& stop, Each&& each) {
  for (std::size_t r0 = j0; r0 < j1; r0 += kChunk) {
    if (stop.load(std::memory_order_relaxed)) return false;
    const std::size_t r1 = std::min(j1, r0 + kChunk), len = r1 - r0;
    src.columns(i, i + w, r0, r1, buf.data());
    for (std::size_t t = 0; t < w; ++t) {
      const double* col = buf.data() + t * len;
      for (std::size_t r = 0; r < len; ++r) each(t, r0 + r, read(col[r]));
    }
  }
  return true;
}

// A block of rows as pairs of points of one cluster (the kernel computes
// two columns at the cost of one): calls pair(i, w, c) for each.
template <class Pair>
void row_pairs(const DbcvClusters& cl, std::size_t i0, std::size_t i1,
               Pair&& pair) {
  for (std::size_t i = i0; i < i1;) {
    const std::size_t c = cluster_of(cl, i);
    const std::size_t w = i + 1 < std::min(i1, cl.start[c + 1]) ? 2 : 1;
    pair(i, w, c);
    i += w;
  }
}

// Prim's tree of cluster c over the mutual reachability distances, in
// O(size) memory: its sparseness and inner points into out.
void cluster_tree(const DistanceSource& src, const DbcvClusters& cl,
                  std::size_t c, const DbcvOutput& out,
                  const std::atomic<bool>& stop) {
  const std::size_t s = cl.start[c], m = cl.start[c + 1] - s;
  const double* core = out.core + s;
  // Each key with its plain distance, which breaks ties of the mutual
  // reachability (every pair within a core distance ties at it).
  std::vector<double> key(m, kInf), plain(m, kInf), col(m);
  std::vector<std::size_t> parent(m, 0);
  std::vector<int> degree(m, 0);  // -1 once in the tree, until the end
  std::size_t v = 0;
  for (std::size_t step = 0; step + 1 < m; ++step) {
    if (step % 64 == 0 && stop.load(std::memory_order_relaxed)) return;
    degree[v] = -1;
    src.columns(s + v, s + v + 1, s, s + m, col.data());
    double best = kInf, best_plain = kInf;
    std::size_t next = m;
    for (std::size_t w = 0; w < m; ++w) {
      if (degree[w] < 0) continue;
      const double d = read(col[w]);
      const double reach = std::max(std::max(core[v], core[w]), d);
      const bool tie = cl.plain_ties && reach == key[w] && d < plain[w];
      if (reach < key[w] || tie) {
        key[w] = reach;
        plain[w] = d;
        parent[w] = v;
      }
      if (key[w] < best ||
          (cl.plain_ties && key[w] == best && plain[w] < best_plain)) {
        best = key[w];
        best_plain = plain[w];
        next = w;
      }
    }
    v = next;
  }
  std::fill(degree.begin(), degree.end(), 0);
  for (std::size_t w = 1; w < m; ++w) {
    ++degree[w];
    ++degree[parent[w]];
  }
  double inner = -kInf, all = -kInf;
  bool any = false;
  for (std::size_t w = 1; w < m; ++w) {
    all = std::max(all, key[w]);
    if (degree[w] > 1 && degree[parent[w]] > 1) {
      inner = std::max(inner, key[w]);
      any = true;
    }
  }
  out.sparseness[c] = any ? inner : all;
  bool none = true;
  for (std::size_t w = 0; w < m; ++w) none = none && degree[w] < 2;
  for (std::size_t w = 0; w < m; ++w)
    out.internal[s + w] = none || degree[w] > 1;
}

}  // namespace

std::size_t dbcv_steps(const DbcvClusters& cl, const Run& run) {
  const std::size_t n = cl.start.back();
  return 2 * block_rows(0, n, kRowBytes, 2, run).count() + cl.count();
}

void dbcv_scores(const DistanceSource& src, const DbcvClusters& cl,
                 DbcvOutput out, const Run& run) {
  const std::size_t n = src.n, G = cl.count();
  const int dim = cl.dimension;
  const RowBlocks rows = block_rows(0, n, kRowBytes, 2, run);
  std::size_t offset = 0;
  const Run passes = run.polled([&run, &offset](std::size_t done) {
    if (run.poll) run.poll(offset + done);
  });

  // 1. Core distances: each point over every other member of its cluster,
  // in ascending order.
  run_blocks(
      rows.count(), passes, [&](std::size_t b, const std::atomic<bool>& stop) {
        std::vector<double> buf(2 * kChunk);
        row_pairs(cl, rows.begin(b), rows.end(b),
                  [&](std::size_t i, std::size_t w, std::size_t c) {
                    Density dens[2];
                    const std::size_t s = cl.start[c], e = cl.start[c + 1];
                    const bool done = each_distance(
                        src, i, w, s, e, buf, stop,
                        [&](std::size_t t, std::size_t j, double d) {
                          if (j != i + t) dens[t].add(d, dim);
                        });
                    for (std::size_t t = 0; done && t < w; ++t)
                      out.core[i + t] = dens[t].core(e - s - 1, dim);
                  });
      });
  offset += rows.count();

  // 2. The trees, one cluster a block, the largest first.
  std::vector<std::size_t> order(G);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(
      order.begin(), order.end(), [&cl](std::size_t a, std::size_t b) {
        return cl.start[a + 1] - cl.start[a] > cl.start[b + 1] - cl.start[b];
      });
  run_blocks(G, passes, [&](std::size_t b, const std::atomic<bool>& stop) {
    cluster_tree(src, cl, order[b], out, stop);
  });
  offset += G;

  // 3. Separation: each inner point's least mutual reachability distance
  // to the inner points of the other clusters (the others' core distance
  // where inner, else infinite, so that they never count).
  std::vector<double> floor(n), least(n, kInf);
  for (std::size_t j = 0; j < n; ++j)
    floor[j] = out.internal[j] ? out.core[j] : kInf;
  run_blocks(
      rows.count(), passes, [&](std::size_t b, const std::atomic<bool>& stop) {
        std::vector<double> buf(2 * kChunk);
        row_pairs(
            cl, rows.begin(b), rows.end(b),
            [&](std::size_t i, std::size_t w, std::size_t c) {
              if (!out.internal[i] && (w == 1 || !out.internal[i + 1])) {
                return;
              }
              double low[2] = {kInf, kInf};
              auto each = [&](std::size_t t, std::size_t j, double d) {
                low[t] = std::min(low[t], std::max(floor[j], d));
              };
              if (!each_distance(src, i, w, 0, cl.start[c], buf, stop, each) ||
                  !each_distance(src, i, w, cl.start[c + 1], n, buf, stop,
                                 each)) {
                return;
              }
              for (std::size_t t = 0; t < w; ++t)
                least[i + t] = std::max(out.core[i + t], low[t]);
            });
      });
  for (std::size_t c = 0; c < G; ++c) {
    double sep = kInf;
    for (std::size_t j = cl.start[c]; j < cl.start[c + 1]; ++j) {
      if (out.internal[j]) sep = std::min(sep, least[j]);
    }
    out.separation[c] = sep;
  }
}

}  // namespace trovamet
