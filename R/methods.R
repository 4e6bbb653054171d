# The clusterers beyond "hclust", "kmeans" and "pam": the peers' density,
# mixture and graph clusterings by name, and the user's own functions,
# which every function that clusters takes the same way.

#' Clusterers: the built-in methods and your own
#'
#' Every function that clusters ([cluster_validity()] by its `methods`,
#' [stability_measures()], [cluster_stability()], [prediction_strength()],
#' [consensus_clustering()] and [gap_statistic()] by their `method`) takes
#' the same clusterers: the names below, or functions of your own.
#'
#' A function of yours is called as `f(x, k)`, with the data (observations
#' in rows) and a number of clusters, and returns the labels of the rows:
#' a vector, or a clustering result holding them as `$cluster` (kmeans,
#' dbscan), `$clustering` (pam) or `$classification` (mclust), or an
#' igraph communities object. A function of one argument, `f(x)`, finds
#' its own number of clusters (DBSCAN, HDBSCAN, Leiden at a resolution):
#' it is called once whatever `k`, [cluster_validity()] gives it one row
#' (its `k` the number of clusters found) and [cluster_stability()] takes it
#' without `k`, the clusters being whatever each copy gives; the schemes
#' that are defined by k ([prediction_strength()],
#' [consensus_clustering()], [stability_measures()] and [gap_statistic()])
#' refuse it. `methods` of [cluster_validity()] and [stability_measures()]
#' may be a list of several, named (the `method` column), mixed with the
#' built-in names (`list(mine = f, "hclust")`); `method` of the others is
#' one clusterer (a list of one names it). Under a [future::plan()] of
#' several workers, the function goes to them with the variables and
#' packages it uses, and the resamples give the same results under every
#' plan. An error in it stops the call with its message and what it was
#' clustering; labels of the wrong length are an error.
#'
#' The built-in methods beyond `"hclust"`, `"kmeans"` and `"pam"` (see
#' [cluster_validity()]), each needing its package:
#' * `"dbscan"`: `dbscan::dbscan(x, eps, minPts)`, minPts 5 by default; without
#'   `eps`, the knee of the distances of the observations to their
#'   (minPts - 1)-th nearest neighbour, sorted: the point farthest below
#'   the line from the smallest to the largest when both axes are scaled
#'   to \[0, 1\], the bend that `dbscan::kNNdistplot()` shows (computed
#'   on the data each call clusters, so on each resample). It finds its own
#'   number of clusters; `k` is not used;
#' * `"hdbscan"`: `dbscan::hdbscan(x, minPts)`, minPts 5 by default; no `k`;
#' * `"mclust"`: `mclust::Mclust(x, G = k, modelNames)`, all of mclust's
#'   models by default, the best by BIC; its labels the `classification`.
#'   [cluster_validity()] reports mclust's `bic` and `icl` of each fit
#'   (higher is better, as mclust has them), `NA` for other methods;
#' * `"leiden"` and `"louvain"`: `igraph::cluster_leiden()` (modularity,
#'   run until stable) and `igraph::cluster_louvain()` on the
#'   shared-nearest-neighbour graph of the data: an edge from each
#'   observation to each of its `neighbours` (10 by default) exact nearest
#'   neighbours ([nearest_neighbours()]), weighted by the number of those
#'   neighbours the two share, each counted among its own. They have no
#'   number of clusters but a resolution: for each `k` the resolution is
#'   searched (doubled or halved from 1, then bisected, up to 60 runs) to
#'   give k communities, or the count nearest k reached (the `clusters`
#'   column says). With a `resolution` given, k is not a parameter: one
#'   clustering at that resolution, as for dbscan.
#'
#' The settings of the built-in methods are given as `method_args`, a
#' list named by method, each a list of settings: `list(dbscan = list(eps
#' = 0.5, minPts = 5), leiden = list(resolution = 0.8, neighbours = 15),
#' mclust = list(modelNames = "VVV"))`. The methods that draw random
#' numbers (`"kmeans"`, `"mclust"`, `"leiden"`, `"louvain"`) are seeded
#' with `seed`, so their results repeat.
#'
#' Noise: dbscan and hdbscan leave some points in no cluster (their label
#' 0), as may a function of yours (`NA`, or the values of `noise_label`,
#' such as scikit-learn's -1; the 0 of a dbscan result it returns). They
#' are read by the package's one rule, `noise`: `"exclude"` (the default)
#' leaves them out of the indices, with the share of clustered points
#' beside (a `coverage` column in [cluster_validity()], whose indices are
#' those of the clustered points); `"cluster"` scores them as one more
#' cluster; `"singletons"` as a cluster each. It is the rule of every
#' function that takes labels (see Noise points in [silhouette_width()]).
#' In the resampling schemes, under `"exclude"`:
#' * [cluster_stability()]: a cluster is one of the clustered points of
#'   the data's clustering, and its Jaccard similarity with a cluster of a
#'   copy counts the clustered points of both (a noise point belongs to no
#'   cluster), so a cluster that turns to noise in a copy is not recovered;
#' * [prediction_strength()]: the centres of a half are those of its
#'   clustered points, and the strength is over the pairs of clustered
#'   points of the other half;
#' * [stability_measures()]: the measures of each column left out are
#'   those of the observations clustered both with all columns and
#'   without it, then averaged over the columns;
#' * [consensus_clustering()]: a noise point is clustered with no other
#'   in that subsample (`NA` in `$labels`, as one not drawn), and in the
#'   clustering of all observations (`0` in `$clusterings`) it belongs to
#'   no cluster of the cluster consensus.
#'
#' @param method_args The settings of the built-in methods: `NULL`, or a
#'   list named by method, each a list of its settings (`eps`, `minPts`
#'   for `"dbscan"`; `minPts` for `"hdbscan"`; `modelNames` for
#'   `"mclust"`; `neighbours`, `resolution` for `"leiden"` and
#'   `"louvain"`).
#' @param noise How noise points are read: `"exclude"` (the default),
#'   `"cluster"` or `"singletons"`; see the section above.
#' @param noise_label The label values that mark noise points beside `NA`
#'   (such as -1), or `NULL` for none.
#' @name trovaMet_clusterers
NULL

