# The clusterings that cluster_validity() makes itself, and the clustering
# objects it accepts from stats and cluster.

clustering_methods <- c("hclust", "kmeans", "pam")

# What it takes to cluster any subset of the observations the same way:
# the methods, the numbers of clusters, the data or the distance matrix of
# all observations, and each method's settings.
clustering_plan <- function(methods, k, n, x, d, hclust_method, nstart, seed,
                            threads, progress, call, metric = NULL, method_args = NULL,
                            arg = "methods") {
  clusterers <- check_methods(methods, arg, call, method_args = method_args)
  methods <- clusterers$names
  if (n < 3) abort("x", "must have at least 3 observations to be clustered", n, call = call)
  k <- if (is.null(k) && length(clusterers$kless) == length(methods)) NA_integer_ else
    check_cluster_counts(k, n, call)
  on_data <- setdiff(methods, c("hclust", "pam"))
  if (length(on_data) && is.null(x)) {
    abort(arg, sprintf("\"%s\" needs the data `x`, not distances alone", on_data[1]),
          call = call)
  }
  if ("pam" %in% methods) require_package("cluster", arg, "\"pam\"", call)
  linkages <- c("ward.D", "ward.D2", "single", "complete", "average", "mcquitty",
                "median", "centroid")
  if (!(is.character(hclust_method) && length(hclust_method) == 1 &&
        hclust_method %in% linkages)) {
    abort("hclust_method", sprintf("must be one of %s",
                                   paste0("\"", linkages, "\"", collapse = ", ")),
          describe(hclust_method), call = call)
  }
  nstart <- check_count(nstart, "nstart", 1, call)
  seed <- if (is.null(seed)) {
    if (any(seeded_methods %in% methods)) sample.int(.Machine$integer.max, 1L)
  } else {
    check_count(seed, "seed", 0, call)
  }
  # Large data are clustered from the data where a method can be: trees by
  # fastcluster::hclust.vector(), medoids by cluster::clara().
  large <- !is.null(x) && (n > direct_max() || !dist_fits(n))
  from_data <- c(hclust = large && hclust_method %in% names(vector_linkages),
                 pam = large)[intersect(c("hclust", "pam"), methods)]
  # Trees and medoids work on the distances given, else on those of `x`,
  # held once as a `dist`; the re-clusterings take its entries for their rows.
  on_distances <- names(from_data)[!from_data]
  dd <- if (length(on_distances)) {
    if (inherits(d, "dist")) {
      d
    } else {
      check_dist_memory(n, on_distances, call, linkage = if (!is.null(x)) hclust_method)
      if (is.null(d)) {
        as_dist(data_dist(x, metric, resolve_threads(threads), isTRUE(progress)), n)
      } else {
        stats::as.dist(d)
      }
    }
  }
  if ("hclust" %in% methods) {
    # Distances of a metric that skips NA may be NA; the tree refuses them.
    reach <- if (length(dd)) max(dd, na.rm = TRUE) else data_reach(x)
    check_tree_scale(reach, n, hclust_method, isTRUE(from_data["hclust"]),
                     if (length(dd) && !is.null(d)) "d" else "x", call, bound = !length(dd))
  }
  if (isTRUE(from_data["pam"])) {
    message(sprintf(paste(
      "PAM of %s observations: cluster::clara() runs (%d samples of %s), not",
      "cluster::pam(), above %s observations or where their distances do not fit."),
      format_count(n), clara_samples, "40 + 2k", format_count(direct_max())))
  }
  list(methods = methods, k = k, x = x, dd = dd, hclust_method = hclust_method,
       nstart = nstart, seed = seed, from_data = from_data, funs = clusterers$funs,
       kless = clusterers$kless, args = clusterers$args, k_made = k, arg = arg)
}

# The distances of every pair of the rows of x in a dist object's order:
# the Euclidean kernel's, or those of `metric` (check_metric()).
data_dist <- function(x, metric, threads, progress) {
  if (is.null(metric) || metric$name == "euclidean" && !anyNA(x)) {
    return(lower_distances(t(x), threads, progress))
  }
  metric_distances(distance_source(x, NULL, metric)$data, TRUE, threads, progress)
}

