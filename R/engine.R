# The row engine: silhouette widths, Dunn separations and diameters, and
# neighbour lists from the data (computed on the fly), a `dist` object or a
# distance matrix (both read in place), a block of rows at a time on several
# threads, never holding an n x n matrix.

# The mean silhouette width and the Dunn index of every clustering in one
# pass over the distances, or only the one named in `what`. `codes` is a
# list of integer code vectors 1..G (as_label_codes()); give the data `x`
# (observations in rows) or checked distances `d` (as_distance_matrix()).
distance_scores <- function(codes, x = NULL, d = NULL, threads = NULL,
                            progress = interactive(), what = c("silhouette", "dunn"),
                            metric = NULL) {
  s <- engine_scores(codes, x, d, threads, progress, silhouette = "silhouette" %in% what,
                     dunn = "dunn" %in% what, metric = metric)
  out <- list()
  if ("silhouette" %in% what) out$silhouette <- mean_widths(s$width)
  if ("dunn" %in% what) {
    out$dunn <- s$separation / s$diameter
    out$dunn[vapply(codes, max, 0) < 2] <- 0
  }
  out
}

# The width of every observation in every clustering (n x m) and the code
# of its nearest other cluster (NA for a singleton or a single cluster).
silhouette_rows <- function(codes, x = NULL, d = NULL, threads = NULL,
                            progress = interactive(), metric = NULL) {
  s <- engine_scores(codes, x, d, threads, progress, silhouette = TRUE, dunn = FALSE,
                     metric = metric)
  list(width = s$width, neighbour = s$neighbour)
}

# R's mean() of each column: a long double sum, then a correction pass,
# as the mean of SilhouetteDistancecpp.
mean_widths <- function(width) {
  vapply(seq_len(ncol(width)), function(j) mean(width[, j]), 0)
}

engine_scores <- function(codes, x, d, threads, progress, silhouette, dunn,
                          metric = NULL) {
  cm <- matrix(unlist(codes, use.names = FALSE), ncol = length(codes))
  storage.mode(cm) <- "integer"
  over_rows(distance_source(x, d, metric), score_block,
            list(codes = cm, what = c(silhouette, dunn)), combine_scores,
            threads, progress)
}

# One block of rows of each routine, as over_rows() calls it.
score_block <- function(data, kind, args, rows, threads, progress) {
  score_rows(data, kind, args$codes, rows, args$what, threads, progress)
}

