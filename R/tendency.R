#' Cluster tendency: is there cluster structure at all?
#'
#' Three looks at the data before any clustering: the Hopkins statistic,
#' the ordered dissimilarity image (VAT, or its minimax form iVAT) and the
#' dip test of unimodality. Hopkins well above 0.5 with a small p-value,
#' dark blocks along the diagonal of the image and a significant dip say
#' the data hold groups; Hopkins near 0.5, a featureless image and no dip
#' say they are one cloud, and a choice of k among such data is a choice
#' among arbitrary cuts.
#'
#' **Hopkins statistic.** As `hopkins::hopkins()` computes it (Wright 2022),
#' with the d-th power of Cross and Jain (1982): each of `B` samples draws
#' `m` points uniformly in the bounding box of the data (each column
#' uniform between its smallest and largest value, the columns drawn one
#' after another as `hopkins()` draws them) and then `m` rows of the data
#' without replacement; with \eqn{u_i} the distance of uniform point i to
#' its nearest row and \eqn{w_i} that of sampled row i to its nearest other
#' row (a duplicate row is at distance 0),
#' \deqn{H = \sum u_i^d / \sum (u_i^d + w_i^d),}
#' d the number of columns (`power`). For data without structure (a
#' Poisson process in the box) H follows a Beta(m, m) law: 0.5 on average;
#' for clustered data the uniform points lie far from the rows, and H
#' nears 1; for regularly spaced data it nears 0. The p-value is that of
#' `hopkins::hopkins.pval()`, two-sided under the Beta(m, m) law. The
#' nearest distances are computed by the package's row engine, all queries
#' against all rows a tile at a time on `threads` threads, under `metric`;
#' the samples run on the workers of the [future::plan()], each with its
#' own stream of random numbers from `seed`, so that every plan gives the
#' same numbers. Hopkins' uniform points need coordinates: distances alone
#' (a `dist` object) have no bounding box, and are refused.
#'
#' **Where `factoextra::get_clust_tendency()` differs.** Its statistic
#' (factoextra 1.0.7) is \eqn{\sum u_i / \sum (u_i + w_i)}: the distances to
#' the first power, as Hopkins and Skellam (1954) took them in the plane,
#' not to the d-th power of Cross and Jain, so that it has no Beta law for
#' a p-value and, for clustered data, lies nearer 0.5 than the d-th power
#' puts it (Wright 2022). Its sampled rows are drawn with replacement, and
#' not uniformly (`round(runif(m, 1, n))`: the first and last rows come
#' half as often as the others); a row's duplicates are not counted as its
#' neighbours, and a sampled first row starts its search at distance 0
#' from itself. Its H is the same way round as ours (near 1 for clustered
#' data). The examples give both on one data set.
#'
#' **VAT and iVAT.** The VAT order (Bezdek and Hathaway 2002) starts from a
#' row of the pair at the largest distance (the lowest-numbered such row)
#' and adds, one at a time, the row nearest to those already ordered (the
#' order of Prim's minimum spanning tree; ties to the lower row number).
#' The VAT image is the distance matrix in that order; the iVAT image
#' (Havens and Bezdek 2012) replaces each distance by the minimax path
#' distance between the two rows (the smallest, over paths through the
#' data, of the largest step on the path), computed from the VAT order by
#' the recursive rule of that paper. Groups show as dark blocks on the
#' diagonal, sharper in iVAT. Above `vat_limit` rows the image is of a
#' sample of `vat_limit` rows (with a message): the image takes an n x n
#' matrix.
#'
#' **Dip test.** Hartigan and Hartigan's (1985) dip statistic of
#' unimodality with its p-value, by `diptest::dip.test()`, on two series as
#' package clusterability offers them: the scores of the first principal
#' component of the data (centred and scaled; rows with missing values
#' left out), and the pairwise distances of the rows of the image (all of
#' them up to `vat_limit` rows, else the sample). A small p-value says the
#' series has more than one mode. Past 72,000 values, the p-value is the
#' asymptotic one of the table of `diptest::dip.test()`. The numbers are
#' `clusterability::clusterabilitytest(x, "dip")`'s on the data as given:
#' clusterability standardises the columns first unless told not to
#' (`distance_standardize = "NONE"`); give `scale(x)` here for its default.
#'
#' @param x A numeric matrix or a data frame of numeric columns, one
#'   observation per row, at least 3 rows, finite values or `NA` (see
#'   [distance_matrix()]).
#' @param m The number of uniform points and of sampled rows of each
#'   Hopkins sample, a whole number from 1 to `nrow(x) - 1`; by default
#'   `ceiling(nrow(x) / 10)`, as `hopkins::hopkins()`.
#' @param B The number of Hopkins samples, a whole number of at least 1.
#' @param power The power of the distances, a single positive number; by
#'   default `ncol(x)`, which gives H its Beta(m, m) law.
#' @param metric The distance: `"euclidean"`, `"manhattan"`, `"maximum"` or
#'   `"minkowski"` (with `p`), the distances of points in space, which
#'   Hopkins' uniform points need.
#' @param p The power of the Minkowski distance, a single number above 0.
#' @param image Which image to keep and draw: `"ivat"` or `"vat"`.
#' @param vat_limit The most rows of the image and of the dip test of
#'   distances, a whole number of at least 3; more rows are sampled.
#' @param seed The seed of the samples, a single whole number of at least
#'   0, or `NULL` for one drawn from the session's generator (so that
#'   [set.seed()] before the call repeats it).
#' @param threads The number of threads of each sample's distances, a
#'   whole number of at least 1; by default the option `trovaMet.threads`,
#'   else every core.
#' @inheritParams trovaMet_progress
#' @return An object of class `"cluster_tendency"`, a list of
#'   * `hopkins`: a data frame with one row per sample, `sample`, `H` and
#'     `p_value`;
#'   * `H`, `H_sd`: the mean of the samples' H and their standard deviation
#'     (`NA` for one sample);
#'   * `m`, `power`, `B`, `metric`, `n`, `columns`, `seed`;
#'   * `vat`: a list of `rows` (the rows of `x` in the image, in VAT order:
#'     a permutation of `1:nrow(x)` when all rows are in it), `image`
#'     (`"ivat"` or `"vat"`) and `matrix`, the image's matrix, `rows` x
#'     `rows`, its row `i` that of row `rows[i]`;
#'   * `dip`: a data frame with rows `"pc1"` and `"distances"`: `statistic`,
#'     `p_value` and `values`, the length of the series;
#'   * `pc1`: the scores of the first principal component.
#'
#'   `print()` shows it on one screen, ending with a plain reading; `plot()`
#'   draws the image beside a histogram of the first principal component.
#' @references
#' Hopkins, B. and Skellam, J. G. (1954). A new method for determining the
#' type of distribution of plant individuals. *Annals of Botany* 18, 213-227.
#'
#' Cross, G. R. and Jain, A. K. (1982). Measurement of clustering tendency.
#' *IFAC Proceedings Volumes* 15(4), 315-320.
#'
#' Wright, K. (2022). Will the real Hopkins statistic please stand up?
#' *The R Journal* 14(3), 282-292.
#'
#' Bezdek, J. C. and Hathaway, R. J. (2002). VAT: a tool for visual
#' assessment of (cluster) tendency. *Proceedings of the 2002 International
#' Joint Conference on Neural Networks*, 2225-2230.
#'
#' Havens, T. C. and Bezdek, J. C. (2012). An efficient formulation of the
#' improved visual assessment of cluster tendency (iVAT) algorithm. *IEEE
#' Transactions on Knowledge and Data Engineering* 24(5), 813-822.
#'
#' Hartigan, J. A. and Hartigan, P. M. (1985). The dip test of unimodality.
#' *The Annals of Statistics* 13(1), 70-84.
#' @seealso `hopkins::hopkins()`, `hopkins::hopkins.pval()`,
#'   `factoextra::get_clust_tendency()`, `diptest::dip.test()`,
#'   `clusterability::clusterabilitytest()`, `seriation::VAT()`;
#'   [cluster_validity()] once there is structure to score.
#' @examples
#' tend <- cluster_tendency(scale(iris[, 1:4]), B = 3, seed = 1)
#' tend
#' plot(tend)
#' \donttest{
#' # factoextra's statistic (first power, rows drawn with replacement)
#' # against ours on one data set, each at m = 15 (NA where factoextra
#' # cannot run: it needs package reshape2):
#' if (requireNamespace("factoextra", quietly = TRUE)) {
#'   x <- scale(iris[, 1:4])
#'   fe <- tryCatch(factoextra::get_clust_tendency(x, n = 15, graph = FALSE,
#'                                                 seed = 1)$hopkins_stat,
#'                  error = function(e) NA)
#'   c(factoextra = fe, trovaMet = cluster_tendency(x, m = 15, B = 1, seed = 1)$H)
#' }
#' }
#' @export
cluster_tendency <- function(x, m = NULL, B = 10, power = NULL, metric = "euclidean", p = 2,
                             image = c("ivat", "vat"), vat_limit = 2000, seed = NULL,
                             threads = NULL, progress = interactive()) {
  call <- user_call()
  check_given("x", call)
  if (inherits(x, "dist")) {
    abort("x", "must be the data, not distances", describe(x),
          detail = paste("the uniform points of the Hopkins statistic need coordinates",
                         "(a bounding box), which distances do not have"), call = call)
  }
  metric <- check_metric(metric, p, call)
  spatial <- c("euclidean", "manhattan", "maximum", "minkowski")
  if (!metric$name %in% spatial) {
    abort("metric", sprintf("must be one of %s for the Hopkins statistic",
                            paste0("\"", spatial, "\"", collapse = ", ")),
          describe(metric$name),
          detail = "its uniform points need a distance of points in space", call = call)
  }
  x <- as_metric_data(x, metric, "x", call)
  n <- nrow(x)
  if (n < 3) abort("x", "must have at least 3 rows", n, call = call)
  m <- if (is.null(m)) as.integer(ceiling(n / 10)) else check_count(m, "m", 1, call)
  if (m >= n) {
    abort("m", sprintf("must be less than the number of rows of `x`, %d", n), m, call = call)
  }
  B <- check_resamples(B, "B", call, 8 * 3 * as.double(m), "Hopkins samples")
  power <- power %||% ncol(x)
  if (!(is.numeric(power) && length(power) == 1 && is.finite(power) && power > 0)) {
    abort("power", "must be a single positive number", describe(power), call = call)
  }
  if (!(is.character(image) && length(image) >= 1 && image[1] %in% c("ivat", "vat"))) {
    abort("image", "must be \"ivat\" or \"vat\"", describe(image), call = call)
  }
  image <- image[1]
  vat_limit <- check_count(vat_limit, "vat_limit", 3, call)
  seed <- check_seed(seed, call)
  threads <- check_threads(threads, call)
  progress <- check_progress(progress, call)

  box <- apply(x, 2, range, na.rm = TRUE)
  H <- vapply(run_jobs(B, hopkins_job(x, box, m, power, metric, threads), "x", call,
                       "trovaMet-hopkins", seed = as.integer(seed), progress = progress),
              identity, 0)
  hop <- data.frame(sample = seq_len(B), H = H, p_value = hopkins_p(H, m))

  rows <- seq_len(n)
  if (n > vat_limit) {
    rows <- sort(with_seed(seed, sample.int(n, vat_limit)))
    message(sprintf(paste("The image and the dip test of distances take a sample of %s",
                          "of the %s rows (`vat_limit` = %s)."),
                    format_count(vat_limit), format_count(n), format_count(vat_limit)))
  }
  check_matrix_memory(length(rows), call, detail = "set a smaller `vat_limit`")
  D <- data_distances(x[rows, , drop = FALSE], metric, threads, progress)
  order <- vat_order(D)
  R <- D[order, order]
  pc1 <- first_component(x, call)
  # Past its table's 72,000 values, dip.test() says it takes the last
  # row's p-value as the asymptotic one, which the help page says instead.
  dist_dip <- suppressMessages(diptest::dip.test(D[lower.tri(D)]))
  pc1_dip <- suppressMessages(diptest::dip.test(pc1))
  dip <- data.frame(statistic = unname(c(pc1_dip$statistic, dist_dip$statistic)),
                    p_value = c(pc1_dip$p.value, dist_dip$p.value),
                    values = c(length(pc1), length(rows) * (length(rows) - 1) / 2),
                    row.names = c("pc1", "distances"))
  structure(list(hopkins = hop, H = mean(H), H_sd = if (B > 1) stats::sd(H) else NA_real_,
                 m = m, power = power, B = B, metric = metric$name, n = n,
                 columns = ncol(x), seed = seed,
                 vat = list(rows = rows[order], image = image,
                            matrix = if (image == "ivat") ivat_matrix(R) else R),
                 dip = dip, pc1 = pc1),
            class = "cluster_tendency")
}

