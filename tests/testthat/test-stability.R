# Three groups of 20 in 3 dimensions that overlap a little, so that the
# stabilities are neither all 1 nor all low.
stability_data <- function() {
  set.seed(42)
  centre <- rbind(c(0, 0, 0), c(3, 0, 1), c(0, 3, -1))
  centre[rep(1:3, each = 20), ] + matrix(rnorm(180), 60, 3)
}

test_that("stability measures are clValid's for hierarchical clusterings", {
  skip_if_not_installed("clValid")
  x <- scale(USArrests)
  # clValid's "ward" is hclust()'s "ward.D".
  linkages <- c(average = "average", complete = "complete", single = "single",
                ward.D = "ward")
  for (linkage in names(linkages)) {
    ours <- stability_measures(x, k = 2:6, methods = "hclust", hclust_method = linkage)
    cv <- suppressMessages(clValid::clValid(x, 2:6, clMethods = "hierarchical",
                                            validation = "stability",
                                            method = linkages[[linkage]]))
    expected <- clValid::measures(cv)[, , "hierarchical"]
    got <- t(as.matrix(as.data.frame(ours)[, c("apn", "ad", "adm", "fom")]))
    expect_equal(unname(got), unname(expected), tolerance = 1e-10, label = linkage)
  }
  expect_identical(names(as.data.frame(ours)), c("method", "k", "apn", "ad", "adm", "fom"))
  expect_identical(class(as.data.frame(ours)), "data.frame")
})

test_that("stability measures of every method: identical APN for a relabelled clustering, best k", {
  x <- stability_data()
  s <- stability_measures(x, k = 2:4, seed = 1)
  expect_identical(s$method, rep(c("hclust", "kmeans", "pam"), each = 3))
  expect_true(all(s$apn >= 0 & s$apn <= 1))
  # The columns are exchangeable: permuting them permutes the deletions.
  again <- stability_measures(x[, c(3, 1, 2)], k = 2:4, seed = 1, methods = "hclust")
  expect_equal(again$apn, s$apn[1:3])
  sm <- summary(s)
  expect_identical(nrow(sm), 12L)
  expect_true(all(sm$best_k %in% 2:4))
})

test_that("cluster stability is clusterboot's within Monte Carlo error", {
  skip_if_not_installed("fpc")
  x <- stability_data()
  schemes <- c(bootstrap = "boot", subsample = "subset", jitter = "jitter", noise = "noise")
  B <- 60
  for (scheme in names(schemes)) {
    ours <- cluster_stability(x, k = 3, method = "hclust", B = B, scheme = scheme, seed = 3)
    set.seed(3)
    cb <- fpc::clusterboot(x, B = B, bootmethod = schemes[[scheme]],
                           clustermethod = fpc::hclustCBI, method = "ward.D2", k = 3,
                           scaling = FALSE,
                           count = FALSE)
    theirs <- cb[[paste0(schemes[[scheme]], "result")]]
    expect_identical(ours$labels, cb$partition)
    # Both are means of B independent recoveries (each in [0, 1]): their
    # difference has the standard error below; 4 of them (plus 0.02 for
    # recoveries that hardly vary) leave a chance of a false alarm below
    # 1e-4 per cluster.
    se <- sqrt(apply(ours$values, 1, stats::var) / B + apply(theirs, 1, stats::var) / B)
    expect_true(all(abs(ours$jaccard - rowMeans(theirs)) <= 4 * se + 0.02),
                label = scheme)
    for (count in c("dissolved", "recovered")) {
      theirs_count <- cb[[paste0(schemes[[scheme]], if (count == "dissolved") "brd" else "recover")]]
      p <- (ours[[count]] + theirs_count) / (2 * B)
      expect_true(all(abs(ours[[count]] - theirs_count) / B <= 4 * sqrt(2 * p * (1 - p) / B) + 0.02),
                  label = paste(scheme, count))
    }
  }
})

test_that("prediction strength is fpc's within Monte Carlo error", {
  skip_if_not_installed("fpc")
  x <- stability_data()
  M <- 40
  ours <- prediction_strength(x, k = 2:5, method = "hclust", M = M, seed = 5)
  set.seed(5)
  theirs <- fpc::prediction.strength(x, Gmin = 2, Gmax = 5, M = M,
                                     clustermethod = fpc::hclustCBI, method = "ward.D2",
                                     scaling = FALSE)
  expect_identical(names(ours$mean), as.character(2:5))
  se <- sqrt(apply(ours$values, 2, stats::var) / M +
               vapply(2:5, function(k) stats::var(theirs$predcorr[[k]]), 0) / M)
  # As for cluster stability: 4 standard errors of the difference of means.
  expect_true(all(abs(ours$mean - theirs$mean.pred[2:5]) <= 4 * se + 0.02))
  expect_identical(ours$k, theirs$optimalk)
  # k-means too (fpc's kmeansCBI with 10 starts, as ours).
  km <- prediction_strength(x, k = 2:4, M = M, seed = 5)
  set.seed(5)
  fk <- fpc::prediction.strength(x, Gmin = 2, Gmax = 4, M = M, runs = 10)
  se <- sqrt(apply(km$values, 2, stats::var) / M +
               vapply(2:4, function(k) stats::var(fk$predcorr[[k]]), 0) / M)
  expect_true(all(abs(km$mean - fk$mean.pred[2:4]) <= 4 * se + 0.02))
})

