# clusterboot's Jaccard stability of each cluster under resampling.

stability_schemes <- c("bootstrap", "subsample", "jitter", "noise")

# `scheme` checked: one of the schemes, the whole default vector its first.
check_scheme <- function(scheme, call) {
  if (!(is.character(scheme) && length(scheme) >= 1 && !anyNA(scheme) &&
        scheme[1] %in% stability_schemes) ||
      (length(scheme) > 1 && !identical(scheme, stability_schemes))) {
    abort("scheme", sprintf("must be one of %s", quoted_and(stability_schemes)),
          describe(scheme), call = call)
  }
  scheme[1]
}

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
#' @param k The number of clusters, a whole number from 2 to n - 1; not
#'   used (and may be left out) for a `method` that finds its own number
#'   of clusters (`"dbscan"`, `"hdbscan"`, a function(x)), whose clusters
#'   are those of its clustering of all the data.
#' @param method The clusterer (see [trovaMet_clusterers]): one of
#'   `"hclust"`, `"kmeans"`, `"pam"`, `"dbscan"`, `"hdbscan"`, `"mclust"`,
#'   `"leiden"` and `"louvain"`, or a function(x, k) or function(x) of
#'   yours. The first three are made as in
#'   [cluster_validity()], except that the trees of the resamples (and of
#'   all the data) are built by `fastcluster::hclust()`, which makes the
#'   merges of [stats::hclust()] (up to the order of tied ones) in about a
#'   fifth of the time.
#' @param B The number of copies, a whole number of at least 1 and at
#'   most 2,147,483,646, few enough for their results to fit in the
#'   memory available.
#' @param scheme How the copies are made: one of `"bootstrap"`,
#'   `"subsample"`, `"jitter"` and `"noise"`.
#' @param seed The seed of the copies (and of `"kmeans"`), a whole number
#'   of at least 0, or `NULL` to draw one from R's generator.
#' @param hclust_method,nstart,threads As in [stability_measures()].
#' @inheritParams trovaMet_progress
#' @inheritParams trovaMet_clusterers
#' @param subsample The share of the observations in each copy of
#'   `"subsample"`, a number greater than 0 and less than 1.
#' @param dissolution,recover The Jaccard similarities at or below which a
#'   cluster counts as dissolved, and above which as recovered, numbers
#'   from 0 to 1.
#' @return An object of class `cluster_stability`: a list with `jaccard`,
#'   `dissolved` and `recovered` (one value per cluster of the clustered
#'   points, named by it),
#'   `values` (the k x B matrix of the recoveries), `labels` (the cluster
#'   codes of the data, 0 for noise points left out), `size` (its cluster
#'   sizes), and `k` (for a clusterer without k, its number of clusters),
#'   `method` (its name),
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
cluster_stability <- function(x, k = NULL, method = "kmeans", B = 100,
                              scheme = c("bootstrap", "subsample", "jitter", "noise"),
                              seed = NULL, hclust_method = "ward.D2", nstart = 10,
                              subsample = 0.5, dissolution = 0.5, recover = 0.75,
                              threads = NULL, progress = interactive(), method_args = NULL,
                              noise = "exclude",
                              noise_label = NULL) {
  call <- user_call()
  x <- given_data(x, call, "x")
  n <- nrow(x)
  clusterers <- check_method(method, call, method_args)
  if (is.null(k) && !identical(clusterers$kless, clusterers$names)) check_given("k", call)
  noise <- check_noise_args(noise, noise_label, call)
  scheme <- check_scheme(scheme, call)
  if (length(clusterers$kless)) {
    if (!is.null(k)) {
      message(sprintf("`k` is not used: \"%s\" finds its own number of clusters.", clusterers$kless))
    }
    k <- NULL
  }
  if (!is.null(k)) {
    k <- check_cluster_counts(k, n, call)
    if (length(k) != 1) abort("k", "must be a single number of clusters", describe(k), call = call)
  }
  B <- check_resamples(B, "B", call, 8 * (as.double(n) + (k %||% n)) + 100, "copies")
  subsample <- check_share(subsample, "subsample", call)
  for (arg in c("dissolution", "recover")) {
    v <- get(arg)
    if (!(is.numeric(v) && length(v) == 1 && !is.na(v) && v >= 0 && v <= 1)) {
      abort(arg, "must be a single number from 0 to 1", describe(v), call = call)
    }
  }
  m <- floor(subsample * n)
  if (scheme == "subsample" && m <= (k %||% 1L)) {
    abort("subsample", sprintf("must leave more than k = %d observations in each copy", k),
          sprintf("%s of %d (%d)", format(subsample), n, m), call = call)
  }
  r <- resampling(x, k, clusterers, hclust_method, nstart, seed, threads, progress, call)
  on_distances <- intersect(c("hclust", "pam"), clusterers$names)
  if (length(on_distances)) check_dist_memory(n, on_distances, call)
  axes <- if (scheme %in% c("jitter", "noise")) principal_axes(x)
  copy <- function(b, user) {
    cp <- perturbed_copy(x, scheme, m, axes)
    list(rows = cp$rows, labels = r$cluster(cp$data, user)[[1]][cp$kept])
  }
  jobs <- run_resamples(B, copy, r$seed, r$progress, "method", "cluster_stability", call,
                        full = function(user) r$cluster(x, user)[[1]], user = r$user)
  full_noise_message(jobs[[B + 1]], noise, noise_label, call)
  labels <- noise_codes(jobs[[B + 1]], noise, noise_label, call)
  K <- max(labels, 0L)
  values <- vapply(jobs[-(B + 1)], function(cp) {
    best_jaccard(labels[cp$rows], noise_codes(cp$labels, noise, noise_label, call), K)
  }, numeric(K))
  dim(values) <- c(K, B)
  dimnames(values) <- list(seq_len(K), NULL)
  structure(list(jaccard = rowMeans(values), dissolved = rowSums(values <= dissolution),
                 recovered = rowSums(values > recover), values = values, labels = labels,
                 size = stats::setNames(tabulate(labels, K), seq_len(K)), k = k %||% K,
                 method = r$method, scheme = scheme, B = B, seed = r$seed),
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
# from `a`; a label 0 (a noise point left out) is in no cluster.
best_jaccard <- function(a, b, k) {
  clustered <- b > 0L
  b[clustered] <- match(b[clustered], sort(unique(b[clustered])))
  H <- max(b, 0L)
  both <- matrix(tabulate((a + k * (b - 1))[a > 0L & clustered], k * H), k, H)
  union <- outer(tabulate(a, k), tabulate(b, H), `+`) - both
  j <- ifelse(union > 0, both / union, 0)
  if (H == 0) return(numeric(k))
  apply(j, 1, max)
}

#' @export
print.cluster_stability <- function(x, digits = 3, ...) {
  cat(sprintf("Cluster stability of %s with k = %d: %d %s copies\n", x$method, x$k, x$B,
              x$scheme))
  if (any(x$labels == 0L)) {
    cat(sprintf("%d noise points left out (coverage %.3g)\n", sum(x$labels == 0L),
                mean(x$labels > 0L)))
  }
  print(summary(x), digits = digits, row.names = FALSE)
  invisible(x)
}

#' @export
summary.cluster_stability <- function(object, ...) {
  data.frame(cluster = seq_along(object$size), size = unname(object$size),
             jaccard = unname(object$jaccard), dissolved = unname(object$dissolved),
             recovered = unname(object$recovered))
}

#' @export
plot.cluster_stability <- function(x, ...) {
  graphics::boxplot(t(x$values), names = seq_len(nrow(x$values)), ylim = c(0, 1),
                    xlab = "Cluster", ylab = "Jaccard similarity",
                    main = sprintf("%s, k = %d: %d %s copies", x$method, x$k, x$B, x$scheme),
                    ...)
  graphics::abline(h = c(0.5, 0.75), lty = 2, col = "grey50")
  invisible(x)
}

# ---- Prediction strength ----------------------------------------------------