# The linkages that fastcluster::hclust.vector() builds from the data, by
# their names there: its "ward" is "ward.D2" on Euclidean distances, its
# "single" is "single"; its "centroid" and "median" are stats::hclust()'s
# on squared distances (the distances of centroids), not on distances.
vector_linkages <- c(ward.D2 = "ward", centroid = "centroid", median = "median",
                     single = "single")

# Stops before a tree is built on distances up to `reach` that its
# arithmetic cannot take. stats::hclust()'s Fortran takes values at or
# above 1e300 for its "no pair yet" mark (and crashes on some), "ward.D2"
# and the trees of the data square the distances, and Ward's and the
# centroids' merges grow up to n times the largest distance.
# `reach` is the largest distance, or with `bound` one above it.
check_tree_scale <- function(reach, n, linkage, from_data, arg, call, bound = FALSE) {
  squares <- from_data || linkage == "ward.D2"
  grows <- linkage %in% c("ward.D", "ward.D2") || from_data && linkage != "single"
  limit <- (1e300 / if (grows) n else 1)^(if (squares) 0.5 else 1)
  if (!(reach < limit)) {
    abort(arg, sprintf(paste("has %s %s, too large for a tree of %s observations by",
                             "`hclust_method = \"%s\"`, whose arithmetic needs distances below %s"),
                       if (bound) "a range whose diagonal is" else "distances up to",
                       format(reach, digits = 3), format_count(n), linkage,
                       format(limit, digits = 3)),
          detail = sprintf("rescale the %s first, e.g. `%s / 1e%d`",
                           if (arg == "d") "distances" else "data", arg,
                           floor(log10(min(reach, .Machine$double.xmax)))),
          call = call)
  }
}

# A bound on the Euclidean distances among the rows of x: the length of
# the diagonal of their box, scaled so that the squares do not overflow.
data_reach <- function(x) {
  r <- vapply(seq_len(ncol(x)), function(j) {
    v <- x[, j]
    v <- v[!is.na(v)]
    if (length(v)) max(v) - min(v) else 0
  }, 0)
  top <- max(r)
  if (!is.finite(top) || top == 0) return(top)
  top * sqrt(sum((r / top)^2))
}

# The largest number of observations that "hclust" and "pam" cluster from
# their distances (options(trovaMet.direct_max =)); above it, or where the
# distances do not fit, they cluster from the data where they can.
direct_max <- function() option("trovaMet.direct_max")

# The samples of cluster::clara() (its default is 5): more samples, more
# often PAM's medoids.
clara_samples <- 50L

# Whether the distances of every pair and the clustering's two copies fit.
dist_fits <- function(n) {
  avail <- available_memory()
  is.na(avail) || dist_bytes(n) <= avail
}

dist_bytes <- function(n) 3 * 8 * as.double(n) * (n - 1) / 2

# Stops before the distances of every pair are computed when they, and the
# two copies that stats::hclust() (its .Fortran() call and the list it
# returns) or cluster::pam() make of them, do not fit. The advice names
# `arg`, the caller's argument of the methods, and only what needs no
# distances: with data, the linkages built from them other than
# `linkage` (the one asked for) and k-means, else a `dist` given as such.
check_dist_memory <- function(n, methods, call, arg = "methods", linkage = NULL,
                              others = "give `clusterings` made elsewhere") {
  pairs <- as.double(n) * (n - 1) / 2
  quoted <- function(v) paste0("\"", v, "\"", collapse = ", ")
  advice <- if (is.null(linkage)) {
    "give `d` as a `dist` object, which is not copied"
  } else {
    c(if ("hclust" %in% methods) {
      paste0("use `hclust_method =` ", quoted(setdiff(names(vector_linkages), linkage)),
             ", which build the tree from the data")
    }, sprintf("`%s = \"kmeans\"`", arg))
  }
  check_memory(dist_bytes(n), call, arg,
               sprintf("%s need%s the distances of every pair of observations, too many for the memory available",
                       paste0("\"", methods, "\"", collapse = " and "),
                       if (length(methods) == 1) "s" else ""),
               sprintf("the %s distances and the clustering's two copies of them",
                       format_count(pairs)),
               paste(c(advice, paste("or", others)), collapse = ", "))
}

