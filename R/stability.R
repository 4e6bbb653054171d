# Whether clusters are real, asked by clustering perturbed copies of the
# data: columns left out (stability_measures()), resampled or jittered
# observations (cluster_stability()), halves predicting each other
# (prediction_strength()) and subsamples (consensus_clustering(), in
# R/consensus.R). Every scheme runs its resamples on the workers of the
# future plan, each with its own stream of random numbers.

# ---- The resampling driver ------------------------------------------------

# The clustering plan of `method(s)` for data that change from resample to
# resample: no distances are held for all observations, each resample
# computes those of its own data where it is clustered.
# With `fast_trees`, the trees of the distances are fastcluster::hclust()'s,
# which makes stats::hclust()'s merges (up to the order of tied ones) in a
# fifth of the time: each resample clusters once more.
resample_plan <- function(x, k, methods, hclust_method, nstart, seed, threads, call,
                          fast_trees = FALSE) {
  none <- as_dist(numeric(0), 0L)
  plan <- clustering_plan(methods, k, nrow(x), x, none, hclust_method, nstart, seed,
                          threads, FALSE, call)
  plan$dd <- NULL
  plan$fast_trees <- fast_trees
  plan
}

# The clusterings of the data `y` by the plan (named "METHOD k"), with the
# distances of `y` computed on `threads` when trees or medoids need them.
cluster_data <- function(plan, y, threads) {
  plan$x <- y
  # Large data make their trees and medoids from the data (see
  # clustering_plan()), without the distances.
  from_data <- names(plan$from_data)[plan$from_data]
  if (length(setdiff(intersect(c("hclust", "pam"), plan$methods), from_data))) {
    plan$dd <- as_dist(dist_threads(t(y), threads, FALSE), nrow(y))
  }
  cluster_rows(plan, seq_len(nrow(y)))
}

# `method`: one of the clustering methods, named as the user named it.
check_method <- function(method, call) {
  if (!(is.character(method) && length(method) == 1 && method %in% clustering_methods)) {
    abort("method", "must be one of \"hclust\", \"kmeans\" and \"pam\"", describe(method),
          call = call)
  }
  method
}

# A seed of the resamples: the one given, else one drawn from the session's
# generator, so that set.seed() before the call repeats it.
check_seed <- function(seed, call) {
  if (is.null(seed)) return(sample.int(.Machine$integer.max, 1L))
  check_count(seed, "seed", 0, call)
}

check_progress <- function(progress, call) {
  if (is.null(progress)) progress <- interactive()
  if (!isTRUE(progress) && !isFALSE(progress)) {
    abort("progress", "must be TRUE, FALSE or NULL", describe(progress), call = call)
  }
  progress
}

# A share strictly between 0 and 1.
check_share <- function(x, arg, call) {
  if (!(is.numeric(x) && length(x) == 1 && !is.na(x) && x > 0 && x < 1)) {
    abort(arg, "must be a single number greater than 0 and less than 1", describe(x),
          call = call)
  }
  as.double(x)
}

# Threads for the distances of each resample: the ones asked for, else one
# per worker when several workers share the machine.
resample_threads <- function(threads) {
  if (!is.null(threads)) return(threads)
  if (future::nbrOfWorkers() > 1) 1L else resolve_threads(NULL)
}

# fun(b) for the resamples b = 1 .. B on the workers of the future plan,
# resample b drawing its random numbers from its own L'Ecuyer-CMRG stream
# made from `seed`, so that every plan gives the same results; `full()`,
# the clustering of all observations, runs beside them as one more future
# (element B + 1 of the result) rather than before them in the session.
# Progress counts the resamples. A failing clustering names `arg` and the
# resample; a dead worker says so.
run_resamples <- function(B, fun, seed, progress, arg, label, call, full = NULL) {
  jobs <- B + !is.null(full)
  job <- function(b) if (b > B) full() else fun(b)
  run <- function(step) {
    future.apply::future_lapply(
      seq_len(jobs), resample_worker(job, step, B), future.seed = seed,
      future.scheduling = 1, future.packages = "trovaMet",
      future.label = paste0(label, "-%d"))
  }
  tryCatch(
    if (progress) with_steps(B, run) else run(NULL),
    trovaMet_resample_error = function(e) {
      what <- if (e$resample > B) "all the observations" else sprintf("resample %d", e$resample)
      abort(arg, failed_on(what, conditionMessage(e)), call = call)
    },
    FutureError = function(e) worker_died(arg, e, call)
  )
}

