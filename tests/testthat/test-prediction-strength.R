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