builtin_methods <- c("dbscan", "hdbscan", "mclust", "leiden", "louvain")

# The package each built-in clusterer calls, and the settings
# `method_args` may give it.
method_packages <- c(dbscan = "dbscan", hdbscan = "dbscan", mclust = "mclust",
                     leiden = "igraph", louvain = "igraph")
method_settings <- list(dbscan = c("eps", "minPts"), hdbscan = "minPts",
                        mclust = "modelNames", leiden = c("neighbours", "resolution"),
                        louvain = c("neighbours", "resolution"))

# The methods that draw random numbers, seeded as "kmeans" is.
seeded_methods <- c("kmeans", "mclust", "leiden", "louvain")

quoted_and <- function(v) {
  q <- paste0("\"", v, "\"")
  if (length(q) < 2) return(q)
  paste(paste(q[-length(q)], collapse = ", "), "and", q[length(q)])
}

# `methods` (or `method`, one clusterer) checked: names of the built-in
# clusterers, a function f(x, k) or f(x), or a list of them (several,
# named). The result: the method names in the order given, the user's
# functions by name, and the methods that find their own number of
# clusters (`kless`: dbscan, hdbscan, a function(x), leiden or louvain at a
# resolution given), each run once whatever `k`.
check_methods <- function(methods, arg, call, several = TRUE, method_args = NULL) {
  if (inherits(methods, "trovaMet_methods")) return(methods)
  known <- c(clustering_methods, builtin_methods)
  rule <- sprintf("must be %s of %s, or %s", if (several) "one or more" else "one",
                  quoted_and(known),
                  if (several) "a clusterer function(x, k) or function(x), or a named list of them"
                  else "a clusterer function(x, k) or function(x)")
  parts <- if (is.function(methods)) list(`function` = methods) else if (is.list(methods) &&
                                                                        !is.object(methods)) methods
  if (is.null(parts)) {
    ok <- is.character(methods) && length(methods) > 0 && !anyNA(methods) &&
      all(methods %in% known) && (several || length(methods) == 1)
    if (!ok) {
      bad <- if (is.character(methods)) setdiff(methods, known)
      abort(arg, rule, describe(if (length(bad)) bad[1] else methods), call = call)
    }
    parts <- as.list(unique(methods))
  }
  nm <- names(parts) %||% rep("", length(parts))
  is_fun <- vapply(parts, is.function, NA)
  is_name <- vapply(parts, function(p) is.character(p) && length(p) == 1 && p %in% known, NA)
  if (!length(parts) || !all(is_fun | is_name)) {
    abort(arg, rule, describe(if (length(parts)) parts[[which(!(is_fun | is_name))[1]]] else parts),
          call = call)
  }
  if (!several && length(parts) > 1) {
    abort(arg, "must be a single clusterer", sprintf("a list of %d", length(parts)),
          call = call)
  }
  nm[is_name] <- unlist(parts[is_name])
  if (sum(is_fun) == 1 && !nzchar(nm[is_fun])) nm[is_fun] <- "function"
  if (any(!nzchar(nm)) || anyDuplicated(nm) || any(nm[is_fun] %in% known)) {
    abort(arg, paste("must name each of its functions, with names that differ from each",
                     "other and from the built-in methods"),
          describe(nm[if (any(!nzchar(nm))) which(!nzchar(nm))[1] else
                        which(duplicated(nm) | is_fun & nm %in% known)[1]]), call = call)
  }
  funs <- stats::setNames(parts[is_fun], nm[is_fun])
  kless <- nm %in% c("dbscan", "hdbscan")
  for (f in names(funs)) {
    if (takes_x_and_k(funs[[f]])) next
    if (!takes_x(funs[[f]])) {
      abort(arg, paste("must be a clusterer function(x, k), called with the data and the",
                       "number of clusters, or function(x), which finds its own number"),
            signature_of(funs[[f]]), call = call)
    }
    kless[nm == f] <- TRUE
  }
  args <- check_method_args(method_args, nm, call)
  for (m in intersect(c("leiden", "louvain"), nm)) {
    if (!is.null(args[[m]]$resolution)) kless[nm == m] <- TRUE
  }
  for (m in intersect(builtin_methods, nm)) {
    require_package(method_packages[[m]], arg, sprintf("\"%s\"", m), call)
  }
  structure(list(names = nm, funs = funs, kless = nm[kless], args = args),
            class = "trovaMet_methods")
}

