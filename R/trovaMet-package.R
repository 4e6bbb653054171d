#' trovaMet: fast, exact cluster validity indices
#'
#' trovaMet scores clusterings. Its C++ core computes the mean silhouette
#' width, the Dunn index and the BioS index of a clustering, and the
#' building blocks beside them.
#'
#' Key functions:
#' * [cluster_validity()] makes and scores many clusterings of the same
#'   data at once, with `print()`, [summary()][cluster_validity_methods]
#'   and [plot()][cluster_validity_methods] methods; the vignette
#'   "Choosing a clustering" shows it at work.
#' * [silhouette_width()], [dunn_index()], [calinski_harabasz()],
#'   [davies_bouldin()], [connectivity()] and [bios_index()] score one
#'   clustering; [leave_one_out()] builds the labellings that BioS needs;
#'   [silhouettes()] gives the width of every observation, with the
#'   silhouette plot.
#' * [adjusted_rand_index()], [normalized_mutual_info()] and
#'   [variation_of_information()] compare two labellings.
#' * [internal_indices()] and [external_indices()] compute every index of
#'   clusterCrit and NbClust; [choose_k()] applies each index's rule for the
#'   number of clusters and takes the vote; [gap_statistic()] is the gap
#'   statistic.
#' * [stability_measures()], [cluster_stability()], [prediction_strength()]
#'   and [consensus_clustering()] judge stability by resampling.
#' * [distance_matrix()], [euclidean_distance()], [nearest_neighbours()],
#'   [contingency_table()] and [row_means()] are the building blocks.
#'
#' @keywords internal
#' @useDynLib trovaMet, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
