#' Density-Based Clustering Validation (DBCV)
#'
#' DBCV (Moulavi et al., 2014) judges clusters of any shape by density: it
#' compares how sparse each cluster is inside with how far, in density,
#' it lies from the others. Each observation's all-points core distance
#' is (sum over the other n_C - 1 members j of its cluster of (1 / d(o,
#' j))^D / (n_C - 1))^(-1 / D), with D the dimension of the data; the
#' mutual reachability distance of two observations is the largest of
#' their distance and their two core distances. A cluster's density
#' sparseness is the largest edge between inner points (degree above 1)
#' of its minimum spanning tree over those distances; the density
#' separation of two clusters is the smallest of them between their inner
#' points. A cluster scores (separation - sparseness) / max(separation,
#' sparseness), its smallest separation from another cluster taken, and
#' DBCV is the mean of these weighted by the clusters' sizes over all n
#' observations, noise included: between -1 and 1, higher is better. It
#' is computed exactly, with no distance matrix: the time grows as the
#' sum of the squared cluster sizes plus the square of the number of inner
#' points (times the columns of `x`), the memory as n.
#'
#' @param labels The cluster of each observation, as for
#'   [silhouette_width()]; `NA` marks noise, as do the values of
#'   `noise_label`.
#' @param x The data: a numeric matrix or data frame, one observation per
#'   row, as for [silhouette_width()] (for `metric = "gower"` also factor
#'   and logical columns). Leave it out when giving `d`.
#' @param d Instead of `x`, the distances: a `dist` object or a square
#'   numeric matrix, one row per label, with `dimension` given. Unless the
#'   labels come sorted with no noise, they are copied as a matrix in the
#'   clusters' order (8 n^2 bytes, twice that for a moment from a `dist`).
#' @inheritParams silhouette_width
#' @param dimension The D of the core distances, a single whole number of
#'   at least 1: by default the number of columns of `x`; it must be given
#'   with `d`.
#' @param ties How the minimum spanning trees break ties of the mutual
#'   reachability distances: `"distance"` (the default) by the plain
#'   distance, then the data's order; `"order"` by the data's order alone,
#'   as the authors' code and dbscan's `dbcv()` do (see Conventions).
#' @param noise What the noise points count as: `"exclude"` (the default)
#'   leaves them out of every cluster while they count in n, as in the
#'   paper, so that noise lowers the score; `"cluster"` scores them as one
#'   more cluster; `"singletons"` as a cluster each, which DBCV leaves out
#'   (see Conventions), so it gives the same value as `"exclude"`.
#' @param noise_label The label values that mark noise beside `NA`, such
#'   as `-1` from scikit-learn or `0` from dbscan; `NULL` (the default):
#'   none.
#' @return A single number between -1 and 1; `NA` with fewer than two
#'   clusters of at least two observations; `NaN` when a cluster and its
#'   nearest other are both of sparseness and separation 0 (duplicates on
#'   either side). With noise points left out, their share is the attribute
#'   `coverage`, as for the other indices (the points still count in the
#'   weights, as the paper says).
#' @section Conventions: Where the paper leaves room, this function takes:
#' * An observation with a duplicate in its cluster (a distance 0) has core
#'   distance 0: the limit of the paper's sum as that distance goes to 0.
#'   The authors' MATLAB code and the hdbscan Python package leave zero
#'   distances out of the sum (still dividing by n_C - 1), which makes the
#'   core distance of a duplicated point larger, not smaller.
#' * A cluster of one observation has no core distance (n_C - 1 = 0): it
#'   counts as noise, in n only, as in the authors' code. dbscan's
#'   `dbcv()` also takes clusters of two as noise; here, as in the authors'
#'   code, a cluster of two has its one edge as sparseness and both its
#'   points as inner points.
#' * A tree with no edge between two inner points (a star) takes its
#'   largest edge as the sparseness, as the authors' code and hdbscan do.
#' * Mutual reachability distances tie often (every pair closer than a core
#'   distance is at that core distance), and the tree's inner points, so
#'   the value, depend on which of the tied edges it takes. Ties are broken
#'   by the plain distance, so that for data without exactly equal
#'   distances the value does not depend on the order of the observations;
#'   the remaining ties go to the first observation in the data's order
#'   (Prim's tree from each cluster's first observation). The authors' code
#'   and dbscan's break every tie by the order alone (`ties = "order"`):
#'   each observation then hangs from the first of the tree's observations
#'   that offer its key, the trees become stars around the first
#'   observations of each cluster, and those are the inner points, so the
#'   same clusters in another row order can score otherwise (0.61 to 0.73
#'   on one example of 62 observations in three clusters); on the first
#'   example below (`set.seed(1)`) `"distance"` gives 0.44 over 68 inner
#'   points and `"order"` 0.84 over 28, most of them among the first rows
#'   of each cluster.
#' * The distances are those of `metric`, Euclidean by default, as in the
#'   paper. The authors' code takes squared Euclidean distances; that value
#'   is `dbcv_index(labels, d = dist(x)^2, dimension = ncol(x))`.
#' * Fewer than two clusters of two or more give `NA`, as the other
#'   indices; the authors' code gives 0 and dbscan's -1.
#' @references Moulavi, D., Jaskowiak, P. A., Campello, R. J. G. B., Zimek,
#'   A. and Sander, J. (2014). Density-based clustering validation. In
#'   *Proceedings of the 2014 SIAM International Conference on Data Mining*,
#'   839-847. \doi{10.1137/1.9781611973440.96}
#' @seealso `dbscan::dbcv()` (dbscan 1.2 and later), [silhouette_width()],
#'   [cluster_validity()] (`indices = "dbcv"`).
#' @examples
#' x <- rbind(matrix(rnorm(100, 0), 50), matrix(rnorm(100, 5), 50))
#' dbcv_index(rep(1:2, each = 50), x)
#' # Noise (NA) lowers the score: it counts in n.
#' labels <- rep(1:2, each = 50)
#' labels[c(1:5, 51:55)] <- NA
#' dbcv_index(labels, x)
#' @export
dbcv_index <- function(labels, x = NULL, d = NULL, metric = "euclidean", p = 2,
                       dimension = NULL, ties = "distance", noise = "exclude",
                       noise_label = NULL, threads = NULL, progress = interactive(),
                       k = NULL) {
  call <- user_call()
  check_given("labels", call)
  labels <- cut_tree(labels, k, call)
  if (is.null(x) == is.null(d)) {
    abort(c("x", "d"), "must be given one of them: the data or the distances", call = call)
  }
  labels <- clustering_labels(labels, "labels", call)
  noise <- check_noise(noise, call)
  threads <- check_threads(threads, call)
  progress <- check_progress(progress, call)
  metric <- check_metric(metric, p, call)
  n <- length(labels)
  if (!is.null(x)) {
    x <- as_metric_data(x, metric, "x", call, d_hint = TRUE)
    if (nrow(x) != n) {
      abort("labels", sprintf("must have one label per row of `x` (%d)", nrow(x)), n,
            call = call)
    }
    dimension <- dimension %||% ncol(x)
  } else {
    check_metric_for_d(metric, call)
    d <- as_distance_matrix(d, n, "d", call)
    if (is.null(dimension)) {
      abort("dimension", "must be given with `d`: the number of columns of the data",
            call = call)
    }
  }
  dimension <- check_count(dimension, "dimension", 1, call)
  if (!(is.character(ties) && length(ties) == 1 && !is.na(ties) &&
        ties %in% c("distance", "order"))) {
    abort("ties", "must be \"distance\" or \"order\"", describe(ties), call = call)
  }
  resolved <- noise_labels(labels, noise, noise_label, call, n = n,
                           per = if (is.null(x)) "observation" else "row of `x`")
  codes <- as_label_codes(resolved$labels, "labels", call)
  score <- dbcv_pieces(codes, resolved$keep %||% seq_len(n), n, x, d, metric, dimension,
                       ties == "distance", threads, progress)$score
  with_coverage(score, resolved)
}

