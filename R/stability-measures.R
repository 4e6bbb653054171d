# clValid's stability measures: each column left out in turn.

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
#' @param methods One or more clusterers into k clusters (see
#'   [trovaMet_clusterers]): names among `"hclust"`, `"kmeans"`, `"pam"`,
#'   `"mclust"`, `"leiden"` and `"louvain"`, a function(x, k) of yours, or
#'   a named list of them. The rows come in the order `"hclust"`,
#'   `"kmeans"`, `"pam"`, then the others as given.
#' @param hclust_method The linkage of `"hclust"`, a `method` of
#'   [stats::hclust()].
#' @param nstart The number of random starts of `"kmeans"`, a whole number
#'   of at least 1.
#' @param seed The seed of `"kmeans"`, a whole number of at least 0, or
#'   `NULL` to draw one from R's generator.
#' @param threads The number of threads for the distances, or `NULL` for
#'   the default.
#' @inheritParams trovaMet_progress
#' @inheritParams trovaMet_clusterers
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
                               threads = NULL, progress = interactive(),
                               method_args = NULL,
                               noise = "exclude",
                               noise_label = NULL) {
  call <- user_call()
  noise <- check_noise_args(noise, noise_label, call)
  x <- given_data(x, call)
  threads <- check_threads(threads, call)
  progress <- check_progress(progress, call)
  methods <- check_methods(methods, "methods", call, method_args = method_args)
  out <- stability_table(x, k, methods, hclust_method, nstart, seed, threads, progress,
                         noise, noise_label)
  class(out) <- c("stability_measures", "data.frame")
  out
}

# APN, AD, ADM and FOM of the checked data x (a data frame with columns
# method, k, apn, ad, adm, fom), for stability_measures() and
# cluster_validity().
stability_table <- function(x, k, methods, hclust_method, nstart, seed, threads,
                            progress = FALSE, noise = "exclude", noise_label = NULL) {
  call <- user_call()
  n <- nrow(x)
  p <- ncol(x)
  if (p < 2) {
    abort("x", "must have at least 2 columns, for each is left out in turn", p,
          call = call)
  }
  plan <- resample_plan(x, k, methods, hclust_method, nstart, seed, threads, call)
  check_k_methods(plan, "methods", "the stability measures", call)
  check_matrix_memory(n, call, "the average distance `ad` takes the distances of every pair")
  wthreads <- resample_threads(threads)
  # The built-in methods draw numbers from their own seed.
  jobs <- run_resamples(p, function(l, user) {
    cluster_data(plan, x[, -l, drop = FALSE], wthreads, user)
  }, plan$seed %||% 0L, progress, "methods", "stability", call,
  full = function(user) cluster_data(plan, x, wthreads, user),
  user = user_dispatcher(plan$funs))
  full <- jobs[[p + 1]]
  dropped <- jobs[-(p + 1)]
  # Made after the futures, whose environment would carry it to the workers.
  d <- as.matrix(as_dist(lower_distances(t(x), resolve_threads(threads), FALSE), n))
  made <- plan_rows(plan)
  rows <- lapply(seq_along(full), function(c) {
    noise_row(x, d, full[[c]], lapply(dropped, `[[`, c), made$k[c], noise, noise_label,
              call)
  })
  data.frame(made, do.call(rbind, rows), stringsAsFactors = FALSE)
}

# The four measures of clustering `cl` of all columns against `dropped`,
# its clusterings without each column in turn, averaged over the columns;
# NA when `cl` has fewer than `k` clusters.
stability_row <- function(x, d, cl, dropped, k, cols = seq_along(dropped)) {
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
    means <- rowsum(x[, cols[l]], cd, reorder = TRUE)[, 1] / sd
    c(apn = 1 - sum(overlap^2 / size) / n, ad = sum(overlap * ad) / n,
      adm = sum(overlap * between) / n,
      fom = sqrt(mean((x[, cols[l]] - means[cd])^2)) / sqrt((n - G) / n))
  }, numeric(4))
  rowMeans(one)
}

# stability_row() with the noise points of the clusterings read by
# `noise`: under "exclude", the measures of each column left out are
# those of the observations clustered both with all columns and without
# it, then averaged over the columns; "cluster" and "singletons" make the
# noise clusters.
noise_row <- function(x, d, cl, dropped, k, noise, noise_label, call) {
  sets <- c(list(cl), dropped)
  if (!any(vapply(sets, function(l) any(noise_points(l, noise_label, call)), NA))) {
    return(stability_row(x, d, cl, dropped, k))
  }
  cl <- noise_codes(cl, noise, noise_label, call)
  dropped <- lapply(dropped, noise_codes, noise, noise_label, call)
  if (noise != "exclude") return(stability_row(x, d, cl, dropped, k))
  one <- vapply(seq_along(dropped), function(l) {
    on <- cl > 0L & dropped[[l]] > 0L
    stability_row(x[on, , drop = FALSE], d[on, on, drop = FALSE], cl[on],
                  list(dropped[[l]][on]), k, cols = l)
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

# clValid's stability measures, in the catalogue and in validity tables.
stability_index_names <- c("apn", "ad", "adm", "fom")

stability_index_info <- function() {
  index_info(stability_index_names, "min", nbclust = FALSE, needs_x = TRUE,
             family = "stability")
}

# cluster_validity()'s columns of the stability measures, for the
# clusterings it makes: each row that of its method and k.
stability_family <- function() {
  list(indices = stability_index_names, score = function(ctx, which) {
    plan <- ctx$plan
    # The methods without k have no k to leave columns out at: NA.
    clusterers <- plan_methods(plan, setdiff(plan$methods, plan$kless))
    st <- if (length(clusterers$names)) {
      stability_table(ctx$x, plan$k, clusterers, plan$hclust_method, plan$nstart, plan$seed,
                      ctx$threads, ctx$progress)
    } else {
      data.frame(method = character(), k = integer(), apn = numeric(), ad = numeric(),
                 adm = numeric(), fom = numeric())
    }
    at <- match(paste(ctx$rows$method, ctx$rows$k), paste(st$method, st$k))
    list(values = lapply(stats::setNames(nm = which), function(col) st[[col]][at]))
  })
}
