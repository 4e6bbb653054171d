// The centroid and scatter pass: the sizes, centroids and scatter of the
// clusters of one clustering in passes over the data, O(n p) (O(n p^2) with
// the scatter matrices, O(n G p) with the other clusters' centroids). Plain
// C++ on std types, no R: worker threads run all of it.
#ifndef TROVAMET_SCATTER_H
#define TROVAMET_SCATTER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "run.h"

namespace trovamet {

// The data x (n x p, column-major, as R holds a matrix) and codes 1 .. G.
struct ScatterData {
  const double* x;
  std::size_t n, p;
  const int* codes;
  std::size_t G;
};

// What to compute beyond the centroids, the within sums and their roots.
struct ScatterWants {
  bool matrices;  // WG and T, p x p each
  bool each;      // every W_k, p x p each
  bool others;    // Wemmert-Gancarski's ratios to the nearest other centroid
  bool density;   // S_Dbw's densities about the centroids and midpoints
  bool pairs;     // the centroids' pairwise distances
};

struct ScatterResult {
  std::vector<double> size;      // G
  std::vector<double> centroid;  // p x G
  std::vector<double> mean;      // p
  std::vector<double> wgss;      // G: sum of ||x - m_k||^2 over cluster k
  std::vector<double> dsum;      // G: sum of ||x - m_k|| over cluster k
  std::vector<double> wdiag;     // p x G: the diagonals of W_k
  std::vector<double> tdiag;     // p: the diagonal of T
  double tdist = 0;              // sum of ||x - m|| over all points
  std::vector<double> WG;        // p x p, with matrices
  std::vector<double> W;         // p x p x G, with each
  std::vector<double> T;         // p x p, with matrices
  std::vector<double> ratio;     // G: sum of R(x) over cluster k, with others
  // Of the centroids' pairwise distances M (with pairs): each cluster's worst
  // Davies-Bouldin ratio (dsum / size of both over M) and its sum of M,
  // and the smallest and largest M.
  std::vector<double> db_worst;  // G
  std::vector<double> msum;      // G
  double mmin = 0, mmax = 0;
  double density = 0;  // mean over pairs of S_Dbw's density ratio
};

// Every sum is made in blocks of rows whose size depends on n, G and p
// only, added in block order: the bits depend neither on the run's threads
// nor on its working memory, which only sizes tables.
ScatterResult scatter_pass(const ScatterData& in, const ScatterWants& wants,
                           const Run& run);

}  // namespace trovamet

#endif