# What a worker calls for job b; an error carries it. Steps for the B
# resamples only.
resample_worker <- function(fun, step, B) {
  force(fun)
  force(step)
  force(B)
  function(b) {
    out <- tryCatch(fun(b), error = function(e) {
      stop(structure(class = c("trovaMet_resample_error", "error", "condition"),
                     list(message = conditionMessage(e), call = NULL, resample = b)))
    })
    if (!is.null(step) && b <= B) step()
    out
  }
}

# The one-hot matrix of codes 1 .. G (n x G).
indicator <- function(codes, G = max(codes)) {
  z <- matrix(0, length(codes), G)
  z[cbind(seq_along(codes), codes)] <- 1
  z
}

# ---- clValid's stability measures -----------------------------------------

#' Stability of clusterings when each column is left out
#'
#' Clusters the data once for each column left out and compares each
#' clustering with that of all columns, by the four measures of clValid's
#' `stability()` (Datta and Datta 2003). For the clustering \eqn{C} of all
#' \eqn{p} columns and \eqn{C^{(l)}} of the data without column \eqn{l},
#' each averaged over \eqn{l = 1..p}; all four are better when lower:
#' * `apn`, the average proportion of non-overlap: the mean over the
#'   observations of the share of the observations of its cluster in
#'   \eqn{C} that are not in its cluster in \eqn{C^{(l)}}, from 0 to 1;
#' * `ad`, the average distance: the mean over the observations of the
#'   mean distance (in all columns) between the members of its cluster in
#'   \eqn{C} and those of its cluster in \eqn{C^{(l)}};
#' * `adm`, the average distance between means: the mean over the
#'   observations of the distance between the centres (in all columns) of
#'   its clusters in \eqn{C} and in \eqn{C^{(l)}};
#' * `fom`, the figure of merit (Yeung et al. 2001): the root mean squared
#'   deviation of the left-out column from its means in the clusters of
#'   \eqn{C^{(l)}}, times \eqn{\sqrt{n / (n - k)}}.
#'
#' The clusterings are made as in [cluster_validity()]: `"hclust"` cuts a
#' tree of the Euclidean distances with the linkage `hclust_method` (the
#' same numbers as `clValid(validation = "stability", clMethods =
#' "hierarchical", method = hclust_method)` to rounding, for the linkages
#' clValid takes: `"average"`, `"complete"`, `"single"`, and `"ward.D"`,
#' which clValid calls `"ward"`); `"kmeans"` runs
#' [stats::kmeans()] with `nstart` random starts seeded by `seed`, where
#' clValid starts k-means from the hierarchical clusters, so their values
#' differ; `"pam"` runs `cluster::pam()`. A clustering of all columns with
#' fewer clusters than asked gives `NA`, as in clValid. The p clusterings
#' without a column run on the workers of the current [future::plan()]
#' (see [leave_one_out()]), one future per column.
#'
#' @section Parallel runs:
#' The resamples (here the columns left out) run as futures on the workers
#' of the current [future::plan()], one future per worker, and so does the
#' clustering of all observations beside them: `plan(multisession, workers
#' = 8)` uses 8 cores of this computer, a `cluster` plan other computers
#' (see [leave_one_out()]). Resample b draws its random numbers from its
#' own L'Ecuyer-CMRG stream made from `seed`, so the same `seed` gives the
#' same result under every plan and number of workers. Each worker
#' computes its distances on one thread (or `threads`) when several
#' workers share the machine. On socket workers, set
#' `options(socketOptions = "no-delay")` before the plan: each message to a
#' worker otherwise waits about 40 ms. Progress is reported through
#' progressr, one step per resample. A clustering that fails stops the
#' call with its message and the resample ("`method` failed on resample
#' 17: ..."); a worker that dies stops it with an error that says so.
#'
#' @param x The data, one observation per row (a numeric matrix or a data
#'   frame of numeric columns, finite values), at least 2 columns.
#' @param k The numbers of clusters, whole numbers from 2 to n - 1.
#' @param methods One or more of `"hclust"`, `"kmeans"` and `"pam"`.
#' @param hclust_method The linkage of `"hclust"`, a `method` of
#'   [stats::hclust()].
#' @param nstart The number of random starts of `"kmeans"`, a whole number
#'   of at least 1.
#' @param seed The seed of `"kmeans"`, a whole number of at least 0, or
#'   `NULL` to draw one from R's generator.
#' @param threads The number of threads for the distances, or `NULL` for
#'   the default.
#' @param progress Whether to report progress (through progressr, one step
#'   per column): `TRUE`, `FALSE` or `NULL` for `TRUE` in an interactive
#'   session only.
#' @return A data frame of class `stability_measures`, one row per method
#'   and number of clusters, with the columns `method`, `k`, `apn`, `ad`,
#'   `adm` and `fom`; [as.data.frame()] makes it a plain data frame.
#'   [summary()] gives the best `k` by each measure and method, [plot()]
#'   draws each measure against `k`.
#' @references Datta, S. and Datta, S. (2003). Comparisons and validation
#'   of statistical clustering techniques for microarray gene expression
#'   data. *Bioinformatics*, 19(4), 459-466.
#'   \doi{10.1093/bioinformatics/btg025}
#'
#'   Brock, G., Pihur, V., Datta, S. and Datta, S. (2008). clValid: an R
#'   package for cluster validation. *Journal of Statistical Software*,
#'   25(4). \doi{10.18637/jss.v025.i04}
#' @seealso `clValid::clValid()` with `validation = "stability"`;
#'   [cluster_stability()], [prediction_strength()],
#'   [consensus_clustering()], [cluster_validity()].
#' @examples
#' x <- scale(USArrests)
#' s <- stability_measures(x, k = 2:4, methods = "hclust")
#' s
#' summary(s)
#' @export
stability_measures <- function(x, k = 2:6, methods = c("hclust", "kmeans", "pam"),
                               hclust_method = "ward.D2", nstart = 10, seed = NULL,
                               threads = NULL, progress = NULL) {
  call <- user_call()
  check_given("x", call)
  x <- as_data_matrix(x, "x", call)
  threads <- check_threads(threads, call)
  progress <- check_progress(progress, call)
  out <- stability_table(x, k, methods, hclust_method, nstart, seed, threads, progress)
  class(out) <- c("stability_measures", "data.frame")
  out
}