# What a worker runs for Hopkins sample b: its own draws, then H.
hopkins_job <- function(x, box, m, power, metric, threads) {
  force(x)
  force(box)
  force(m)
  force(power)
  force(metric)
  force(threads)
  function(b, fun) {
    draws <- hopkins_draws(box, nrow(x), m)
    hopkins_value(x, draws$U, draws$rows, power, metric, resolve_threads(threads))
  }
}

# The draws of one Hopkins sample, in the order of hopkins::hopkins(): the
# m uniform points in the box (2 x p: the ranges), column after column,
# then m of the n rows without replacement.
hopkins_draws <- function(box, n, m) {
  U <- matrix(0, m, ncol(box))
  for (i in seq_len(ncol(box))) U[, i] <- stats::runif(m, min = box[1, i], max = box[2, i])
  list(U = U, rows = sample.int(n, m))
}

# H of the uniform points U and the sampled rows: their nearest distances
# to the rows of x (a sampled row's other than itself) by the row engine.
hopkins_value <- function(x, U, rows, power, metric, threads, progress = FALSE) {
  near <- hopkins_distances(x, U, rows, metric, threads, progress)
  u <- near$u^power
  sum(u) / sum(u + near$w^power)
}

# The distance of each uniform point to its nearest row of x, and of each
# sampled row to its nearest other row: the queries follow the rows as
# further points of one source, each sampled row's copy told which row is
# itself.
hopkins_distances <- function(x, U, rows, metric, threads, progress = FALSE) {
  m <- nrow(U)
  data <- distance_source(rbind(x, U, x[rows, , drop = FALSE]), NULL, metric)$data
  near <- query_nearest(data, nrow(x), c(integer(m), as.integer(rows)), threads, progress)
  list(u = near[seq_len(m)], w = near[m + seq_len(length(rows))])
}

