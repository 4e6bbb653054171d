# What a validity table does: subsets that stay tables, print(), summary()
# and plot().

# Subsets stay validity tables while they keep the clusterings' names and
# sizes, which print(), summary() and plot() read; other subsets are plain
# data frames.
#' @export
`[.cluster_validity` <- function(x, ...) {
  out <- NextMethod()
  if (!is.data.frame(out)) return(out)
  if (!all(c("clustering", "clusters") %in% names(out))) {
    return(structure(out, class = "data.frame", n = NULL, clusterings = NULL))
  }
  critical <- attr(x, "critical")
  if (!is.null(critical)) critical <- critical[match(out$clustering, critical$clustering), ]
  structure(out, class = class(x), n = attr(x, "n"),
            clusterings = attr(x, "clusterings")[out$clustering], critical = critical)
}

#' @export
print.cluster_validity <- function(x, digits = 4, indices = NULL, ...) {
  n <- attr(x, "n")
  cols <- index_columns(x)
  shown <- shown_indices(x, indices, call = user_call())
  cat(sprintf("Cluster validity of %d clustering%s of %d observations\n\n",
              nrow(x), if (nrow(x) == 1) "" else "s", n))
  df <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
  print(df[c(setdiff(names(df), cols), shown)], digits = digits, row.names = FALSE, ...)
  hidden <- setdiff(cols, shown)
  if (length(hidden)) {
    line <- sprintf(paste(
      "%d more indices not shown (%s): print(v, indices = \"all\") shows them all,",
      "print(v, indices = c(...)) some, summary(v) each one's choice."),
      length(hidden), paste(utils::head(hidden, 6), collapse = ", "))
    if (length(hidden) > 6) line <- sub("\\)", ", ...)", line)
    cat("\n", paste0(strwrap(line, width = getOption("width")), "\n"), sep = "")
  }
  best <- summary.cluster_validity(x[c(setdiff(names(x), cols), shown)])
  if (nrow(best)) {
    line <- paste0("Best by ", paste0(
      best$index, c(higher = "", lower = " (lowest)", rule = " (its rule)")[best$better],
      ": ", ifelse(is.na(best$clustering), "none", best$clustering), collapse = "; "))
    wrapped <- strwrap(line, width = getOption("width"), exdent = 2)
    cat("\n", paste0(wrapped, "\n"), sep = "")
  }
  if (!is.null(n) && any(x$clusters < 2 | x$clusters > n - 1)) {
    cat("NA: no index is defined for a single cluster or for every observation alone.\n")
  }
  invisible(x)
}

# The index columns that print() and plot() show: those named by
# `indices` ("all" for every one), else at most eight, those of the
# default table first.
shown_indices <- function(x, indices, call) {
  cols <- index_columns(x)
  if (is.null(indices)) {
    return(utils::head(c(intersect(default_indices, cols), setdiff(cols, default_indices)),
                       8))
  }
  if (identical(indices, "all")) return(cols)
  if (!is.character(indices) || !length(indices) || !all(indices %in% cols)) {
    bad <- if (is.character(indices)) setdiff(indices, cols)
    abort("indices", "must name columns of the table, or be \"all\"",
          describe(if (length(bad)) bad[1] else indices), call = call)
  }
  intersect(cols, indices)
}

#' Summaries and plots of a validity table
#'
#' `summary()` tells which clustering each index prefers: the highest value
#' of the indices for which higher is better, the lowest of those for which
#' lower is better (`davies_bouldin`, `connectivity`, ...), skipping `NA`;
#' for the indices chosen by a rule of differences or a test (`kl`,
#' `hartigan`, `duda`, ..., see [choose_k()]), each method's choice by
#' that rule, joined by commas. `plot()` draws each
#' index against the number of clusters, one panel per index and one line
#' per clustering method (the `method` column), with base graphics, and
#' circles the clustering of each method that the index's rule chooses
#' (see [choose_k()]); the panels' titles shrink to fit the device.
#'
#' @param object,x A `cluster_validity` table, from [cluster_validity()].
#' @param main A title over all the panels, or `NULL` for none.
#' @param indices The index columns to draw (or to print): `NULL` for at
#'   most eight of them, those of the default table first, `"all"`, or a
#'   character vector of column names.
#' @param col,lwd,pch The colours, line widths and symbols of the methods'
#'   lines, recycled over the methods (`col = NULL`: a palette).
#' @param ... Other graphical parameters (such as `cex`, `las` or
#'   `xlim`), passed on to [graphics::plot()] for every panel by `plot()`;
#'   unused by `summary()`.
#' @return `summary()`: a data frame of class `summary.cluster_validity`
#'   with one row per index: `index`, `better` (`"higher"`, `"lower"` or
#'   `"rule"`),
#'   the preferred `clustering`, its number of `clusters` and its `value`
#'   (all `NA` when the index has no value). `plot()`: `x`, invisibly.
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
    better <- index_direction(col)[[1]]
    if (better == "rule") {
      # Each method's choice by the index's rule (choose_k()), joined.
      method <- object$method %||% method_of(object$clustering)
      i <- if (all(is.na(v))) integer(0) else chosen_rows(object, col, method)
      one <- if (length(i) == 1) i else NA_integer_
      return(data.frame(index = col, better = better,
                        clustering = if (length(i)) paste(object$clustering[i], collapse = ", ")
                                     else NA_character_,
                        clusters = object$clusters[one], value = v[one],
                        stringsAsFactors = FALSE))
    }
    i <- if (all(is.na(v))) NA_integer_ else best_row(v, better)
    data.frame(index = col, better = better, clustering = object$clustering[i],
               clusters = object$clusters[i], value = v[i],
               stringsAsFactors = FALSE)
  })
  out <- if (length(rows)) {
    do.call(rbind, rows)
  } else {
    data.frame(index = character(0), better = character(0), clustering = character(0),
               clusters = integer(0), value = numeric(0), stringsAsFactors = FALSE)
  }
  structure(out, class = c("summary.cluster_validity", "data.frame"))
}