test_that("the same seed gives the same results under sequential and multisession plans", {
  skip_on_cran()
  x <- stability_data()[1:40, ]
  run <- function() {
    list(stability_measures(x, k = 2:3, seed = 2),
         cluster_stability(x, k = 3, B = 6, scheme = "jitter", seed = 2),
         prediction_strength(x, k = 2:3, M = 4, seed = 2),
         consensus_clustering(x, k = 2:3, B = 6, method = "kmeans", seed = 2))
  }
  sequential <- run()
  # NULL seeds follow set.seed().
  set.seed(9)
  a <- cluster_stability(x, k = 2, B = 3)
  set.seed(9)
  expect_identical(cluster_stability(x, k = 2, B = 3), a)
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  expect_identical(run(), sequential)
  # Progress comes back from the workers, one step per resample.
  expect_equal(steps_of(cluster_stability(x, k = 3, B = 5, seed = 1, progress = TRUE)), 5)
})

test_that("a clustering that fails names the resample; a worker that dies says so", {
  # Six observations: a bootstrap copy holds fewer than 5 distinct ones.
  x6 <- matrix(c(1, 2, 4, 8, 16, 32), ncol = 1)
  e <- condition_of(cluster_stability(x6, k = 5, method = "hclust", B = 20, seed = 1))
  expect_match(conditionMessage(e), "^`method` failed on resample [0-9]+: ")
  expect_identical(deparse(conditionCall(e)),
                   "cluster_stability(x6, k = 5, method = \"hclust\", B = 20, seed = 1)")
  skip_on_cran()
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  # Both workers quit before the call.
  for (w in 1:2) try(future::value(future::future(quit(save = "no"))), silent = TRUE)
  e <- condition_of(cluster_stability(stability_data(), k = 2, B = 2, seed = 1))
  expect_match(conditionMessage(e), "`method` did not finish: a worker of the future plan failed")
})

test_that("bad arguments are named", {
  x <- stability_data()
  expect_errors(list(
    list(quote(cluster_stability(x, k = 1)),
         "`k` must be whole numbers from 2 to 59, the number of observations less 1, not 1."),
    list(quote(cluster_stability(x, k = 2:3)),
         "`k` must be a single number of clusters, not an integer vector of length 2."),
    list(quote(cluster_stability(x, k = 2, B = 0)),
         "`B` must be a single whole number of at least 1, not 0."),
    list(quote(cluster_stability(x, k = 2, scheme = "boot")),
         "`scheme` must be one of \"bootstrap\", \"subsample\", \"jitter\" and \"noise\", not \"boot\"."),
    list(quote(cluster_stability(x, k = 2, scheme = "subsample", subsample = 1)),
         "`subsample` must be a single number greater than 0 and less than 1, not 1."),
    list(quote(cluster_stability(x, k = 2, method = "ward")),
         "`method` must be one of \"hclust\", \"kmeans\" and \"pam\", not \"ward\"."),
    list(quote(cluster_stability(x, k = 2, recover = 2)),
         "`recover` must be a single number from 0 to 1, not 2."),
    list(quote(prediction_strength(x, cutoff = 0)),
         "`cutoff` must be a single number greater than 0 and at most 1, not 0."),
    list(quote(prediction_strength(x, k = 30)),
         "`k` must be whole numbers from 2 to 29, the number of observations less 1, not 30."),
    list(quote(prediction_strength(x, M = 0.5)),
         "`M` must be a single whole number of at least 1, not 0.5."),
    list(quote(stability_measures(x[, 1, drop = FALSE])),
         "`x` must have at least 2 columns, for each is left out in turn, not 1."),
    list(quote(stability_measures(x, methods = "ward")),
         "`methods` must be one or more of \"hclust\", \"kmeans\" and \"pam\", not \"ward\".")
  ))
})

test_that("print, summary and plot work on each result", {
  x <- stability_data()
  results <- list(stability_measures(x, k = 2:3, methods = "hclust"),
                  cluster_stability(x, k = 3, B = 4, seed = 1),
                  prediction_strength(x, k = 2:3, M = 3, seed = 1))
  for (r in results) {
    expect_output(print(r))
    expect_s3_class(summary(r), "data.frame")
    grDevices::pdf(NULL)
    expect_identical(plot(r), r)
    grDevices::dev.off()
  }
})
