# DunnIndexCpp, the first routines' Dunn index (src/legacy_indices.cpp).
dunn <- function(labels, d) trovaMet:::DunnIndexCpp(labels, d)

test_that("worked examples", {
  expect_identical(dunn(line_labels, line_d), 9)
  # separations 4, 19, 14; diameters 1, 1, 2 (by hand)
  expect_identical(dunn(c(1, 1, 2, 2, 3, 3),
                        as.matrix(dist(c(0, 1, 5, 6, 20, 22)))), 2)
  # labels are used as they are: 1.5 and 2.5 are two clusters
  expect_identical(dunn(c(1.5, 1.5, 2.5), as.matrix(dist(c(0, 2, 7)))), 2.5)
})

test_that("edge cases", {
  d3 <- as.matrix(dist(c(0, 2, 7)))
  cases <- list(
    list(1, matrix(0, 0, 0), 0),                          # one point
    list(c(4, 4, 4), d3, 0),                         # one cluster
    list(c(NA, NA), matrix(0, 0, 0), 0),                  # one label, NA
    list(1:3, d3, Inf),                              # singletons, diameter 0
    list(1:3, matrix(0, 3, 3), NaN),                 # 0 / 0
    list(c(0, -0, 1), d3, 2.5),                      # 0 and -0 are one label
    list(c(1, 1, 2), cbind(rbind(d3, 9), 9), 2.5)    # extra row and column
  )
  for (case in cases) expect_same(dunn(case[[1]], case[[2]]), case[[3]])
  # NaN entries are skipped; an all-NaN block gives +Inf / -Inf.
  d <- as.matrix(dist(c(0, 1, 5, 6)))
  d[1, 3] <- d[3, 1] <- NaN
  expect_identical(dunn(c(1, 1, 2, 2), d), 4)
  expect_same(dunn(c(1, 2), matrix(NaN, 2, 2)), -Inf / -Inf)
})

test_that("failures carry Armadillo's messages", {
  d4 <- as.matrix(dist(1:4))
  cases <- list(
    list(quote(dunn(numeric(0), d4)), "Mat::min(): object has no elements", "std::logic_error"),
    list(quote(dunn(c(1, 1, NA, 2), d4)), "min(): object has no elements", "std::logic_error"),
    list(quote(dunn(c(NA, NaN, 1, 1), d4)), "min(): object has no elements", "std::logic_error"),
    list(quote(dunn(c(1, 1, 2, 2, 2), d4)), "Mat::elem(): index out of bounds", "std::out_of_range")
  )
  for (case in cases) expect_cpp_error(eval(case[[1]]), case[[2]], case[[3]])
})

test_that("uses base::which, whatever `which` the user has", {
  assign("which", function(x, ...) 1L, envir = globalenv())
  on.exit(rm("which", envir = globalenv()))
  expect_identical(dunn(line_labels, line_d), 9)
})

test_that("agrees with the literal computation and with fpc", {
  set.seed(5)
  for (trial in 1:20) {
    n <- sample(3:30, 1)
    lab <- sample(c(1:4, 2.5, -1), n, replace = TRUE)
    d <- as.matrix(dist(matrix(rnorm(2 * n), n)))
    if (trial %% 4 == 0) d[sample(n * n, 3)] <- NaN
    d <- pmax(d, t(d), na.rm = FALSE)
    expect_bits(dunn(lab, d), ref_dunn(lab, d))
  }
  skip_if_not_installed("fpc")
  x <- scale(USArrests)
  d <- dist(x)
  for (k in 2:5) {
    lab <- cutree(hclust(d), k)
    expect_equal(dunn(lab, as.matrix(d)), fpc::cluster.stats(d, lab)$dunn,
                 tolerance = 1e-14)
  }
})

test_that("many clusters scan the blocks directly, with the same bits", {
  set.seed(6)
  n <- 300
  lab <- c(1:258, sample(258, n - 258, replace = TRUE))
  d <- as.matrix(dist(matrix(round(rnorm(2 * n), 1), n)))
  d[5, 9] <- d[9, 5] <- NaN
  expect_bits(dunn(lab, d), ref_dunn(lab, d))
  few <- ceiling(lab / 2)
  expect_bits(dunn(few, d), ref_dunn(few, d))
})

test_that("the first smallest separation wins, signed zeros included", {
  d <- matrix(c(0, 0, -0, 0, 0, 5, -0, 5, 0), 3)
  expect_same(dunn(c(1, 2, 2), d), 0)        # 0 comes first in the block
  d[1, 2] <- d[2, 1] <- -0
  d[1, 3] <- d[3, 1] <- 0
  expect_same(dunn(c(1, 2, 2), d), -0)
})

test_that("an R error inside which() ends the call cleanly", {
  # A time limit fires inside the R code the routine calls back into; the
  # error must unwind the C++ frames and leave the session usable.
  lab <- rep(1:400, 2)
  d <- matrix(0, 800, 800)
  setTimeLimit(elapsed = 0.05, transient = TRUE)
  e <- condition_of(dunn(lab, d))
  setTimeLimit()
  expect_match(conditionMessage(e), "time limit")
  expect_false(inherits(e, "C++Error"))
  expect_identical(dunn(line_labels, line_d), 9)
})