# APN, AD, ADM and FOM of the checked data x (a data frame with columns
# method, k, apn, ad, adm, fom), for stability_measures() and
# cluster_validity().
stability_table <- function(x, k, methods, hclust_method, nstart, seed, threads,
                            progress = FALSE) {
  call <- user_call()
  n <- nrow(x)
  p <- ncol(x)
  if (p < 2) {
    abort("x", "must have at least 2 columns, for each is left out in turn", p,
          call = call)
  }
  plan <- resample_plan(x, k, methods, hclust_method, nstart, seed, threads, call)
  check_matrix_memory(n, call, "the average distance `ad` takes the distances of every pair")
  wthreads <- resample_threads(threads)
  # Only k-means draws numbers, from its own seed.
  jobs <- run_resamples(p, function(l) cluster_data(plan, x[, -l, drop = FALSE], wthreads),
                        plan$seed %||% 0L, progress, "methods", "stability", call,
                        full = function() cluster_data(plan, x, wthreads))
  full <- jobs[[p + 1]]
  dropped <- jobs[-(p + 1)]
  # Made after the futures, whose environment would carry it to the workers.
  d <- as.matrix(as_dist(dist_threads(t(x), resolve_threads(threads), FALSE), n))
  rows <- lapply(seq_along(full), function(c) {
    stability_row(x, d, full[[c]], lapply(dropped, `[[`, c), plan$k[(c - 1) %% length(plan$k) + 1])
  })
  data.frame(method = rep(plan$methods, each = length(plan$k)),
             k = rep(plan$k, length(plan$methods)),
             do.call(rbind, rows), stringsAsFactors = FALSE)
}

