#' The gap statistic
#'
#' Compares the within-cluster dispersion of the clusterings of the data
#' for k = 1, 2, ..., K with its expectation under a reference
#' distribution without clusters (Tibshirani, Walther and Hastie 2001), as
#' `cluster::clusGap()` does, by default against the same reference:
#' uniform over the principal components of the data (`reference =
#' "pca"`, clusGap's default `spaceH0 = "scaledPCA"`); clusGap's
#' `spaceH0 = "original"` is `reference = "uniform"`. The reference sets
#' run on the workers of the [future::plan()] and the dispersions come
#' from the row engine on `threads`, never holding a matrix of distances.
#'
#' W_k is `cluster::clusGap()`'s: half the sum over the clusters of the
#' distances to the power `d_power` of every pair of its members, each
#' cluster's sum over its number of members. The `B` reference sets are
#' drawn uniformly over the range of each principal component of the
#' centred data, then rotated back and moved to the data's centre
#' (`"pca"`), or uniformly over the range of each column (`"uniform"`),
#' and clustered by the same method. The uniform reference ignores the
#' shape of the data, so on elongated data it favours more clusters than
#' the PCA one. The printed result names the reference.
#'
#' Each reference set draws from its own stream of L'Ecuyer-CMRG random
#' numbers, derived from `seed` (through `future.apply`'s `future.seed`),
#' so the same `seed` gives the same result under every plan and number of
#' workers; k-means is seeded with `seed` itself, as in
#' [cluster_validity()]. A `method` of yours goes to the workers with the
#' variables and packages it uses, as `cluster_fun` does in
#' [leave_one_out()]; an error in it stops the call naming `method` and
#' what it was clustering ("`method` failed on reference set 3: ..."), and
#' a worker that dies stops it with an error that says so (the plan gets
#' new workers, see [trovaMet_progress] for Ctrl-C too). Progress, when
#' on, comes through progressr. The package cluster is needed: its
#' `maxSE()` chooses k.
#'
#' @param x The data, one observation per row (a numeric matrix or data
#'   frame of numeric columns, finite values).
#' @param k The numbers of clusters, `1:K` for a whole number K of at least
#'   2 and at most n - 1.
#' @param B The number of reference sets, a single whole number of at
#'   least 2 (one would have no standard error) and at most 2,147,483,646,
#'   few enough for their results to fit in the memory available.
#' @param method How to cluster, into k clusters (see
#'   [trovaMet_clusterers]): one of `"kmeans"`, `"hclust"` and `"pam"`,
#'   made as [cluster_validity()] makes them (with `hclust_method` and
#'   `nstart`), `"mclust"`, `"leiden"` and `"louvain"`, or a function
#'   `f(x, k)` returning the labels of a clustering of the rows of `x` into
#'   `k` clusters, or a list with them as `$cluster` (as clusGap's
#'   `FUNcluster`), `$clustering` or `$classification`.
#' @param method_args The settings of the built-in methods, see
#'   [trovaMet_clusterers].
#' @param reference The reference distribution, `"pca"` (the default,
#'   clusGap's `"scaledPCA"`) or `"uniform"` (clusGap's `"original"`).
#' @param d_power The power of the distances in W_k, a positive number.
#' @param rule How to choose k from the gaps, one of the methods of
#'   `cluster::maxSE()`: `"firstSEmax"`, `"Tibs2001SEmax"`,
#'   `"globalSEmax"`, `"firstmax"`, `"globalmax"`.
#' @param se_factor The factor of the standard errors in `rule`, a
#'   number of at least 0.
#' @param seed The seed of the reference sets and of k-means, a single
#'   whole number of at least 0, or `NULL` to draw one from R's random
#'   number generator.
#' @param threads The number of threads for W_k, or `NULL` for the default.
#' @inheritParams trovaMet_progress
#' @param hclust_method,nstart The linkage of `"hclust"` and the random
#'   starts of `"kmeans"`, as in [cluster_validity()].
#' @return An object of class `c("trovaMet_gap", "clusGap")`, so that
#'   cluster's `print()`, `plot()` and `maxSE()` work on it: a list with
#'   `Tab` (a matrix with one row per k and the columns `logW`, `E.logW`,
#'   `gap`, `SE.sim`), `n`, `B`, `spaceH0` (clusGap's name of the
#'   reference), `call`, `FUNcluster` (`method`), `reference`, `k`, the
#'   choice by `cluster::maxSE()` with `rule` and `se_factor`, and
#'   `partition`, the cluster codes of the data at that k.
#' @references Tibshirani R, Walther G, Hastie T (2001). Estimating the
#'   number of clusters in a data set via the gap statistic. *Journal of the
#'   Royal Statistical Society B* 63(2), 411-423.
#' @seealso `cluster::clusGap()`, [choose_k()].
#' @examples
#' g <- gap_statistic(scale(USArrests), k = 1:5, B = 10, seed = 1)
#' g$k
#' @export
gap_statistic <- function(x, k = 1:10, B = 100, method = "kmeans",
                          reference = c("pca", "uniform"), d_power = 1,
                          rule = "firstSEmax", se_factor = 1, seed = NULL,
                          threads = NULL, progress = interactive(),
                          hclust_method = "ward.D2", nstart = 10, method_args = NULL) {
  call <- user_call()
  check_given("x", call)
  # cluster's maxSE() chooses k, and its methods print and plot the result.
  if (!requireNamespace("cluster", quietly = TRUE)) {
    abort("rule", "is applied by cluster::maxSE(), which needs the package cluster; install it",
          call = call)
  }
  x <- as_data_matrix(x, "x", call)
  n <- nrow(x)
  if (n < 3) abort("x", "must have at least 3 observations to be clustered", n, call = call)
  ok <- is.numeric(k) && length(k) >= 2 && !anyNA(k) && identical(as.double(k),
                                                                   as.double(seq_along(k)))
  if (!ok || max(k) > n - 1) {
    abort("k", sprintf("must be 1:K for a whole number K from 2 to %d, the number of observations less 1",
                       n - 1), describe(k), call = call)
  }
  k <- seq_along(k)
  # One reference set has no standard error, which every rule needs.
  B <- check_resamples(B, "B", call, 16 * length(k), "reference sets", min = 2)
  clusterers <- check_method(method, call, method_args)
  if (length(clusterers$funs)) method <- clusterers$funs[[1]]
  check_k_methods(clusterers, "method", "the gap statistic", call)
  references <- c("pca", "uniform")
  if (identical(reference, references)) reference <- "pca"
  if (!(is.character(reference) && length(reference) == 1 && reference %in% references)) {
    abort("reference", "must be \"uniform\" or \"pca\"", describe(reference), call = call)
  }
  if (!(is.numeric(d_power) && length(d_power) == 1 && is.finite(d_power) && d_power > 0)) {
    abort("d_power", "must be a single positive number", describe(d_power), call = call)
  }
  rules <- eval(formals(cluster::maxSE)$method)
  if (!(is.character(rule) && length(rule) == 1 && rule %in% rules)) {
    abort("rule", sprintf("must be one of %s", paste0("\"", rules, "\"", collapse = ", ")),
          describe(rule), call = call)
  }
  if (!(is.numeric(se_factor) && length(se_factor) == 1 && is.finite(se_factor) &&
        se_factor >= 0)) {
    abort("se_factor", "must be a single number of at least 0", describe(se_factor),
          call = call)
  }
  seed <- check_seed(seed, call)
  threads <- check_threads(threads, call)
  progress <- check_progress(progress, call)
  settings <- list(method = method, k = k, hclust_method = hclust_method,
                   nstart = nstart, seed = seed, d_power = d_power, threads = threads,
                   clusterers = clusterers)
  observed <- gap_clusterings(x, settings, call, "the data `x`")
  logW <- log(gap_dispersions(x, observed, settings))
  check_dispersions(logW, d_power, "of the data `x`", call)

  centre <- colMeans(x)
  xs <- sweep(x, 2, centre)
  rotation <- if (reference == "pca") svd(xs, nu = 0)$v
  if (!is.null(rotation)) xs <- xs %*% rotation
  ranges <- apply(xs, 2L, range)
  logWks <- do.call(rbind, run_jobs(
    B, gap_job(ranges, rotation, centre, n, settings), "method", call, "trovaMet-gap",
    seed = as.integer(seed), fun = if (is.function(method)) method, progress = progress,
    what = function(b) sprintf("reference set %d", b)))
  check_dispersions(logWks, d_power, "of the reference sets", call)
  E.logW <- colMeans(logWks)
  SE.sim <- sqrt((1 + 1 / B) * apply(logWks, 2, stats::var))
  Tab <- cbind(logW, E.logW, gap = E.logW - logW, SE.sim)
  chosen <- cluster::maxSE(Tab[, "gap"], Tab[, "SE.sim"], method = rule,
                           SE.factor = se_factor)
  structure(list(Tab = Tab, call = call, spaceH0 = c(uniform = "original",
                                                      pca = "scaledPCA")[[reference]],
                 n = n, B = B, FUNcluster = method, reference = reference, k = chosen,
                 partition = observed[[chosen]]),
            class = c("trovaMet_gap", "clusGap"))
}

