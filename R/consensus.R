#' Consensus clustering
#'
#' Clusters `B` subsamples of the data, each a share `subsample` of the
#' observations drawn without replacement, into each number of clusters in
#' `k`, and measures how often two observations drawn together are also
#' clustered together (Monti et al. 2003). The consensus of a pair is the
#' share of the subsamples holding both in which they share a cluster.
#' Its distribution over the pairs, for each k:
#' * `$cdf[[k]]`, the empirical distribution function of the consensus
#'   over the pairs drawn together at least once: every value it takes
#'   (each a ratio of two counts) and the share of the pairs at or below
#'   it, counted exactly;
#' * `$area`, the area under it, \eqn{\sum_{i \ge 2} (x_i - x_{i-1})
#'   CDF(x_i)} over its values \eqn{x_1 < x_2 < \dots} (Monti et al.), and
#'   `$delta_area`, its relative increase from the previous k, \eqn{(A(k) -
#'   A(k'))/A(k')}, and \eqn{A(k)} itself for the first k, as
#'   ConsensusClusterPlus plots it (which bins the consensus into
#'   hundredths first);
#' * `$pac`, the proportion of ambiguous clustering (Senbabaoglu et al.
#'   2014): the share of the pairs whose consensus lies in (0.1, 0.9]; the
#'   lower, the clearer the clustering.
#'
#' A clear clustering into k clusters puts nearly every pair at 0 or 1: its
#' CDF is flat between, its PAC near 0, and the area stops growing past
#' the right k. [plot()] draws, as ConsensusClusterPlus does, the CDF of
#' each k as a step curve on one panel (a flat middle is a stable k) and
#' the delta area against k on another (choose the k past which it stays
#' near 0), with the PAC against k on a third.
#'
#' The item and cluster consensus (Monti et al.) are those of the
#' clustering of all observations by `method` into k clusters (where
#' ConsensusClusterPlus clusters its n x n consensus matrix, which is not
#' held here): `$item_consensus[[k]]`, an n x k matrix, the mean consensus
#' of each observation with the members of each cluster (itself left
#' out), and `$cluster_consensus[[k]]`, the mean consensus of the pairs
#' within each cluster.
#'
#' Every statistic comes from `$labels`, by one pass over the pairs of
#' observations on `threads` threads (O(n^2 B) time, O(n B) memory, never
#' an n x n matrix: 100,000 observations take 50 MB for B = 50 where their
#' consensus matrix would take 80 GB), and gives the same result for any
#' number of threads. The subsamples are clustered on the workers of the
#' current [future::plan()], subsample b drawing its numbers from its own
#' stream made from `seed`, so the same `seed` gives the same result under
#' every plan.
#'
#' @param x The data, one observation per row (a numeric matrix or a data
#'   frame of numeric columns, finite values).
#' @param k The numbers of clusters, whole numbers from 2 to the size of a
#'   subsample less 1.
#' @param B The number of subsamples, a whole number of at least 1.
#' @param subsample The share of the observations in each subsample, a
#'   number greater than 0 and less than 1.
#' @param method The clusterer into k clusters (see
#'   [trovaMet_clusterers]): one of `"hclust"`, `"kmeans"`, `"pam"`,
#'   `"mclust"`, `"leiden"` and `"louvain"`, or a function(x, k) of yours.
#'   The first three are made as in [cluster_validity()], except that the trees of the resamples (and of
#'   all the data) are built by `fastcluster::hclust()`, which makes the
#'   merges of [stats::hclust()] (up to the order of tied ones) in about a
#'   fifth of the time.
#' @param seed The seed of the subsamples (and of `"kmeans"`), a whole
#'   number of at least 0, or `NULL` to draw one from R's generator.
#' @param hclust_method,nstart,threads As in [stability_measures()].
#' @inheritParams trovaMet_progress
#' @inheritParams trovaMet_clusterers
#' @return An object of class `consensus_clustering`: a list with `k`,
#'   `pac`, `area` and `delta_area` (named by k), and `labels`, `cdf`,
#'   `item_consensus` and `cluster_consensus`, lists indexed by the number
#'   of clusters (element k, `NULL` for a k not asked): `labels[[k]]` the B
#'   x n integer matrix of each subsample's labels (`NA` where an
#'   observation was not drawn, or was a noise point left out), `cdf[[k]]` a data frame of `consensus` and
#'   `cdf`; and `clusterings` (the n x length(k) labels of all
#'   observations), `pairs` (the pairs drawn together at least once), `B`,
#'   `subsample`, `method` and `seed`. [summary()] gives a data frame by
#'   k.
#' @inheritSection stability_measures Parallel runs
#' @references Monti, S., Tamayo, P., Mesirov, J. and Golub, T. (2003).
#'   Consensus clustering: a resampling-based method for class discovery
#'   and visualization of gene expression microarray data. *Machine
#'   Learning*, 52, 91-118. \doi{10.1023/A:1023949509487}
#'
#'   Senbabaoglu, Y., Michailidis, G. and Li, J. Z. (2014). Critical
#'   limitations of consensus clustering in class discovery. *Scientific
#'   Reports*, 4, 6207. \doi{10.1038/srep06207}
#' @seealso ConsensusClusterPlus (Bioconductor), `diceR::consensus_cluster()`;
#'   [cluster_stability()], [prediction_strength()].
#' @examples
#' x <- scale(USArrests)
#' cc <- consensus_clustering(x, k = 2:4, B = 20, seed = 1)
#' cc
#' cc$labels[[3]][1:3, 1:6]
#' @export
consensus_clustering <- function(x, k = 2:10, B = 100, subsample = 0.8, method = "hclust",
                                 seed = NULL, hclust_method = "ward.D2", nstart = 10,
                                 threads = NULL, progress = interactive(), method_args = NULL,
                                 noise = "exclude",
                                 noise_label = NULL) {
  call <- user_call()
  noise <- check_noise_args(noise, noise_label, call)
  x <- given_data(x, call)
  n <- nrow(x)
  B <- check_count(B, "B", 1, call)
  subsample <- check_share(subsample, "subsample", call)
  m <- floor(subsample * n)
  if (m < 3) {
    abort("subsample", "must leave at least 3 observations in each subsample",
          sprintf("%s of %d (%d)", format(subsample), n, m), call = call)
  }
  k <- check_cluster_counts(k, m, call)
  # Before the shared plan, which would name `methods`.
  if (identical(method, "pam")) require_package("cluster", "method", "\"pam\"", call)
  r <- resampling(x, k, method, hclust_method, nstart, seed, threads, progress, call,
                  method_args, what = "consensus clustering")
  # Large data make their trees (of the linkages that can) and medoids
  # from the data, without the distances.
  if (identical(method, "hclust") && !hclust_method %in% names(vector_linkages)) {
    check_dist_memory(n, method, call, "method", hclust_method, "`method = \"pam\"`")
  }
  # The labels, and the table of pair counts by (both, same) that each
  # thread keeps.
  check_memory(4 * as.double(B) * n * (length(k) + 1) +
                 8 * (as.double(B) + 1)^2 * (resolve_threads(r$threads) + 1), call, "B",
               "is too large for the memory available",
               sprintf("the labels of %s subsamples of %s observations and the tables of their pairs",
                       format_count(B), format_count(n)))
  draw <- function(b, user) {
    rows <- sort(sample.int(n, m))
    list(rows = rows, labels = r$cluster(x[rows, , drop = FALSE], user))
  }
  subsamples <- run_resamples(B, draw, r$seed, r$progress, "method", "consensus_clustering",
                              call, full = function(user) r$cluster(x, user), user = r$user)
  full_noise_message(subsamples[[B + 1]][[1]], noise, noise_label, call)
  full <- lapply(subsamples[[B + 1]], noise_codes, noise, noise_label, call)
  subsamples <- subsamples[-(B + 1)]
  rows <- cbind(rep(seq_len(B), each = m),
                unlist(lapply(subsamples, `[[`, "rows"), use.names = FALSE))
  labels <- vector("list", max(k))
  for (j in seq_along(k)) {
    L <- matrix(NA_integer_, B, n)
    # A noise point left out is clustered with no other, as one not drawn.
    L[rows] <- as.integer(unlist(lapply(subsamples, function(s) {
      codes <- noise_codes(s$labels[[j]], noise, noise_label, call)
      codes[codes == 0L] <- NA
      codes
    }), use.names = FALSE))
    labels[[k[j]]] <- L
  }
  rm(subsamples)
  consensus_statistics(labels, k, full, resolve_threads(r$threads), r$progress,
                       list(B = B, subsample = subsample, method = r$method, seed = r$seed))
}