# The four measures of clustering `cl` of all columns against `dropped`,
# its clusterings without each column in turn, averaged over the columns;
# NA when `cl` has fewer than `k` clusters.
stability_row <- function(x, d, cl, dropped, k) {
  n <- nrow(x)
  cl <- match(cl, sort(unique(cl)))
  G <- max(cl)
  if (G != k) return(c(apn = NA_real_, ad = NA_real_, adm = NA_real_, fom = NA_real_))
  size <- tabulate(cl, G)
  # Sums of distances from each cluster of `cl` to every observation.
  to_cl <- rowsum(d, cl, reorder = TRUE)
  centre <- rowsum(x, cl, reorder = TRUE) / size
  one <- vapply(seq_along(dropped), function(l) {
    cd <- match(dropped[[l]], sort(unique(dropped[[l]])))
    H <- max(cd)
    sd <- tabulate(cd, H)
    overlap <- matrix(tabulate(cl + G * (cd - 1), G * H), G, H)
    ad <- t(rowsum(t(to_cl), cd, reorder = TRUE)) / outer(size, sd)
    cd_centre <- rowsum(x, cd, reorder = TRUE) / sd
    between <- sqrt(vapply(seq_len(H), function(h) {
      colSums((t(centre) - cd_centre[h, ])^2)
    }, numeric(G)))
    dim(between) <- c(G, H)
    means <- rowsum(x[, l], cd, reorder = TRUE)[, 1] / sd
    c(apn = 1 - sum(overlap^2 / size) / n, ad = sum(overlap * ad) / n,
      adm = sum(overlap * between) / n,
      fom = sqrt(mean((x[, l] - means[cd])^2)) / sqrt((n - G) / n))
  }, numeric(4))
  rowMeans(one)
}

#' @export
as.data.frame.stability_measures <- function(x, ...) {
  class(x) <- "data.frame"
  x
}

#' @export
print.stability_measures <- function(x, digits = 4, ...) {
  cat("Stability with each column left out in turn (lower is better)\n")
  print(as.data.frame(x), digits = digits, row.names = FALSE)
  invisible(x)
}

#' @export
summary.stability_measures <- function(object, ...) {
  measures <- c("apn", "ad", "adm", "fom")
  df <- as.data.frame(object)
  out <- do.call(rbind, lapply(unique(df$method), function(m) {
    part <- df[df$method == m, , drop = FALSE]
    best <- vapply(measures, function(s) {
      v <- part[[s]]
      if (all(is.na(v))) NA_integer_ else part$k[which.min(v)]
    }, integer(1))
    value <- vapply(measures, function(s) {
      if (is.na(best[[s]])) NA_real_ else part[[s]][part$k == best[[s]]]
    }, numeric(1))
    data.frame(method = m, measure = measures, best_k = unname(best),
               value = unname(value), stringsAsFactors = FALSE)
  }))
  rownames(out) <- NULL
  class(out) <- c("summary_stability_measures", "data.frame")
  out
}

#' @export
print.summary_stability_measures <- function(x, digits = 4, ...) {
  cat("The number of clusters each stability measure prefers (the lowest value)\n")
  print(as.data.frame(unclass(x)), digits = digits, row.names = FALSE)
  invisible(x)
}

#' @export
plot.stability_measures <- function(x, ...) {
  df <- as.data.frame(x)
  methods <- unique(df$method)
  old <- graphics::par(mfrow = c(2, 2), mar = c(4, 4, 2, 1))
  on.exit(graphics::par(old))
  for (s in c("apn", "ad", "adm", "fom")) {
    v <- df[[s]]
    graphics::plot(range(df$k), range(v, finite = TRUE) %||% c(0, 1), type = "n",
                   xlab = "Number of clusters k", ylab = toupper(s), main = toupper(s), ...)
    for (i in seq_along(methods)) {
      on <- df$method == methods[i]
      graphics::lines(df$k[on], v[on], type = "b", col = i, pch = i)
    }
    if (s == "apn") graphics::legend("topright", methods, col = seq_along(methods),
                                     pch = seq_along(methods), bty = "n")
  }
  invisible(x)
}

# ---- clusterboot's Jaccard stability ---------------------------------------

stability_schemes <- c("bootstrap", "subsample", "jitter", "noise")