# The p-value of hopkins::hopkins.pval(): two-sided under Beta(m, m).
hopkins_p <- function(H, m) {
  hi <- ifelse(H > 0.5, H, 1 - H)
  lo <- ifelse(H > 0.5, 1 - H, H)
  1 - (stats::pbeta(hi, m, m) - stats::pbeta(lo, m, m))
}

# The VAT order of the distance matrix D: from the lowest row that holds
# the largest distance, then Prim's order, each row the one nearest to
# those ordered (ties to the lower row).
vat_order <- function(D) {
  n <- nrow(D)
  order <- integer(n)
  order[1] <- which.max(apply(D, 1, max))
  near <- D[order[1], ]
  left <- rep(TRUE, n)
  left[order[1]] <- FALSE
  for (r in seq_len(n)[-1]) {
    j <- which(left)[which.min(near[left])]
    order[r] <- j
    left[j] <- FALSE
    near <- pmin(near, D[j, ])
  }
  order
}

# The iVAT matrix of R, distances in VAT order: the minimax path distance
# by Havens and Bezdek's rule, row r from the earlier row nearest to it.
ivat_matrix <- function(R) {
  n <- nrow(R)
  out <- matrix(0, n, n, dimnames = dimnames(R))
  for (r in seq_len(n)[-1]) {
    before <- seq_len(r - 1)
    j <- which.min(R[r, before])
    row <- pmax(R[r, j], out[j, before])
    row[j] <- R[r, j]
    out[r, before] <- row
    out[before, r] <- row
  }
  out
}

