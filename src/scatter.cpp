// The centroid and scatter pass (see scatter.h).
#include "scatter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel.h"

namespace trovamet {

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// Rows a block: a fixed size, so that the sums are added in the same order
// on any number of threads, unless the blocks' partial sums (`each`
// doubles a block) would pass kPartials doubles: then fewer, larger blocks.
// Not the working-memory budget, which must not change a bit.
const std::size_t kBlockRows = 4096;
const double kPartials = double(1 << 23);

RowBlocks scatter_blocks(std::size_t n, double each) {
  std::size_t rows = kBlockRows;
  const double fit = std::max(1.0, std::floor(kPartials / std::max(each, 1.0)));
  if (double(n) / rows > fit) rows = std::size_t(std::ceil(double(n) / fit));
  return {0, n, std::max<std::size_t>(rows, 1)};
}

// The row of point i into row, and minus `centre` into d; returns the
// distance (rescaled where the squares are not normal numbers, as every
// distance of the package) and its square as the plain sum into sq.
inline double centred_row(const double* x, std::size_t n, std::size_t p,
                          std::size_t i, const double* centre, double* row,
                          double* d, double& sq) {
  for (std::size_t j = 0; j < p; ++j) {
    row[j] = x[i + j * n];
    d[j] = row[j] - centre[j];
  }
  sq = two_sums(p, [d](std::size_t j) { return d[j] * d[j]; });
  return finish<Rescale::kTiny>(sq, row, centre, p);
}

// The distance of the point in row to `centre`.
inline double row_distance(const double* row, const double* centre,
                           std::size_t p) {
  return distance<Rescale::kTiny>(row, centre, p);
}

// Adds the upper triangle of d d' into M (p x p).
inline void add_outer(const double* d, std::size_t p, double* M) {
  for (std::size_t b = 0; b < p; ++b) {
    const double db = d[b];
    double* col = M + b * p;
    for (std::size_t a = 0; a <= b; ++a) col[a] += d[a] * db;
  }
}

// The lower triangle from the upper.
inline void mirror(double* M, std::size_t p) {
  for (std::size_t b = 0; b < p; ++b) {
    for (std::size_t a = b + 1; a < p; ++a) M[a + b * p] = M[b + a * p];
  }
}

template <class Work>
void each_block(const RowBlocks& rows, const Run& run, Work&& work) {
  run_blocks(rows.count(), run,
             [&](std::size_t b, const std::atomic<bool>&) { work(b); });
}

// Sums the nb partials of `len` doubles each in block order into out.
void add_partials(const std::vector<double>& part, std::size_t nb,
                  std::size_t len, double* out) {
  for (std::size_t b = 0; b < nb; ++b) {
    const double* from = part.data() + b * len;
    for (std::size_t t = 0; t < len; ++t) out[t] += from[t];
  }
}

// Each centroid, and the mean, into the range of its points' coordinates:
// a sum rounds, so the mean of three 0.1s is 0.1 + 2^-56, and a cluster of
// one repeated point would get a spread. A column a block, each with its
// own bounds, so that no two threads write near each other.
void into_range(const ScatterData& in, const Run& run, ScatterResult& out) {
  const std::size_t n = in.n, p = in.p, G = in.G;
  const int* codes = in.codes;
  each_block({0, p, 1}, run, [&](std::size_t j) {
    std::vector<double> lo(G, kInf), hi(G, -kInf);
    const double* col = in.x + j * n;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t k = codes[i] - 1;
      lo[k] = std::min(lo[k], col[i]);
      hi[k] = std::max(hi[k], col[i]);
    }
    for (std::size_t k = 0; k < G; ++k) {
      double& c = out.centroid[k * p + j];
      c = std::min(std::max(c, lo[k]), hi[k]);
    }
    const double all_lo = *std::min_element(lo.begin(), lo.end());
    const double all_hi = *std::max_element(hi.begin(), hi.end());
    out.mean[j] = std::min(std::max(out.mean[j], all_lo), all_hi);
  });
}

