# One clusterer over a grid of its parameter: the validity table of the
# grid, the stability of each cluster under resampling, and the labels of
# every grid value for the clustering tree (R/clustering-tree.R).

#' Sweep a clusterer over a grid of its parameter
#'
#' Clusters the data with one clusterer at every value of a grid of its
#' parameter (the number of clusters `k`, the resolution of a graph
#' clustering, the `eps` or `minPts` of DBSCAN), scores every clustering by
#' the validity indices of [cluster_validity()] and, when `B` is positive,
#' resamples the data to measure the stability of each cluster at each
#' grid value as [cluster_stability()] does. The validity table is one that
#' [choose_k()] reads; the labels of every grid value give the clustering
#' tree of the grid ([clustering_tree()], drawn by [plot()]), which shows
#' how the clusters split and merge as the parameter moves (Zappia and
#' Oshlack 2018).
#'
#' The grid, by `method` (see [trovaMet_clusterers]):
#' * `"hclust"`, `"kmeans"`, `"pam"`, `"mclust"`: `k`, numbers of clusters
#'   from 1 to n - 1 (k = 1 is every observation in one cluster, the root of
#'   the tree, whose indices are `NA`). The clusterings are made as in
#'   [cluster_validity()], with its `hclust_method`, `nstart` and `seed`;
#' * `"leiden"`, `"louvain"`: `resolution`, positive numbers: the
#'   communities of the shared-nearest-neighbour graph of the exact
#'   neighbours at each resolution given, as the built-in methods make them
#'   with `method_args = list(leiden = list(resolution =))`. The graph is
#'   built once per data set (all the data, each copy) and clustered at
#'   every resolution; `method_args` may give its `neighbours`;
#' * `"dbscan"`: `eps` (positive numbers, `minPts` from `method_args`, 5 by
#'   default) or `minPts` (whole numbers of at least 1, `eps` from
#'   `method_args`, else the knee of each clustering's data); noise
#'   points are read by the rule `noise`;
#' * `"hdbscan"`: `minPts`, whole numbers of at least 2;
#' * a function of yours, called as `f(x, value)` with the data and a value
#'   of the grid, which it may name as it likes (`grid = list(alpha = 1:3)`),
#'   returning labels as the clusterers of [trovaMet_clusterers] do.
#'
#' `grid` is a list of one vector named by the parameter, or a vector alone
#' for the parameter of the first line of the method (`k`, `resolution`,
#' `eps`, `minPts` for hdbscan, `value` for a function). The values keep
#' the order given (the rows of the table and of the tree) and may not
#' repeat.
#'
#' Errors name the argument: a `grid` named for a parameter the method does
#' not have (`` `grid` must be named "k" for "kmeans", not "resolution" ``),
#' one that is not finite numbers, repeats a value or leaves the method's
#' range (k from 1 to n - 1, a positive resolution or `eps`, a whole
#' `minPts`); a setting given both by `grid` and `method_args`; `d`, or a
#' metric other than Euclidean for trees and medoids, with `B` above 0; a
#' function that does not take `(x, value)`. A clusterer that fails stops
#' the call with its message and what it was clustering ("`method` failed
#' on resample 3: ...").
#'
#' The indices are those of [cluster_validity()] on the clusterings of the
#' grid as given clusterings: `indices` chooses them as there. The indices
#' that compare consecutive numbers of clusters (`kl`, `hartigan`, ...)
#' come from the rows of the grid with one cluster fewer and one more, `NA`
#' where there are none (at the ends of a k grid) or where two grid values
#' give the same number of clusters. [choose_k()] reads the table; for a
#' grid other than k its choice is a number of clusters, and the table's
#' column named by the parameter tells at which value it was found.
#'
#' With `B` copies, each copy (made by `scheme`, as in
#' [cluster_stability()]) is clustered at every grid value, and each
#' cluster of the data's clustering at that value is matched to its best
#' Jaccard similarity among the clusters of the copy, the clusterboot
#' measure of Hennig (2007): the per-cluster means are those
#' [cluster_stability()] gives for that value with the same `seed`, `B`
#' and `scheme` (for `"hclust"` up to the order of tied merges, the
#' clustering of all the data being that of [stats::hclust()]). The copies
#' run on the workers of the current [future::plan()], each with its own
#' stream of random numbers from `seed`, so the results are the same under
#' every plan. A message says how long they will take when it is more than
#' a few seconds.
#'
#' @param x The data, one observation per row (a numeric matrix or a data
#'   frame of numeric columns), or `NULL` with `d` for `"hclust"` and
#'   `"pam"`.
#' @param method The clusterer: one of `"hclust"`, `"kmeans"`, `"pam"`,
#'   `"mclust"`, `"leiden"`, `"louvain"`, `"dbscan"` and `"hdbscan"`, or a
#'   function(x, value) of yours.
#' @param grid The values of the method's parameter: a list of one numeric
#'   vector named by the parameter (`list(k = 2:8)`,
#'   `list(resolution = c(0.2, 0.5, 1))`, `list(eps = c(0.3, 0.5))`), or the
#'   vector alone (see Details); at least one value, none repeated.
#' @param d The distances between the observations (a square matrix or a
#'   `dist` object), for `"hclust"` and `"pam"` and the indices, instead of
#'   the distances of `x` under `metric`; not with `B` above 0.
#' @param indices The indices to compute, as in [cluster_validity()]:
#'   `NULL` for its default set, `"all"`, `"clustercrit"`, `"nbclust"` or
#'   index names.
#' @param B The number of resampled copies for the stability of the
#'   clusters, a whole number of at least 0 (0: no resampling).
#' @param scheme,subsample How the copies are made, as in
#'   [cluster_stability()].
#' @param seed The seed of the copies and of the methods that draw random
#'   numbers (`"kmeans"`, `"mclust"`, `"leiden"`, `"louvain"`), a whole
#'   number of at least 0, or `NULL` to draw one from R's generator.
#' @param hclust_method,nstart,neighbours,metric,p,threads As in
#'   [cluster_validity()]; `metric` applies to the trees, the medoids and
#'   the indices, and must be `"euclidean"` for `"hclust"` and `"pam"` when
#'   `B` is above 0, as the copies' distances are Euclidean.
#' @inheritParams trovaMet_progress
#' @inheritParams trovaMet_clusterers
#' @return An object of class `cluster_sweep`, a list with
#'   * `table`: the validity table (class `cluster_validity`, see
#'     [cluster_validity()]), one row per grid value in the order of the
#'     grid, with the columns `clustering` (`"kmeans 3"`,
#'     `"leiden resolution=0.5"`), `method`, a column named by the
#'     parameter holding its value, `k` (the number of clusters found),
#'     `clusters`, `singletons`, `coverage` when there are noise points,
#'     with `B` the columns `stability` and `stability_min` (the mean and
#'     the smallest of the clusters' mean Jaccard similarities), then the
#'     indices;
#'   * `labels`: an n x G integer matrix, the cluster codes 1, 2, ... of
#'     every observation at each grid value (columns named as `clustering`,
#'     codes in the order of the sorted labels, as [cluster_stability()]
#'     numbers them), `NA` for the noise points left out;
#'   * `jaccard`: with `B`, a list of one named vector per grid value, the
#'     mean Jaccard similarity of each cluster (else `NULL`);
#'   * `parameter` (the name of the grid), `grid` (its values), `method`,
#'     `B`, `scheme` and `seed`.
#'
#'   [print()] shows the table, [plot()] the clustering tree
#'   ([clustering_tree()]), and [choose_k()] reads `$table`.
#' @references Zappia, L. and Oshlack, A. (2018). Clustering trees: a
#'   visualization for evaluating clusterings at multiple resolutions.
#'   *GigaScience*, 7(7), giy083. \doi{10.1093/gigascience/giy083}
#'
#'   Hennig, C. (2007). Cluster-wise assessment of cluster stability.
#'   *Computational Statistics & Data Analysis*, 52(1), 258-271.
#'   \doi{10.1016/j.csda.2006.11.025}
#'
#'   Traag, V. A., Waltman, L. and van Eck, N. J. (2019). From Louvain to
#'   Leiden: guaranteeing well-connected communities. *Scientific
#'   Reports*, 9, 5233. \doi{10.1038/s41598-019-41695-z}
#' @seealso [clustering_tree()], [choose_k()], [cluster_validity()],
#'   [cluster_stability()]; peers: `clustree::clustree()`,
#'   `Seurat::FindClusters()` at several resolutions.
#' @examples
#' x <- scale(iris[, 1:4])
#' s <- cluster_sweep(x, "kmeans", list(k = 1:5), B = 5, seed = 1)
#' s
#' choose_k(s$table, x)
#' plot(s)
#' @export
cluster_sweep <- function(x, method = "kmeans", grid, d = NULL, indices = NULL, B = 0,
                          scheme = c("bootstrap", "subsample", "jitter", "noise"),
                          seed = NULL, hclust_method = "ward.D2", nstart = 10,
                          neighbours = 10, metric = "euclidean", p = 2,
                          subsample = 0.5, method_args = NULL, noise = "exclude",
                          noise_label = NULL, threads = NULL, progress = interactive()) {
  call <- user_call()
  check_given(c("x", "grid"), call)
  threads <- check_threads(threads, call)
  progress <- check_progress(progress, call)
  clusterers <- check_method(method, call, method_args)
  m <- clusterers$names
  kind <- sweep_kind(m, clusterers)
  if (kind == "function" && !takes_x_and_k(clusterers$funs[[1]])) {
    abort("method", "must be a function(x, value), called with the data and a value of `grid`",
          signature_of(clusterers$funs[[1]]), call = call)
  }
  if (is.null(x) && is.null(d)) {
    abort(c("x", "d"), "cannot both be NULL: give the data or the distances", call = call)
  }
  if (is.null(x) && !m %in% c("hclust", "pam")) {
    abort("method", sprintf("\"%s\" needs the data `x`, not distances alone", m), call = call)
  }
  n <- if (!is.null(x)) NROW(x) else attr(d, "Size") %||% NROW(d)
  if (n < 3) abort("x", "must have at least 3 observations to be clustered", n, call = call)
  g <- check_grid(grid, m, kind, n, call)
  B <- check_resamples(B, "B", call, 8 * as.double(n) * length(g$values) + 100, "copies",
                       min = 0)
  scheme <- check_scheme(scheme, call)
  subsample <- check_share(subsample, "subsample", call)
  if (scheme == "subsample" && g$name == "k" && floor(subsample * n) <= max(g$values)) {
    abort("subsample", sprintf("must leave more than k = %d observations in each copy",
                               max(g$values)),
          sprintf("%s of %d (%d)", format(subsample), n, floor(subsample * n)), call = call)
  }
  noise <- check_noise_args(noise, noise_label, call)
  if (B > 0) {
    if (!is.null(d)) abort("d", "cannot be given with `B` above 0: the copies need the data `x`",
                           call = call)
    if (m %in% c("hclust", "pam") && !identical(metric, "euclidean")) {
      abort("metric", sprintf("must be \"euclidean\" for \"%s\" with `B` above 0, as the copies' distances are",
                              m), describe(metric), call = call)
    }
  }
  seed <- check_seed(seed, call)
  # Trees and medoids without copies take `x` as cluster_validity() does
  # (any metric); the other methods and the copies need numbers.
  xm <- if (!is.null(x) && (B > 0 || !m %in% c("hclust", "pam"))) as_data_matrix(x, "x", call)
  args <- clusterers$args[[m]] %||% list()
  if (kind == "graph" && !is.null(args$resolution)) {
    abort("method_args", sprintf("cannot give the resolution of \"%s\", which `grid` gives", m),
          call = call)
  }
  if (kind == "density" && !is.null(args[[g$name]])) {
    abort("method_args", sprintf("cannot give the %s of \"%s\", which `grid` gives", g$name, m),
          call = call)
  }
  dispatch <- user_dispatcher(clusterers$funs)
  sweep_on <- if (kind != "k" || B > 0) {
    sweep_clusterer(kind, m, g, xm, args, seed, hclust_method, nstart, threads, call,
                    method_args)
  }
  copies <- NULL
  if (kind == "function") {
    # A function of yours may draw random numbers: all the data are
    # clustered as job B + 1, on a stream of its own, as in cluster_stability().
    jobs <- sweep_copies(xm, sweep_on, B, scheme, subsample, seed, progress && B > 0,
                         dispatch, call, full = TRUE)
    raw <- jobs[[B + 1]]
    copies <- jobs[seq_len(B)]
  } else {
    started <- proc.time()[["elapsed"]]
    raw <- if (kind == "k") {
      full_k_labels(m, g$values, n, x, d, hclust_method, nstart, seed, threads, progress,
                    call, metric, method_args)
    } else {
      cluster_on(function(y) sweep_on(y, NULL), xm, "method", "all the observations", call)
    }
    took <- proc.time()[["elapsed"]] - started
  }
  names(raw) <- sweep_names(m, g)
  ref <- lapply(raw, noise_codes, noise = noise, noise_label = noise_label, call = call)
  table <- sweep_table(x, d, raw, m, g, indices, neighbours, metric, p, threads, progress,
                       noise, noise_label, call)
  jaccard <- NULL
  if (B > 0) {
    if (is.null(copies)) {
      guess <- took * B / max(1L, future::nbrOfWorkers())
      if (guess > 5) {
        message(sprintf("%d copies, each clustered at the %d values of `grid`: about %s (all the data took %s).",
                        B, length(g$values), duration(guess), duration(took)))
      }
      copies <- sweep_copies(xm, sweep_on, B, scheme, subsample, seed, progress, NULL, call)
    }
    jaccard <- sweep_jaccard(ref, copies, B, noise, noise_label, call)
    at <- match("singletons", names(table))
    table$stability <- vapply(jaccard, function(j) if (length(j)) mean(j) else NA_real_, 0)
    table$stability_min <- vapply(jaccard, function(j) if (length(j)) min(j) else NA_real_, 0)
    front <- c(names(table)[seq_len(at)], intersect("coverage", names(table)),
               "stability", "stability_min")
    table <- table[c(front, setdiff(names(table), front))]
  }
  labels <- vapply(ref, function(l) replace(l, l == 0L, NA_integer_), integer(n))
  dim(labels) <- c(n, length(ref))
  colnames(labels) <- names(raw)
  structure(list(table = table, labels = labels, jaccard = jaccard, parameter = g$name,
                 grid = g$values, method = m, B = B, scheme = scheme, seed = seed),
            class = "cluster_sweep")
}

