#' Score many clusterings of the same data
#'
#' Computes the mean silhouette width and the Dunn index of every
#' clustering, and the BioS index when `classes` and `cluster_fun` are
#' given, sharing one distance matrix among all of them. The result shows at
#' a glance which number of clusters each index prefers: [print()] it,
#' [summary()] it, [plot()] it.
#'
#' @param x The data, one observation per row (a numeric matrix or a data
#'   frame of numeric columns, finite values), or `NULL` when `d` is given.
#' @param clusterings The clusterings to score: a list of label vectors, a
#'   matrix or data frame with one clustering per column (as
#'   `stats::cutree(h, k = 2:8)` returns it), or a single label vector. Each
#'   must have one label per observation, no `NA` and at least two clusters.
#'   When missing, `cluster_fun(x)` supplies them.
#' @param d The distances between the observations (a square matrix or a
#'   `dist` object), to use instead of the Euclidean distances of `x`.
#' @param classes Known classes of the observations (a label vector), to
#'   add the BioS index; needs `x` and `cluster_fun`.
#' @param cluster_fun A function that clusters a data set the way
#'   `clusterings` was made: given data with observations in rows, it
#'   returns clusterings in the same form and order as `clusterings`. It is
#'   called once on the data without each observation (see
#'   [leave_one_out()]).
#' @return A data frame of class `cluster_validity`, one row per
#'   clustering, with the columns `clustering` (its name), `clusters` (the
#'   number of clusters), `singletons` (clusters of one observation),
#'   `silhouette` and `dunn`, and `bios` when `classes` is given.
#' @seealso [silhouette_width()], [dunn_index()], [bios_index()],
#'   `fpc::cluster.stats()` and `cluster::silhouette()` for one clustering
#'   at a time.
#' @examples
#' x <- scale(USArrests)
#' h <- hclust(dist(x), "average")
#' v <- cluster_validity(x, cutree(h, k = 2:6))
#' v
#' summary(v)
#' @export
cluster_validity <- function(x, clusterings, d = NULL, classes = NULL,
                             cluster_fun = NULL) {
  call <- sys.call()
  if (!is.null(cluster_fun) && !is.function(cluster_fun)) {
    abort("cluster_fun", "must be a function or NULL", describe(cluster_fun),
          call = call)
  }
  check_given("x", call)
  if (is.null(x) && is.null(d)) {
    abort(c("x", "d"), "cannot both be NULL: give the data or the distances",
          call = call)
  }
  if (!is.null(x)) x <- as_data_matrix(x, "x", call)
  if (missing(clusterings)) {
    if (is.null(cluster_fun) || is.null(x)) {
      abort("clusterings", "must be given, or `x` and `cluster_fun`", "missing",
            call = call)
    }
    clusterings <- cluster_fun(x)
  }
  sets <- as_clusterings(clusterings, call)
  n <- if (is.null(x)) attr(d, "Size") %||% NROW(d) else nrow(x)
  if (!is.null(d)) d <- as_distance_matrix(d, n, "d", call)
  codes <- lapply(names(sets), function(nm) {
    lab <- as_label_codes(sets[[nm]], sprintf("clusterings[[\"%s\"]]", nm), call, n = n)
    if (max(lab) < 2) {
      abort(sprintf("clusterings[[\"%s\"]]", nm), "must have at least 2 clusters",
            1, call = call)
    }
    lab
  })
  # One pass over the distances for every clustering; from `x` without
  # a distance matrix.
  scores <- distance_scores(codes, x = if (is.null(d)) x, d = d)
  out <- data.frame(
    clustering = names(sets),
    clusters = vapply(codes, max, 0L),
    singletons = vapply(codes, function(l) sum(tabulate(l) == 1L), 0L),
    silhouette = scores$silhouette,
    dunn = scores$dunn,
    stringsAsFactors = FALSE
  )
  if (!is.null(classes)) {
    if (is.null(x) || is.null(cluster_fun)) {
      abort("classes", "needs `x` and `cluster_fun` to compute the BioS index",
            call = call)
    }
    cls <- as.double(as_label_codes(classes, "classes", call, n = n))
    loo <- leave_one_out(x, function(y) as_clusterings(cluster_fun(y), call))
    out$bios <- vapply(seq_along(sets), function(j) {
      loo_j <- lapply(seq_len(n), function(i) {
        lab <- if (length(loo[[i]]) == length(sets)) loo[[i]][[j]]
        if (is.null(lab) || length(lab) != n - 1) {
          abort("cluster_fun", sprintf(
            "must return %d clusterings of %d labels on the data without observation %d",
            length(sets), n - 1, i), call = call)
        }
        as.double(as_label_codes(lab, "cluster_fun(x)", call))
      })
      BioSIndexCpp(as.double(codes[[j]]), cls, loo_j)
    }, 0)
  }
  structure(out, class = c("cluster_validity", "data.frame"), n = n)
}

`%||%` <- function(a, b) if (is.null(a)) b else a