// First pass: the sizes, the centroids and the mean.
void centroid_pass(const ScatterData& in, const Run& run, ScatterResult& out) {
  const std::size_t n = in.n, p = in.p, G = in.G;
  const double* x = in.x;
  const int* codes = in.codes;
  // The sizes, the sums per cluster and over all points.
  const std::size_t len1 = G + G * p + p;
  const RowBlocks rows1 = scatter_blocks(n, double(len1));
  const std::size_t nb1 = rows1.count();
  std::vector<double> part(nb1 * len1, 0.0);
  each_block(rows1, run, [&](std::size_t b) {
    double* size = part.data() + b * len1;
    double* sum = size + G;
    double* all = sum + G * p;
    const std::size_t i0 = rows1.begin(b), i1 = rows1.end(b);
    for (std::size_t i = i0; i < i1; ++i) size[codes[i] - 1] += 1;
    // A column at a time, to read the data in order; each sum still adds
    // its rows in ascending order.
    for (std::size_t j = 0; j < p; ++j) {
      const double* col = x + j * n;
      double a = 0.0;
      for (std::size_t i = i0; i < i1; ++i) {
        sum[(codes[i] - 1) * p + j] += col[i];
        a += col[i];
      }
      all[j] = a;
    }
  });
  std::vector<double> total(len1, 0.0);
  add_partials(part, nb1, len1, total.data());
  out.size.assign(total.begin(), total.begin() + G);
  out.centroid.assign(total.begin() + G, total.begin() + G + G * p);
  out.mean.assign(total.begin() + G + G * p, total.end());
  for (std::size_t k = 0; k < G; ++k) {
    for (std::size_t j = 0; j < p; ++j) out.centroid[k * p + j] /= out.size[k];
  }
  for (std::size_t j = 0; j < p; ++j) out.mean[j] /= double(n);
  into_range(in, run, out);
}

// Second pass: the scatter about the centroids and about the mean.
void scatter_about(const ScatterData& in, const ScatterWants& wants,
                   const Run& run, ScatterResult& out) {
  const std::size_t n = in.n, p = in.p, G = in.G, pp = p * p;
  const double* x = in.x;
  const int* codes = in.codes;
  const double* centroid = out.centroid.data();
  const double* mean = out.mean.data();
  // Layout of a block's partials: wgss, dsum, wdiag, tdiag, tdist, then
  // WG and T (with matrices), each W_k (with each), then the ratios (with
  // others).
  const std::size_t at_wdiag = 2 * G, at_tdiag = at_wdiag + G * p;
  const std::size_t at_tdist = at_tdiag + p, at_WG = at_tdist + 1;
  const std::size_t at_T = at_WG + (wants.matrices ? pp : 0);
  const std::size_t at_W = at_T + (wants.matrices ? pp : 0);
  const std::size_t at_ratio = at_W + (wants.each ? G * pp : 0);
  const std::size_t len2 = at_ratio + (wants.others ? G : 0);
  const RowBlocks rows2 = scatter_blocks(n, double(len2));
  const std::size_t nb2 = rows2.count();
  std::vector<double> part(nb2 * len2, 0.0);
  each_block(rows2, run, [&](std::size_t b) {
    double* s = part.data() + b * len2;
    const std::size_t i0 = rows2.begin(b), i1 = rows2.end(b), w = i1 - i0;
    // The squared distances of the rows to their centroids and to the
    // mean, a column at a time, in column order.
    std::vector<double> own(w, 0.0), about(w, 0.0);
    double* wd = s + at_wdiag;
    double* td = s + at_tdiag;
    for (std::size_t j = 0; j < p; ++j) {
      const double* col = x + j * n;
      const double mj = mean[j];
      double t = 0.0;
      for (std::size_t i = i0; i < i1; ++i) {
        const std::size_t at = (codes[i] - 1) * p + j;
        const double dv = col[i] - centroid[at];
        const double dm = col[i] - mj;
        own[i - i0] += dv * dv;
        wd[at] += dv * dv;
        about[i - i0] += dm * dm;
        t += dm * dm;
      }
      td[j] = t;
    }
    std::vector<double> d(p), row(p);
    // The root of a sum of squares, rescaled where the squares are not
    // normal numbers, as every distance of the package.
    auto root = [&](double sq, std::size_t i, const double* centre) {
      if (plain_sum<Rescale::kTiny>(sq)) return std::sqrt(sq);
      for (std::size_t j = 0; j < p; ++j) row[j] = x[i + j * n];
      return rescaled_distance(row.data(), centre, p);
    };
    for (std::size_t i = i0; i < i1; ++i) {
      const std::size_t k = codes[i] - 1;
      s[k] += own[i - i0];
      s[G + k] += root(own[i - i0], i, centroid + k * p);
      s[at_tdist] += root(about[i - i0], i, mean);
    }
    if (!wants.matrices && !wants.each && !wants.others) return;
    for (std::size_t i = i0; i < i1; ++i) {
      const std::size_t k = codes[i] - 1;
      const double* c = centroid + k * p;
      double sq;
      const double dist = centred_row(x, n, p, i, c, row.data(), d.data(), sq);
      if (wants.matrices) add_outer(d.data(), p, s + at_WG);
      if (wants.each) add_outer(d.data(), p, s + at_W + k * pp);
      if (wants.others) {
        // The distance to the own centroid over that to the nearest other.
        double near = kInf;
        for (std::size_t o = 0; o < G; ++o) {
          if (o != k)
            near =
                std::min(near, row_distance(row.data(), centroid + o * p, p));
        }
        s[at_ratio + k] += dist / near;
      }
      if (wants.matrices) {
        centred_row(x, n, p, i, mean, row.data(), d.data(), sq);
        add_outer(d.data(), p, s + at_T);
      }
    }
  });
  std::vector<double> total(len2, 0.0);
  add_partials(part, nb2, len2, total.data());
  out.wgss.assign(total.begin(), total.begin() + G);
  out.dsum.assign(total.begin() + G, total.begin() + 2 * G);
  out.wdiag.assign(total.begin() + at_wdiag, total.begin() + at_tdiag);
  out.tdiag.assign(total.begin() + at_tdiag, total.begin() + at_tdist);
  out.tdist = total[at_tdist];
  if (wants.matrices) {
    out.WG.assign(total.begin() + at_WG, total.begin() + at_T);
    out.T.assign(total.begin() + at_T, total.begin() + at_W);
    mirror(out.WG.data(), p);
    mirror(out.T.data(), p);
  }
  if (wants.each) {
    out.W.assign(total.begin() + at_W, total.begin() + at_ratio);
    for (std::size_t k = 0; k < G; ++k) mirror(out.W.data() + k * pp, p);
  }
  if (wants.others) out.ratio.assign(total.begin() + at_ratio, total.end());
}