# Whether f can be called as f(x): one argument without a default, or `...`.
takes_x <- function(f) {
  args <- formals(args(f))
  named <- args[names(args) != "..."]
  needed <- vapply(named, function(a) identical(a, quote(expr = )), NA)
  (length(named) >= 1 || "..." %in% names(args)) && !any(needed[-1])
}

# `method_args`: NULL, or a list named by built-in method, each a list of
# its settings (method_settings).
check_method_args <- function(method_args, methods, call) {
  if (is.null(method_args)) return(list())
  given <- names(method_args)
  if (!is.list(method_args) || is.object(method_args) || is.null(given) ||
      any(!given %in% intersect(builtin_methods, methods))) {
    bad <- setdiff(given, intersect(builtin_methods, methods))
    abort("method_args", paste("must be a list named by the built-in methods asked for, each",
                               "a list of their settings"),
          describe(if (length(bad)) bad[1] else method_args), call = call)
  }
  for (m in given) {
    s <- method_args[[m]]
    if (!is.list(s) || (length(s) && (is.null(names(s)) || !all(names(s) %in% method_settings[[m]])))) {
      abort("method_args", sprintf("[[\"%s\"]] must be a list of the settings %s", m,
                                   quoted_and(method_settings[[m]])),
            describe(if (is.list(s)) setdiff(names(s), method_settings[[m]])[1] else s),
            call = call)
    }
  }
  method_args
}