#' Stability of each cluster under resampling
#'
#' Clusters `B` perturbed copies of the data and asks of each cluster of
#' the data's own clustering how well some cluster of each copy recovers
#' it, as `fpc::clusterboot()` does (Hennig 2007). For a cluster \eqn{C}
#' and a copy clustered into \eqn{D_1, \dots, D_k}, the recovery is the
#' largest Jaccard similarity \eqn{|C \cap D_j| / |C \cup D_j|} over j,
#' counted on the observations that both clusterings hold (0 when none).
#' `$jaccard` is its mean over the copies; a cluster is dissolved in a
#' copy when it is at most `dissolution` and recovered when it exceeds
#' `recover`. Hennig calls a cluster with a mean below 0.6 unstable, one
#' of 0.75 or more stable, and one above 0.85 highly stable.
#'
#' The copies, by `scheme`:
#' * `"bootstrap"`: n observations drawn with replacement, each drawn one
#'   clustered once (clusterboot's `"boot"`);
#' * `"subsample"`: `floor(subsample * n)` observations drawn without
#'   replacement (its `"subset"`, whose default is half of them);
#' * `"jitter"`: every observation moved by normal noise along the
#'   principal axes of the data, of standard deviation the 5% quantile of
#'   the positive gaps between neighbouring values on each axis;
#' * `"noise"`: each observation replaced, with probability 0.05, by a
#'   point drawn uniformly within 4 standard deviations of the centre
#'   along every principal axis, the others kept and compared.
#'
#' Each copy is clustered by `method` into `k` clusters as in
#' [cluster_validity()] (the distances of the copy for `"hclust"` and
#' `"pam"`). The copies run on the workers of the current
#' [future::plan()]; copy b draws its numbers from its own stream made from
#' `seed`, so the same `seed` gives the same result under every plan. The
#' numbers differ from clusterboot's, which draws all copies from one
#' stream, by Monte Carlo error only.
#'
#' @param x The data, one observation per row (a numeric matrix or a data
#'   frame of numeric columns, finite values).
#' @param k The number of clusters, a whole number from 2 to n - 1.
#' @param method One of `"hclust"`, `"kmeans"` and `"pam"`, made as in
#'   [cluster_validity()], except that the trees of the resamples (and of
#'   all the data) are built by `fastcluster::hclust()`, which makes the
#'   merges of [stats::hclust()] (up to the order of tied ones) in about a
#'   fifth of the time.
#' @param B The number of copies, a whole number of at least 1.
#' @param scheme How the copies are made: one of `"bootstrap"`,
#'   `"subsample"`, `"jitter"` and `"noise"`.
#' @param seed The seed of the copies (and of `"kmeans"`), a whole number
#'   of at least 0, or `NULL` to draw one from R's generator.
#' @param hclust_method,nstart,threads,progress As in
#'   [stability_measures()].
#' @param subsample The share of the observations in each copy of
#'   `"subsample"`, a number greater than 0 and less than 1.
#' @param dissolution,recover The Jaccard similarities at or below which a
#'   cluster counts as dissolved, and above which as recovered, numbers
#'   from 0 to 1.
#' @return An object of class `cluster_stability`: a list with `jaccard`,
#'   `dissolved` and `recovered` (one value per cluster, named by it),
#'   `values` (the k x B matrix of the recoveries), `labels` (the clustering
#'   of the data), `size` (its cluster sizes), and `k`, `method`,
#'   `scheme`, `B`, `seed`. [summary()] gives a data frame by cluster,
#'   [plot()] the recoveries of each cluster.
#' @inheritSection stability_measures Parallel runs
#' @references Hennig, C. (2007). Cluster-wise assessment of cluster
#'   stability. *Computational Statistics & Data Analysis*, 52(1),
#'   258-271. \doi{10.1016/j.csda.2006.11.025}
#' @seealso `fpc::clusterboot()`; [stability_measures()],
#'   [prediction_strength()], [consensus_clustering()].
#' @examples
#' x <- scale(USArrests)
#' s <- cluster_stability(x, k = 3, method = "hclust", B = 20, seed = 1)
#' s
#' summary(s)
#' @export
cluster_stability <- function(x, k, method = "kmeans", B = 100,
                              scheme = c("bootstrap", "subsample", "jitter", "noise"),
                              seed = NULL, hclust_method = "ward.D2", nstart = 10,
                              subsample = 0.5, dissolution = 0.5, recover = 0.75,
                              threads = NULL, progress = NULL) {
  call <- user_call()
  check_given(c("x", "k"), call)
  x <- as_data_matrix(x, "x", call)
  n <- nrow(x)
  method <- check_method(method, call)
  if (!(is.character(scheme) && length(scheme) >= 1 && !anyNA(scheme) &&
        scheme[1] %in% stability_schemes) ||
      (length(scheme) > 1 && !identical(scheme, stability_schemes))) {
    abort("scheme", "must be one of \"bootstrap\", \"subsample\", \"jitter\" and \"noise\"",
          describe(scheme), call = call)
  }
  scheme <- scheme[1]
  k <- check_cluster_counts(k, n, call)
  if (length(k) != 1) abort("k", "must be a single number of clusters", describe(k), call = call)
  B <- check_count(B, "B", 1, call)
  subsample <- check_share(subsample, "subsample", call)
  for (arg in c("dissolution", "recover")) {
    v <- get(arg)
    if (!(is.numeric(v) && length(v) == 1 && !is.na(v) && v >= 0 && v <= 1)) {
      abort(arg, "must be a single number from 0 to 1", describe(v), call = call)
    }
  }
  m <- floor(subsample * n)
  if (scheme == "subsample" && m <= k) {
    abort("subsample", sprintf("must leave more than k = %d observations in each copy", k),
          sprintf("%s of %d (%d)", format(subsample), n, m), call = call)
  }
  threads <- check_threads(threads, call)
  progress <- check_progress(progress, call)
  seed <- check_seed(seed, call)
  plan <- resample_plan(x, k, method, hclust_method, nstart, seed, threads, call,
                        fast_trees = TRUE)
  if (method != "kmeans") check_dist_memory(n, method, call)
  axes <- if (scheme %in% c("jitter", "noise")) principal_axes(x)
  wthreads <- resample_threads(threads)
  copy <- function(b) {
    cp <- perturbed_copy(x, scheme, m, axes)
    list(rows = cp$rows, labels = cluster_data(plan, cp$data, wthreads)[[1]][cp$kept])
  }
  jobs <- run_resamples(B, copy, seed, progress, "method", "cluster_stability", call,
                        full = function() cluster_data(plan, x, wthreads)[[1]])
  labels <- jobs[[B + 1]]
  values <- vapply(jobs[-(B + 1)], function(cp) best_jaccard(labels[cp$rows], cp$labels, k),
                   numeric(k))
  dim(values) <- c(k, B)
  dimnames(values) <- list(seq_len(k), NULL)
  structure(list(jaccard = rowMeans(values), dissolved = rowSums(values <= dissolution),
                 recovered = rowSums(values > recover), values = values, labels = labels,
                 size = stats::setNames(tabulate(labels, k), seq_len(k)), k = k,
                 method = method, scheme = scheme, B = B, seed = seed),
            class = "cluster_stability")
}

