# The row engine: silhouette widths, Dunn separations and diameters, and
# neighbour lists from the data (computed on the fly), a `dist` object or a
# distance matrix (both read in place), a block of rows at a time on several
# threads, never holding an n x n matrix.

# The mean silhouette width and the Dunn index of every clustering in one
# pass over the distances. `codes` is a list of integer code vectors 1..G
# (as_label_codes()); give the data `x` (observations in rows) or checked
# distances `d` (as_distance_matrix()).
distance_scores <- function(codes, x = NULL, d = NULL, threads = NULL,
                            progress = interactive()) {
  s <- engine_scores(codes, x, d, threads, progress, silhouette = TRUE, dunn = TRUE)
  dunn <- s$separation / s$diameter
  dunn[vapply(codes, max, 0) < 2] <- 0
  list(silhouette = mean_widths(s$width), dunn = dunn)
}

# The width of every observation in every clustering (n x m) and the code
# of its nearest other cluster (NA for a singleton or a single cluster).
silhouette_rows <- function(codes, x = NULL, d = NULL, threads = NULL,
                            progress = interactive()) {
  s <- engine_scores(codes, x, d, threads, progress, silhouette = TRUE, dunn = FALSE)
  list(width = s$width, neighbour = s$neighbour)
}

# R's mean() of each column: a long double sum, then a correction pass,
# as the mean of SilhouetteDistancecpp.
mean_widths <- function(width) {
  vapply(seq_len(ncol(width)), function(j) mean(width[, j]), 0)
}

engine_scores <- function(codes, x, d, threads, progress, silhouette, dunn) {
  src <- distance_source(x, d)
  cm <- matrix(unlist(codes, use.names = FALSE), ncol = length(codes))
  storage.mode(cm) <- "integer"
  threads <- check_threads(threads)
  over_rows(src$n, function(i0, i1) {
    score_rows(src$data, src$kind, cm, c(i0, i1), c(silhouette, dunn), threads,
               isTRUE(progress))
  }, combine_scores)
}

# Blocks of rows combined in row order: widths stacked, the smallest
# separation and the largest diameter (NaN never replaces a number).
combine_scores <- function(parts) {
  stack <- function(name) {
    if (is.null(parts[[1]][[name]])) return(NULL)
    do.call(rbind, lapply(parts, `[[`, name))
  }
  pick <- function(name, better) {
    v <- parts[[1]][[name]]
    for (p in parts[-1]) {
      take <- better(p[[name]], v) %in% TRUE
      v[take] <- p[[name]][take]
    }
    v
  }
  list(width = stack("width"), neighbour = stack("neighbour"),
       separation = pick("separation", `<`), diameter = pick("diameter", `>`))
}

# The k nearest other observations of every row of x, as list_nn() gives
# them, for any number of rows.
neighbour_lists <- function(x, k, threads = NULL, progress = interactive()) {
  src <- distance_source(x, NULL)
  threads <- check_threads(threads)
  over_rows(src$n, function(i0, i1) {
    neighbour_rows(src$data, src$kind, k, c(i0, i1), threads, isTRUE(progress))
  }, function(parts) do.call(c, parts))
}

# Runs compute_block(i0, i1) on rows i0 .. i1 - 1 (0-based) and hands the
# results, in row order, to combine(). Today one call covers all rows on the
# local threads; blocks may as well be computed apart (on other workers)
# and combined the same way, with the same result.
over_rows <- function(n, compute_block, combine) {
  combine(list(compute_block(0L, as.integer(n))))
}

# The distances as the routines read them, in place: data with points in
# columns (kind 0), a dist object's lower triangle (1), a square matrix (2).
distance_source <- function(x, d) {
  if (!is.null(x)) {
    if (!is.double(x)) storage.mode(x) <- "double"
    return(list(data = t(x), kind = 0L, n = nrow(x)))
  }
  if (inherits(d, "dist")) return(list(data = d, kind = 1L, n = attr(d, "Size")))
  list(data = d, kind = 2L, n = nrow(d))
}

# The number of threads: the argument, else the option trovaMet.threads,
# else every core this process may use.
check_threads <- function(threads, call = sys.call(-1)) {
  if (is.null(threads)) threads <- getOption("trovaMet.threads")
  if (is.null(threads)) threads <- parallelly::availableCores()
  check_count(unname(threads), "threads", 1, call)
}
