// Ward's tree ("ward.D2" on Euclidean distances) of the rows of a matrix,
// built from the data by the nearest-neighbour chain: clusters kept as
// centroids and sizes, O(n p) memory. Plain C++ on std types, no R.
#ifndef TROVAMET_WARD_H
#define TROVAMET_WARD_H

#include <cstddef>
#include <vector>

#include "run.h"

namespace trovamet {

// A tree in hclust's convention: merge (n - 1) x 2 by columns, singletons
// -1 .. -n, earlier merges 1 .. n - 1; heights ascending; the leaves'
// order as plot.hclust() draws them.
struct WardTree {
  std::vector<int> merge;
  std::vector<double> height;
  std::vector<int> order;
};

// The tree of the n rows of x (n x p, by columns), column k weighted by
// weights[k] (nullptr for none): the same as the data with column k
// multiplied by sqrt(weights[k]). Polls the run's poll with the merges
// done; the nearest-neighbour searches run on its threads.
WardTree ward_tree(const double* x, std::size_t n, std::size_t p,
                   const double* weights, const Run& run);

}  // namespace trovamet

#endif