#' @export
print.trovaMet_gap <- function(x, ...) {
  # clusGap's print() names the reference only by its own spaceH0.
  over <- c(pca = "the principal components", uniform = "the columns")[[x$reference]]
  cat(sprintf("Reference: uniform over %s (reference = \"%s\")\n", over, x$reference))
  NextMethod()
}

# The cluster codes of the rows of y for every k of the settings (k = 1:
# one cluster), as cluster_validity() makes them or by the user's function.
# With `what`, a clustering that fails stops the call as one of
# cluster_validity() does: "`method` failed on WHAT: MESSAGE".
gap_clusterings <- function(y, settings, call = NULL, what = NULL) {
  n <- nrow(y)
  k <- settings$k[-1]
  cluster <- if (is.function(settings$method)) {
    function(y) lapply(k, function(kk) {
      as_label_codes(call_clusterer(settings$method, y, kk, "method", call), "method", call,
                     n = n)
    })
  } else {
    plan <- clustering_plan(settings$clusterers, k, n, y, NULL, settings$hclust_method,
                            settings$nstart, settings$seed, settings$threads, FALSE, call,
                            arg = "method")
    function(y) lapply(cluster_rows(plan, seq_len(n)), function(l) match(l, unique(l)))
  }
  sets <- if (is.null(what)) cluster(y) else {
    cluster_on(cluster, y, "method", what, call, detail = clustering_hint(y, max(k)))
  }
  c(list(rep(1L, n)), sets)
}

