#' Mean silhouette width of a clustering
#'
#' The silhouette width of an observation compares a, its mean distance to
#' the other members of its own cluster, with b, its mean distance to the
#' members of the nearest other cluster: s = (b - a) / max(a, b). It is near
#' 1 when the observation sits well inside its cluster, near 0 on the border
#' between two clusters and negative when it is closer to another cluster.
#' This function returns the mean width over all observations, the overall
#' score of Rousseeuw (1987); higher is better. An observation alone in its
#' cluster has width 0 and counts in the mean.
#'
#' @param labels The cluster of each observation: a numeric, integer,
#'   character or factor vector, one label per observation (per row of
#'   `x`), compared for equality only, where `NA` marks a noise point (see
#'   Noise points); or a clustering result that holds them: a `kmeans`
#'   object, a `pam`, `clara` or `fanny` object of the cluster package, an
#'   `Mclust` object of mclust (its `classification`), a `dbscan`,
#'   `hdbscan` or `optics` object of the dbscan package (its `cluster`,
#'   where 0 is noise; an `optics` one once `dbscan::extractDBSCAN()` or
#'   `dbscan::extractXi()` has given it clusters) or an igraph
#'   `communities` object (its `igraph::membership()`; needs igraph). A
#'   factor of cell identities, as `SeuratObject::Idents()` gives it, is
#'   taken as it is, names and all. A tree (`hclust`, `agnes`, `diana`,
#'   `dendrogram`) is cut at `k`.
#' @param noise What noise points count as: `"exclude"` (the default),
#'   left out, the index over the clustered points and their share as the
#'   attribute `coverage`; `"cluster"`, one more cluster; `"singletons"`,
#'   a cluster each (see Noise points). When there are noise points, a
#'   message says so.
#' @param noise_label The labels that mark noise besides `NA`: `NULL` (the
#'   default) for none beyond a clustering result's own (the 0 of dbscan's),
#'   or one or more label values, such as -1 for scikit-learn's labels.
#' @param k Where `labels` is a tree (`hclust`, `agnes`, `diana` or a
#'   `dendrogram`), the number of clusters to cut it into: one whole number.
#' @param d The distances between the observations: a square numeric matrix
#'   with one row per label and a zero diagonal, or a `dist` object of that
#'   size, with finite, non-negative entries (a matrix symmetric up to
#'   rounding). Both are read in place, without a copy. Leave it out when
#'   giving `x`.
#' @param x Instead of `d`, the data: a numeric matrix, a data frame of
#'   numeric columns or a matrix of the Matrix package (sparse or dense,
#'   made dense here), one observation per row, at least one column, finite
#'   values or `NA` for missing ones (see [distance_matrix()]); for
#'   `metric = "gower"` also logical, factor and ordered columns. The
#'   distances under `metric` are computed on the fly and never stored, so
#'   memory stays near the size of `x` for any number of observations; the
#'   result is the same as with `d = distance_matrix(x, metric, p)`.
#' @param metric The distance between observations of `x`: one of
#'   `"euclidean"` (the default), `"manhattan"`, `"maximum"`, `"canberra"`,
#'   `"binary"`, `"minkowski"`, `"cosine"`, `"correlation"` and `"gower"`,
#'   or [gower_metric()] for Gower's distance with `cluster::daisy()`'s
#'   types and weights; their formulas are in [distance_matrix()]. Only for `x`: distances
#'   given as `d` are used as they are.
#' @param p The power of the `"minkowski"` distance, a single number above
#'   0 and below `Inf`; unused by the other metrics.
#' @param threads The number of threads, a whole number of at least 1; by
#'   default `getOption("trovaMet.threads")`, else
#'   `parallelly::availableCores()`. The result does not depend on it.
#' @inheritParams trovaMet_progress
#' @return A single number between -1 and 1; `NaN` when some observation
#'   is at distance 0 from every observation it is compared with; `NA` for
#'   fewer than 2 or more than n - 1 clusters (see Number of clusters).
#' @section Number of clusters: Every index of a single clustering in this
#'   package (the silhouette width, Dunn, Calinski-Harabasz, Davies-Bouldin
#'   and connectivity) compares clusters with each other and looks inside
#'   them, so it is defined for 2 to n - 1 clusters of n observations. With
#'   a single cluster, or with every observation alone in its cluster, the
#'   result is `NA` (and so are the widths of [silhouettes()]), as in
#'   [cluster_validity()]; the low-level routines would give 0, `Inf` or
#'   `NaN` there.
#' @section Noise points:
#' Density-based clusterers leave some observations in no cluster. Noise
#' points are the labels that are `NA`, the label 0 of a result of the
#' dbscan package (`dbscan()`, `hdbscan()`, `optics()` and its other
#' clusterings) and the values of `noise_label` (such as scikit-learn's
#' -1). The same rule holds in every function of trovaMet that takes
#' labels; `noise` says what they count as:
#' * `"exclude"`, the default: they are left out. The index is that of the
#'   clustered points alone, computed on their rows of `x` (or their rows
#'   and columns of `d`, a matrix or a `dist`), with the distances they
#'   have among all the data (Gower's ranges are those of every row). The
#'   share of points in a cluster is reported beside: the attribute
#'   `coverage` of the value, a column `coverage` of a [cluster_validity()]
#'   table (there when some clustering holds noise).
#' * `"cluster"`: the noise points together are one more cluster, as they
#'   were scored when their label was taken for a label like any other.
#' * `"singletons"`: each noise point is a cluster of its own.
#'
#' When there are noise points, a message says how many and what they
#' count as, once per call ([suppressMessages()] silences it); without
#' them, nothing changes. Indices that compare two labellings (the
#' external indices, [contingency_table()] aside) take noise in either:
#' under `"exclude"` they compare the two on the points that are clustered
#' in both, and `coverage` is the share of those; `NA` is a point that is
#' unassigned.
#' @section Memory: With `d` the memory is that of `d` itself (8 n^2 bytes
#'   for a matrix, half that for a `dist` object) and nothing more; with `x`
#'   it is a few copies of `x`. The blocks of rows of all threads together
#'   take at most the working memory, `options(trovaMet.working_memory =)`
#'   in MB (64 by default; the result does not depend on it). For large data, give
#'   `x`: `dist(x)` alone takes 4 n^2 bytes (40 GB for 100,000 observations).
#'   The time grows as n^2 either way (with `x`, times the number of columns).
#' @section Large data and several machines:
#' With the data `x`, the rows of the distances can be computed by the
#' workers of your [future::plan()], each worker taking a share of the rows
#' on all its cores; the parts are put together in row order, so the result
#' is identical to that of one call in the session. By default this happens
#' when the plan has several workers that bring their own cores and the
#' work is large: n^2 p of at least 10^11 for n observations of p
#' variables (100,000 of 10, about half a minute on one core). Computers
#' reachable by SSH: `future::plan(future::cluster, workers = c("node1",
#' "node2"))`; Slurm, SGE, LSF and other schedulers: the plans of the
#' future.batchtools package, such as
#' `future::plan(future.batchtools::batchtools_slurm)`. `multisession` and
#' `multicore` workers share this computer's cores with the threads, so they
#' are not used by default. `options(trovaMet.futures = TRUE)` sends the
#' rows to the workers of any plan, whatever the size; `FALSE` keeps them
#' in the session; `NULL`, the default, decides as above. Distances given
#' as `d` are always read in the session.
#'
#' Each worker gets a copy of `x` (8 n p bytes), with the labels, once per
#' call, and computes its blocks of rows on `threads` threads when given,
#' else on its own `getOption("trovaMet.threads")`, else on what
#' [parallelly::availableCores()] says there: all the cores of a cluster
#' node, one for each `multisession` worker. The rows are shared evenly, so
#' workers of equal speed suit best. Every worker needs trovaMet installed,
#' the version of this session (the workers of this computer use the
#' session's libraries). Progress goes through progressr, one step per block
#' of rows (see the Progress section of [leave_one_out()]). An error on a
#' worker ends the call with its message, and a worker that dies ends it
#' with an error that says so. Ctrl-C ends the call in the session, but
#' each worker finishes its share of the rows before it takes new work.
#' @references Rousseeuw, P. J. (1987). Silhouettes: a graphical aid to the
#'   interpretation and validation of cluster analysis. *Journal of
#'   Computational and Applied Mathematics*, 20, 53-65.
#'   \doi{10.1016/0377-0427(87)90125-7}
#' @seealso [silhouettes()] for the widths of every observation,
#'   [cluster::silhouette()], [dunn_index()], [cluster_validity()].
#' @examples
#' x <- scale(USArrests)
#' silhouette_width(cutree(hclust(dist(x)), k = 3), dist(x))
#' silhouette_width(cutree(hclust(dist(x)), k = 3), x = x)
#' @export
silhouette_width <- function(labels, d, x = NULL, metric = "euclidean", p = 2,
                             threads = NULL, progress = interactive(),
                             noise = "exclude", noise_label = NULL, k = NULL) {
  if (!is.null(k)) labels <- cut_tree(labels, k, user_call())
  one_index("silhouette", labels, d, x, threads, progress, user_call(), missing(d),
            metric, p, noise, noise_label)
}