// The centroids' pairwise distances, a block of clusters at a time:
// O(G^2 p), only for the indices that need them.
void centroid_pairs(const ScatterData& in, const Run& run, ScatterResult& out) {
  const std::size_t p = in.p, G = in.G;
  const double* centroid = out.centroid.data();
  out.db_worst.assign(G, 0.0);
  out.msum.assign(G, 0.0);
  std::vector<double> low(G, kInf), high(G, -kInf);
  // About 2^16 distance terms a block, so that interrupts are seen soon.
  const RowBlocks pairs = {0, G, std::max<std::size_t>(1, 65536 / (G * p + 1))};
  each_block(pairs, run, [&](std::size_t b) {
    for (std::size_t a = pairs.begin(b); a < pairs.end(b); ++a) {
      const double sa = out.dsum[a] / out.size[a];
      double worst = -kInf, sum = 0.0;
      for (std::size_t o = 0; o < G; ++o) {
        if (o == a) continue;
        const double m =
            distance<Rescale::kTiny>(centroid + a * p, centroid + o * p, p);
        const double r = (sa + out.dsum[o] / out.size[o]) / m;
        // Two clusters of one same point (0 / 0) are no pair to compare, as
        // clusterCrit and scikit-learn take it; 0 / 0 is the only NaN.
        if (r > worst) worst = r;
        sum += m;
        if (m < low[a]) low[a] = m;
        if (m > high[a]) high[a] = m;
      }
      // No pair to compare only where every point is the same.
      out.db_worst[a] =
          worst == -kInf ? std::numeric_limits<double>::quiet_NaN() : worst;
      out.msum[a] = sum;
    }
  });
  out.mmin = *std::min_element(low.begin(), low.end());
  out.mmax = *std::max_element(high.begin(), high.end());
}

