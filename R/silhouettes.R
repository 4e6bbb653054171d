#' Silhouette width of every observation
#'
#' The silhouette width of each observation, with its cluster and its
#' nearest other cluster (the neighbour), so that weak clusters and
#' misplaced observations show; [silhouette_width()] is their mean. The
#' result has the structure of `cluster::silhouette()`'s objects, so
#' `summary()` and `plot()` of the cluster package and
#' `factoextra::fviz_silhouette()` accept it, and it has `print()`,
#' [summary()][silhouettes_methods] and [plot()][silhouettes_methods]
#' methods of its own (the classic silhouette plot, in base graphics).
#'
#' The width of observation i is s = (b - a) / max(a, b), a being its mean
#' distance to the other members of its cluster and b its mean distance to
#' the members of its neighbour, the other cluster with the smallest such
#' mean (on a tie, the first in the order of the cluster ids).
#'
#' @inheritParams silhouette_width
#' @return A numeric matrix of class `c("trovaMet_silhouette",
#'   "silhouette")` with one row per observation, in the order of `labels`,
#'   and the columns `cluster`, `neighbor` and `sil_width`; its row names
#'   are those of `x`, the labels of `d` or else the names of `labels`.
#'   Numeric labels are kept, as numbers, in `cluster` and `neighbor`;
#'   character, factor and logical labels become the codes 1, 2, ... of
#'   their sorted values (a factor's levels in their order), and the
#'   attribute `"labels"` holds the label of each code. As in
#'   `cluster::silhouette()`, the attribute `"codes"` holds the sorted
#'   cluster ids when they are not 1, 2, ..., k, `"Ordered"` is `FALSE` and
#'   `"call"` is the call. An observation alone in its cluster has width 0
#'   and neighbour `NA` (`cluster::silhouette()` names the nearest cluster
#'   there); a width is `NaN` when an observation is at distance 0 from
#'   every observation it is compared with (`cluster::silhouette()` gives 0).
#'   With fewer than 2 or more than n - 1 clusters every width and
#'   neighbour is `NA` (see Number of clusters). The mean of the widths is
#'   `silhouette_width()` of the same arguments, to the last bit. Noise
#'   points left out (`noise = "exclude"`) have no row: the rows are those
#'   of the clustered points, named by their row numbers where nothing else
#'   names them, and the attribute `coverage` holds their share.
#' @inheritSection silhouette_width Number of clusters
#' @inheritSection silhouette_width Noise points
#' @inheritSection silhouette_width Memory
#' @inheritSection silhouette_width Large data and several machines
#' @references Rousseeuw, P. J. (1987). Silhouettes: a graphical aid to the
#'   interpretation and validation of cluster analysis. *Journal of
#'   Computational and Applied Mathematics*, 20, 53-65.
#'   \doi{10.1016/0377-0427(87)90125-7}
#' @seealso [silhouette_width()] for the mean alone, [cluster::silhouette()],
#'   `factoextra::fviz_silhouette()`, [cluster_validity()].
#' @examples
#' x <- scale(iris[, 1:4])
#' s <- silhouettes(cutree(hclust(dist(x), "average"), k = 3), x = x)
#' s
#' summary(s)
#' plot(s)
#' @export
silhouettes <- function(labels, d, x = NULL, metric = "euclidean", p = 2,
                        threads = NULL, progress = interactive(), noise = "exclude",
                        noise_label = NULL, k = NULL) {
  call <- user_call()
  if (!is.null(k)) labels <- cut_tree(labels, k, call)
  # Codes of the sorted values, the C locale's order for characters (the
  # same everywhere), so that the neighbour on a tie is the one
  # cluster::silhouette() picks.
  src <- index_arguments(labels, d, x, threads, call, missing(d), sort = "radix",
                         metric = metric, p = p, noise = noise, noise_label = noise_label)
  progress <- check_progress(progress, call)
  values <- src$ids$values
  if (is.factor(values)) values <- as.character(values)
  rows <- if (has_defined_indices(src$codes)) {
    silhouette_rows(list(src$codes), x = src$x, d = src$d, threads = src$threads,
                    progress = progress, metric = src$metric)
  } else {
    undefined <- matrix(NA_real_, length(src$codes), 1)
    list(width = undefined, neighbour = undefined)
  }
  keyed <- is.numeric(values)
  key <- if (keyed) as.double(values) else as.double(seq_along(values))
  s <- cbind(cluster = key[src$codes], neighbor = key[rows$neighbour[, 1]],
             sil_width = rows$width[, 1])
  keep <- src$noise$keep
  rownames(s) <- observation_names(src, src$labels) %||% if (!is.null(keep)) keep
  if (keyed && !identical(key, as.double(seq_along(key)))) attr(s, "codes") <- key
  if (!keyed) attr(s, "labels") <- values
  if (!is.null(keep)) attr(s, "coverage") <- src$noise$coverage
  attr(s, "Ordered") <- FALSE
  attr(s, "call") <- match.call()
  class(s) <- c("trovaMet_silhouette", "silhouette")
  s
}

