// Nearest neighbours from a matrix product, exactly: see gemm.h.
//
// The data are centred (c_j = x_j - mu, rounded) and the product gives
// a = |c_i|^2 + |c_j|^2 - 2 c_i.c_j for every pair. With u = 2^-53, a is
// within E = e (|c_i|^2 + |c_j|^2) of the squared distance of the centred
// points (e of order 2 p u: the norms and the dot product in any order of
// sums, |c_i.c_j| <= (|c_i|^2 + |c_j|^2) / 2); that distance is within
// 2 u (|c_i| + |c_j|) of the distance of the points themselves (the
// centring's rounding); and the kernel's distance is within (p + 6) u of
// that, relatively. So a point whose lower bound is above the kernel's k-th
// distance so far cannot rank in; every other one is ranked by the kernel
// itself, by (distance, point), as neighbour_rows() ranks them. Each margin
// is taken with room to spare for the rounding of the test itself.
#include "gemm.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "kernel.h"
#include "nearest.h"

namespace trovamet {

namespace {

const double kUnit = 0x1p-53;
// Coordinates whose products and squared differences are normal numbers:
// nonzero ones within these magnitudes (and the centring keeps them so).
const double kLow = 1e-100, kHigh = 1e100;
// A block's rows, and at most the columns of one product: the product's
// panels stay in the second-level cache (a cache size, not a budget share).
const std::size_t kBlockRows = 384, kMaxColumns = 1024;

bool in_range(const double* X, std::size_t len) {
  for (std::size_t t = 0; t < len; ++t) {
    const double a = std::abs(X[t]);
    if (!(a == 0.0 || (a >= kLow && a <= kHigh))) return false;
  }
  return true;
}

// The centred data and the bound on the rounding of their product. C
// holds them point by point (p x n), Ct coordinate by coordinate (n x p):
// the product reads both in order.
struct Centred {
  const double* X;
  std::size_t p, n;
  std::vector<double> C, Ct, norm2, w;
  double rmax = 0.0, c, tiny;

  Centred(const double* X, std::size_t p, std::size_t n)
      : X(X), p(p), n(n), C(n * p), Ct(n * p), norm2(n), w(n) {
    std::vector<double> mu(p, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t k = 0; k < p; ++k) mu[k] += X[j * p + k];
    }
    for (std::size_t k = 0; k < p; ++k) mu[k] /= double(n);
    const double e = (4.0 * p + 64.0) * kUnit;
    for (std::size_t j = 0; j < n; ++j) {
      double s = 0.0;
      for (std::size_t k = 0; k < p; ++k) {
        const double v = X[j * p + k] - mu[k];
        C[j * p + k] = v;
        Ct[k * n + j] = v;
        s += v * v;
      }
      norm2[j] = s;
      w[j] = s * (1.0 - e);
      rmax = std::max(rmax, std::sqrt(s));
    }
    c = (p + 16.0) * kUnit;
    // Far below any squared distance of normal squares: for what
    // underflow the bound above does not count.
    tiny = 1e-290 * (p + 1.0);
  }

  // Row i's limit once its k-th distance so far is kth.
  double limit_of(std::size_t i, double kth) const {
    const double spare = 2 * kUnit * (std::sqrt(norm2[i]) + rmax);
    const double reach = (kth / (1.0 - c) + spare) * (1.0 + 4 * kUnit);
    return reach * reach * (1.0 + 4 * kUnit) - w[i] + tiny;
  }