# The principal axes of the data (the eigenvectors of its covariance), its
# values along them, and their variances, for jitter and noise.
principal_axes <- function(x) {
  e <- eigen(stats::cov(x), symmetric = TRUE)
  values <- pmax(e$values, 0)
  values[is.na(values)] <- 0
  rotated <- x %*% e$vectors
  # The 5% quantile of the positive gaps between neighbours on each axis.
  gap <- apply(rotated, 2, function(v) {
    g <- diff(sort(v))
    g <- g[g > 0]
    if (length(g)) stats::quantile(g, 0.05, names = FALSE) else 0
  })
  list(vectors = e$vectors, values = values, gap = gap, centre = colMeans(x))
}

# One perturbed copy of x: its data, the rows of x it holds (in its row
# order) and which of its rows are compared.
perturbed_copy <- function(x, scheme, m, axes) {
  n <- nrow(x)
  p <- ncol(x)
  switch(scheme,
    bootstrap = {
      rows <- unique(sample.int(n, n, replace = TRUE))
      list(data = x[rows, , drop = FALSE], rows = rows, kept = seq_along(rows))
    },
    subsample = {
      rows <- sample.int(n, m)
      list(data = x[rows, , drop = FALSE], rows = rows, kept = seq_along(rows))
    },
    jitter = {
      noise <- vapply(seq_len(p), function(j) stats::rnorm(n, sd = axes$gap[j]), numeric(n))
      dim(noise) <- c(n, p)
      list(data = x + noise %*% t(axes$vectors), rows = seq_len(n), kept = seq_len(n))
    },
    noise = {
      out <- stats::rbinom(n, 1, 0.05) == 1
      data <- x
      if (any(out)) {
        spread <- 4 * sqrt(axes$values)
        u <- vapply(seq_len(p), function(j) stats::runif(sum(out), -spread[j], spread[j]),
                    numeric(sum(out)))
        dim(u) <- c(sum(out), p)
        data[out, ] <- sweep(u %*% t(axes$vectors), 2, axes$centre, `+`)
      }
      list(data = data, rows = which(!out), kept = which(!out))
    })
}

