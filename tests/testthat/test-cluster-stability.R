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
