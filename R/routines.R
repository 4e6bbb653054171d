# Internal bindings of the compiled routines, under the routines' own names.
# They pass their arguments through unchanged; the exported functions check
# and shape around them.

euclideanDistance <- function(x, y) {
  .Call(`_trovaMet_euclideanDistance`, x, y)
}

rowMeansC <- function(x) {
  .Call(`_trovaMet_rowMeansC`, x)
}

list_nn <- function(X, k) {
  .Call(`_trovaMet_list_nn`, X, k)
}

dist_mat <- function(X) {
  .Call(`_trovaMet_dist_mat`, X)
}

SilhouetteDistancecpp <- function(labels, d) {
  .Call(`_trovaMet_SilhouetteDistancecpp`, labels, d)
}

create_contingency_table <- function(a, b) {
  .Call(`_trovaMet_create_contingency_table`, a, b)
}

DunnIndexCpp <- function(labels, d) {
  .Call(`_trovaMet_DunnIndexCpp`, labels, d)
}

BioSIndexCpp <- function(clusterLabels, classLabels, leaveOneOutLabels) {
  .Call(`_trovaMet_BioSIndexCpp`, clusterLabels, classLabels, leaveOneOutLabels)
}

# The row engine's routines (src/engine.h): `x` is the data with points in
# columns, a dist object or a square matrix, as `kind` (a source_kinds
# value) says; `rows` is c(i0, i1), the 0-based rows i0 .. i1 - 1;
# `memory` the working memory in bytes (working_memory()).

score_rows <- function(x, kind, codes, rows, what, threads, progress,
                       memory = working_memory()) {
  .Call(`_trovaMet_score_rows`, x, kind, codes, rows, what, threads, progress,
        memory)
}

# `tree`: NA takes the k-d tree of the data where it is quicker, TRUE
# wherever its result is exact, FALSE never (the same lists either way);
# `gemm` likewise the candidates of a matrix product (src/gemm.h), where
# the tree is not taken. The lists come as an integer matrix, one column
# per row.
neighbour_rows <- function(x, kind, k, rows, threads, progress, tree = NA,
                           memory = working_memory(), gemm = NA) {
  .Call(`_trovaMet_neighbour_rows`, x, kind, k, rows, threads, progress, tree,
        memory, gemm)
}

square_distances <- function(X, threads, progress) {
  .Call(`_trovaMet_square_distances`, X, threads, progress)
}

# Every pair's distance of the points in the columns of X, in the order of
# stats::dist()'s lower triangle, as a plain double vector.
lower_distances <- function(X, threads, progress) {
  .Call(`_trovaMet_lower_distances`, X, threads, progress)
}

# The columns of an integer matrix as a list of integer vectors.
column_list <- function(m) {
  .Call(`_trovaMet_column_list`, m)
}

# A dist is read on `threads` threads.
check_distances <- function(d, threads = resolve_threads(NULL)) {
  .Call(`_trovaMet_check_distances`, d, threads)
}

# The BioS index of m clusterings at once (src/bios.h): `clusters` a list
# of m label vectors, `loo` a list of n labellings of (n - 1) x m labels,
# all integer or double without NA.
bios_indices <- function(clusters, classes, loo, threads, progress,
                         memory = working_memory()) {
  .Call(`_trovaMet_bios_indices`, clusters, classes, loo, threads, progress,
        memory)
}

# The Euclidean distance of two double vectors of one length, rescaled
# wherever the sum of squares is not a normal number.
vector_distance <- function(x, y) {
  .Call(`_trovaMet_vector_distance`, x, y)
}

# The row means of a double matrix, summed in column order.
mean_by_row <- function(x) {
  .Call(`_trovaMet_mean_by_row`, x)
}

# The (a, b, count) rows of the pairs of codes (integer, logical or whole
# doubles) of two labellings of one length, ordered by a then b: the
# numbers of create_contingency_table() for such codes.
count_pairs <- function(a, b, memory = working_memory(), threads = resolve_threads(NULL)) {
  .Call(`_trovaMet_count_pairs`, a, b, memory, threads)
}