# The distances among `rows` (increasing) as a `dist`: the entries of the
# pairs of the observations left out are dropped, so leaving one out takes
# n - 1 indices, not a matrix of the others.
dist_rows <- function(dd, rows) {
  n <- attr(dd, "Size")
  out <- setdiff(seq_len(n), rows)
  if (!length(out)) return(dd)
  pair <- function(i, j) n * (i - 1) - i * (i - 1) / 2 + j - i
  drop <- unique(unlist(lapply(out, function(o) {
    c(pair(seq_len(o - 1), o), pair(o, seq_len(n - o) + o))
  })))
  as_dist(dd[-drop], length(rows))
}

# A plain vector of distances made a `dist` of size n in place: structure()
# would copy it.
as_dist <- function(v, n) {
  attributes(v) <- list(Size = n, Diag = FALSE, Upper = FALSE, class = "dist")
  v
}

# Whole numbers of clusters from 2 to n - 1, sorted, without repeats.
check_cluster_counts <- function(k, n, call) {
  ok <- is.numeric(k) && length(k) > 0 && !anyNA(k)
  bad <- if (ok) k[k != trunc(k) | k < 2 | k > n - 1] else k
  if (!ok || length(bad) > 0) {
    abort("k", sprintf("must be whole numbers from 2 to %d, the number of observations less 1",
                       n - 1),
          describe(if (ok) bad[1] else k), call = call)
  }
  sort(unique(as.integer(k)))
}

require_package <- function(pkg, arg, what, call) {
  if (!requireNamespace(pkg, quietly = TRUE)) {
    abort(arg, sprintf("%s needs the package %s; install it or leave %s out", what,
                       pkg, what), call = call)
  }
}

# The clusterings of the observations `rows` by every method and number of
# clusters, named "METHOD k", methods first. The hierarchical and PAM
# clusterings use the distances of all observations among `rows`, so that
# leaving one out changes nothing else.
cluster_rows <- function(plan, rows) {
  out <- list()
  name <- function(method) paste(method, plan$k)
  # The trees and the medoids share the distances among `rows`.
  dd <- if (!is.null(plan$dd)) dist_rows(plan$dd, rows)
  if ("hclust" %in% plan$methods) {
    # The plan checked the data it was given; resamples may reach further.
    from_data <- isTRUE(plan$from_data["hclust"])
    reach <- if (from_data) data_reach(plan$x[rows, , drop = FALSE]) else max(dd, na.rm = TRUE)
    check_tree_scale(reach, length(rows), plan$hclust_method, from_data, "x", NULL,
                     bound = from_data)
    build <- function() {
      if (from_data) {
        fastcluster::hclust.vector(plan$x[rows, , drop = FALSE],
                                   method = vector_linkages[[plan$hclust_method]])
      } else if (isTRUE(plan$fast_trees)) {
        fastcluster::hclust(dd, method = plan$hclust_method)
      } else {
        stats::hclust(dd, method = plan$hclust_method)
      }
    }
    # Neither stats::hclust() nor fastcluster hears Ctrl-C (see run_in_child()).
    tree <- if (length(rows) >= child_min) run_in_child(build) else build()
    cuts <- as.matrix(stats::cutree(tree, k = plan$k))
    out[name("hclust")] <- lapply(seq_along(plan$k), function(j) unname(cuts[, j]))
  }
  if ("kmeans" %in% plan$methods) {
    y <- plan$x[rows, , drop = FALSE]
    out[name("kmeans")] <- lapply(plan$k, function(k) run_kmeans(y, k, plan))
  }
  others <- setdiff(plan$methods, clustering_methods)
  if ("pam" %in% plan$methods) {
    out[name("pam")] <- if (isTRUE(plan$from_data["pam"])) {
      y <- plan$x[rows, , drop = FALSE]
      lapply(plan$k, function(k) {
        cluster::clara(y, k, samples = clara_samples, medoids.x = FALSE,
                       keep.data = FALSE, pamLike = TRUE)$clustering
      })
    } else {
      lapply(plan$k, function(k) cluster::pam(dd, k = k, diss = TRUE, cluster.only = TRUE))
    }
  }
  if (length(others)) out <- c(out, cluster_others(plan, plan$x[rows, , drop = FALSE]))
  lapply(out, unname)
}