// S_Dbw's density ratios, from the centroids and the within diagonals.
void density_pass(const ScatterData& in, const Run& run, ScatterResult& out) {
  const std::size_t n = in.n, p = in.p, G = in.G;
  const double* x = in.x;
  const int* codes = in.codes;
  const double* centroid = out.centroid.data();
  // S_Dbw: the points of clusters a and b within sigma of the centroid of
  // a, of b and of their midpoint, counted exactly (in any order).
  // The norms of the clusters' variance vectors as distances from 0, so
  // rescaled where the squares of the variances leave the normal range.
  double spread = 0.0;
  std::vector<double> var(p), zero(p, 0.0);
  for (std::size_t k = 0; k < G; ++k) {
    for (std::size_t j = 0; j < p; ++j) {
      var[j] = out.wdiag[k * p + j] / out.size[k];
    }
    spread += distance<Rescale::kTiny>(var.data(), zero.data(), p);
  }
  const double sigma = std::sqrt(spread) / double(G);
  // The members of each cluster in row order (a counting sort), so that
  // each pair of clusters reads its own points only: O(n G p) in all,
  // O(n + G) memory.
  std::vector<std::size_t> start(G + 1, 0), member(n);
  for (std::size_t i = 0; i < n; ++i) ++start[codes[i]];
  for (std::size_t k = 0; k < G; ++k) start[k + 1] += start[k];
  {
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < n; ++i) member[next[codes[i] - 1]++] = i;
  }
  // The density ratio of the pair (a, b).
  auto pair_ratio = [&](std::size_t a, std::size_t b, double* row,
                        double* mid) {
    const double *ca = centroid + a * p, *cb = centroid + b * p;
    for (std::size_t j = 0; j < p; ++j) mid[j] = (ca[j] + cb[j]) / 2;
    std::int64_t near_a = 0, near_b = 0, near_mid = 0;
    for (std::size_t k : {a, b}) {
      for (std::size_t t = start[k]; t < start[k + 1]; ++t) {
        const std::size_t i = member[t];
        for (std::size_t j = 0; j < p; ++j) row[j] = x[i + j * n];
        near_a += distance<Rescale::kTiny>(row, ca, p) < sigma;
        near_b += distance<Rescale::kTiny>(row, cb, p) < sigma;
        near_mid += distance<Rescale::kTiny>(row, mid, p) < sigma;
      }
    }
    return double(near_mid) / double(std::max(near_a, near_b));
  };
  // For cluster a, the sum over b > a of its pairs' ratios, added in
  // order of b. A block per pair while a table of their ratios fits the
  // working memory (so that a few clusters still keep every thread busy),
  // else a block per cluster a; the same sums either way.
  std::vector<double> by_first(G, 0.0);
  const double npairs = double(G) * double(G - 1) / 2;
  if (npairs * 3 * sizeof(std::size_t) <= run.bytes) {
    const std::size_t np = std::size_t(npairs);
    std::vector<std::size_t> first(np), second(np);
    for (std::size_t a = 0, t = 0; a < G; ++a) {
      for (std::size_t b = a + 1; b < G; ++b, ++t) {
        first[t] = a;
        second[t] = b;
      }
    }
    std::vector<double> ratio(np);
    each_block({0, np, 1}, run, [&](std::size_t t) {
      std::vector<double> row(p), mid(p);
      ratio[t] = pair_ratio(first[t], second[t], row.data(), mid.data());
    });
    for (std::size_t t = 0; t < np; ++t) by_first[first[t]] += ratio[t];
  } else {
    each_block({0, G, 1}, run, [&](std::size_t a) {
      std::vector<double> row(p), mid(p);
      double sum = 0.0;
      for (std::size_t b = a + 1; b < G; ++b) {
        sum += pair_ratio(a, b, row.data(), mid.data());
      }
      by_first[a] = sum;
    });
  }
  double sum = 0.0;
  for (std::size_t a = 0; a < G; ++a) sum += by_first[a];
  out.density = sum / (double(G) * double(G - 1) / 2);
}

}  // namespace

ScatterResult scatter_pass(const ScatterData& in, const ScatterWants& wants,
                           const Run& run) {
  ScatterResult out;
  centroid_pass(in, run, out);
  scatter_about(in, wants, run, out);
  if (wants.pairs) centroid_pairs(in, run, out);
  if (wants.density) density_pass(in, run, out);
  return out;
}

}  // namespace trovamet