# Whether f can be called as f(x, k): two arguments or `...`, and none
# more without a default.
takes_x_and_k <- function(f) {
  args <- formals(args(f))
  dots <- names(args) == "..."
  named <- args[!dots]
  needed <- vapply(named, function(a) identical(a, quote(expr = )), NA)
  (length(named) >= 2 || any(dots)) && !any(needed[-(1:2)])
}

# "function(x, y = 2)", as a message shows a function.
signature_of <- function(f) {
  args <- formals(args(f))
  sprintf("function(%s)", paste(names(args), collapse = ", "))
}

# What to do when a clustering of y into up to K clusters failed (made
# only then): fewer distinct observations than K; or differences so small
# that their squares fall below the smallest normal double, where
# k-means' sums of squares stop making sense.
clustering_hint <- function(y, K) {
  distinct <- nrow(unique(y))
  if (distinct < K) {
    return(sprintf("the data have %s, fewer than K = %d: ask for `k` = 1:%d at most",
                   ngettext(distinct, "1 distinct observation",
                            sprintf("%d distinct observations", distinct)),
                   K, max(distinct, 2)))
  }
  spread <- max(abs(sweep(y, 2, colMeans(y))))
  if (!is.finite(spread) || spread^2 >= .Machine$double.xmin) return(NULL)
  sprintf(paste("the data are too close together for sums of squares (the largest",
                "difference from a column mean is %s): scale `x`, as scale() does"),
          format(spread, digits = 3))
}

# Stops when log W_k is not finite: the distances to the power d_power
# overflow to Inf or vanish to 0, and every gap and rule would be NaN.
check_dispersions <- function(logW, d_power, of, call) {
  if (all(is.finite(logW))) return(invisible())
  if (d_power != 1) {
    abort("d_power", sprintf(paste("makes the dispersions W_k %s overflow or vanish",
                                   "(log W_k is not finite)"), of), describe(d_power),
          detail = "choose a power nearer 1, such as 1 or 2", call = call)
  }
  abort("x", sprintf("gives dispersions W_k %s that vanish or overflow (log W_k is not finite)",
                     of),
        detail = paste("W_k is 0 when k is at least the number of distinct observations:",
                       "ask for fewer clusters, or scale `x` if its distances are tiny or huge"),
        call = call)
}

# W_k of each clustering of y: half the sum over clusters of the pair
# distances to the power d_power within it, over its size.
gap_dispersions <- function(y, codes, settings) {
  cm <- matrix(unlist(codes, use.names = FALSE), ncol = length(codes))
  storage.mode(cm) <- "integer"
  src <- distance_source(y, NULL)
  rows <- within_pair_rows(src$data, src$kind, cm, c(0L, as.integer(src$n)),
                           settings$d_power, resolve_threads(settings$threads), FALSE)
  vapply(seq_len(ncol(cm)), function(j) {
    g <- cm[, j]
    0.5 * sum(rowsum(rows[, j], g, reorder = TRUE)[, 1] / tabulate(g))
  }, 0)
}

# Job b of gap_statistic(), on a worker of the future plan: reference set
# b, drawn as clusGap draws it, clustered and measured. Only what it needs
# travels, to this package's namespace on the worker (and a `method` of
# the user's with what it uses, see run_jobs()).
gap_job <- function(ranges, rotation, centre, n, settings) {
  force(ranges)
  force(rotation)
  force(centre)
  force(n)
  force(settings)
  function(b, fun) {
    z <- apply(ranges, 2, function(M) stats::runif(n, min = M[1], max = M[2]))
    if (!is.null(rotation)) z <- tcrossprod(z, rotation)
    z <- sweep(z, 2, centre, `+`)
    log(gap_dispersions(z, gap_clusterings(z, settings), settings))
  }
}
