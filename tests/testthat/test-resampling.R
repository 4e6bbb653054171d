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
         "`method` must be one of \"hclust\", \"kmeans\", \"pam\", \"dbscan\", \"hdbscan\", \"mclust\", \"leiden\" and \"louvain\", or a clusterer function(x, k) or function(x), not \"ward\"."),
    list(quote(cluster_stability(x, k = 2, recover = 2)),
         "`recover` must be a single number from 0 to 1, not 2."),
    list(quote(prediction_strength(x, cutoff = 0)),
         "`cutoff` must be a single number greater than 0 and at most 1, not 0."),
    list(quote(prediction_strength(x, k = 30)),
         "`k` must be whole numbers from 2 to 29, the number of observations less 1, not 30."),
    list(quote(prediction_strength(x, M = 0.5)),
         "`M` must be a single whole number of at least 1, not 0.5."),
    # B + 1 jobs, with the clustering of all observations.
    list(quote(cluster_stability(x, k = 2, B = 2^31 - 1)),
         "`B` must be at most 2,147,483,646, not 2147483647."),
    list(quote(prediction_strength(x, M = 2^31 - 1)),
         "`M` must be at most 2,147,483,646, not 2147483647."),
    list(quote(stability_measures(x[, 1, drop = FALSE])),
         "`x` must have at least 2 columns, for each is left out in turn, not 1."),
    list(quote(stability_measures(x, methods = "ward")),
         "`methods` must be one or more of \"hclust\", \"kmeans\", \"pam\", \"dbscan\", \"hdbscan\", \"mclust\", \"leiden\" and \"louvain\", or a clusterer function(x, k) or function(x), or a named list of them, not \"ward\".")
  ))
})

test_that("counts of resamples whose results the memory cannot hold stop before they start", {
  x <- stability_data()
  # A billion seeds and results take a few hundred GiB.
  avail <- trovaMet:::available_memory()
  skip_if(is.na(avail) || avail > 2^36)
  cases <- list(
    list(quote(gap_statistic(x, k = 1:3, B = 1e9)), "B", "1,000,000,000 reference sets"),
    list(quote(prediction_strength(x, M = 1e9)), "M", "1,000,000,000 splits"),
    list(quote(cluster_stability(x, k = 2, B = 1e9)), "B", "1,000,000,000 copies"))
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_match(conditionMessage(e), sprintf(paste0(
      "^`%s` is too large for the memory available; the seeds and results of %s would ",
      "need [0-9.]+ GiB and [0-9.]+ GiB are available[.]$"), case[[2]], case[[3]]))
    expect_identical(conditionCall(e), case[[1]])
  }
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
