# The clustering tree of a grid of clusterings (clustree's layout): a row
# per grid value, a node per cluster, edges between consecutive rows.

#' The clustering tree of a sweep
#'
#' Builds the clustering tree of Zappia and Oshlack (2018), as
#' `clustree::clustree()` does, from the clusterings of a grid: one row per
#' grid value (in the order of the grid), one node per cluster, sized by
#' its number of observations, and an edge from each cluster of one row
#' to each cluster of the next that observations pass between, with
#' `count`, their number, and `in_prop`, that count over the size of the
#' cluster it leads to (the child). Edges with a `count` of at most
#' `count_filter` or an `in_prop` of at most `prop_filter` are left out, as
#' clustree leaves them out (its defaults, 0 and 0.1). Noise points are in
#' no node. A cluster that takes most of its observations from one parent
#' is a split of it; one with large `in_prop` from two parents mixes them,
#' a sign that the grid has passed beyond the structure of the data.
#'
#' The nodes are placed row by row: those of the first row in the order of
#' their labels, each of the next at the barycentre of its parents (their
#' places weighted by the observations passing, over every edge, filtered
#' or not), the nodes of a row then spread evenly in that order, so that
#' edges cross little. (clustree places them with the Reingold-Tilford
#' tree layout of igraph; the barycentre ordering needs no package and
#' gives the same picture on trees that split cleanly.) [plot()] draws the
#' tree with base graphics, or as a ggplot when `ggplot = TRUE` and
#' ggplot2 is installed.
#'
#' @param x A [cluster_sweep()] result, or the clusterings of a grid: a
#'   matrix or data frame with one column of labels per grid value, in the
#'   order of the grid (as `clustree::clustree()` takes them, such as its
#'   `nba_clusts[, paste0("K", 1:5)]`); `NA` marks noise points.
#' @param prop_filter,count_filter The edges kept: those with `in_prop`
#'   above `prop_filter` (a number from 0 to 1) and `count` above
#'   `count_filter` (a number of at least 0).
#' @param colour What colours the nodes: `"stability"` (the mean Jaccard
#'   similarity of the cluster, for a sweep with `B` above 0, its default),
#'   `"size"` (the default otherwise), or the name of an index column of
#'   the sweep's table (one colour per row).
#' @return An object of class `clustering_tree`, a list with
#'   * `nodes`: a data frame with one row per cluster of each grid value:
#'     `node` (`"kmeans 3 C2"`: the column's name, `"C"` and the cluster),
#'     `row` (the place of the grid value), `value` (the grid value, or the
#'     column's name), `cluster`, `size`, `stability` (`NA` without
#'     resampling), `colour` (the value that colours it), and `x`, `y`, its
#'     place in the drawing (the first row at the top);
#'   * `edges`: a data frame with one row per edge kept: `from_node`,
#'     `to_node`, `from_row`, `to_row`, `from_cluster`, `to_cluster`,
#'     `count` and `in_prop`;
#'   * `colour`, what colours the nodes.
#' @references Zappia, L. and Oshlack, A. (2018). Clustering trees: a
#'   visualization for evaluating clusterings at multiple resolutions.
#'   *GigaScience*, 7(7), giy083. \doi{10.1093/gigascience/giy083}
#' @seealso [cluster_sweep()]; `clustree::clustree()`.
#' @examples
#' x <- scale(iris[, 1:4])
#' labels <- sapply(1:4, function(k) cutree(hclust(dist(x), "ward.D2"), k))
#' colnames(labels) <- paste0("K", 1:4)
#' tree <- clustering_tree(labels)
#' tree$edges
#' plot(tree)
#' @export
clustering_tree <- function(x, prop_filter = 0.1, count_filter = 0, colour = NULL) {
  call <- user_call()
  check_given("x", call)
  sweep <- if (inherits(x, "cluster_sweep")) x
  labels <- if (!is.null(sweep)) sweep$labels else tree_labels(x, call)
  if (!(is.numeric(prop_filter) && length(prop_filter) == 1 && !is.na(prop_filter) &&
        prop_filter >= 0 && prop_filter <= 1)) {
    abort("prop_filter", "must be a single number from 0 to 1", describe(prop_filter),
          call = call)
  }
  if (!(is.numeric(count_filter) && length(count_filter) == 1 && !is.na(count_filter) &&
        count_filter >= 0)) {
    abort("count_filter", "must be a single number of at least 0", describe(count_filter),
          call = call)
  }
  colour <- check_tree_colour(colour, sweep, call)
  G <- ncol(labels)
  values <- if (!is.null(sweep)) sweep$grid else colnames(labels)
  levels <- lapply(seq_len(G), function(i) sort(unique(labels[!is.na(labels[, i]), i])))
  nodes <- do.call(rbind, lapply(seq_len(G), function(i) {
    cl <- levels[[i]]
    size <- tabulate(match(labels[, i], cl), length(cl))
    stab <- if (!is.null(sweep$jaccard)) unname(sweep$jaccard[[i]][match(cl, seq_along(cl))])
    data.frame(node = paste0(colnames(labels)[i], " C", cl), row = rep(i, length(cl)),
               value = rep(values[i], length(cl)), cluster = cl, size = size,
               stability = stab %||% rep(NA_real_, length(cl)), stringsAsFactors = FALSE)
  }))
  nodes$colour <- switch(colour, stability = nodes$stability, size = nodes$size,
                         sweep$table[[colour]][nodes$row])
  links <- lapply(seq_len(G - 1), function(i) tree_links(labels[, i], labels[, i + 1],
                                                          levels[[i]], levels[[i + 1]], i))
  all_edges <- do.call(rbind, c(list(empty_links()), links))
  all_edges$from_node <- paste0(colnames(labels)[all_edges$from_row], " C",
                                all_edges$from_cluster)
  all_edges$to_node <- paste0(colnames(labels)[all_edges$to_row], " C", all_edges$to_cluster)
  place <- tree_layout(nodes, all_edges, G)
  nodes$x <- place
  nodes$y <- G - nodes$row + 1
  keep <- all_edges$count > count_filter & all_edges$in_prop > prop_filter
  edges <- all_edges[keep, c("from_node", "to_node", "from_row", "to_row", "from_cluster",
                             "to_cluster", "count", "in_prop")]
  rownames(edges) <- NULL
  rownames(nodes) <- NULL
  structure(list(nodes = nodes, edges = edges, colour = colour), class = "clustering_tree")
}