# The scores of the first principal component of the complete rows,
# centred and scaled as clusterability takes them.
first_component <- function(x, call) {
  x <- x[stats::complete.cases(x), , drop = FALSE]
  if (nrow(x) < 3) {
    abort("x", "must have at least 3 rows without a missing value for the dip test",
          nrow(x), call = call)
  }
  flat <- which(apply(x, 2, function(col) !(max(col) > min(col))))
  if (length(flat)) {
    abort("x", "must have no constant column for the principal component of the dip test",
          detail = sprintf("column %d is constant", flat[1]), call = call)
  }
  stats::prcomp(x, center = TRUE, scale. = TRUE, rank. = 1)$x[, 1]
}

# The reading of the three looks, in a sentence or two.
tendency_reading <- function(x) {
  hop_p <- stats::median(x$hopkins$p_value)
  dips <- x$dip$p_value < 0.05
  hop <- if (hop_p < 0.05 && x$H > 0.5) {
    "Hopkins is well above 0.5 (uniform points lie far from the data)"
  } else if (hop_p < 0.05) {
    "Hopkins is below 0.5: the rows are spread more evenly than at random"
  } else {
    "Hopkins is near 0.5, as for data without structure"
  }
  dip <- if (any(dips)) {
    sprintf("the dip test finds more than one mode (%s)",
            paste(c("first component", "distances")[dips], collapse = " and "))
  } else {
    "the dip test finds one mode"
  }
  verdict <- if (hop_p < 0.05 && x$H > 0.5 && any(dips)) {
    "the data have cluster structure: look at the image for how many groups."
  } else if (hop_p < 0.05 && x$H > 0.5) {
    "some structure, though not in modes of the first component or the distances."
  } else if (any(dips)) {
    "mixed signs: the modes may be groups that the Hopkins samples miss."
  } else {
    "no sign of cluster structure: any k would cut one cloud."
  }
  paste0(hop, ", and ", dip, ": ", verdict)
}