observation_names <- function(src, labels) {
  nm <- if (!is.null(src$x)) {
    rownames(src$x)
  } else if (inherits(src$d, "dist")) {
    attr(src$d, "Labels")
  } else {
    rownames(src$d)
  }
  if (is.null(nm)) nm <- names(labels)
  if (is.null(nm)) return(NULL)
  as.character(nm)
}

# The clusters of a silhouette matrix: codes 1, 2, ... of its sorted
# cluster ids, the ids, and the label of each (the id itself for numeric
# labels).
silhouette_clusters <- function(s) {
  ids <- as_label_codes(unname(s[, "cluster"]), "cluster", NULL, sort = "radix")
  labels <- attr(s, "labels")
  ids$labels <- if (is.null(labels)) ids$values else labels[ids$values]
  ids
}

# One row per cluster, in id order: its label, size and mean width.
cluster_table <- function(s, ids = silhouette_clusters(s)) {
  width <- s[, "sil_width"]
  data.frame(cluster = ids$labels,
             size = tabulate(ids$codes, length(ids$values)),
             width = vapply(seq_along(ids$values), function(j) {
               mean(width[ids$codes == j])
             }, 0),
             stringsAsFactors = FALSE)
}

#' Summaries and plots of silhouettes
#'
#' `summary()` gives the size and mean width of each cluster and the mean
#' width of all observations; `plot()` draws the silhouette plot of
#' Rousseeuw (1987) with base graphics: one horizontal bar per observation,
#' the clusters stacked in the order of their ids, the bars of a cluster
#' sorted by decreasing width, each cluster's size and mean width beside
#' it, the overall mean under the title and as a dashed line. `print()`
#' shows the first rows, `as.data.frame()` gives the labels as they were
#' given.
#'
#' @param object,x Silhouettes, from [silhouettes()].
#' @param col The colour of the bars: one colour, or one per cluster in the
#'   order of the cluster ids; by default one hue per cluster.
#' @param main The title.
#' @param xlab The label of the width axis.
#' @param names Whether to write each observation's row name beside its
#'   bar; by default when there are at most 40 observations.
#' @param n The number of rows that `print()` shows.
#' @param digits The number of significant digits that `print()` shows.
#' @param row.names,optional Unused; for compatibility with
#'   [base::as.data.frame()].
#' @param ... Passed on to [graphics::rect()] by `plot()`; unused
#'   otherwise.
#' @return `summary()`: a list of class `c("summary.trovaMet_silhouette",
#'   "summary.silhouette")`, as `summary()` of the cluster package returns
#'   it: `si.summary` (the quartiles of the widths), `clus.avg.widths` and
#'   `clus.sizes` (the mean width and size of each cluster, named by its
#'   label), `avg.width` (the mean width, that of [silhouette_width()]),
#'   `call`, `codes` and `Ordered`. `plot()`: the row numbers of the
#'   observations in the order of the bars from the top, invisibly.
#'   `as.data.frame()`: a data frame with the columns `cluster` and
#'   `neighbor` (the labels, numbers for numeric labels) and `sil_width`,
#'   one row per observation. `print()`: `x`, invisibly.
#' @references Rousseeuw, P. J. (1987). Silhouettes: a graphical aid to the
#'   interpretation and validation of cluster analysis. *Journal of
#'   Computational and Applied Mathematics*, 20, 53-65.
#'   \doi{10.1016/0377-0427(87)90125-7}
#' @examples
#' x <- scale(USArrests)
#' s <- silhouettes(cutree(hclust(dist(x), "average"), k = 3), dist(x))
#' summary(s)
#' plot(s)
#' @name silhouettes_methods
NULL

#' @rdname silhouettes_methods
#' @export
summary.trovaMet_silhouette <- function(object, ...) {
  tab <- cluster_table(object)
  width <- object[, "sil_width"]
  label <- as.character(tab$cluster)
  sizes <- tab$size
  names(sizes) <- label
  structure(list(si.summary = summary(width),
                 clus.avg.widths = stats::setNames(tab$width, label),
                 clus.sizes = as.table(sizes), avg.width = mean(width),
                 call = attr(object, "call"), codes = attr(object, "codes"),
                 Ordered = attr(object, "Ordered")),
            class = c("summary.trovaMet_silhouette", "summary.silhouette"))
}