# The labels of a grid given as a matrix or data frame, one column each.
tree_labels <- function(x, call) {
  ok <- (is.matrix(x) || is.data.frame(x)) && ncol(x) >= 1 && nrow(x) >= 1 &&
    all(vapply(as.data.frame(x), is.atomic, NA))
  if (!ok) {
    abort("x", paste("must be a cluster_sweep() result, or a matrix or data frame of labels",
                     "with one column per grid value"), describe(x), call = call)
  }
  out <- as.data.frame(x, stringsAsFactors = FALSE)
  out[] <- lapply(out, function(v) if (is.factor(v)) as.character(v) else v)
  nm <- colnames(x) %||% paste0("V", seq_len(ncol(x)))
  nm[!nzchar(nm)] <- paste0("V", which(!nzchar(nm)))
  out <- as.matrix(out)
  colnames(out) <- nm
  out
}

# `colour` checked: the stability, the size, or an index of the table.
check_tree_colour <- function(colour, sweep, call) {
  resampled <- !is.null(sweep$jaccard)
  if (is.null(colour)) return(if (resampled) "stability" else "size")
  cols <- if (!is.null(sweep)) index_columns(sweep$table)
  ok <- c(if (resampled) "stability", "size", cols)
  if (!(is.character(colour) && length(colour) == 1 && colour %in% ok)) {
    abort("colour", sprintf("must be one of %s", paste0("\"", ok, "\"", collapse = ", ")),
          describe(colour), call = call)
  }
  colour
}