image_names <- c(ivat = "iVAT", vat = "VAT")

#' @rdname cluster_tendency
#' @param ... Not used.
#' @export
print.cluster_tendency <- function(x, ...) {
  cat(sprintf("Cluster tendency of %s rows in %d columns (%s distance)\n\n",
              format_count(x$n), x$columns, x$metric))
  h <- x$hopkins$H
  cat(sprintf("Hopkins statistic, power %s, m = %s, %d sample%s:\n", format(x$power),
              format_count(x$m), x$B, if (x$B == 1) "" else "s"))
  cat(sprintf("  H = %.3f%s, p-value (Beta(m, m) law) %s%s\n", x$H,
              if (x$B > 1) sprintf(" (sd %.3f, from %.3f to %.3f)", x$H_sd, min(h), max(h)) else "",
              format.pval(stats::median(x$hopkins$p_value), digits = 2),
              if (x$B > 1) " (median)" else ""))
  cat("Dip test of unimodality:\n")
  what <- c(pc1 = "first principal component", distances = "pairwise distances")
  for (r in rownames(x$dip)) {
    cat(sprintf("  %-26s dip %.4f, p-value %s (%s values)\n", what[[r]], x$dip[r, "statistic"],
                format.pval(x$dip[r, "p_value"], digits = 2),
                format_count(x$dip[r, "values"])))
  }
  cat(sprintf("%s image of %s rows: plot() draws it.\n\n", image_names[[x$vat$image]],
              format_count(length(x$vat$rows))))
  cat(strwrap(tendency_reading(x)), sep = "\n")
  invisible(x)
}

#' @rdname cluster_tendency
#' @param y Not used.
#' @export
plot.cluster_tendency <- function(x, y, ...) {
  old <- graphics::par(mfrow = c(1, 2), mar = c(2, 2, 3, 1))
  on.exit(graphics::par(old))
  M <- x$vat$matrix
  k <- nrow(M)
  # Row 1 at the top, as the papers draw it; dark for near.
  graphics::image(seq_len(k), seq_len(k), t(M[rev(seq_len(k)), , drop = FALSE]),
                  col = grDevices::grey.colors(64, 0, 1), axes = FALSE, xlab = "",
                  ylab = "", useRaster = TRUE,
                  main = sprintf("%s image, %s rows", image_names[[x$vat$image]], format_count(k)))
  graphics::box()
  graphics::par(mar = c(4, 4, 3, 1))
  graphics::hist(x$pc1, breaks = "FD", col = "grey80", border = "white",
                 xlab = "first principal component", main = sprintf(
                   "Hopkins H %.2f\ndip test p-value %s", x$H,
                   format.pval(x$dip["pc1", "p_value"], digits = 2)))
  invisible(x)
}

# The nearest distances of the queries, the points after the first n of
# x (the data as distance_source() gives it), to the first n (src/tendency.h).
query_nearest <- function(x, n, self, threads, progress, memory = working_memory()) {
  .Call(`_trovaMet_query_nearest`, x, n, self, threads, progress, memory)
}