# The statistics of the labels of each k, with the reference clusterings
# `full` (a list in the order of k), as consensus_clustering() returns them.
consensus_statistics <- function(labels, k, full, threads, progress, settings) {
  K <- max(k)
  by_k <- function() stats::setNames(vector("list", K), seq_len(K))
  cdf <- by_k()
  items <- by_k()
  clusters <- by_k()
  pac <- area <- pairs <- stats::setNames(numeric(length(k)), k)
  for (j in seq_along(k)) {
    ref <- match(full[[j]], sort(unique(full[[j]])))
    G <- max(ref)
    # Noise points left out (code 0) are items of no cluster: one more
    # group for the routine, whose sums are then dropped.
    noisy <- full[[j]] == 0L
    if (any(noisy)) {
      ref <- match(full[[j]], sort(unique(full[[j]][!noisy])), nomatch = G)
      G <- G - 1L
    }
    s <- consensus_pairs(labels[[k[j]]], ref, G + any(noisy), threads, progress)
    if (any(noisy)) {
      s$item_sum <- s$item_sum[, seq_len(G), drop = FALSE]
      s$item_count <- s$item_count[, seq_len(G), drop = FALSE]
    }
    P <- s$pairs
    same <- row(P) - 1
    both <- col(P) - 1
    drawn <- both > 0 & P > 0
    total <- sum(P[drawn])
    # Ratios of small whole numbers: equal ratios give equal doubles.
    value <- same[drawn] / both[drawn]
    count <- P[drawn]
    values <- sort(unique(value))
    cum <- cumsum(vapply(split(count, factor(value, levels = values)), sum, 0)) / total
    cdf[[k[j]]] <- data.frame(consensus = values, cdf = unname(cum))
    area[j] <- if (length(values) > 1) sum(diff(values) * cum[-1]) else 0
    ambiguous <- drawn & 10 * same > both & 10 * same <= 9 * both
    pac[j] <- sum(P[ambiguous]) / total
    pairs[j] <- total
    ic <- s$item_sum / s$item_count
    ic[s$item_count == 0] <- NA
    items[[k[j]]] <- ic
    clusters[[k[j]]] <- vapply(seq_len(G), function(g) {
      on <- ref == g
      sum(s$item_sum[on, g]) / sum(s$item_count[on, g])
    }, numeric(1))
  }
  delta <- area
  if (length(k) > 1) delta[-1] <- diff(area) / area[-length(area)]
  clusterings <- do.call(cbind, full)
  dimnames(clusterings) <- list(NULL, k)
  structure(c(list(k = k, pac = pac, area = area, delta_area = delta, cdf = cdf,
                   item_consensus = items, cluster_consensus = clusters, labels = labels,
                   clusterings = clusterings, pairs = pairs), settings),
            class = "consensus_clustering")
}