# The observations passing from each cluster of `a` (levels `la`) to each
# of `b` (levels `lb`), the next row, with in_prop over the child's size.
tree_links <- function(a, b, la, lb, i) {
  ia <- match(a, la)
  ib <- match(b, lb)
  both <- !is.na(ia) & !is.na(ib)
  A <- length(la)
  count <- tabulate(ia[both] + A * (ib[both] - 1L), A * length(lb))
  size <- tabulate(ib, length(lb))
  data.frame(from_row = rep(i, length(count)), to_row = rep(i + 1L, length(count)),
             from_cluster = rep(la, length(lb)), to_cluster = rep(lb, each = A),
             count = count, in_prop = count / rep(size, each = A),
             stringsAsFactors = FALSE)[count > 0, , drop = FALSE]
}

empty_links <- function() {
  data.frame(from_row = integer(0), to_row = integer(0), from_cluster = integer(0),
             to_cluster = integer(0), count = integer(0), in_prop = numeric(0))
}

# The horizontal places of the nodes: the first row in label order, each
# next row ordered by the barycentre of its parents' places (weighted by
# the observations passing), each row then spread evenly over [0, 1].
tree_layout <- function(nodes, edges, G) {
  place <- rep(NA_real_, nrow(nodes))
  for (i in seq_len(G)) {
    here <- which(nodes$row == i)
    key <- seq_along(here)
    if (i > 1) {
      into <- edges[edges$to_row == i, , drop = FALSE]
      from <- place[match(into$from_node, nodes$node)]
      bary <- vapply(nodes$node[here], function(nd) {
        w <- into$count[into$to_node == nd]
        if (sum(w)) sum(w * from[into$to_node == nd]) / sum(w) else Inf
      }, 0)
      key <- order(order(bary, key))
    }
    place[here] <- (key - 0.5) / length(here)
  }
  place
}

#' @export
print.clustering_tree <- function(x, ...) {
  cat(sprintf("Clustering tree of %d rows: %d nodes, %d edges (coloured by %s)\n",
              length(unique(x$nodes$row)), nrow(x$nodes), nrow(x$edges), x$colour))
  invisible(x)
}

#' Draw a clustering tree
#'
#' Draws the tree of [clustering_tree()]: a row per grid value, top to
#' bottom, each node a circle of area proportional to its cluster's size,
#' coloured by `colour` (viridis), each edge a line whose width grows with
#' the observations passing and whose darkness with `in_prop`.
#'
#' @param x A `clustering_tree`, or a [cluster_sweep()] result (whose tree
#'   is built with `prop_filter`, `count_filter` and `colour`).
#' @param ggplot Whether to return the drawing as a ggplot (needs the
#'   package ggplot2) instead of drawing it with base graphics.
#' @param main The title.
#' @param ... For a sweep, the arguments of [clustering_tree()]; otherwise
#'   graphical parameters passed on to [graphics::points()] for the nodes.
#' @return Base graphics: `x`, invisibly; with `ggplot = TRUE`, a ggplot.
#' @examples
#' x <- scale(iris[, 1:4])
#' s <- cluster_sweep(x, "hclust", list(k = 1:5))
#' plot(s)
#' @name clustering_tree_plot
NULL

#' @rdname clustering_tree_plot
#' @export
plot.cluster_sweep <- function(x, ggplot = FALSE, main = NULL, ...) {
  main <- main %||% sprintf("%s over `%s`", x$method, x$parameter)
  plot(clustering_tree(x, ...), ggplot = ggplot, main = main)
}