# The parameters each built-in method is swept over, the first one the
# default name of a grid given as a vector alone.
sweep_parameters <- list(hclust = "k", kmeans = "k", pam = "k", mclust = "k",
                         leiden = "resolution", louvain = "resolution",
                         dbscan = c("eps", "minPts"), hdbscan = "minPts")

# How a method is swept: by k through the clustering plan ("k"), on one
# graph per data set ("graph"), by its settings ("density"), or as the
# user's function f(x, value) ("function").
sweep_kind <- function(m, clusterers) {
  if (m %in% names(clusterers$funs)) return("function")
  switch(m, leiden = , louvain = "graph", dbscan = , hdbscan = "density", "k")
}

# `grid` checked for the method `m`: its parameter's name and its values.
check_grid <- function(grid, m, kind, n, call) {
  allowed <- sweep_parameters[[m]]
  if (is.list(grid) && !is.object(grid)) {
    if (length(grid) != 1 || is.null(names(grid)) || !nzchar(names(grid))) {
      abort("grid", "must be a list of one vector named by the parameter, or a vector",
            sprintf("a list of %d unnamed or several", length(grid)), call = call)
    }
    name <- names(grid)
    values <- grid[[1]]
  } else {
    name <- if (kind == "function") "value" else allowed[1]
    values <- grid
  }
  if (kind != "function" && !name %in% allowed) {
    abort("grid", sprintf("must be named %s for \"%s\"", paste0("\"", allowed, "\"",
                                                                 collapse = " or "), m),
          describe(name), call = call)
  }
  if (!(is.numeric(values) && is.null(dim(values)) && length(values) >= 1 &&
        all(is.finite(values)))) {
    abort("grid", sprintf("must hold finite numbers as its `%s`", name), describe(values),
          call = call)
  }
  if (anyDuplicated(values)) {
    abort("grid", sprintf("must not repeat a value of `%s`", name),
          describe(values[duplicated(values)][1]), call = call)
  }
  whole <- values == trunc(values)
  rule <- switch(name,
    k = list(ok = whole & values >= 1 & values <= n - 1,
             what = sprintf("whole numbers from 1 to %d, the number of observations less 1",
                            n - 1)),
    minPts = list(ok = whole & values >= if (m == "hdbscan") 2 else 1,
                  what = sprintf("whole numbers of at least %d", if (m == "hdbscan") 2 else 1)),
    resolution = , eps = list(ok = values > 0, what = "positive numbers"),
    list(ok = rep(TRUE, length(values))))
  if (!all(rule$ok)) {
    abort("grid", sprintf("must hold %s as its `%s`", rule$what, name),
          describe(values[!rule$ok][1]), call = call)
  }
  if (name %in% c("k", "minPts")) values <- as.integer(values)
  list(name = name, values = values)
}