neighbour_block <- function(data, kind, args, rows, threads, progress) {
  neighbour_rows(data, kind, args$k, rows, threads, progress, args$tree,
                 gemm = args$gemm)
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

# The k nearest other observations of every row of the checked data x (at
# most the nrow(x) - 1 there are, however many are asked for, so nothing
# larger is ever allocated): an integer matrix with k rows and a column
# per observation, the row numbers of its neighbours, nearest first (ties
# to the lower row), built so by the routine. `metric` as check_metric()
# gives it, x as as_metric_data() gives it for that metric.
# options(trovaMet.tree =) TRUE or FALSE forces the k-d tree of the
# data on or off, options(trovaMet.gemm =) the candidates of a matrix
# product (read here, so that they reach the future's workers).
neighbour_lists <- function(x, k, threads = NULL, progress = interactive(),
                            metric = NULL) {
  switches <- lapply(c(tree = "trovaMet.tree", gemm = "trovaMet.gemm"), option)
  n <- nrow(x)
  k <- min(k, max(n - 1L, 0L))
  check_memory(4 * as.double(k) * n, user_call(), "k",
               "is too large for the memory available",
               paste(format_count(k), "x", format_count(n), "neighbours"))
  over_rows(distance_source(x, NULL, metric), neighbour_block, c(list(k = k), switches),
            function(parts) do.call(cbind, parts), threads, progress)
}

# Runs block(src$data, src$kind, args, c(i0, i1), threads, progress) on
# blocks of rows (0-based, i0 .. i1 - 1) and hands the results, in row
# order, to combine(). In this session one call covers all rows on
# its threads; large data go as blocks to the workers of the future plan
# (engine_futures()). `threads` is the caller's argument: NULL lets each
# process take its own default.
over_rows <- function(src, block, args, combine, threads, progress) {
  if (!engine_futures(src)) {
    return(combine(list(block(src$data, src$kind, args, c(0L, as.integer(src$n)),
                              resolve_threads(threads),
                              isTRUE(progress)))))
  }
  blocks <- row_blocks(src$n, nrow(src$data), future::nbrOfWorkers())
  # No numbers are drawn; the routines' RNG scope only saves the state.
  combine(run_jobs(length(blocks), rows_job(block, src$data, src$kind, args, threads, blocks),
                   "x", user_call(), "trovaMet-rows", progress = isTRUE(progress)))
}

# Whether the rows go to the workers of the future plan: only for the data
# (a `d` is read in place here, which is cheaper than sending it), as
# options(trovaMet.futures =) says, and by default when the plan has
# several workers that do not share this computer's cores (multisession
# and multicore workers use the same cores as the threads, with a copy of
# the data each) and the work (n^2 p, 10^11 is about 30 s on one core) is
# worth the trip.
engine_futures <- function(src) {
  if (src$kind != source_kinds[["data"]]) return(FALSE)
  force <- option("trovaMet.futures")
  if (!is.null(force)) return(force)
  as.double(src$n)^2 * nrow(src$data) >= 1e11 && future::nbrOfWorkers() > 1 &&
    !inherits(future::plan("next"), c("multisession", "multicore", "callr"))
}

# Row ranges c(i0, i1) in order: a few per worker, for progress and balance,
# more when each would take long, and at least 256 rows each.
row_blocks <- function(n, p, workers) {
  want <- max(4 * min(workers, n), ceiling(as.double(n)^2 * p / 1e12))
  nb <- max(1, min(want, ceiling(n / 256)))
  bounds <- as.integer(round(seq(0, n, length.out = nb + 1)))
  lapply(seq_len(nb), function(b) bounds[b + 0:1])
}

# What a worker runs for block i of the rows, with its own threads: the
# caller's `threads` when given, else this process's option or cores. Only
# these travel, to this package's namespace on the worker.
rows_job <- function(block, data, kind, args, threads, blocks) {
  force(block)
  force(data)
  force(kind)
  force(args)
  force(threads)
  force(blocks)
  function(i, fun) block(data, kind, args, blocks[[i]], resolve_threads(threads), FALSE)
}

# The kinds of distances the routines read (SourceKind in src/engine.h):
# the data with points in columns, a dist object's lower triangle, a
# square matrix.
source_kinds <- c(data = 0L, dist = 1L, matrix = 2L)

# The metrics the routines compute from the data (MetricKind in
# src/metric.h).
metric_kinds <- c(euclidean = 0L, manhattan = 1L, maximum = 2L, canberra = 3L,
                  binary = 4L, minkowski = 5L, cosine = 6L, correlation = 7L,
                  gower = 8L)

# The distances as the routines read them, in place. With a `metric`
# (check_metric()) the data (as_metric_data() for it) carry it to the
# routines as attributes of the transposed data: "metric" (its
# metric_kinds code), "power" (Minkowski's p) and, for Gower's distance,
# "types" and "weights" (those of each column, as_gower_data()); every
# routine that reads distances through DistanceSource computes them so. No
# metric is the Euclidean distance of data without missing values.
distance_source <- function(x, d, metric = NULL) {
  if (!is.null(x)) {
    if (!is.double(x)) storage.mode(x) <- "double"
    data <- t(x)
    if (!is.null(metric)) {
      attr(data, "metric") <- metric_kinds[[metric$name]]
      attr(data, "power") <- metric$p
      if (metric$name == "gower") {
        attr(data, "types") <- attr(x, "types")
        attr(data, "weights") <- attr(x, "weights")
      }
    }
    return(list(data = data, kind = source_kinds[["data"]], n = nrow(x)))
  }
  if (inherits(d, "dist")) {
    return(list(data = d, kind = source_kinds[["dist"]], n = attr(d, "Size")))
  }
  list(data = d, kind = source_kinds[["matrix"]], n = nrow(d))
}

# The number of threads where they are used: the checked argument, else
# the option trovaMet.threads, else every core this process may use.
resolve_threads <- function(threads) {
  if (!is.null(threads)) return(threads)
  option("trovaMet.threads") %||% as.integer(parallelly::availableCores())
}