# For each cluster 1 .. k of `a`, the largest Jaccard similarity with a
# cluster of `b` (labels of the same observations), 0 for a cluster absent
# from `a`.
best_jaccard <- function(a, b, k) {
  b <- match(b, sort(unique(b)))
  H <- max(b, 0L)
  both <- matrix(tabulate(a + k * (b - 1), k * H), k, H)
  union <- outer(tabulate(a, k), tabulate(b, H), `+`) - both
  j <- ifelse(union > 0, both / union, 0)
  if (H == 0) return(numeric(k))
  apply(j, 1, max)
}

#' @export
print.cluster_stability <- function(x, digits = 3, ...) {
  cat(sprintf("Cluster stability of %s with k = %d: %d %s copies\n", x$method, x$k, x$B,
              x$scheme))
  print(summary(x), digits = digits, row.names = FALSE)
  invisible(x)
}

#' @export
summary.cluster_stability <- function(object, ...) {
  data.frame(cluster = seq_len(object$k), size = unname(object$size),
             jaccard = unname(object$jaccard), dissolved = unname(object$dissolved),
             recovered = unname(object$recovered))
}

#' @export
plot.cluster_stability <- function(x, ...) {
  graphics::boxplot(t(x$values), names = seq_len(x$k), ylim = c(0, 1),
                    xlab = "Cluster", ylab = "Jaccard similarity",
                    main = sprintf("%s, k = %d: %d %s copies", x$method, x$k, x$B, x$scheme),
                    ...)
  graphics::abline(h = c(0.5, 0.75), lty = 2, col = "grey50")
  invisible(x)
}

# ---- Prediction strength ----------------------------------------------------

#' Prediction strength
#'
#' Splits the data at random into two halves, clusters each into k
#' clusters, and asks how well the clustering of one half predicts that
#' of the other (Tibshirani and Walther 2005), as
#' `fpc::prediction.strength()` does: each observation of a half is given
#' the cluster of the other half's clustering whose centre (the mean of its
#' members) is nearest. For each cluster of a half, the share of its pairs
#' that the prediction also puts together; the prediction strength of the
#' split is the mean over the two halves of the smallest share, and
#' `$mean` its mean over `M` splits. `$k` is the largest k whose mean
#' exceeds `cutoff` (as fpc, counting 1 cluster, whose strength is 1, when
#' none does); Tibshirani and Walther suggest 0.8 to 0.9.
#'
#' The halves are clustered as in [cluster_validity()]. The splits run on
#' the workers of the current [future::plan()], split m drawing its
#' numbers from its own stream made from `seed`, and each split serves
#' every k (fpc draws new splits for each k).
#'
#' @param x The data, one observation per row (a numeric matrix or a data
#'   frame of numeric columns, finite values).
#' @param k The numbers of clusters, whole numbers from 2 to a half's
#'   number of observations less 1.
#' @param method One of `"hclust"`, `"kmeans"` and `"pam"`, made as in
#'   [cluster_validity()], except that the trees of the resamples (and of
#'   all the data) are built by `fastcluster::hclust()`, which makes the
#'   merges of [stats::hclust()] (up to the order of tied ones) in about a
#'   fifth of the time.
#' @param M The number of splits, a whole number of at least 1.
#' @param cutoff The prediction strength a number of clusters must
#'   exceed, a number greater than 0 and at most 1.
#' @param seed The seed of the splits (and of `"kmeans"`), a whole number
#'   of at least 0, or `NULL` to draw one from R's generator.
#' @param hclust_method,nstart,threads,progress As in
#'   [stability_measures()].
#' @return An object of class `prediction_strength`: a list with `mean`
#'   (named by k), `k` (the chosen number of clusters), `values` (the M x
#'   length(k) matrix of each split's strengths), `cutoff`, `method`, `M`
#'   and `seed`. [summary()] gives a data frame by k, [plot()] the mean
#'   strengths against k.
#' @inheritSection stability_measures Parallel runs
#' @references Tibshirani, R. and Walther, G. (2005). Cluster validation by
#'   prediction strength. *Journal of Computational and Graphical
#'   Statistics*, 14(3), 511-528. \doi{10.1198/106186005X59243}
#' @seealso `fpc::prediction.strength()`; [cluster_stability()],
#'   [consensus_clustering()].
#' @examples
#' x <- scale(USArrests)
#' ps <- prediction_strength(x, k = 2:4, M = 10, seed = 1)
#' ps
#' @export
prediction_strength <- function(x, k = 2:10, method = "kmeans", M = 50, cutoff = 0.8,
                                seed = NULL, hclust_method = "ward.D2", nstart = 10,
                                threads = NULL, progress = NULL) {
  call <- user_call()
  check_given("x", call)
  x <- as_data_matrix(x, "x", call)
  n <- nrow(x)
  method <- check_method(method, call)
  if (n < 6) abort("x", "must have at least 6 observations, to be split into halves", n,
                   call = call)
  half <- floor(n / 2)
  k <- check_cluster_counts(k, half, call)
  M <- check_count(M, "M", 1, call)
  if (!(is.numeric(cutoff) && length(cutoff) == 1 && !is.na(cutoff) && cutoff > 0 &&
        cutoff <= 1)) {
    abort("cutoff", "must be a single number greater than 0 and at most 1",
          describe(cutoff), call = call)
  }
  threads <- check_threads(threads, call)
  progress <- check_progress(progress, call)
  seed <- check_seed(seed, call)
  plan <- resample_plan(x, k, method, hclust_method, nstart, seed, threads, call,
                        fast_trees = TRUE)
  wthreads <- resample_threads(threads)
  split <- function(l) {
    perm <- sample.int(n, n)
    halves <- list(perm[seq_len(half)], perm[-seq_len(half)])
    cl <- lapply(halves, function(rows) cluster_data(plan, x[rows, , drop = FALSE], wthreads))
    vapply(seq_along(k), function(j) {
      mean(vapply(1:2, function(i) {
        other <- 3 - i
        predicted <- nearest_centre(x[halves[[other]], , drop = FALSE], cl[[other]][[j]],
                                    x[halves[[i]], , drop = FALSE])
        pair_share(cl[[i]][[j]], predicted, k[j])
      }, numeric(1)))
    }, numeric(1))
  }
  values <- do.call(rbind, run_resamples(M, split, seed, progress, "method",
                                         "prediction_strength", call))
  colnames(values) <- k
  means <- colMeans(values)
  chosen <- k[means > cutoff]
  structure(list(mean = means, k = if (length(chosen)) max(chosen) else 1L,
                 values = values, cutoff = cutoff, method = method, M = M, seed = seed),
            class = "prediction_strength")
}