#' Dunn index of a clustering
#'
#' The smallest distance between two observations of different clusters
#' (the separation) divided by the largest distance between two
#' observations of the same cluster (the diameter), after Dunn (1974).
#' Compact, well-separated clusters score high; higher is better.
#'
#' @inheritParams silhouette_width
#' @return A single non-negative number; `NA` for fewer than 2 or more
#'   than n - 1 clusters.
#' @inheritSection silhouette_width Number of clusters
#' @inheritSection silhouette_width Noise points
#' @inheritSection silhouette_width Memory
#' @inheritSection silhouette_width Large data and several machines
#' @references Dunn, J. C. (1974). Well-separated clusters and optimal fuzzy
#'   partitions. *Journal of Cybernetics*, 4(1), 95-104.
#'   \doi{10.1080/01969727408546059}
#' @seealso `fpc::cluster.stats()`, [silhouette_width()],
#'   [cluster_validity()].
#' @examples
#' x <- scale(USArrests)
#' dunn_index(cutree(hclust(dist(x)), k = 3), dist(x))
#' dunn_index(cutree(hclust(dist(x)), k = 3), x = x)
#' @export
dunn_index <- function(labels, d, x = NULL, metric = "euclidean", p = 2,
                       threads = NULL, progress = interactive(), noise = "exclude",
                       noise_label = NULL, k = NULL) {
  if (!is.null(k)) labels <- cut_tree(labels, k, user_call())
  one_index("dunn", labels, d, x, threads, progress, user_call(), missing(d), metric, p,
            noise, noise_label)
}

