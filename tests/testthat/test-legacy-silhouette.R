# SilhouetteDistancecpp, the first routines' silhouette (src/legacy_indices.cpp).
sil <- function(labels, d) trovaMet:::SilhouetteDistancecpp(labels, d)

test_that("the worked example on a line", {
  # widths 9.5/10.5, 8.5/9.5, 9.5/10.5, 8.5/9.5 (see the fixture)
  expect_identical(sil(line_labels, line_d),
                   mean(c(9.5 / 10.5, 8.5 / 9.5, 9.5 / 10.5, 8.5 / 9.5)))
  expect_equal(sil(line_labels, line_d), 0.899749, tolerance = 1e-6)
  # Relabelling (negative, non-consecutive) changes nothing.
  d3 <- as.matrix(dist(c(0, 5, 1)))
  expect_identical(sil(c(7, -3, 7), d3), sil(c(1, 2, 1), d3))
  expect_identical(sil(as.integer(line_labels), line_d), sil(line_labels, line_d))
})

test_that("edge cases give the documented NA, NaN and zeros", {
  d4 <- as.matrix(dist(c(0, 1, 3, 7)))
  cases <- list(
    list(numeric(0), matrix(0, 0, 0), NaN),            # mean of nothing
    list(c(1, 1, 1, 1), d4, NA_real_),                 # one cluster: NA, not NaN
    list(1:4, d4, 0),                                  # all singletons
    list(c(1, 1, 2, 2), matrix(0, 4, 4), NaN),         # a = b = 0
    list(c(1, 1, NA), d4[1:3, 1:3], NaN),              # NA: widths NaN, NaN, 0
    # 2.5 adds the memberless value 2 to the others' lists: b is NaN
    list(c(1, 1, 2.5), d4[1:3, 1:3], NaN),
    # 2.5 is scored against the 2s, and its value 2 is in their own lists
    list(c(2, 2, 2.5, 1), d4, mean(c(-0.5, -0.5, -0.5, 0)))
  )
  for (case in cases) {
    value <- sil(case[[1]], case[[2]])
    # valgrind runs long double arithmetic in 64 bits and loses NA's
    # payload in the mean; there NA and NaN cannot be told apart.
    if (under_valgrind() && is.na(case[[3]])) {
      expect_true(is.na(value))
    } else {
      expect_same(value, case[[3]])
    }
  }
})

test_that("singletons count in the mean; the diagonal and divisors are read", {
  d <- as.matrix(dist(c(0, 1, 10, 11, 30)))
  widths <- c(1 - 1 / 10.5, 1 - 1 / 9.5, 1 - 1 / 9.5, 1 - 1 / 10.5, 0)
  expect_identical(sil(c(1, 1, 2, 2, 3), d), mean(widths))
  # A non-zero diagonal adds D(i, i) / (m - 1) to a.
  dd <- d
  diag(dd) <- 0.5
  expect_bits(sil(c(1, 1, 2, 2, 3), dd), ref_silhouette(c(1, 1, 2, 2, 3), dd))
  expect_lt(sil(c(1, 1, 2, 2, 3), dd), mean(widths))
  # a > 0, b = 0 gives -1; a = 0, b > 0 gives 1.
  near <- matrix(c(0, 0, 1, 0, 0, 1, 1, 1, 0), 3)   # a = 0, b = 1
  far <- matrix(c(0, 1, 0, 1, 0, 0, 0, 0, 0), 3)    # a = 1, b = 0
  expect_identical(sil(c(1, 1, 2), near), mean(c(1, 1, 0)))
  expect_identical(sil(c(1, 1, 2), far), mean(c(-1, -1, 0)))
})

test_that("NaN distances: own cluster poisons, other clusters are skipped", {
  d <- as.matrix(dist(c(0, 1, 10, 11, 20, 21)))
  lab <- c(1, 1, 2, 2, 3, 3)
  own <- d
  own[1, 2] <- NaN
  expect_true(is.nan(sil(lab, own)))
  other <- d
  other[1, 3] <- NaN        # cluster 2 is NaN for point 1, cluster 3 decides
  expect_bits(sil(lab, other), ref_silhouette(lab, other))
  expect_false(is.na(sil(lab, other)))
})

test_that("agrees bit for bit with the literal computation on awkward input", {
  set.seed(11)
  for (trial in 1:30) {
    n <- sample(c(2:12, 40), 1)
    lab <- awkward_labels(n, sample(1:5, 1))
    d <- as.matrix(dist(matrix(rnorm(n * 2), n)))
    if (trial %% 3 == 0) d <- d + matrix(runif(n * n), n)   # asymmetric, diagonal
    if (trial %% 5 == 0) d[sample(n * n, 2)] <- NaN
    big <- matrix(99, n + 2, n + 1)                           # extra rows, columns
    big[seq_len(n), seq_len(n)] <- d
    expect_bits(sil(lab, d), ref_silhouette(lab, d))
    expect_bits(sil(lab, big), sil(lab, d))
  }
  # Many clusters, many points: the sums per cluster (in one block of rows;
  # more start only where the rows' sums pass 64 MB).
  n <- 200
  lab <- sample(1:100, n, replace = TRUE)
  d <- as.matrix(dist(runif(n)))
  expect_bits(sil(lab, d), ref_silhouette(lab, d))
})

test_that("agrees with cluster::silhouette on real data", {
  skip_if_not_installed("cluster")
  x <- scale(USArrests)
  d <- dist(x)
  for (k in c(2, 4, 7)) {
    lab <- cutree(hclust(d), k)
    ref <- summary(cluster::silhouette(lab, d))$avg.width
    expect_equal(sil(lab, as.matrix(d)), ref, tolerance = 1e-12)
  }
})

test_that("a distance matrix smaller than the labels is an error, not a read", {
  for (d in list(matrix(0, 2, 3), matrix(0, 3, 2), matrix(0, 0, 0))) {
    e <- condition_of(sil(c(1, 1, 2), d))
    expect_match(conditionMessage(e), "smaller than the 3 x 3 that the labels need")
  }
})