# The cluster of the centre (mean of the members of `labels` in `train`)
# nearest to each row of `test`, ties to the lower cluster.
nearest_centre <- function(train, labels, test) {
  centre <- rowsum(train, labels, reorder = TRUE) / as.vector(table(labels))
  ids <- sort(unique(labels))
  far <- vapply(seq_len(nrow(centre)), function(g) colSums((t(test) - centre[g, ])^2),
                numeric(nrow(test)))
  dim(far) <- c(nrow(test), nrow(centre))
  ids[max.col(-far, ties.method = "first")]
}

# The smallest, over the clusters 1 .. k of `labels`, of the share of a
# cluster's pairs that `predicted` also puts together (1 for a cluster of
# fewer than 2).
pair_share <- function(labels, predicted, k) {
  predicted <- match(predicted, sort(unique(predicted)))
  H <- max(predicted)
  both <- matrix(tabulate(labels + k * (predicted - 1), k * H), k, H)
  size <- tabulate(labels, k)
  share <- ifelse(size > 1, rowSums(both^2 - both) / (size * (size - 1)), 1)
  min(share)
}

#' @export
print.prediction_strength <- function(x, digits = 3, ...) {
  cat(sprintf("Prediction strength of %s over %d splits (cutoff %s): k = %d\n", x$method,
              x$M, format(x$cutoff), x$k))
  print(round(x$mean, digits))
  invisible(x)
}

#' @export
summary.prediction_strength <- function(object, ...) {
  data.frame(k = as.integer(names(object$mean)), mean = unname(object$mean),
             sd = unname(apply(object$values, 2, stats::sd)),
             reaches = unname(object$mean > object$cutoff))
}

#' @export
plot.prediction_strength <- function(x, ...) {
  k <- as.integer(names(x$mean))
  graphics::plot(k, x$mean, type = "b", ylim = c(0, 1), xlab = "Number of clusters k",
                 ylab = "Mean prediction strength",
                 main = sprintf("%s, %d splits", x$method, x$M), ...)
  graphics::abline(h = x$cutoff, lty = 2, col = "grey50")
  invisible(x)
}
