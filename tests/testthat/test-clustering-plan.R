# Above options(trovaMet.direct_max =) observations the trees and medoids
# are made from the data, without the distances of every pair.

test_that("trees from the data make the merges of stats::hclust()", {
  set.seed(7)
  x <- matrix(rnorm(120), ncol = 3)
  d <- dist(x)
  # hclust.vector()'s centroid and median merge as stats::hclust() on the
  # squared distances; ward.D2 and single as on the distances.
  cases <- list(list(linkage = "ward.D2", tree = stats::hclust(d, "ward.D2")),
                list(linkage = "single", tree = stats::hclust(d, "single")),
                list(linkage = "centroid", tree = stats::hclust(d^2, "centroid")),
                list(linkage = "median", tree = stats::hclust(d^2, "median")))
  for (case in cases) {
    old <- options(trovaMet.direct_max = 10)
    v <- cluster_validity(x, k = 2:6, methods = "hclust", hclust_method = case$linkage,
                          indices = "silhouette")
    options(old)
    want <- lapply(2:6, function(k) unname(stats::cutree(case$tree, k)))
    expect_identical(unname(attr(v, "clusterings")), want, info = case$linkage)
  }
  # Below the size, stats::hclust() on the distances, as before.
  v <- cluster_validity(x, k = 2:4, methods = "hclust", hclust_method = "centroid",
                        indices = "silhouette")
  expect_identical(unname(attr(v, "clusterings")),
                   lapply(2:4, function(k) unname(stats::cutree(stats::hclust(d, "centroid"), k))))
})

test_that("medoids from the data are CLARA's, and a message says so", {
  skip_if_not_installed("cluster")
  set.seed(8)
  x <- matrix(rnorm(300), ncol = 3)
  old <- options(trovaMet.direct_max = 50)
  on.exit(options(old))
  expect_message(v <- cluster_validity(x, k = 2:4, methods = "pam", indices = "silhouette"),
                 "PAM of 100 observations: cluster::clara\\(\\) runs")
  want <- lapply(2:4, function(k) {
    cluster::clara(x, k, samples = 50, pamLike = TRUE)$clustering
  })
  expect_identical(unname(attr(v, "clusterings")), lapply(want, function(l) match(l, unique(l))))
  options(trovaMet.direct_max = -1)
  expect_error(cluster_validity(x, k = 2, methods = "pam"),
               "`getOption(\"trovaMet.direct_max\")` must be a whole number of at least 0, not -1.",
               fixed = TRUE)
})