#' @export
print.consensus_clustering <- function(x, digits = 3, ...) {
  cat(sprintf("Consensus clustering by %s: %d subsamples of %s of %d observations\n",
              x$method, x$B, format(x$subsample), ncol(x$labels[[x$k[1]]])))
  print(summary(x), digits = digits, row.names = FALSE)
  invisible(x)
}

#' @export
summary.consensus_clustering <- function(object, ...) {
  data.frame(k = object$k, pac = unname(object$pac), area = unname(object$area),
             delta_area = unname(object$delta_area),
             lowest_cluster_consensus = vapply(object$k, function(k) {
               min(object$cluster_consensus[[k]], na.rm = TRUE)
             }, numeric(1)))
}

#' @export
plot.consensus_clustering <- function(x, ...) {
  old <- graphics::par(mfrow = c(1, 3), mar = c(4, 4, 2, 1))
  on.exit(graphics::par(old))
  colours <- grDevices::hcl.colors(length(x$k), "Dark 3")
  graphics::plot(c(0, 1), c(0, 1), type = "n", xlab = "Consensus", ylab = "CDF",
                 main = "Consensus CDF", ...)
  for (j in seq_along(x$k)) {
    f <- x$cdf[[x$k[j]]]
    graphics::lines(c(0, f$consensus, 1), c(0, f$cdf, 1), type = "s", col = colours[j])
  }
  graphics::legend("bottomright", paste("k =", x$k), col = colours, lty = 1, bty = "n")
  graphics::plot(x$k, x$delta_area, type = "b", xlab = "Number of clusters k",
                 ylab = "Relative change in area under CDF", main = "Delta area")
  graphics::plot(x$k, x$pac, type = "b", xlab = "Number of clusters k", ylab = "PAC",
                 main = "Proportion of ambiguous clustering")
  invisible(x)
}
