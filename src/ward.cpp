// Ward's tree by the nearest-neighbour chain (ward.h). Ward's linkage is
// reducible, so merging reciprocal nearest neighbours as the chain finds
// them gives the exact tree; the merges are then sorted by height.
#include "ward.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

namespace trovamet {

namespace {

// The cheapest partner found so far: ties go to the lower slot.
struct Best {
  double cost = std::numeric_limits<double>::infinity();
  std::size_t slot = std::numeric_limits<std::size_t>::max();
  void take(double c, std::size_t s) {
    if (c < cost || (c == cost && s < slot)) {
      cost = c;
      slot = s;
    }
  }
};

// Searches below this many coordinates stay on the calling thread, where
// starting threads would cost more than they save.
const std::size_t kThreadedWork = std::size_t(1) << 20;
// Work between two polls of a search on the calling thread.
const std::size_t kPollWork = std::size_t(1) << 24;

class Chain {
 public:
  Chain(const double* x, std::size_t n, std::size_t p, const double* weights)
      : n_(n), p_(p), centre_(n * p), size_(n, 1.0) {
    for (std::size_t k = 0; k < p; ++k) {
      const double s = weights ? std::sqrt(weights[k]) : 1.0;
      for (std::size_t i = 0; i < n; ++i) {
        centre_[i * p + k] = weights ? x[i + k * n] * s : x[i + k * n];
      }
    }
  }

  // Ward's merge cost of the clusters in slots a and b: the rise in the
  // within sum of squares. Symmetric to the bit, as the chain needs.
  double cost(std::size_t a, std::size_t b) const {
    const double* ca = &centre_[a * p_];
    const double* cb = &centre_[b * p_];
    double sum = 0.0;
    for (std::size_t k = 0; k < p_; ++k) {
      const double d = ca[k] - cb[k];
      sum += d * d;
    }
    return size_[a] * size_[b] / (size_[a] + size_[b]) * sum;
  }

  // The cheapest partner of slot a among active[i0 .. i1-1].
  Best search(std::size_t a, const std::vector<std::size_t>& active,
              std::size_t i0, std::size_t i1) const {
    Best best;
    for (std::size_t i = i0; i < i1; ++i) {
      const std::size_t b = active[i];
      if (b != a) best.take(cost(a, b), b);
    }
    return best;
  }

  // Cluster b joins cluster a, whose slot keeps the union.
  void join(std::size_t a, std::size_t b) {
    const double na = size_[a], nb = size_[b], nab = na + nb;
    double* ca = &centre_[a * p_];
    const double* cb = &centre_[b * p_];
    for (std::size_t k = 0; k < p_; ++k)
      ca[k] = (na * ca[k] + nb * cb[k]) / nab;
    size_[a] = nab;
  }

  std::size_t p() const { return p_; }

 private:
  std::size_t n_, p_;
  std::vector<double> centre_;  // row-major: each centroid contiguous
  std::vector<double> size_;
};

// One merge as the chain made it: a point of each side, and its cost.
struct Step {
  std::size_t a, b;
  double cost;
};

// The merges sorted stably by height, relabelled in hclust's convention by
// a union-find over their points (as fastcluster does, so that a merge
// always comes after those of its members).
WardTree dendrogram(std::vector<Step> steps, std::size_t n) {
  std::stable_sort(
      steps.begin(), steps.end(),
      [](const Step& s, const Step& t) { return s.cost < t.cost; });
  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), std::size_t(0));
  // The node of each root: points 0 .. n-1, merge i as n + i.
  std::vector<std::size_t> node(parent);
  auto find = [&parent](std::size_t i) {
    std::size_t r = i;
    while (parent[r] != r) r = parent[r];
    while (parent[i] != r) {
      const std::size_t up = parent[i];
      parent[i] = r;
      i = up;
    }
    return r;
  };
  const std::size_t m = steps.size();
  WardTree tree;
  tree.merge.resize(2 * m);
  tree.height.resize(m);
  std::vector<std::size_t> left(m), right(m);
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t ra = find(steps[i].a), rb = find(steps[i].b);
    // Singletons first, the lower point or the earlier merge first.
    const std::size_t u = std::min(node[ra], node[rb]);
    const std::size_t v = std::max(node[ra], node[rb]);
    left[i] = u;
    right[i] = v;
    tree.merge[i] =
        u < n ? -static_cast<int>(u + 1) : static_cast<int>(u - n + 1);
    tree.merge[i + m] =
        v < n ? -static_cast<int>(v + 1) : static_cast<int>(v - n + 1);
    tree.height[i] = std::sqrt(2.0 * steps[i].cost);
    parent[rb] = ra;
    node[ra] = n + i;
  }
  // Leaves left branch first, from the last merge down.
  tree.order.reserve(n);
  std::vector<std::size_t> todo;
  todo.push_back(m ? n + m - 1 : 0);
  while (!todo.empty()) {
    const std::size_t t = todo.back();
    todo.pop_back();
    if (t < n) {
      tree.order.push_back(static_cast<int>(t + 1));
    } else {
      todo.push_back(right[t - n]);
      todo.push_back(left[t - n]);
    }
  }
  return tree;
}

}  // namespace

