# The pair statistics recomputed from the labels by a plain loop over the
# pairs: the consensus of every pair drawn together at least once.
pair_consensus <- function(L) {
  n <- ncol(L)
  out <- matrix(NA_real_, n, n)
  for (i in seq_len(n)) for (j in seq_len(n)) {
    if (i == j) next
    both <- sum(!is.na(L[, i]) & !is.na(L[, j]))
    if (both > 0) out[i, j] <- sum(L[, i] == L[, j], na.rm = TRUE) / both
  }
  out
}

# Three overlapping groups in the plane, 27 points by default.
consensus_data <- function(sizes = c(10, 9, 8)) {
  set.seed(7)
  centre <- rbind(c(0, 0), c(2.5, 0), c(0, 2.5))
  n <- sum(sizes)
  centre[rep(1:3, sizes), ] + matrix(rnorm(2 * n), n, 2)
}

test_that("PAC, the CDF, the area and the item and cluster consensus are those of the labels", {
  # 27 observations fit in one chunk of the routine's rows, 70 take three.
  for (method in c("hclust", "kmeans")) {
    x <- if (method == "hclust") consensus_data() else consensus_data(c(25, 25, 20))
    n <- nrow(x)
    cc <- consensus_clustering(x, k = 2:4, B = 12, subsample = 0.7, method = method, seed = 4)
    for (k in cc$k) {
      L <- cc$labels[[k]]
      expect_identical(dim(L), c(12L, n))
      expect_true(all(rowSums(!is.na(L)) == floor(0.7 * n)))
      C <- pair_consensus(L)
      v <- C[upper.tri(C)]
      v <- v[!is.na(v)]
      expect_identical(cc$pairs[[as.character(k)]], as.double(length(v)))
      expect_identical(cc$pac[[as.character(k)]], sum(v > 0.1 & v <= 0.9) / length(v))
      values <- sort(unique(v))
      expect_equal(cc$cdf[[k]]$consensus, values, tolerance = 0)
      expect_identical(cc$cdf[[k]]$cdf, vapply(values, function(t) sum(v <= t), 0) / length(v))
      expect_equal(cc$area[[as.character(k)]],
                   sum(diff(values) * (cc$cdf[[k]]$cdf)[-1]))
      ref <- cc$clusterings[, as.character(k)]
      items <- vapply(seq_len(k), function(g) {
        vapply(seq_len(n), function(i) mean(C[i, ref == g & seq_len(n) != i], na.rm = TRUE), 0)
      }, numeric(n))
      expect_equal(cc$item_consensus[[k]], items)
      expect_equal(cc$cluster_consensus[[k]], vapply(seq_len(k), function(g) {
        w <- C[ref == g, ref == g]
        mean(w[upper.tri(w)], na.rm = TRUE)
      }, 0))
    }
    a <- cc$area
    expect_equal(unname(cc$delta_area), unname(c(a[1], diff(a) / a[-3])))
    expect_null(cc$labels[[1]])
  }
})

test_that("two far-apart groups: consensus 0 or 1, no ambiguous pairs", {
  # 5 points at 0 and 5 at 100 (tiny spread): pairs within a group always
  # share a cluster, pairs across never; 30 subsamples of 8 draw every pair
  # together at least once (the chance that some pair is not drawn is 1e-11).
  x <- matrix(c(1:5 / 100, 100 + 1:5 / 100), ncol = 1)
  cc <- consensus_clustering(x, k = 2, B = 30, seed = 1)
  expect_identical(cc$cdf[[2]], data.frame(consensus = c(0, 1), cdf = c(25 / 45, 1)))
  expect_identical(unname(cc$pac), 0)
  expect_identical(unname(cc$area), 1)
  expect_identical(cc$cluster_consensus[[2]], c(1, 1))
})

test_that("the statistics do not depend on the number of threads", {
  x <- consensus_data()
  one <- consensus_clustering(x, k = 2:3, B = 8, method = "kmeans", seed = 2, threads = 1)
  four <- consensus_clustering(x, k = 2:3, B = 8, method = "kmeans", seed = 2, threads = 4)
  expect_identical(four, one)
})

test_that("bad arguments are named", {
  x <- consensus_data()
  expect_errors(list(
    list(quote(consensus_clustering(x, subsample = 0)),
         "`subsample` must be a single number greater than 0 and less than 1, not 0."),
    list(quote(consensus_clustering(x, subsample = 0.05)),
         "`subsample` must leave at least 3 observations in each subsample, not 0.05 of 27 (1)."),
    list(quote(consensus_clustering(x, k = 21)),
         "`k` must be whole numbers from 2 to 20, the number of observations less 1, not 21."),
    list(quote(consensus_clustering(x, B = -1)),
         "`B` must be a single whole number of at least 1, not -1."),
    list(quote(consensus_clustering(x, method = c("hclust", "pam"))),
         "`method` must be one of \"hclust\", \"kmeans\", \"pam\", \"dbscan\", \"hdbscan\", \"mclust\", \"leiden\" and \"louvain\", or a clusterer function(x, k) or function(x), not a character vector of length 2.")
  ))
})

test_that("print, summary and plot", {
  cc <- consensus_clustering(consensus_data(), k = 2:3, B = 5, seed = 1)
  expect_output(print(cc), "Consensus clustering by hclust")
  expect_identical(summary(cc)$k, 2:3)
  grDevices::pdf(NULL)
  expect_identical(plot(cc), cc)
  grDevices::dev.off()
})

test_that("distances too large for the memory stop before the subsamples, naming `method`", {
  # 10^6 observations: 12 TB of distances with hclust's copies. Average
  # linkage needs them; the other linkages named build trees from the data.
  big <- matrix(0, 1e6, 1)
  e <- condition_of(consensus_clustering(big, k = 2, B = 2, method = "hclust",
                                         hclust_method = "average", seed = 1))
  expect_match(conditionMessage(e), paste0(
    "^`method` \"hclust\" needs the distances of every pair of observations, too many ",
    "for the memory available; .* are available; use `hclust_method =` \"ward.D2\", ",
    "\"centroid\", \"median\", \"single\", which build the tree from the data, ",
    "`method = \"kmeans\"`, or `method = \"pam\"`[.]$"))
  expect_identical(conditionCall(e)[[1]], quote(consensus_clustering))
})