  // Point j for row i, ranked by the kernel itself.
  void offer(NearestHeap& best, double& limit, std::size_t i,
             std::size_t j) const {
    const double v = finish_distance<Rescale::kTiny>(
        X, p, i, j, squares(X + i * p, X + j * p, p));
    if (best.offer(v, j) && best.full()) limit = limit_of(i, best.top());
  }
};

const double kInf = std::numeric_limits<double>::infinity();

// All the rows: each product of two blocks serves the rows of both. The
// run counts `steps` (its caller's blocks of rows); the pairs of blocks are
// reported as that share of them.
void all_rows(const Centred& cd, std::size_t keep, int* index, const Run& run,
              std::size_t steps) {
  const std::size_t n = cd.n, p = cd.p;
  const std::vector<double>&C = cd.C, &Ct = cd.Ct, &w = cd.w;
  // A row's heap and limit are its block's, under its block's lock; the
  // lists do not depend on the order in which the points are offered
  // (the k first by (distance, point) are kept, and a point passed over
  // is beyond a k-th distance at least as small as the last one).
  const std::size_t B = kBlockRows, nb = (n + B - 1) / B;
  std::vector<NearestHeap> best(n, NearestHeap(keep));
  std::vector<double> limit(n, kInf);
  std::vector<std::mutex> locks(nb);
  // The pairs of blocks by their distance apart, so that the threads
  // at work hold different blocks, and each row meets its own block
  // first.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  pairs.reserve(nb * (nb + 1) / 2);
  for (std::size_t d = 0; d < nb; ++d) {
    for (std::size_t a = 0; a + d < nb; ++a) pairs.emplace_back(a, a + d);
  }
  auto work = [&](std::size_t task, const std::atomic<bool>& stop) {
    if (stop.load(std::memory_order_relaxed)) return;
    const std::size_t a = pairs[task].first, b = pairs[task].second;
    const std::size_t a0 = a * B, na = std::min(n, a0 + B) - a0;
    const std::size_t b0 = b * B, nbb = std::min(n, b0 + B) - b0;
    // The limits are read under their blocks' locks only.
    std::vector<double> G(na * nbb), la(na), lb(nbb);
    cross_products(Ct.data() + a0, n, na, C.data() + b0 * p, nbb, p, G.data());
    {
      std::lock_guard<std::mutex> hold(locks[a]);
      std::copy(limit.begin() + a0, limit.begin() + a0 + na, la.begin());
    }
    {
      std::lock_guard<std::mutex> hold(locks[b]);
      std::copy(limit.begin() + b0, limit.begin() + b0 + nbb, lb.begin());
    }
    // (t, s): point a0 + t and point b0 + s, for the row of either.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> for_a, for_b;
    std::vector<std::uint32_t> at_a(na), at_b(na);
    for (std::size_t s = 0; s < nbb; ++s) {
      std::size_t ra = 0, rb = 0;
      passing_both(G.data() + s * na, na, w.data() + a0, la.data(), w[b0 + s],
                   lb[s], at_a.data(), &ra, at_b.data(), &rb);
      for (std::size_t q = 0; q < ra; ++q) for_a.emplace_back(at_a[q], s);
      if (a == b) continue;  // one tile, both ways: once
      for (std::size_t q = 0; q < rb; ++q) for_b.emplace_back(at_b[q], s);
    }
    // Each again against the limit of now, which may have fallen.
    auto take =
        [&](const std::vector<std::pair<std::uint32_t, std::uint32_t>>& found,
            bool rows_of_a) {
          for (const auto& ts : found) {
            const std::size_t i = rows_of_a ? a0 + ts.first : b0 + ts.second;
            const std::size_t j = rows_of_a ? b0 + ts.second : a0 + ts.first;
            if (i == j) continue;
            if (w[j] - 2.0 * G[ts.second * na + ts.first] > limit[i]) continue;
            cd.offer(best[i], limit[i], i, j);
          }
        };
    {
      std::lock_guard<std::mutex> hold(locks[a]);
      take(for_a, true);
    }
    std::lock_guard<std::mutex> hold(locks[b]);
    take(for_b, false);
  };
  const std::size_t npairs = pairs.size();
  const Run scaled = run.polled([&run, steps, npairs](std::size_t done) {
    if (run.poll) run.poll(npairs ? done * steps / npairs : steps);
  });
  run_blocks(npairs, scaled, work);
  for (std::size_t i = 0; i < n; ++i) best[i].take(index + i * keep);
}

// Rows r0 .. r1-1, in blocks of rows against blocks of all the points.
void some_rows(const Centred& cd, std::size_t keep, const RowBlocks& rows,
               int* index, const Run& run) {
  const std::size_t n = cd.n, p = cd.p;
  const std::vector<double>&C = cd.C, &Ct = cd.Ct, &w = cd.w;
  const std::size_t all = rows.r1 - rows.r0;
  const std::size_t nthreads = std::max(run.threads, 1);
  const std::size_t even = (all + 4 * nthreads - 1) / (4 * nthreads);
  const std::size_t br = std::max<std::size_t>(1, std::min(kBlockRows, even));
  const RowBlocks blocks = {rows.r0, rows.r1, br};
  // A block's products take br x bc doubles of its share of the budget.
  const std::size_t fit = run.share() / (sizeof(double) * br);
  const std::size_t bc =
      std::min(n, std::max<std::size_t>(64, std::min(fit, kMaxColumns)));

  auto work = [&](std::size_t b, const std::atomic<bool>& stop) {
    const std::size_t i0 = blocks.begin(b), i1 = blocks.end(b), nr = i1 - i0;
    std::vector<double> G(bc * nr);
    std::vector<std::uint32_t> at(bc), seeded;
    std::vector<std::pair<double, std::uint32_t>> order;
    std::vector<NearestHeap> best(nr, NearestHeap(keep));
    // Per row: a product test above `limit` passes the point over.
    std::vector<double> limit(nr, kInf);
    for (std::size_t j0 = 0; j0 < n; j0 += bc) {
      if (stop.load(std::memory_order_relaxed)) return;
      const std::size_t j1 = std::min(n, j0 + bc), nc = j1 - j0;
      cross_products(Ct.data() + j0, n, nc, C.data() + i0 * p, nr, p, G.data());
      for (std::size_t r = 0; r < nr; ++r) {
        const std::size_t i = i0 + r;
        const double* g = G.data() + r * nc;
        const double* wj = w.data() + j0;
        auto offer_t = [&](std::size_t t) {
          if (j0 + t != i) cd.offer(best[r], limit[r], i, j0 + t);
        };
        // A row's first points: those that look nearest go first, so that
        // the limit falls at once and few others are ranked by the kernel.
        seeded.clear();
        if (!best[r].full()) {
          order.resize(nc);
          for (std::size_t t = 0; t < nc; ++t) {
            order[t] = {wj[t] - 2.0 * g[t], std::uint32_t(t)};
          }
          const std::size_t need = std::min(nc, keep + 1 - best[r].size());
          std::nth_element(order.begin(), order.begin() + (need - 1),
                           order.end());
          for (std::size_t q = 0; q < need; ++q)
            seeded.push_back(order[q].second);
          std::sort(seeded.begin(), seeded.end());
          for (std::uint32_t t : seeded) offer_t(t);
        }
        const std::size_t count = passing(wj, g, nc, limit[r], at.data());
        for (std::size_t q = 0, s = 0; q < count; ++q) {
          const std::size_t t = at[q];
          while (s < seeded.size() && seeded[s] < t) ++s;
          if (s < seeded.size() && seeded[s] == t) continue;
          // The limit may have fallen since.
          if (wj[t] - 2.0 * g[t] <= limit[r]) offer_t(t);
        }
      }
    }
    for (std::size_t r = 0; r < nr; ++r) {
      best[r].take(index + (i0 - rows.r0 + r) * keep);
    }
  };
  run_blocks(blocks.count(), run, work);
}

}  // namespace

bool gemm_neighbours(const double* X, std::size_t p, std::size_t n,
                     std::size_t keep, const RowBlocks& rows, int* index,
                     const Run& run) {
  if (!gemm_available() || p == 0 || keep == 0 || n < 2) return false;
  if (!in_range(X, n * p)) return false;
  const Centred cd(X, p, n);
  if (rows.r0 == 0 && rows.r1 == n) {
    all_rows(cd, keep, index, run, rows.count());
  } else {
    some_rows(cd, keep, rows, index, run);
  }
  return true;
}

}  // namespace trovamet