# The method and k of each clustering that cluster_rows() makes, in its
# order: "hclust", "kmeans" and "pam" first, then the others as given;
# a method that finds its own number of clusters has one, with k NA.
plan_rows <- function(plan) {
  ms <- c(intersect(clustering_methods, plan$methods), setdiff(plan$methods, clustering_methods))
  each <- lapply(ms, function(m) if (m %in% plan$kless) NA_integer_ else plan$k)
  data.frame(method = rep(ms, lengths(each)), k = unlist(each), stringsAsFactors = FALSE)
}

# Stops when a method of the plan finds its own number of clusters where
# `what` needs clusterings into k clusters.
check_k_methods <- function(plan, arg, what, call) {
  if (!length(plan$kless)) return(invisible())
  abort(arg, sprintf("\"%s\" finds its own number of clusters, where %s needs a clusterer into k clusters",
                     plan$kless[1], what),
        detail = "give a function(x, k), or for \"leiden\" and \"louvain\" no `resolution`",
        call = call)
}

# The clusterings of y by the methods of the plan beyond the three of
# clustering_methods, named "METHOD k" ("METHOD" alone for one without
# k, made only for the numbers of clusters the plan was made for, not the
# neighbouring ones of the consecutive indices). Noise points are NA.
cluster_others <- function(plan, y) {
  out <- list()
  for (m in setdiff(plan$methods, clustering_methods)) {
    if (m %in% plan$kless) {
      if (identical(plan$k, plan$k_made)) out[[m]] <- run_method(plan, m, y, NULL)
    } else {
      out[paste(m, plan$k)] <- lapply(plan$k, function(k) run_method(plan, m, y, k))
    }
  }
  out
}

run_method <- function(plan, m, y, k) {
  if (m %in% names(plan$funs)) return(call_clusterer(plan$funs[[m]], y, k, plan$arg))
  args <- plan$args[[m]] %||% list()
  switch(m,
    dbscan = {
      minPts <- args$minPts %||% 5
      eps <- args$eps %||% knee_eps(y, minPts)
      noise_na(dbscan::dbscan(y, eps = eps, minPts = minPts)$cluster)
    },
    hdbscan = noise_na(dbscan::hdbscan(y, minPts = args$minPts %||% 5)$cluster),
    mclust = mclust_fit(y, k, args, plan$seed)$classification,
    leiden = , louvain = graph_clusters(y, k, m, args, plan$seed))
}

noise_na <- function(labels) {
  labels[labels == 0L] <- NA
  labels
}

# The user's clusterer on y: f(y, k), or f(y) for one without k; its
# labels are a vector, or a clustering result's $cluster, $clustering,
# $classification or membership (0 is noise in those of dbscan), one per
# row of y. The one place that calls a user's clusterer.
call_clusterer <- function(f, y, k, arg = "method", call = NULL) {
  out <- if (is.null(k)) f(y) else f(y, k)
  labels <- if (inherits(out, "communities")) {
    as.vector(out$membership)
  } else if (is.list(out)) {
    got <- out$cluster %||% out$clustering %||% out$classification
    if (inherits(out, c("dbscan_fast", "dbscan", "hdbscan", "optics"))) got <- noise_na(got)
    got
  } else {
    out
  }
  if (!(is.atomic(labels) && is.null(dim(labels)) && length(labels) == nrow(y))) {
    abort(arg, sprintf(paste("must return one label per row of the data it is given (%d),",
                             "as a vector or as $cluster, $clustering or $classification"),
                       nrow(y)),
          describe(labels), call = call)
  }
  as.vector(labels)
}