# The labels of stats::kmeans() of the plan for k clusters. Its warnings
# that Hartigan-Wong stopped early (a start that did not converge in the
# 50 iterations, or whose quick-transfer stage ran out of steps) come back
# as one that says what they mean.
run_kmeans <- function(y, k, plan) {
  early <- character()
  fit <- withCallingHandlers(
    with_seed(plan$seed, stats::kmeans(y, centers = k, nstart = plan$nstart, iter.max = 50)),
    warning = function(w) {
      if (grepl("^Quick-TRANSfer|^did not converge", conditionMessage(w))) {
        early <<- c(early, conditionMessage(w))
        invokeRestart("muffleWarning")
      }
    })
  if (length(early)) {
    said <- table(sub(" \\(=.*$", "", early))
    warning(sprintf(paste(
      "\"kmeans\" with k = %d: stats::kmeans() (Hartigan-Wong) stopped %d time%s in %d",
      "start%s before it settled (%s); the labels are those of the best start, which",
      "may be less compact than a settled one. For settled ones, cluster the data with",
      "stats::kmeans() yourself (`algorithm = \"Lloyd\"` or \"MacQueen\", with a larger",
      "`iter.max`) and score its labels with cluster_validity(x, clusterings =), or",
      "choose \"pam\"."),
      k, length(early), if (length(early) == 1) "" else "s", plan$nstart,
      if (plan$nstart == 1) "" else "s",
      paste(names(said), collapse = "; ")),
      call. = FALSE)
  }
  fit$cluster
}

# The clustering function that leave_one_out() runs on the row numbers
# (a one-column matrix), so that each re-clustering gets its rows of the
# data and of the distances; made here so that it carries the plan
# alone to the workers.
# The user's clusterers travel through their dispatcher (user_dispatcher()).
# Noise points (NA) are a label of their own there: the BioS index of a
# clustering with noise is not scored.
reclustering <- function(plan) {
  dispatch <- user_dispatcher(plan$funs)
  function(rows) {
    sets <- cluster_rows(with_user(plan, dispatch), as.integer(rows))
    lapply(sets, function(l) replace(l, is.na(l), 0L))
  }
}

# Runs `expr` with R's default generator seeded, whatever generator the
# session or a future's worker uses, and leaves the user's stream (and its
# kind) as it was.
with_seed <- function(seed, expr) {
  env <- globalenv()
  old <- env[[".Random.seed"]]
  on.exit(if (is.null(old)) {
    rm(".Random.seed", envir = env)
  } else {
    assign(".Random.seed", old, envir = env)
  })
  set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
           sample.kind = "Rejection")
  expr
}

# The classes of the results of package dbscan, whose label 0 is noise.
dbscan_classes <- c("dbscan_fast", "dbscan", "hdbscan", "optics", "general_clustering")