# A named list of label vectors from a list, a matrix or data frame (one
# clustering per column) or a single vector.
as_clusterings <- function(clusterings, call) {
  if (is.data.frame(clusterings)) {
    sets <- as.list(clusterings)
  } else if (is.matrix(clusterings)) {
    sets <- lapply(seq_len(ncol(clusterings)), function(j) clusterings[, j])
    names(sets) <- colnames(clusterings)
  } else if (is.list(clusterings)) {
    sets <- clusterings
  } else if (is.atomic(clusterings) && length(clusterings) > 0) {
    sets <- list(clusterings)
  } else {
    abort("clusterings",
          "must be a list of label vectors, a matrix or data frame of them, or one label vector",
          describe(clusterings), call = call)
  }
  if (length(sets) == 0) {
    abort("clusterings", "must be at least one clustering", describe(clusterings),
          call = call)
  }
  nm <- names(sets) %||% rep("", length(sets))
  nm[!nzchar(nm)] <- as.character(seq_along(sets))[!nzchar(nm)]
  names(sets) <- make.unique(nm)
  sets
}

#' @export
print.cluster_validity <- function(x, digits = 4, ...) {
  cat(sprintf("Cluster validity of %d clustering%s of %d observations\n\n",
              nrow(x), if (nrow(x) == 1) "" else "s", attr(x, "n")))
  df <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
  print(df, digits = digits, row.names = FALSE, ...)
  best <- best_clusterings(x)
  cat("\nBest by ", paste(sprintf("%s: %s", names(best), best), collapse = "; "),
      "\n", sep = "")
  invisible(x)
}

#' Summaries and plots of a validity table
#'
#' `summary()` tells which clustering each index prefers (the highest
#' value; all three indices are better when higher); `plot()` draws each
#' index against the number of clusters, with base graphics, and marks the
#' preferred clustering.
#'
#' @param object,x A `cluster_validity` table, from [cluster_validity()].
#' @param ... Passed on to [graphics::plot()] by `plot()`; unused by
#'   `summary()`.
#' @return `summary()`: a data frame of class `summary.cluster_validity`
#'   with one row per index: `index`, the preferred `clustering`, its number
#'   of `clusters` and its `value`. `plot()`: `x`, invisibly.
#' @examples
#' x <- scale(USArrests)
#' v <- cluster_validity(x, cutree(hclust(dist(x)), k = 2:6))
#' summary(v)
#' plot(v)
#' @name cluster_validity_methods
NULL

#' @rdname cluster_validity_methods
#' @export
summary.cluster_validity <- function(object, ...) {
  rows <- lapply(index_columns(object), function(col) {
    v <- object[[col]]
    i <- if (all(is.na(v))) NA_integer_ else which.max(v)
    data.frame(index = col, clustering = object$clustering[i],
               clusters = object$clusters[i], value = v[i],
               stringsAsFactors = FALSE)
  })
  structure(do.call(rbind, rows), class = c("summary.cluster_validity", "data.frame"))
}

#' @export
print.summary.cluster_validity <- function(x, digits = 4, ...) {
  cat("Clustering preferred by each index (higher is better)\n\n")
  print(as.data.frame(unclass(x), stringsAsFactors = FALSE), digits = digits,
        row.names = FALSE, ...)
  invisible(x)
}

#' @rdname cluster_validity_methods
#' @export
plot.cluster_validity <- function(x, ...) {
  cols <- index_columns(x)
  titles <- c(silhouette = "Mean silhouette width", dunn = "Dunn index",
              bios = "BioS index")
  family <- sub("[[:space:]_.=:-]*k?[[:space:]=]*[0-9]+$", "", x$clustering)
  family[!nzchar(family)] <- "clustering"
  families <- unique(family)
  palette <- grDevices::hcl.colors(max(2, length(families)), "Dark 3")
  old <- graphics::par(mfrow = c(1, length(cols)), mar = c(4.5, 4.5, 4.5, 1))
  on.exit(graphics::par(old))
  for (col in cols) {
    v <- x[[col]]
    finite <- is.finite(v)
    ylim <- if (any(finite)) range(v[finite]) else c(0, 1)
    graphics::plot(x$clusters, ifelse(finite, v, NA), type = "n", ylim = ylim,
                   xlab = "Number of clusters", ylab = titles[[col]],
                   xaxt = "n", ...)
    graphics::title(main = titles[[col]], line = 2.2)
    graphics::axis(1, at = sort(unique(x$clusters)))
    for (f in seq_along(families)) {
      sel <- family == families[f]
      o <- order(x$clusters[sel])
      graphics::lines(x$clusters[sel][o], v[sel][o], type = "b", pch = 19,
                      col = palette[f], lwd = 2)
    }
    if (any(finite)) {
      best <- which.max(v)
      graphics::points(x$clusters[best], v[best], pch = 1, cex = 2.5, lwd = 2)
      graphics::mtext(sprintf("best: %s", x$clustering[best]), side = 3,
                      line = 0.6, cex = 0.85)
    }
    if (length(families) > 1 && col == cols[1]) {
      graphics::legend("topright", legend = families, col = palette[seq_along(families)],
                       lwd = 2, pch = 19, bty = "n")
    }
  }
  invisible(x)
}

index_columns <- function(x) intersect(c("silhouette", "dunn", "bios"), names(x))

best_clusterings <- function(x) {
  s <- summary.cluster_validity(x)
  stats::setNames(ifelse(is.na(s$clustering), "none", s$clustering), s$index)
}