#' @export
print.summary.cluster_validity <- function(x, digits = 4, ...) {
  cat("Clustering preferred by each index\n\n")
  print(as.data.frame(unclass(x), stringsAsFactors = FALSE), digits = digits,
        row.names = FALSE, ...)
  invisible(x)
}

#' @rdname cluster_validity_methods
#' @export
plot.cluster_validity <- function(x, main = NULL, col = NULL, lwd = 2, pch = 19,
                                  indices = NULL, ...) {
  call <- user_call()
  if (!nrow(x)) abort("x", "must have a row to plot", "a validity table of 0 rows", call = call)
  cols <- shown_indices(x, indices, call = call)
  if (!length(cols)) return(invisible(x))
  titles <- c(silhouette = "Silhouette width", dunn = "Dunn index",
              calinski_harabasz = "Calinski-Harabasz", davies_bouldin = "Davies-Bouldin",
              connectivity = "Connectivity", adjusted_rand = "Adjusted Rand",
              nmi = "Normalized MI", bios = "BioS index")
  titles <- c(titles, stats::setNames(setdiff(cols, names(titles)),
                                      setdiff(cols, names(titles))))
  method <- x$method %||% method_of(x$clustering)
  methods <- unique(method)
  palette <- rep_len(col %||% grDevices::hcl.colors(max(2, length(methods)), "Dark 3"),
                     length(methods))
  lwd <- rep_len(lwd, length(methods))
  pch <- rep_len(pch, length(methods))
  rows <- ceiling(length(cols) / 4)
  outer <- if (!is.null(main)) 2.5 else 0
  old <- graphics::par(mfrow = c(rows, ceiling(length(cols) / rows)),
                       mar = c(4, 4, 4, 1), oma = c(0, 0, outer, 0))
  on.exit(graphics::par(old))
  # Titles shrink to the width of their panel, whatever the device's size.
  fit <- function(text, cex = 1) {
    min(cex, 0.95 * cex / max(graphics::strwidth(text, "figure", cex = cex)))
  }
  for (index in cols) {
    v <- x[[index]]
    finite <- is.finite(v)
    ylim <- if (any(finite)) range(v[finite]) else c(0, 1)
    graphics::plot(x$clusters, ifelse(finite, v, NA), type = "n", ylim = ylim,
                   xlab = "Number of clusters", ylab = titles[[index]], xaxt = "n", ...)
    better <- index_direction(index)[[1]]
    heading <- c(titles[[index]], if (better == "rule") "(chosen by its rule)" else
      sprintf("(%s is better)", better))
    graphics::title(main = paste(heading, collapse = "\n"), line = 1.6,
                    cex.main = fit(heading))
    graphics::axis(1, at = sort(unique(x$clusters)))
    for (f in seq_along(methods)) {
      sel <- method == methods[f]
      o <- order(x$clusters[sel])
      graphics::lines(x$clusters[sel][o], v[sel][o], type = "b", pch = pch[f],
                      col = palette[f], lwd = lwd[f])
    }
    # Each method's choice by the index's rule (see choose_k()), which may
    # be an infinite value off the plot.
    best <- chosen_rows(x, index, method)
    if (length(best)) {
      on <- best[finite[best]]
      graphics::points(x$clusters[on], v[on], pch = 1, cex = 2.5, lwd = 2)
      label <- sprintf("best: %s", paste(x$clustering[best], collapse = ", "))
      graphics::mtext(label, side = 3, line = 0.2, cex = fit(label, 0.7))
    }
    if (length(methods) > 1 && index == cols[1]) {
      graphics::legend("topright", legend = methods, col = palette, lwd = lwd, pch = pch,
                       bty = "n")
    }
  }
  if (!is.null(main)) graphics::title(main = main, outer = TRUE, line = 0.8)
  invisible(x)
}

index_columns <- function(x) intersect(index_catalogue()$name, names(x))

# The preferred row, skipping NA: the first highest or lowest value.
best_row <- function(v, better) if (better == "lower") which.min(v) else which.max(v)