# The centroid and scatter pass of one clustering (src/scatter.h): `x` the
# data (n x p doubles), `codes` integer 1..G, `wants` c(matrices, each,
# others, density, pairs): WG and T, every W_k, the ratios to the nearest
# other centroid, the densities of S_Dbw, the centroids' distances.
scatter_pass <- function(x, codes, G, wants, threads, memory = working_memory()) {
  .Call(`_trovaMet_scatter_pass`, x, codes, G, wants, threads, memory)
}

# The pairwise family's passes (src/pairwise.h) for one clustering of codes
# 1..G: list(sum, lo, hi) G x G of the distances within and between
# clusters; with `order`, the concordance counts s+ and s- (`counts` as
# exact decimal strings) and the C-index's sums s_min and s_max.
pairwise_scores <- function(x, kind, codes, order, threads, progress,
                            memory = working_memory()) {
  .Call(`_trovaMet_pairwise_scores`, x, kind, codes, order, threads, progress,
        memory)
}

# The contingency table of two labellings of codes as count_pairs() takes
# them, rows and columns in order of first appearance: list(n, cells, a, b,
# rows, cols, pairs), `a` and `b` the row and column (from 1) of each cell,
# `pairs` the exact pair counts c(yy, yn, ny, nn, a, b, all, cross) rounded
# once to doubles.
label_table <- function(a, b, memory = working_memory(), threads = resolve_threads(NULL)) {
  .Call(`_trovaMet_label_table`, a, b, memory, threads)
}

# The same pair counts of a table given by n, its row and column sums and
# its cells (whole doubles).
pair_counts <- function(n, rows, cols, cells) {
  .Call(`_trovaMet_pair_counts`, n, rows, cols, cells)
}

# The expected mutual information, in nats, of labellings of n
# observations with the cluster sizes `rows` and `cols`.
expected_mutual_info <- function(rows, cols, n, threads = resolve_threads(NULL)) {
  .Call(`_trovaMet_expected_mutual_info`, rows, cols, n, threads)
}

# Whether a double vector holds whole numbers in the integer range only.
whole_codes <- function(x) {
  .Call(`_trovaMet_whole_codes`, x)
}

# The distances of every pair of the data's points (points in columns)
# under the metric distance_source() attached to them: an n x n matrix, or
# with `lower` a plain vector in the order of a dist object's triangle.
metric_distances <- function(x, lower, threads, progress) {
  .Call(`_trovaMet_metric_distances`, x, lower, threads, progress)
}

# The distances of the neighbours in `index` (k x n, 1-based, as
# neighbour_rows() gives them) of the points in the columns of X, as the
# lists ranked them: a k x n double matrix.
neighbour_distances <- function(X, index) {
  .Call(`_trovaMet_neighbour_distances`, X, index)
}

# For every clustering (an n x m integer matrix of codes), each row's sum
# of distances to the power `power` over the later points of its cluster:
# a (i1 - i0) x m matrix (src/gap.h).
within_pair_rows <- function(x, kind, codes, rows, power, threads, progress,
                             memory = working_memory()) {
  .Call(`_trovaMet_within_pair_rows`, x, kind, codes, rows, power, threads, progress,
        memory)
}

# The pair statistics of consensus clustering (src/consensus.h) from a
# B x n integer matrix of labels (NA where not drawn) and the reference
# codes 1 .. G: list(pairs, item_sum, item_count), pairs[same + 1, both + 1]
# the number of pairs i < j drawn together `both` times and clustered
# together `same` times.
consensus_pairs <- function(labels, reference, G, threads, progress,
                            memory = working_memory()) {
  .Call(`_trovaMet_consensus_pairs`, labels, reference, G, threads, progress, memory)
}

# The pieces of DBCV (src/dbcv.h) of points sorted by cluster: `start` the
# 0-based first point of each cluster and then n, each cluster of at least
# two points; `dimension` the d of the core distances; `ties` TRUE breaks
# the trees' ties by the plain distance, FALSE by the order. list(core, internal,
# sparseness, separation): per point its core distance and whether it is
# inner to its cluster's tree, per cluster its sparseness and its least
# separation from another.
dbcv_scores <- function(x, kind, start, dimension, ties, threads, progress,
                        memory = working_memory()) {
  .Call(`_trovaMet_dbcv_scores`, x, kind, start, dimension, ties, threads, progress,
        memory)
}
