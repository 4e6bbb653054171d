// The row engine: rows of the distance matrix, a block of rows at a time,
// computed from the data or read in place from a `dist` object's lower
// triangle or a square matrix, and handed to a consumer column by column.
// Plain C++ on std types, no R: worker threads run all of it. Memory is
// O(block x clusters + n p), never n x n.
#ifndef TROVAMET_ENGINE_H
#define TROVAMET_ENGINE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel.h"
#include "metric.h"
#include "run.h"

namespace trovamet {

// Where the distances come from: the data (p x n), a dist object's lower
// triangle, or an n x n matrix. The values cross from R (source_kinds in
// R/engine.R), so they are fixed.
enum class SourceKind { kData = 0, kDist = 1, kMatrix = 2 };

// The distances of n points. D(i, j) is read as row i, column j.
struct DistanceSource {
  SourceKind kind;
  std::size_t n;         // points
  const double* mem;     // data (p x n), a dist's lower triangle, or n x n
  std::size_t p;         // coordinates, for data
  const Panels* panels;  // the data repacked, for data
  // For data, the metric; none is the Euclidean kernel of kernel.h. With a
  // metric, panels (if any) repack the metric's points.
  const Metric* metric = nullptr;

  // D(i, j) for the rows i = i0 .. i1-1 and the columns j = j0 .. j1-1
  // into out ((i1 - i0) x (j1 - j0), column-major); a point against itself
  // is 0 for data and dist.
  void columns(std::size_t j0, std::size_t j1, std::size_t i0, std::size_t i1,
               double* out) const;

  // As columns(), but for data each entry is the pair's key (see
  // PairOutput), and +inf for a point against itself.
  void keys(std::size_t j0, std::size_t j1, std::size_t i0, std::size_t i1,
            double* out) const;
};

// What R calls missing, passed in so that the engine needs no R headers.
struct Missing {
  double real;  // NA_REAL
  int integer;  // NA_INTEGER
};

// m clusterings of the n points: codes 1 .. G_c, column c of an n x m
// matrix, with the number of clusters and the sizes of each.
struct Clusterings {
  const int* codes;
  std::size_t n, m;
  std::vector<int> G;                           // clusters of each
  std::vector<std::vector<std::int64_t>> size;  // members of each cluster
  Clusterings(const int* codes, std::size_t n, std::size_t m);
};

struct ScoreOutput {
  double* width;
  int* neighbour;
  double* separation;
  double* diameter;
};

// The scratch of one row of a block of score_rows(), to size the blocks.
std::size_t score_row_bytes(const Clusterings& cl, bool silhouette, bool dunn);

// For rows r0 .. r1-1: the silhouette width and the nearest other cluster
// of every row and clustering (into out.width and out.neighbour, both
// (r1 - r0) x m column-major, unless null), and the smallest distance
// between clusters and the largest within one (out.separation and
// out.diameter, m each, unless null).
void score_rows(const DistanceSource& src, const Clusterings& cl,
                const RowBlocks& rows, const Missing& na, ScoreOutput out,
                const Run& run);

// The scratch of one row of a block of neighbour_rows() (and of the tree's
// blocks), to size the blocks.
inline std::size_t neighbour_row_bytes(std::size_t keep) {
  return (keep + 1) * (sizeof(double) + sizeof(std::size_t)) + sizeof(double);
}

// The keep nearest other points of rows r0 .. r1-1 (keep at most n - 1),
// nearest first, ties to the lower point, as 1-based point numbers, into
// index (keep x (r1 - r0), column-major). A NaN distance fails the call
// with a std::domain_error saying kNaNDistance.
extern const char* const kNaNDistance;
void neighbour_rows(const DistanceSource& src, std::size_t keep,
                    const RowBlocks& rows, int* index, const Run& run);

// The mean of each of the nr rows of x (nr x nc, column-major) into out:
// one running sum per row, added in column order from 0 (a single column
// is copied, so -0 stays), then divided by nc.
void row_means(const double* x, std::size_t nr, std::size_t nc, double* out);

// The n x n distance matrix of the data into D (column-major), the same bits
// as fill_distances(), blocks of columns on the run's threads.
void square_distances(const double* X, std::size_t p, std::size_t n, double* D,
                      const Run& run);

// The distances of every pair of the n points of X (p x n) into tri, in the
// lower-triangle order of a dist object (n (n - 1) / 2 of them, column j
// holding D(j + 1 .. n-1, j)), the same bits as square_distances(),
// blocks of columns on the run's threads.
void lower_distances(const double* X, std::size_t p, std::size_t n, double* tri,
                     const Run& run);

// The distances of every pair of src's points (data with a metric), blocks
// of columns on the run's threads: the n x n matrix into D (column-major)
// or, with `lower`, its lower triangle in a dist object's order.
void metric_distances(const DistanceSource& src, double* D, bool lower,
                      const Run& run);

// The first entry of a distance matrix (n x n, column-major) or of a dist
// object's lower triangle (dist) that is not a finite, non-negative number,
// or (matrix) whose mirror entry differs by more than rounding:
// |d[i, j] - d[j, i]| > kSymmetric * max(1, d[i, j], d[j, i]). "First" is in
// column-major order; i and j are 0-based rows and columns. A dist is read
// in stretches on the run's threads.
struct BadDistance {
  enum Kind { kNone = 0, kValue = 1, kAsymmetric = 2 };
  Kind kind;
  std::size_t i, j;
};
const double kSymmetric = 1e-12;
BadDistance check_distances(const double* d, std::size_t n, bool dist,
                            const Run& run);

}  // namespace trovamet

#endif
