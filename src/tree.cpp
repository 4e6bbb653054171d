// A k-d tree of the points, searched exactly: every candidate's distance
// is the kernel's distance (Rescale::kTiny), candidates are ranked by
// (distance, point), and a cell is passed over only when no point in it can
// rank in.
#include "tree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel.h"
#include "nearest.h"

namespace trovamet {

namespace {

// Points per leaf.
const std::size_t kLeaf = 16;
// The largest coordinate and dimension for which no sum of squared
// differences overflows (32 * (2e150)^2 < 1.8e308), so that a distance is
// the root of its sum, or a rescaled pass of a sum that underflowed to 0.
const double kLargest = 1e150;
const std::size_t kDimsLimit = 32;
// A cell is passed over when its bound exceeds the k-th distance by this
// much: the bound is never above a distance (below), the slack is spare.
const double kSlack = 1e-9;
// Squares of distances from this one up are normal numbers.
const double kSmallest = 1e-150;

struct Node {
  double split;  // coordinate `dim` of the first point on the right
  int dim;       // -1 for a leaf
  std::uint32_t begin, end, right;  // points [begin, end); left is next
};

class Tree {
 public:
  Tree(const double* X, std::size_t p, std::size_t n)
      : p_(p), order_(n), points_(n * p) {
    for (std::size_t j = 0; j < n; ++j) order_[j] = std::uint32_t(j);
    nodes_.reserve(2 * (n / kLeaf + 1));
    std::vector<double> lo(p), hi(p);
    build(X, 0, n, lo, hi);
    for (std::size_t at = 0; at < n; ++at) {
      std::copy(X + order_[at] * p, X + order_[at] * p + p,
                points_.data() + at * p);
    }
  }

  std::size_t p() const { return p_; }
  const std::vector<Node>& nodes() const { return nodes_; }
  const double* point(std::size_t at) const { return &points_[at * p_]; }
  std::size_t number(std::size_t at) const { return order_[at]; }

 private:
  // Cuts [begin, end) at its middle across its widest coordinate: points on
  // the left are at most the split, points on the right at least it.
  void build(const double* X, std::size_t begin, std::size_t end,
             std::vector<double>& lo, std::vector<double>& hi) {
    const std::size_t id = nodes_.size();
    nodes_.push_back({0.0, -1, std::uint32_t(begin), std::uint32_t(end), 0});
    if (end - begin <= kLeaf) return;
    for (std::size_t k = 0; k < p_; ++k)
      lo[k] = hi[k] = X[order_[begin] * p_ + k];
    for (std::size_t at = begin + 1; at < end; ++at) {
      const double* x = X + order_[at] * p_;
      for (std::size_t k = 0; k < p_; ++k) {
        lo[k] = std::min(lo[k], x[k]);
        hi[k] = std::max(hi[k], x[k]);
      }
    }
    std::size_t dim = 0;
    for (std::size_t k = 1; k < p_; ++k) {
      if (hi[k] - lo[k] > hi[dim] - lo[dim]) dim = k;
    }
    if (!(hi[dim] > lo[dim])) return;  // all the same point: one leaf
    const std::size_t mid = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + mid,
                     order_.begin() + end,
                     [X, dim, this](std::uint32_t a, std::uint32_t b) {
                       return X[a * p_ + dim] < X[b * p_ + dim];
                     });
    nodes_[id].dim = int(dim);
    nodes_[id].split = X[order_[mid] * p_ + dim];
    build(X, begin, mid, lo, hi);
    nodes_[id].right = std::uint32_t(nodes_.size());
    build(X, mid, end, lo, hi);
  }

  std::size_t p_;
  std::vector<std::uint32_t> order_;  // point numbers in tree order
  std::vector<double> points_;        // their coordinates, in that order
  std::vector<Node> nodes_;
};

// The search for the keep nearest others of one point under the
// Euclidean kernel, or the Manhattan or maximum distance (K).
template <MetricKind K>
class Search {
 public:
  Search(const Tree& tree, std::size_t keep)
      : tree_(tree), p_(tree.p()), best_(keep) {}

  // Point i (coordinates q) against the tree; its neighbours, 1-based, into
  // out in (distance, point) order.
  void run(std::size_t i, const double* q, int* out) {
    i_ = i;
    q_ = q;
    reach_ = cut_sq_ = HUGE_VAL;
    std::fill(gap_, gap_ + p_, 0.0);
    visit(0);
    best_.take(out);
  }

 private:
  void visit(std::size_t id) {
    const Node& node = tree_.nodes()[id];
    if (node.dim < 0) return scan(node);
    const std::size_t d = std::size_t(node.dim);
    const double diff = q_[d] - node.split;
    const std::size_t left = id + 1, right = node.right;
    visit(diff < 0 ? left : right);
    // The far side lies wholly beyond the split in coordinate d: every
    // |y_d - q_d| there rounds to at least |split - q_d| (rounding is
    // monotone), so with the kernel's order of sums its bound is at most
    // any of its distances.
    const double old = gap_[d];
    gap_[d] = std::max(old, std::abs(diff));
    if (!passed_over(bound())) visit(diff < 0 ? right : left);
    gap_[d] = old;
  }