# DBCV of the observations `rows` (of n in all) in clusters `codes`
# (1..G): list(score, size, sparseness, separation, validity) of the
# clusters of two or more, with the core distances and inner points of
# their observations (`rows` sorted by cluster); score NA for fewer than
# two such clusters. `plain`: ties of the trees to the plain distance.
dbcv_pieces <- function(codes, rows, n, x, d, metric, dimension, plain, threads,
                        progress) {
  size <- tabulate(codes)
  kept <- which(size >= 2L)
  if (length(kept) < 2L) return(list(score = NA_real_))
  member <- size[codes] >= 2L
  # Stable: each cluster's observations stay in the data's order.
  at <- rows[member][order(codes[member])]
  size <- size[kept]
  if (!is.null(x)) {
    data <- x[at, , drop = FALSE]
    attr(data, "types") <- attr(x, "types")
    attr(data, "weights") <- attr(x, "weights")
    src <- distance_source(data, NULL, metric)
  } else {
    if (!identical(at, seq_len(n))) {
      d <- if (inherits(d, "dist")) as.matrix(d)[at, at] else d[at, at]
    }
    src <- distance_source(NULL, d)
  }
  got <- dbcv_scores(src$data, src$kind, as.integer(c(0, cumsum(size))),
                     as.integer(dimension), plain, resolve_threads(threads), progress)
  validity <- (got$separation - got$sparseness) / pmax(got$separation, got$sparseness)
  list(score = sum(size / n * validity), size = size, sparseness = got$sparseness,
       separation = got$separation, validity = validity, rows = at, core = got$core,
       internal = got$internal)
}

dbcv_index_info <- function() {
  index_info("dbcv", "max", nbclust = FALSE, needs_x = TRUE, family = "density")
}

# cluster_validity()'s DBCV column, from the data `x` under its metric.
dbcv_family <- function() {
  list(indices = "dbcv", score = function(ctx, which) {
    values <- vapply(ctx$scored, function(codes) {
      dbcv_pieces(codes, seq_len(ctx$n), ctx$n, ctx$x, NULL, ctx$metric, ncol(ctx$x),
                  TRUE, ctx$threads, ctx$progress)$score
    }, 0)
    list(values = list(dbcv = ctx$fill(values)))
  })
}
