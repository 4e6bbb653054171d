#' trovaMet: fast, exact cluster validity indices
#'
#' trovaMet scores clusterings and helps choose one. Its C++ core computes
#' every index exactly, from the data, a `dist` object or a distance
#' matrix, a block of rows at a time on every core, so the data may be far
#' larger than a matrix of their distances; the results do not depend on
#' the number of threads or workers.
#'
#' What it computes:
#' * [cluster_validity()] makes hierarchical, k-means and PAM clusterings
#'   (or takes yours) and scores them all by any of about 60 indices at
#'   once, with `print()`, [summary()][cluster_validity_methods] and
#'   [plot()][cluster_validity_methods] methods; [choose_k()] applies each
#'   index's rule for the number of clusters and takes the vote; the
#'   vignette "Choosing a clustering" shows them at work.
#' * One clustering, one index: [silhouette_width()] and [silhouettes()]
#'   (the width of every observation, with the silhouette plot),
#'   [dunn_index()], [calinski_harabasz()], [davies_bouldin()],
#'   [connectivity()] and [bios_index()], with [leave_one_out()] for the
#'   labellings BioS needs; [internal_indices()] gives every index of
#'   clusterCrit and NbClust ([indices_scatter], [indices_pairwise],
#'   [indices_consecutive]).
#' * Two labellings: [external_indices()], [adjusted_rand_index()],
#'   [normalized_mutual_info()] (every normalisation of scikit-learn and
#'   aricode), [adjusted_mutual_info()], [variation_of_information()] and
#'   [contingency_table()].
#' * The number of clusters by resampling: [gap_statistic()],
#'   [stability_measures()], [cluster_stability()],
#'   [prediction_strength()] and [consensus_clustering()].
#' * The building blocks: [distance_matrix()] (nine metrics, Gower's for
#'   mixed columns with `cluster::daisy()`'s types and weights through
#'   [gower_metric()], missing values left out), [euclidean_distance()],
#'   [nearest_neighbours()] and [row_means()].
#'
#' Long computations report progress the same way everywhere
#' ([trovaMet_progress]); the leave-one-out clusterings, the resamples, the
#' gap statistic's reference sets and the rows of large data run on the
#' workers of the user's [future::plan()] (see [leave_one_out()]).
#'
#' @section Options:
#' * `trovaMet.threads`: the threads of every routine when `threads` is not
#'   given (by default every core this process may use);
#' * `trovaMet.working_memory`: the MB the blocks of the routines may take
#'   (64 by default; the results do not depend on it);
#' * `trovaMet.futures`: `TRUE` or `FALSE` sends, or keeps, the rows of
#'   the data to the workers of the future plan (by default, large data on
#'   plans whose workers bring their own cores);
#' * `trovaMet.direct_max`: the most observations that `"hclust"` and
#'   `"pam"` cluster from their distances (10,000 by default);
#' * `trovaMet.tree`, `trovaMet.gemm`: `TRUE` or `FALSE` forces the k-d
#'   tree, or the candidates of a matrix product, of the neighbour search
#'   on or off (by default each is chosen by the size of the data).
#'
#' @keywords internal
#' @useDynLib trovaMet, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