#' @rdname clustering_tree_plot
#' @export
plot.clustering_tree <- function(x, ggplot = FALSE, main = NULL, ...) {
  if (!(isTRUE(ggplot) || isFALSE(ggplot))) {
    abort("ggplot", "must be TRUE or FALSE", describe(ggplot), call = user_call())
  }
  nodes <- x$nodes
  e <- x$edges
  from <- match(e$from_node, nodes$node)
  to <- match(e$to_node, nodes$node)
  rows <- unique(nodes[c("row", "y", "value")])
  if (ggplot) return(tree_ggplot(x, from, to, rows, main))
  G <- nrow(rows)
  pal <- tree_palette(nodes$colour)
  old <- graphics::par(mar = c(1, 7, if (is.null(main)) 1 else 3, 6))
  on.exit(graphics::par(old))
  graphics::plot.new()
  graphics::plot.window(xlim = c(0, 1), ylim = c(0.5, G + 0.5))
  if (nrow(e)) {
    width <- 0.5 + 5 * e$count / max(e$count)
    shade <- grDevices::grey(0.85 - 0.75 * e$in_prop)
    graphics::segments(nodes$x[from], nodes$y[from], nodes$x[to], nodes$y[to], lwd = width,
                       col = shade)
  }
  cex <- 1.2 + 3.5 * sqrt(nodes$size / max(nodes$size, 1))
  graphics::points(nodes$x, nodes$y, pch = 21, cex = cex, bg = pal$fill, ...)
  graphics::text(nodes$x, nodes$y, nodes$cluster, cex = 0.7)
  graphics::axis(2, at = rows$y, labels = format(rows$value), las = 1, tick = FALSE)
  if (!is.null(main)) graphics::title(main = main)
  if (length(pal$key)) {
    graphics::legend("right", legend = format(pal$key, digits = 2), pt.bg = pal$key_fill,
                     pch = 21, pt.cex = 1.5, title = x$colour, bty = "n", inset = c(-0.12, 0),
                     xpd = TRUE)
  }
  invisible(x)
}

# Viridis fills of the nodes' colour values, with a key of five values.
tree_palette <- function(v) {
  ok <- is.finite(v)
  if (!any(ok)) return(list(fill = rep("grey80", length(v)), key = NULL))
  lo <- min(v[ok])
  span <- max(v[ok]) - lo
  cols <- grDevices::hcl.colors(64, "viridis")
  at <- function(z) cols[1 + round(63 * if (span > 0) (z - lo) / span else 0.5)]
  fill <- rep("grey80", length(v))
  fill[ok] <- at(v[ok])
  key <- unique(seq(lo, lo + span, length.out = if (span > 0) 5 else 1))
  list(fill = fill, key = key, key_fill = at(key))
}

# The tree as a ggplot: edges first, then the nodes.
tree_ggplot <- function(x, from, to, rows, main) {
  require_package("ggplot2", "ggplot", "`ggplot = TRUE`", user_call())
  # (the data mask's .data pronoun; this binding only names it)
  .data <- ggplot2::.data
  nodes <- x$nodes
  segs <- data.frame(x = nodes$x[from], y = nodes$y[from], xend = nodes$x[to],
                     yend = nodes$y[to], count = x$edges$count, in_prop = x$edges$in_prop)
  ggplot2::ggplot(nodes, ggplot2::aes(x = .data$x, y = .data$y)) +
    ggplot2::geom_segment(data = segs, ggplot2::aes(xend = .data$xend, yend = .data$yend,
                                                    colour = .data$count,
                                                    alpha = .data$in_prop)) +
    ggplot2::geom_point(ggplot2::aes(size = .data$size, fill = .data$colour), shape = 21) +
    ggplot2::geom_text(ggplot2::aes(label = .data$cluster), size = 3) +
    ggplot2::scale_colour_gradient(low = "grey80", high = "grey10", name = "count") +
    ggplot2::scale_fill_viridis_c(name = x$colour) +
    ggplot2::scale_y_continuous(breaks = rows$y, labels = format(rows$value), name = NULL) +
    ggplot2::labs(title = main, x = NULL) +
    ggplot2::theme_minimal() +
    ggplot2::theme(axis.text.x = ggplot2::element_blank(),
                   panel.grid = ggplot2::element_blank())
}