# The label vectors of a clustering object, named by their number of
# clusters for a tree, or NULL for anything else: stats::kmeans(), the
# "partition" objects of cluster (pam, clara, fanny), mclust::Mclust(),
# the results of dbscan (0 marked as their noise, see noise_points()) and
# igraph's communities. Objects are known by their class, so that none of
# their packages is needed but igraph, whose membership() reads its own.
fit_labels <- function(fit, k, call, arg = "clusterings") {
  if (inherits(fit, "kmeans")) return(list(fit$cluster))
  if (inherits(fit, "partition")) return(list(fit$clustering))
  if (inherits(fit, "Mclust")) return(list(fit$classification))
  if (inherits(fit, dbscan_classes)) {
    if (is.null(fit$cluster)) {
      abort(arg, "must hold the clusters of its OPTICS ordering",
            sprintf("an object of class `%s` without `cluster`", class(fit)[1]),
            detail = "extract them first, as in dbscan::extractDBSCAN(fit, eps_cl = 0.5) or dbscan::extractXi(fit, xi = 0.05)",
            call = call)
    }
    return(list(structure(as.vector(fit$cluster), noise_label = 0)))
  }
  if (inherits(fit, "communities")) {
    if (!requireNamespace("igraph", quietly = TRUE)) {
      abort(arg, "is an igraph `communities` object, whose labels need the package igraph",
            detail = "install it, or give igraph::membership(fit)", call = call)
    }
    return(list(as.vector(igraph::membership(fit))))
  }
  if (inherits(fit, c("hclust", "twins", "dendrogram"))) {
    tree <- stats::as.hclust(fit)
    k <- check_cluster_counts(k, length(tree$order), call)
    cuts <- as.matrix(stats::cutree(tree, k = k))
    # Each cut says where it was cut, for the table's `k`.
    return(stats::setNames(lapply(seq_along(k), function(j) {
      structure(unname(cuts[, j]), cut = k[j])
    }), k))
  }
  NULL
}

# A named list of label vectors from a list, a matrix or data frame (one
# clustering per column), a single vector or clustering results (see
# fit_labels()); a tree gives one clustering per number of clusters in `k`.
# Its attribute `k` holds where each was cut from a tree, else NA.
as_clusterings <- function(clusterings, call, k = NULL) {
  fit <- fit_labels(clusterings, k, call)
  if (!is.null(fit)) {
    sets <- fit
  } else if (is.object(clusterings) && !is.data.frame(clusterings) &&
             !is.atomic(clusterings) || isS4(clusterings)) {
    check_clustering_object(clusterings, "clusterings", call)
  } else if (is.data.frame(clusterings)) {
    sets <- as.list(clusterings)
  } else if (is.matrix(clusterings)) {
    sets <- lapply(seq_len(ncol(clusterings)), function(j) clusterings[, j])
    names(sets) <- colnames(clusterings)
  } else if (is.list(clusterings)) {
    sets <- expand_fits(clusterings, k, call)
  } else if (is.atomic(clusterings) && length(clusterings) > 0) {
    sets <- list(clusterings)
  } else {
    abort("clusterings",
          "must be a list of label vectors, a matrix or data frame of them, one label vector or a clustering result",
          describe(clusterings), call = call)
  }
  if (length(sets) == 0) {
    abort("clusterings", "must be at least one clustering", describe(clusterings),
          call = call)
  }
  nm <- names(sets) %||% rep("", length(sets))
  nm[!nzchar(nm)] <- as.character(seq_along(sets))[!nzchar(nm)]
  names(sets) <- make.unique(nm)
  structure(sets, k = vapply(sets, function(l) attr(l, "cut") %||% NA_integer_, 0L,
                             USE.NAMES = FALSE))
}

# A list whose elements may be clustering results, each replaced by its
# label vectors: a tree named "h" gives "h 2", "h 3", ...
expand_fits <- function(sets, k, call) {
  nm <- names(sets) %||% rep("", length(sets))
  parts <- lapply(seq_along(sets), function(i) {
    fit <- fit_labels(sets[[i]], k, call)
    if (is.null(fit)) {
      check_clustering_object(sets[[i]], sprintf("clusterings[[%d]]", i), call)
      return(stats::setNames(list(sets[[i]]), nm[i]))
    }
    names(fit) <- trimws(paste(nm[i], names(fit) %||% ""))
    fit
  })
  do.call(c, parts)
}

# The name of a given clustering without its number of clusters: "km3"
# and "km 3" are "km"; a bare number is "clustering".
method_of <- function(names) {
  method <- sub("[[:space:]_.=:-]*k?[[:space:]=]*[0-9]+$", "", names)
  method[!nzchar(method)] <- "clustering"
  method
}
