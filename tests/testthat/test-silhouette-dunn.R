test_that("the index functions take dist objects, factors and characters", {
  x <- scale(USArrests)
  d <- dist(x)
  lab <- cutree(hclust(d), 4)
  chr <- c("a", "b", "c", "d")[lab]
  expect_identical(silhouette_width(lab, d),
                   trovaMet:::SilhouetteDistancecpp(as.double(lab), as.matrix(d)))
  expect_identical(silhouette_width(chr, as.matrix(d)), silhouette_width(lab, d))
  expect_identical(silhouette_width(factor(chr, levels = c("d", "b", "a", "c")), d),
                   silhouette_width(lab, d))
  expect_identical(dunn_index(lab, d),
                   trovaMet:::DunnIndexCpp(as.double(lab), as.matrix(d)))
  expect_identical(dunn_index(chr, d), dunn_index(lab, d))
  # All singletons: no index is defined (the routines give Inf and 0).
  expect_identical(dunn_index(1:5, dist(c(0, 1, 3, 6, 10))), NA_real_)
  expect_identical(dunn_index(1:5, x = cbind(c(0, 0, 1, 2, 2))), NA_real_)
  expect_identical(silhouette_width(1:5, dist(c(0, 1, 3, 6, 10))), NA_real_)
})

test_that("bad input stops with a message naming the argument", {
  d4 <- dist(1:4)
  loo <- list(c(1, 2, 2), c(1, 2, 2), c(1, 1, 2), c(1, 1, 2))
  errors <- list(
    list(quote(silhouette_width(c(1, 2, 2), d4)),
         "`d` must have one row and column per label (3), not 4."),
    list(quote(silhouette_width(c(1, NA, 2, 2), d4, noise = "none")),
         "`noise` must be one of \"exclude\", \"cluster\" and \"singletons\", not \"none\"."),
    list(quote(silhouette_width(c(1, 2, 2, 1), matrix(0, 4, 3))),
         "`d` must be a square numeric matrix or a `dist` object, not a double matrix of 4 x 3; give the data as `x =`."),
    list(quote(silhouette_width(c(1, 2, 2, 1), "d")),
         "`d` must be a square numeric matrix or a `dist` object, not \"d\"."),
    list(quote(dunn_index(list(1, 2), d4)),
         "`labels` must be a vector of labels (numeric, integer, factor or character), not a list of length 2."),
    list(quote(dunn_index(c(1, 2, 2, 1), as.matrix(d4) * NA)),
         "`d` must hold finite, non-negative distances; entry [1, 1] is NA."),
    list(quote(bios_index(c(1, 1, 2, 2), c(1, 2), loo)),
         "`classes` must have one label per observation (4), not 2."),
    list(quote(bios_index(c(1, 1, 2, 2), c(1, 1, 2, 2), loo[1:3])),
         "`loo` must be a list of 4 labellings, one per observation, not a list of length 3."),
    list(quote(bios_index(c(1, 1, 2, 2), c(1, 1, 2, 2), c(loo[1:3], list(1:2)))),
         "`loo[[4]]` must have one label per observation (3), not 2."),
    list(quote(bios_index(1, 1, list(numeric(0)))),
         "`clusters` must label at least 2 observations, not 1."),
    list(quote(silhouette_width(c(1, 2, 2, 1))), "`d` must be given, not missing."),
    list(quote(bios_index(c(1, 1, 2, 2), c(1, 1, 2, 2))), "`loo` must be given, not missing."),
    list(quote(contingency_table(1:3, 1:2)),
         "`b` must have one label per observation (3), not 2."),
    list(quote(contingency_table(c(1, NA), 1:2)),
         "`a` must not contain NA; element 2 is NA.")
  )
  expect_errors(errors)
})

test_that("every index is NA for fewer than 2 or more than n - 1 clusters", {
  # One rule for all: a single cluster and all singletons define no index.
  x <- cbind(c(0, 1, 3, 6, 10))
  d <- dist(x)
  one <- rep(7, 5)
  alone <- c("a", "b", "c", "d", "e")
  for (lab in list(one, alone, numeric(0))) {
    xs <- x[seq_along(lab), , drop = FALSE]
    ds <- dist(xs)
    values <- list(silhouette_width(lab, ds), silhouette_width(lab, x = xs),
                   dunn_index(lab, ds), dunn_index(lab, as.matrix(ds)),
                   dunn_index(lab, x = xs), calinski_harabasz(lab, xs),
                   davies_bouldin(lab, xs), connectivity(lab, xs))
    for (v in values) expect_identical(v, NA_real_)
    s <- silhouettes(lab, ds)
    expect_identical(unname(s[, "sil_width"]), rep(NA_real_, length(lab)))
    expect_identical(unname(s[, "neighbor"]), rep(NA_real_, length(lab)))
    expect_identical(mean(s[, "sil_width"]), if (length(lab)) NA_real_ else NaN)
  }
  # The validity table follows the same rule.
  tab <- cluster_validity(x, list(one = one, alone = 1:5, two = c(1, 1, 1, 2, 2)),
                          indices = c("silhouette", "dunn", "calinski_harabasz"))
  expect_identical(is.na(tab$silhouette), c(TRUE, TRUE, FALSE))
  expect_identical(is.na(tab$dunn), c(TRUE, TRUE, FALSE))
  expect_identical(silhouette_width(c(1, 1, 1, 2, 2), d), tab$silhouette[3])
})