# The clusterings' names: "kmeans 3" as in cluster_validity(), else
# "leiden resolution=0.5".
sweep_names <- function(m, g) {
  if (g$name == "k") return(paste(m, g$values))
  sprintf("%s %s=%s", m, g$name, as.character(g$values))
}

# The clusterings of all the data by a k method, as cluster_validity()
# makes them (its plan: the distances of `x` or `d`, stats::hclust()); k =
# 1 is one cluster.
full_k_labels <- function(m, k, n, x, d, hclust_method, nstart, seed, threads, progress,
                          call, metric, method_args) {
  many <- k[k > 1L]
  made <- if (length(many)) {
    metric <- check_metric(metric, 2, call)
    xd <- if (!is.null(x)) as_metric_data(x, metric, "x", call, d_hint = TRUE)
    dd <- if (!is.null(d)) as_distance_matrix(d, n, "d", call)
    plan <- clustering_plan(m, many, n, xd, dd, hclust_method, nstart, seed, threads,
                            progress, call, metric, method_args, arg = "method")
    cluster_on(function(rows) cluster_rows(plan, rows), seq_len(n), "method",
               "all the observations", call)
  }
  lapply(k, function(kk) if (kk == 1L) rep(1L, n) else made[[paste(m, kk)]])
}

# sweep(y, user): the labels of the data `y` at every value of the grid, in
# its order, noise points NA (or the user's noise labels); `user` is the
# dispatcher of the user's function as a job received it.
sweep_clusterer <- function(kind, m, g, xm, args, seed, hclust_method, nstart, threads,
                            call, method_args) {
  values <- g$values
  switch(kind,
    k = {
      many <- values[values > 1L]
      r <- if (length(many)) {
        resampling(xm, many, m, hclust_method, nstart, seed, threads, FALSE, call,
                   method_args)
      }
      function(y, user) {
        got <- if (!is.null(r)) r$cluster(y, user)
        lapply(values, function(k) if (k == 1L) rep(1L, nrow(y)) else got[[paste(m, k)]])
      }
    },
    graph = function(y, user) {
      graph_sweep(y, m, values, args$neighbours %||% 10L, seed)
    },
    density = function(y, user) {
      lapply(values, function(v) {
        plan <- list(funs = list(), seed = seed,
                     args = stats::setNames(list(utils::modifyList(args, stats::setNames(list(v), g$name))), m))
        run_method(plan, m, y, NULL)
      })
    },
    `function` = function(y, user) {
      lapply(values, function(v) call_clusterer(user(1L), y, v, "method"))
    })
}