  // The gaps added, or their largest, in the order the distances add
  // theirs: rounding is monotone, so never above a distance in the cell.
  double bound() const {
    if (K == MetricKind::kEuclidean) {
      return two_sums(p_, [this](std::size_t k) { return gap_[k] * gap_[k]; });
    }
    double b = K == MetricKind::kMaximum ? -DBL_MAX : 0.0;
    for (std::size_t k = 0; k < p_; ++k) {
      b = K == MetricKind::kMaximum ? (gap_[k] > b ? gap_[k] : b) : b + gap_[k];
    }
    return b;
  }

  // Whether no point whose sum of squares is at least s can rank in. A
  // subnormal bound may have rounded up past a distance that the rescaled
  // pass gets right, so it passes nothing over.
  bool passed_over(double s) const {
    if (K != MetricKind::kEuclidean) return s > reach_;
    if (s > cut_sq_) return true;
    return cut_sq_ == HUGE_VAL && s >= DBL_MIN && std::sqrt(s) > reach_;
  }

  void scan(const Node& node) {
    if (K != MetricKind::kEuclidean) return scan_sums(node);
    for (std::size_t at = node.begin; at < node.end; ++at) {
      const std::size_t j = tree_.number(at);
      const double* y = tree_.point(at);
      const double* q = q_;
      // The kernel's own sum first: its root, where the kernel takes it,
      // is far above the k-th distance when the sum is above cut_sq_.
      const double s = two_sums(p_, [q, y](std::size_t k) {
        const double d = q[k] - y[k];
        return d * d;
      });
      if (s > cut_sq_ || j == i_) continue;
      // The kernel's root of that sum where it takes one; otherwise its
      // whole computation, the lower point first as the brute path has it.
      const double v = j < i_ ? finish<Rescale::kTiny>(s, y, q, p_)
                              : finish<Rescale::kTiny>(s, q, y, p_);
      if (best_.offer(v, j) && best_.full()) reach(best_.top());
    }
  }

  // The Manhattan or maximum distance of each point, its terms in
  // coordinate order as the brute rows add them: the same bits, and only a
  // distance above the k-th (exact, no slack) cannot rank in.
  void scan_sums(const Node& node) {
    for (std::size_t at = node.begin; at < node.end; ++at) {
      const std::size_t j = tree_.number(at);
      const double* y = tree_.point(at);
      double v = K == MetricKind::kMaximum ? -DBL_MAX : 0.0;
      for (std::size_t k = 0; k < p_; ++k) {
        const double d = std::fabs(q_[k] - y[k]);
        v = K == MetricKind::kMaximum ? (d > v ? d : v) : v + d;
      }
      if (v > reach_ || j == i_) continue;
      if (best_.offer(v, j) && best_.full()) reach_ = best_.top();
    }
  }

  // The k-th distance is now kth: a distance above reach_ cannot rank in,
  // nor a sum of squares above cut_sq_. For a kth too small to square
  // without underflow, only roots are compared (cut_sq_ stays infinite).
  void reach(double kth) {
    reach_ = kth * (1 + kSlack);
    if (kth >= kSmallest) cut_sq_ = kth * kth * (1 + kSlack);
  }

  const Tree& tree_;
  std::size_t p_, i_ = 0;
  const double* q_ = nullptr;
  double reach_ = HUGE_VAL, cut_sq_ = HUGE_VAL;
  double gap_[kDimsLimit];  // per coordinate, a floor of |y - q| in the cell
  NearestHeap best_;
};

// Whether every coordinate is finite and within kLargest.
bool moderate(const double* X, std::size_t len) {
  for (std::size_t t = 0; t < len; ++t) {
    if (!(std::abs(X[t]) <= kLargest)) return false;
  }
  return true;
}

}  // namespace

bool tree_neighbours(const double* X, std::size_t p, std::size_t n,
                     std::size_t keep, const RowBlocks& rows, int* index,
                     const Run& run, MetricKind metric) {
  if (metric != MetricKind::kEuclidean && metric != MetricKind::kManhattan &&
      metric != MetricKind::kMaximum) {
    return false;
  }
  if (p == 0 || p > kDimsLimit || keep == 0 || n > UINT32_MAX) return false;
  if (!moderate(X, n * p)) return false;
  const Tree tree(X, p, n);
  auto search_with = [&](auto kind) {
    auto work = [&](std::size_t b, const std::atomic<bool>& stop) {
      Search<decltype(kind)::value> search(tree, keep);
      for (std::size_t i = rows.begin(b); i < rows.end(b); ++i) {
        if (stop.load(std::memory_order_relaxed)) return;
        search.run(i, X + i * p, index + (i - rows.r0) * keep);
      }
    };
    run_blocks(rows.count(), run, work);
  };
  typedef std::integral_constant<MetricKind, MetricKind::kManhattan> Manhattan;
  typedef std::integral_constant<MetricKind, MetricKind::kMaximum> Maximum;
  typedef std::integral_constant<MetricKind, MetricKind::kEuclidean> Euclidean;
  if (metric == MetricKind::kManhattan) {
    search_with(Manhattan());
  } else if (metric == MetricKind::kMaximum) {
    search_with(Maximum());
  } else {
    search_with(Euclidean());
  }
  return true;
}

}  // namespace trovamet