#' @export
print.summary.trovaMet_silhouette <- function(x, digits = 4, ...) {
  cat(sprintf("Silhouettes of %d observations in %d clusters; mean width %s\n\n",
              sum(x$clus.sizes), length(x$clus.sizes),
              format(x$avg.width, digits = digits)))
  print(data.frame(cluster = names(x$clus.sizes), size = as.vector(x$clus.sizes),
                   mean_width = unname(x$clus.avg.widths)),
        digits = digits, row.names = FALSE)
  cat("\nWidths of the observations:\n")
  print(x$si.summary, digits = digits)
  invisible(x)
}

#' @rdname silhouettes_methods
#' @export
print.trovaMet_silhouette <- function(x, n = 10, digits = 4, ...) {
  tab <- cluster_table(x)
  cat(sprintf("Silhouettes of %d observations in %d clusters; mean width %s\n",
              nrow(x), nrow(tab), format(mean(x[, "sil_width"]), digits = digits)))
  df <- as.data.frame.trovaMet_silhouette(x)
  print(df[seq_len(min(n, nrow(df))), , drop = FALSE], digits = digits)
  if (nrow(df) > n) cat(sprintf("... and %d more observations\n", nrow(df) - n))
  invisible(x)
}

#' @rdname silhouettes_methods
#' @export
as.data.frame.trovaMet_silhouette <- function(x, row.names = NULL, optional = FALSE,
                                             ...) {
  label <- function(id) {
    labels <- attr(x, "labels")
    if (is.null(labels)) id else labels[id]
  }
  data.frame(cluster = label(x[, "cluster"]), neighbor = label(x[, "neighbor"]),
             sil_width = x[, "sil_width"], row.names = rownames(x),
             stringsAsFactors = FALSE)
}

#' @rdname silhouettes_methods
#' @export
plot.trovaMet_silhouette <- function(x, col = NULL, main = "Silhouette plot",
                                     xlab = "Silhouette width",
                                     names = nrow(x) <= 40, ...) {
  ids <- silhouette_clusters(x)
  tab <- cluster_table(x, ids)
  width <- x[, "sil_width"]
  k <- ids$codes
  o <- order(k, -width)
  n <- length(o)
  g <- nrow(tab)
  if (is.null(col)) col <- grDevices::hcl.colors(max(2, g), "Dark 3")[seq_len(g)]
  col <- rep_len(col, g)
  # Bars from the top down, a gap between two clusters; thin bars touch,
  # or the space between them shows as stripes.
  gap <- max(1, n / 40)
  pad <- if (n <= 40) 0.05 else 0
  top <- n + gap * (g - 1) - (seq_len(n) - 1) - gap * (k[o] - 1)
  mid <- top - 0.5
  avg <- mean(width)
  stats <- sprintf("%s: %d | %s", tab$cluster, tab$size,
                   formatC(tab$width, format = "f", digits = 2))
  label_lines <- if (names) max(nchar(rownames(x)), 0) * 0.6 + 1 else 1
  old <- graphics::par(mar = c(4.5, label_lines, 4.5, max(nchar(stats)) * 0.55 + 1))
  on.exit(graphics::par(old))
  graphics::plot.new()
  graphics::plot.window(xlim = c(min(0, width, na.rm = TRUE), 1),
                        ylim = c(0, n + gap * (g - 1)), yaxs = "i")
  graphics::rect(0, top - 1 + pad, width[o], top - pad, col = col[k[o]], border = NA,
                 ...)
  graphics::abline(v = 0)
  if (is.finite(avg)) graphics::abline(v = avg, lty = 2)
  graphics::axis(1)
  if (names && !is.null(rownames(x))) {
    graphics::axis(2, at = mid, labels = rownames(x)[o], las = 1, tick = FALSE,
                   cex.axis = 0.7, line = -0.8)
  }
  graphics::title(main = main, xlab = xlab, line = 2.5)
  graphics::mtext(sprintf("mean width %s; %d observations, %d clusters",
                          formatC(avg, format = "f", digits = 2), n, g),
                  side = 3, line = 0.6)
  graphics::mtext("cluster: n | mean", side = 4, at = n + gap * (g - 1), las = 1,
                  line = 0.5, cex = 0.8, padj = -1)
  graphics::mtext(stats, side = 4, at = vapply(seq_len(g), function(j) {
    mean(mid[k[o] == j])
  }, 0), las = 1, line = 0.5, cex = 0.8)
  invisible(stats::setNames(o, rownames(x)[o]))
}
