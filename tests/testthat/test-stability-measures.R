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

test_that("each row holds the measures of the method it names, whatever order the methods come in", {
  x <- stability_data()
  both <- stability_measures(x, k = 2:3, methods = c("pam", "hclust"))
  expect_identical(both$method, c("hclust", "hclust", "pam", "pam"))
  for (m in c("pam", "hclust")) {
    alone <- stability_measures(x, k = 2:3, methods = m)
    expect_identical(unlist(both[both$method == m, -1]), unlist(alone[, -1]), label = m)
  }
})
