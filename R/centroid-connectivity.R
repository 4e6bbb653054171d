#' Calinski-Harabasz index of a clustering
#'
#' The variance ratio criterion of Calinski and Harabasz (1974): the
#' between-cluster dispersion B = sum over clusters of n_c ||m_c - m||^2
#' and the within-cluster dispersion W = sum over observations of
#' ||x_i - m_c(i)||^2, each divided by its degrees of freedom:
#' CH = (B / (k - 1)) / (W / (n - k)), for n observations in k clusters
#' with centroids m_c and overall mean m, in Euclidean geometry. Compact,
#' well-separated clusters score high; higher is better. It is computed from
#' the centroids in a pass over the data, without a distance matrix.
#'
#' @inheritParams silhouette_width
#' @param x The data, one observation per row: a numeric matrix, a data
#'   frame of numeric columns or a matrix of the Matrix package (made
#'   dense), with at least one column and finite values.
#' @return A single non-negative number. `NA` for fewer than 2 or more
#'   than n - 1 clusters, where the index is undefined (see Number of
#'   clusters); `Inf` when every cluster is one repeated point but the
#'   clusters' points differ (W = 0 < B), the limit of the ratio and the
#'   best a clustering can score, as clusterCrit gives it (scikit-learn's
#'   `calinski_harabasz_score` gives 1); `NaN` when every point is the same
#'   (W = B = 0). With noise points left out, its attribute `coverage`
#'   holds the share of clustered points.
#' @inheritSection silhouette_width Number of clusters
#' @inheritSection silhouette_width Noise points
#' @section Where NbClust departs:
#' With one variable, NbClust (3.0.1) takes the first member of each
#' cluster for its centroid (a one-column subset drops to a vector, of
#' which it keeps one value), and its CH comes out wrong; here, as in
#' clusterCrit and fpc, the centroid is the mean:
#' ```
#' x <- as.matrix(faithful["eruptions"])
#' l <- cutree(hclust(dist(x), "ward.D2"), 2)
#' calinski_harabasz(l, x)   # 2396.452, as clusterCrit and fpc::calinhara()
#' NbClust::NbClust(x, method = "ward.D2", index = "ch", min.nc = 2,
#'                  max.nc = 3)$All.index[["2"]]   # 482.558
#' ```
#' @references Calinski, T. and Harabasz, J. (1974). A dendrite method for
#'   cluster analysis. *Communications in Statistics*, 3(1), 1-27.
#'   \doi{10.1080/03610927408827101}
#' @seealso `clusterCrit::intCriteria()` and `fpc::cluster.stats()` (its
#'   `ch`), [davies_bouldin()], [cluster_validity()] for many clusterings.
#' @examples
#' x <- scale(iris[, 1:4])
#' calinski_harabasz(kmeans(x, centers = x[c(1, 51, 101), ])$cluster, x)
#' @export
calinski_harabasz <- function(labels, x, noise = "exclude", noise_label = NULL, k = NULL) {
  if (!is.null(k)) labels <- cut_tree(labels, k, user_call())
  centroid_index(labels, x, "calinski_harabasz", user_call(), noise, noise_label)
}

#' Davies-Bouldin index of a clustering
#'
#' The mean, over clusters, of the worst ratio of within-cluster scatter to
#' between-cluster separation (Davies and Bouldin 1979):
#' DB = (1 / k) sum over c of max over c' != c of (S_c + S_c') / M_cc',
#' where S_c is the mean Euclidean distance of the members of cluster c to
#' its centroid and M_cc' the Euclidean distance between the centroids of c
#' and c'. This is the usual definition, as `clusterCrit` and scikit-learn
#' compute it. Compact, well-separated clusters score low; lower is better.
#' It needs the data and the centroids only, not a distance matrix.
#'
#' @inheritParams calinski_harabasz
#' @return A single non-negative number. `NA` for fewer than 2 or more
#'   than n - 1 clusters, where the index is undefined (see Number of
#'   clusters); `Inf` when two clusters share their centroid, as clusterCrit
#'   gives it (they are not separated at all; scikit-learn's
#'   `davies_bouldin_score` passes over such a pair). Two clusters that are
#'   both one same point (a ratio 0 / 0) are no pair to compare and are
#'   passed over, as clusterCrit and scikit-learn pass them; `NaN` when
#'   every point is the same, where no pair is left (both peers give 0).
#'   With noise points left out, its attribute `coverage` holds the share
#'   of clustered points.
#' @inheritSection silhouette_width Number of clusters
#' @inheritSection silhouette_width Noise points
#' @references Davies, D. L. and Bouldin, D. W. (1979). A cluster
#'   separation measure. *IEEE Transactions on Pattern Analysis and Machine
#'   Intelligence*, PAMI-1(2), 224-227. \doi{10.1109/TPAMI.1979.4766909}
#' @seealso `clusterCrit::intCriteria()`, [calinski_harabasz()],
#'   [cluster_validity()] for many clusterings.
#' @examples
#' x <- scale(iris[, 1:4])
#' davies_bouldin(kmeans(x, centers = x[c(1, 51, 101), ])$cluster, x)
#' @export
davies_bouldin <- function(labels, x, noise = "exclude", noise_label = NULL, k = NULL) {
  if (!is.null(k)) labels <- cut_tree(labels, k, user_call())
  centroid_index(labels, x, "davies_bouldin", user_call(), noise, noise_label)
}