WardTree ward_tree(const double* x, std::size_t n, std::size_t p,
                   const double* weights, const Run& run) {
  Chain clusters(x, n, p, weights);
  std::vector<std::size_t> active(n);  // the clusters' slots, ascending
  std::iota(active.begin(), active.end(), std::size_t(0));
  std::vector<std::size_t> point(active);  // a point of each slot's cluster
  std::vector<char> in_chain(n, 0);
  std::vector<std::size_t> chain;
  std::vector<Step> steps;
  steps.reserve(n ? n - 1 : 0);
  std::size_t since_poll = 0;
  const std::size_t threads = std::max(run.threads, 1);

  // The cheapest partner of slot a; per-block minima reduced in block
  // order, so every thread count finds the same one.
  auto nearest = [&](std::size_t a) {
    const std::size_t work = active.size() * clusters.p();
    if (threads == 1 || work < kThreadedWork) {
      since_poll += work;
      if (since_poll >= kPollWork) {
        since_poll = 0;
        if (run.poll) run.poll(steps.size());
      }
      return clusters.search(a, active, 0, active.size());
    }
    const RowBlocks blocks{0, active.size(),
                           (active.size() + threads - 1) / threads};
    std::vector<Best> found(blocks.count());
    const std::size_t merged = steps.size();
    run_blocks(blocks.count(), run.polled([&run, merged](std::size_t) {
      if (run.poll) run.poll(merged);
    }),
               [&](std::size_t b, const std::atomic<bool>&) {
                 found[b] =
                     clusters.search(a, active, blocks.begin(b), blocks.end(b));
               });
    Best best;
    for (const Best& f : found) best.take(f.cost, f.slot);
    return best;
  };

  while (active.size() > 1) {
    if (chain.empty()) {
      chain.push_back(active[0]);
      in_chain[active[0]] = 1;
    }
    for (;;) {
      const std::size_t a = chain.back();
      Best best = nearest(a);
      // The chain's previous cluster wins a tie, so the chain never cycles.
      if (chain.size() > 1) {
        const std::size_t prev = chain[chain.size() - 2];
        if (clusters.cost(a, prev) <= best.cost) break;
      }
      // Rounding may break reducibility: restart the chain from a cluster
      // it already holds rather than hold it twice.
      if (in_chain[best.slot]) {
        while (chain.back() != best.slot) {
          in_chain[chain.back()] = 0;
          chain.pop_back();
        }
        continue;
      }
      chain.push_back(best.slot);
      in_chain[best.slot] = 1;
    }
    const std::size_t a = chain.back();
    chain.pop_back();
    const std::size_t b = chain.back();
    chain.pop_back();
    in_chain[a] = in_chain[b] = 0;
    const std::size_t keep = std::min(a, b), gone = std::max(a, b);
    steps.push_back({point[keep], point[gone], clusters.cost(a, b)});
    clusters.join(keep, gone);
    active.erase(std::lower_bound(active.begin(), active.end(), gone));
  }
  if (run.poll) run.poll(steps.size());
  return dendrogram(std::move(steps), n);
}

}  // namespace trovamet