# dbscan's `eps` when none is given: the knee of the distances of the
# observations to their (minPts - 1)-th nearest neighbour sorted
# increasingly, the point farthest below the line from the first to the
# last once both axes are scaled to [0, 1] (the bend of dbscan's
# kNNdistplot()).
knee_eps <- function(y, minPts) {
  kk <- max(1L, min(as.integer(minPts) - 1L, nrow(y) - 1L))
  nn <- neighbour_lists(y, kk, 1L, FALSE)
  v <- sort(neighbour_distances(distance_source(y, NULL)$data, nn)[kk, ])
  span <- v[length(v)] - v[1]
  if (!(span > 0)) return(max(v[1], .Machine$double.eps))
  at <- seq_along(v)
  v[which.max((at - 1) / (length(v) - 1) - (v - v[1]) / span)]
}

# mclust::Mclust() into k components, seeded (it draws a subset to start
# from on large data).
mclust_fit <- function(y, k, args, seed) {
  # Mclust() calls mclustBIC() by name from the caller's frame.
  mclustBIC <- mclust::mclustBIC
  fit <- with_seed(seed %||% 0L, mclust::Mclust(y, G = k, modelNames = args$modelNames,
                                                 verbose = FALSE))
  if (is.null(fit)) stop(sprintf("mclust::Mclust() fitted no model with G = %d", k))
  fit
}

# The shared-nearest-neighbour graph of y: an edge from each observation
# to each of its `neighbours` nearest, weighted by the number of
# neighbours the two share, each counted among its own.
snn_graph <- function(y, neighbours) {
  n <- nrow(y)
  nn <- neighbour_lists(y, min(neighbours, n - 1L), 1L, FALSE)
  own <- rbind(seq_len(n), nn)
  from <- rep(seq_len(n), each = nrow(nn))
  to <- as.vector(nn)
  w <- vapply(seq_along(from), function(e) {
    sum(own[, from[e]] %in% own[, to[e]])
  }, 0)
  first <- !duplicated(cbind(pmin(from, to), pmax(from, to)))
  g <- igraph::make_empty_graph(n, directed = FALSE)
  g <- igraph::add_edges(g, rbind(from[first], to[first]))
  list(graph = g, weights = w[first])
}

# Leiden or Louvain communities of the SNN graph of y: at the resolution
# given, else at a resolution searched (doubled or halved, then bisected)
# to give k communities, or the nearest count it reached.
graph_clusters <- function(y, k, method, args, seed) {
  g <- snn_graph(y, args$neighbours %||% 10L)
  detect <- function(res) graph_communities(g, method, res, seed)
  if (!is.null(args$resolution)) return(detect(args$resolution))
  best <- NULL
  try_res <- function(res) {
    l <- detect(res)
    if (is.null(best) || abs(max(l) - k) < abs(max(best) - k)) best <<- l
    max(l)
  }
  lo <- hi <- 1
  got <- try_res(1)
  for (i in seq_len(30)) {
    if (got == k) break
    if (got < k) {
      lo <- hi
      hi <- hi * 2
      got <- try_res(hi)
      if (got >= k) break
    } else {
      hi <- lo
      lo <- lo / 2
      got <- try_res(lo)
      if (got <= k) break
    }
  }
  for (i in seq_len(30)) {
    if (max(best) == k) break
    mid <- sqrt(lo * hi)
    got <- try_res(mid)
    if (got < k) lo <- mid else hi <- mid
  }
  best
}