# Leiden or Louvain communities of the shared-nearest-neighbour graph of
# y at each resolution: the graph is built once, and each run seeded as
# graph_clusters() seeds it, so each gives that resolution's labels.
graph_sweep <- function(y, method, resolutions, neighbours, seed) {
  g <- snn_graph(y, neighbours)
  lapply(resolutions, function(res) graph_communities(g, method, res, seed))
}

# The validity table of the clusterings of the grid, scored by
# cluster_validity() as given clusterings named "METHOD 1", "METHOD 2", ...
# (one method, so that the consecutive indices read the neighbouring
# rows), then named for the grid, with the parameter's column.
sweep_table <- function(x, d, raw, m, g, indices, neighbours, metric, p, threads, progress,
                        noise, noise_label, call) {
  given <- stats::setNames(raw, paste(m, seq_along(raw)))
  v <- cluster_validity(x, given, d = d, indices = indices, neighbours = neighbours,
                        metric = metric, p = p, threads = threads, progress = progress,
                        noise = noise, noise_label = noise_label)
  nm <- names(raw)
  v$clustering <- nm
  v$method <- m
  v[[g$name]] <- g$values
  attr(v, "clusterings") <- stats::setNames(attr(v, "clusterings"), nm)
  critical <- attr(v, "critical")
  if (!is.null(critical)) {
    critical$clustering <- nm
    attr(v, "critical") <- critical
  }
  front <- c("clustering", "method", g$name)
  v[c(front, setdiff(names(v), front))]
}

