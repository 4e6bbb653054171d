# Tibshirani and Walther's prediction strength.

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
#' @param method The clusterer into k clusters (see
#'   [trovaMet_clusterers]): one of `"hclust"`, `"kmeans"`, `"pam"`,
#'   `"mclust"`, `"leiden"` and `"louvain"`, or a function(x, k) of yours.
#'   The first three are made as in [cluster_validity()], except that the trees of the resamples (and of
#'   all the data) are built by `fastcluster::hclust()`, which makes the
#'   merges of [stats::hclust()] (up to the order of tied ones) in about a
#'   fifth of the time.
#' @param M The number of splits, a whole number of at least 1 and at
#'   most 2,147,483,646, few enough for their results to fit in the
#'   memory available.
#' @param cutoff The prediction strength a number of clusters must
#'   exceed, a number greater than 0 and at most 1.
#' @param seed The seed of the splits (and of `"kmeans"`), a whole number
#'   of at least 0, or `NULL` to draw one from R's generator.
#' @param hclust_method,nstart,threads As in [stability_measures()].
#' @inheritParams trovaMet_progress
#' @inheritParams trovaMet_clusterers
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
                                threads = NULL, progress = interactive(), method_args = NULL,
                                noise = "exclude",
                                noise_label = NULL) {
  call <- user_call()
  noise <- check_noise_args(noise, noise_label, call)
  x <- given_data(x, call)
  n <- nrow(x)
  if (n < 6) abort("x", "must have at least 6 observations, to be split into halves", n,
                   call = call)
  half <- floor(n / 2)
  k <- check_cluster_counts(k, half, call)
  M <- check_resamples(M, "M", call, 16 * length(k), "splits")
  if (!(is.numeric(cutoff) && length(cutoff) == 1 && !is.na(cutoff) && cutoff > 0 &&
        cutoff <= 1)) {
    abort("cutoff", "must be a single number greater than 0 and at most 1",
          describe(cutoff), call = call)
  }
  r <- resampling(x, k, method, hclust_method, nstart, seed, threads, progress, call,
                  method_args, what = "the prediction strength")
  split <- function(l, user) {
    perm <- sample.int(n, n)
    halves <- list(perm[seq_len(half)], perm[-seq_len(half)])
    cl <- lapply(halves, function(rows) {
      lapply(r$cluster(x[rows, , drop = FALSE], user), noise_codes, noise, noise_label, call)
    })
    vapply(seq_along(k), function(j) {
      mean(vapply(1:2, function(i) {
        other <- 3 - i
        # Under "exclude", the centres are those of the clustered points of
        # the other half, and the pairs those of the clustered test points.
        train <- cl[[other]][[j]] > 0L
        test <- cl[[i]][[j]] > 0L
        predicted <- nearest_centre(x[halves[[other]][train], , drop = FALSE],
                                    cl[[other]][[j]][train],
                                    x[halves[[i]][test], , drop = FALSE])
        pair_share(cl[[i]][[j]][test], predicted, max(k[j], cl[[i]][[j]]))
      }, numeric(1)))
    }, numeric(1))
  }
  values <- do.call(rbind, run_resamples(M, split, r$seed, r$progress, "method",
                                         "prediction_strength", call, user = r$user))
  colnames(values) <- k
  means <- colMeans(values)
  chosen <- k[means > cutoff]
  structure(list(mean = means, k = if (length(chosen)) max(chosen) else 1L,
                 values = values, cutoff = cutoff, method = r$method, M = M, seed = r$seed),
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
