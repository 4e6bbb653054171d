// Density-Based Clustering Validation (Moulavi et al. 2014), exact: the
// all-points core distances, each cluster's minimum spanning tree over the
// mutual reachability distances, and the separation of the clusters' inner
// points. Plain C++ on std types, no R; see engine.h. Memory is O(n) beside
// the distances' source, never n x n.
#ifndef TROVAMET_DBCV_H
#define TROVAMET_DBCV_H

#include <cstddef>
#include <vector>

#include "engine.h"
#include "run.h"

namespace trovamet {

// The clusters as runs of the points: cluster c holds the points
// start[c] .. start[c + 1] - 1, at least two of them.
struct DbcvClusters {
  std::vector<std::size_t> start;  // G + 1 entries, start[G] == n
  int dimension;                   // d of the core distance, at least 1
  bool plain_ties;  // ties of the trees to the plain distance, else the order
  std::size_t count() const { return start.size() - 1; }
};

struct DbcvOutput {
  double* core;        // n: each point's all-points core distance
  int* internal;       // n: 1 where the point is inner to its cluster's tree
  double* sparseness;  // G: the density sparseness of each cluster
  double* separation;  // G: its smallest density separation to another
};

// The steps dbcv_scores() polls: its blocks of each pass.
std::size_t dbcv_steps(const DbcvClusters& cl, const Run& run);

// The pieces of DBCV for the clusters of src's points (see dbcv.cpp for
// the conventions). A NaN distance fails the call with a std::domain_error
// saying kNaNDistance.
void dbcv_scores(const DistanceSource& src, const DbcvClusters& cl,
                 DbcvOutput out, const Run& run);

}  // namespace trovamet

#endif