# The Leiden or Louvain communities of the graph g (snn_graph()) at one
# resolution, seeded: the same labels for the same seed on every worker.
graph_communities <- function(g, method, res, seed) {
  with_seed(seed %||% 0L, as.vector(igraph::membership(if (method == "leiden") {
    igraph::cluster_leiden(g$graph, objective_function = "modularity", weights = g$weights,
                           resolution_parameter = res, n_iterations = -1)
  } else {
    igraph::cluster_louvain(g$graph, weights = g$weights, resolution = res)
  })))
}

# A function of the job that calls the user's functions: dispatch(i) is
# the i-th, each a variable of its own so that the future framework
# ships what it uses (it does not look into a list of functions).
user_dispatcher <- function(funs) {
  if (!length(funs)) return(NULL)
  env <- new.env(parent = baseenv())
  ids <- paste0("user", seq_along(funs))
  for (i in seq_along(funs)) assign(ids[i], funs[[i]], envir = env)
  body <- as.call(c(list(as.name("switch"), quote(i)), lapply(ids, as.name)))
  eval(call("function", as.pairlist(alist(i = )), body), env)
}

# The plan's user functions as a job on a worker received them.
with_user <- function(plan, dispatch) {
  if (is.null(dispatch)) return(plan)
  plan$funs <- stats::setNames(lapply(seq_along(plan$funs), dispatch), names(plan$funs))
  plan
}

# Cluster codes 1..G of labels with their noise points by the rule
# `noise` (resolve_noise()): under "exclude" the noise points are 0, in no
# cluster; "cluster" and "singletons" make them clusters.
noise_codes <- function(labels, noise, noise_label, call) {
  r <- resolve_noise(labels, noise, noise_label, call)
  lab <- r$labels
  if (is.factor(lab)) lab <- as.character(lab)
  codes <- match(lab, sort(unique(lab)))
  if (is.null(r$keep)) return(codes)
  out <- integer(length(labels))
  out[r$keep] <- codes
  out
}

# `noise` and `noise_label` checked once, by the exported function.
check_noise_args <- function(noise, noise_label, call) {
  if (identical(noise, noise_rules)) noise <- noise_rules[1]
  check_noise(noise, call)
  noise_points(integer(0), noise_label, call)
  noise
}

# The message of the noise of the clustering of all observations, if any.
full_noise_message <- function(labels, noise, noise_label, call) {
  noise_message(resolve_noise(labels, noise, noise_label, call), noise)
}

# The checked methods of a plan, those of `keep` only.
plan_methods <- function(plan, keep = plan$methods) {
  structure(list(names = keep, funs = plan$funs[intersect(names(plan$funs), keep)],
                 kless = intersect(plan$kless, keep), args = plan$args[intersect(names(plan$args), keep)]),
            class = "trovaMet_methods")
}

# Whether `methods` (as the user gave them) holds "mclust".
asks_mclust <- function(methods) {
  if (is.character(methods)) return("mclust" %in% methods)
  is.list(methods) && any(vapply(methods, identical, NA, "mclust"))
}

# mclust's BIC and ICL of its fits, as mclust computes them (higher is
# better), in the catalogue and in validity tables.
mixture_index_names <- c("bic", "icl")

mixture_index_info <- function() {
  index_info(mixture_index_names, "max", nbclust = FALSE, needs_x = TRUE,
             family = "mixture")
}

# cluster_validity()'s columns of BIC and ICL: those of the "mclust" fit of
# each row it made by "mclust" (fitted again, as seeded), NA for others.
mixture_family <- function() {
  list(indices = mixture_index_names, score = function(ctx, which) {
    rows <- ctx$rows
    values <- list(bic = rep(NA_real_, nrow(rows)), icl = rep(NA_real_, nrow(rows)))
    plan <- ctx$plan
    for (i in which(rows$method == "mclust" & "mclust" %in% plan$methods)) {
      fit <- mclust_fit(ctx$x, rows$k[i], plan$args$mclust %||% list(), plan$seed)
      values$bic[i] <- fit$bic
      values$icl[i] <- mclust::icl(fit)
    }
    list(values = values[which])
  })
}