# The silhouette or Dunn index of one clustering, through the row engine.
one_index <- function(index, labels, d, x, threads, progress, call, no_d, metric, p,
                      noise, noise_label) {
  src <- index_arguments(labels, d, x, threads, call, no_d, env = parent.frame(),
                         metric = metric, p = p, noise = noise, noise_label = noise_label)
  progress <- check_progress(progress, call)
  if (!has_defined_indices(src$codes)) return(with_coverage(NA_real_, src$noise))
  sil <- index == "silhouette"
  s <- engine_scores(list(src$codes), src$x, src$d, src$threads, progress,
                     silhouette = sil, dunn = !sil, metric = src$metric)
  with_coverage(if (sil) mean_widths(s$width) else s$separation / s$diameter, src$noise)
}

# The checked arguments of an index: the labels (those of a clustering
# result taken out, resolved under `noise`: noise_labels(), kept as
# `noise`) and their codes, the distances `d` or the data `x` (exactly one
# of them, the rows of the clustered points under "exclude"), `threads` as
# given (NULL leaves the default to each process that computes rows) and
# the metric (check_metric()) of `x`.
index_arguments <- function(labels, d, x, threads, call, no_d, env = parent.frame(),
                            sort = NULL, metric = "euclidean", p = 2, noise = "exclude",
                            noise_label = NULL) {
  check_given("labels", call, env)
  if (no_d && is.null(x)) check_given("d", call, env)
  if (!no_d && !is.null(x)) {
    abort(c("d", "x"), "cannot both be given: give the distances or the data",
          call = call)
  }
  resolved <- noise_labels(labels, noise, noise_label, call)
  labels <- resolved$labels
  ids <- as_label_codes(labels, "labels", call, sort = sort)
  codes <- if (is.null(sort)) ids else ids$codes
  n <- resolved$n
  threads <- check_threads(threads, call)
  metric <- check_metric(metric, p, call)
  out <- list(labels = labels, ids = ids, codes = codes, x = NULL, d = NULL,
              threads = threads, metric = metric, noise = resolved)
  if (no_d) {
    out$x <- as_metric_data(x, metric, "x", call, d_hint = TRUE)
    if (nrow(out$x) != n) {
      abort("labels", sprintf("must have one label per row of `x` (%d)", nrow(out$x)), n,
            call = call)
    }
  } else {
    check_metric_for_d(metric, call)
    out$d <- as_distance_matrix(d, n, "d", call)
  }
  out$x <- keep_rows(out$x, resolved$keep)
  out$d <- keep_distances(out$d, resolved$keep)
  out
}

# cluster_validity()'s silhouette and Dunn columns, in one pass of the row
# engine over the distances (given, else computed from `x`).
distance_family <- function() {
  list(indices = c("silhouette", "dunn"), score = function(ctx, which) {
    s <- if (length(ctx$scored)) {
      distance_scores(ctx$scored, x = if (is.null(ctx$d)) ctx$x, d = ctx$d,
                      threads = ctx$threads, progress = ctx$progress, what = which,
                      metric = ctx$metric)
    }
    list(values = lapply(stats::setNames(nm = which), function(col) ctx$fill(s[[col]])))
  })
}
