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

distance_matrix_threads <- function(X, threads, progress) {
  .Call(`_trovaMet_distance_matrix_threads`, X, threads, progress)
}

# Every pair's distance of the points in the columns of X, in the order of
# stats::dist()'s lower triangle, as a plain double vector.
dist_threads <- function(X, threads, progress) {
  .Call(`_trovaMet_dist_threads`, X, threads, progress)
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
bios_index_threads <- function(clusters, classes, loo, threads, progress,
                               memory = working_memory()) {
  .Call(`_trovaMet_bios_index_threads`, clusters, classes, loo, threads, progress,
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
count_pairs <- function(a, b, memory = working_memory()) {
  .Call(`_trovaMet_count_pairs`, a, b, memory)
}

# The distances of the neighbours in `index` (k x n, 1-based, as
# neighbour_rows() gives them) of the points in the columns of X, as the
# lists ranked them: a k x n double matrix.
neighbour_distances <- function(X, index) {
  .Call(`_trovaMet_neighbour_distances`, X, index)
}