#' Connectivity of a clustering
#'
#' How often observations are put in a different cluster from their
#' nearest neighbours (Handl, Knowles and Kell 2005): every observation i
#' adds 1 / j for each j = 1, ..., L such that its j-th nearest neighbour
#' (by the distance under `metric`, Euclidean by default, ties broken by
#' row number, as [nearest_neighbours()] orders them) lies in another
#' cluster. The result
#' is between 0 and n times the L-th harmonic number; lower is better.
#'
#' @inheritParams calinski_harabasz
#' @param neighbours L, the number of nearest neighbours each observation
#'   is checked against: a single whole number of at least 1 (at most
#'   n - 1 are used).
#' @param metric,p The distance of the neighbour search and its power, as
#'   for [silhouette_width()]; `x` may then hold `NA` and, for `"gower"`,
#'   logical, factor and ordered columns.
#' @param threads The number of threads for the neighbour search, or
#'   `NULL` for the default (see [silhouette_width()]).
#' @inheritParams trovaMet_progress
#' @return A single non-negative number; `NA` for fewer than 2 or more
#'   than n - 1 clusters, where the index is undefined (see Number of
#'   clusters). With noise points left out, the neighbours are searched
#'   among the clustered points, and the attribute `coverage` holds their
#'   share.
#' @inheritSection silhouette_width Number of clusters
#' @inheritSection silhouette_width Noise points
#' @section clValid attached:
#' clValid exports a `connectivity()` of its own, with other arguments:
#' attached after trovaMet (`library(clValid)`), it masks this one, and a
#' call such as `connectivity(labels, x, neighbours = 10)` fails with
#' "unused argument". Call `trovaMet::connectivity()` then. The
#' `connectivity` column of [cluster_validity()] never depends on what is
#' attached.
#' @references Handl, J., Knowles, J. and Kell, D. B. (2005).
#'   Computational cluster validation in post-genomic data analysis.
#'   *Bioinformatics*, 21(15), 3201-3212.
#'   \doi{10.1093/bioinformatics/bti517}
#' @seealso `clValid::connectivity()`, [nearest_neighbours()],
#'   [cluster_validity()] for many clusterings.
#' @examples
#' x <- scale(USArrests)
#' connectivity(cutree(hclust(dist(x), "average"), k = 3), x)
#' @export
connectivity <- function(labels, x, neighbours = 10, metric = "euclidean", p = 2,
                         threads = NULL, progress = interactive(), noise = "exclude",
                         noise_label = NULL, k = NULL) {
  call <- user_call()
  check_given(c("labels", "x"), call)
  labels <- cut_tree(labels, k, call)
  metric <- check_metric(metric, p, call)
  x <- as_metric_data(x, metric, "x", call)
  resolved <- noise_labels(labels, noise, noise_label, call, n = nrow(x),
                           per = "row of `x`")
  codes <- as_label_codes(resolved$labels, "labels", call)
  x <- keep_rows(x, resolved$keep)
  neighbours <- check_count(neighbours, "neighbours", 1, call)
  threads <- check_threads(threads, call)
  progress <- check_progress(progress, call)
  if (!has_defined_indices(codes)) return(with_coverage(NA_real_, resolved))
  with_coverage(connectivity_scores(list(codes), neighbour_lists(x, neighbours, threads,
                                                                 progress, metric)),
                resolved)
}

centroid_index <- function(labels, x, index, call, noise, noise_label) {
  src <- data_arguments(labels, x, call, noise = noise, noise_label = noise_label)
  with_coverage(scatter_indices(src$codes, src$x, index)[[index]], src$noise)
}

# The checked data and the codes of the labels, one per row of the data
# (the rows of the clustered points under `noise = "exclude"`).
data_arguments <- function(labels, x, call, env = parent.frame(), noise = "exclude",
                           noise_label = NULL) {
  check_given(c("labels", "x"), call, env)
  x <- as_data_matrix(x, "x", call)
  resolved <- noise_labels(labels, noise, noise_label, call, n = nrow(x),
                           per = "row of `x`")
  list(x = keep_rows(x, resolved$keep), codes = as_label_codes(resolved$labels, "labels", call),
       noise = resolved)
}

# The connectivity of each clustering in `codes` (a list), weighting the
# j-th neighbour by 1 / j.
connectivity_scores <- function(codes, nn) {
  weight <- 1 / seq_len(nrow(nn))
  vapply(codes, function(l) {
    sum((l[nn] != rep(l, each = nrow(nn))) * weight)
  }, 0)
}

connectivity_index_info <- function() {
  index_info("connectivity", "min", nbclust = FALSE, needs_x = TRUE, family = "neighbours")
}

# cluster_validity()'s connectivity column, from the neighbours of `x`.
connectivity_family <- function() {
  list(indices = "connectivity", score = function(ctx, which) {
    list(values = list(connectivity = ctx$fill(if (length(ctx$scored)) {
      connectivity_scores(ctx$scored, neighbour_lists(ctx$x, ctx$neighbours, ctx$threads,
                                                      ctx$progress, ctx$metric))
    })))
  })
}