# The B resampled copies (cluster_stability()'s schemes), each clustered at
# every grid value: its rows and its labels at each; copy b draws from its
# own stream. With `full`, all the data are clustered too, as job B + 1.
sweep_copies <- function(xm, sweep_on, B, scheme, subsample, seed, progress, dispatch, call,
                         full = FALSE) {
  m <- floor(subsample * nrow(xm))
  axes <- if (B > 0 && scheme %in% c("jitter", "noise")) principal_axes(xm)
  copy <- function(b, user) {
    cp <- perturbed_copy(xm, scheme, m, axes)
    list(rows = cp$rows, labels = lapply(sweep_on(cp$data, user), `[`, cp$kept))
  }
  run_resamples(B, copy, seed, progress, "method", "cluster_sweep", call,
                full = if (full) function(user) sweep_on(xm, user), user = dispatch)
}

# The mean Jaccard similarity of each cluster of each reference clustering
# `ref` (noise_codes(), 0 for noise) with its best match in each copy, as
# cluster_stability() measures it.
sweep_jaccard <- function(ref, copies, B, noise, noise_label, call) {
  lapply(seq_along(ref), function(i) {
    K <- max(ref[[i]], 0L)
    values <- vapply(copies, function(cp) {
      best_jaccard(ref[[i]][cp$rows], noise_codes(cp$labels[[i]], noise, noise_label, call), K)
    }, numeric(K))
    dim(values) <- c(K, B)
    stats::setNames(rowMeans(values), seq_len(K))
  })
}

#' @export
print.cluster_sweep <- function(x, ...) {
  cat(sprintf("Sweep of %s over %d values of `%s`%s\n\n", x$method, length(x$grid),
              x$parameter,
              if (x$B > 0) sprintf(", %d %s copies for stability", x$B, x$scheme) else ""))
  print(x$table, ...)
  invisible(x)
}

#' @export
as.data.frame.cluster_sweep <- function(x, ...) {
  as.data.frame(unclass(x$table), stringsAsFactors = FALSE)
}
