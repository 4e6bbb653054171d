# The first routines' distances and row means (src/legacy_distances.cpp):
# euclideanDistance, dist_mat and rowMeansC through .Call.
# Expected values are hand-worked unless a comment says otherwise.

test_that("vector distances: hand-worked and bit-level cases", {
  nan <- NaN
  cases <- list(
    # x, y, euclidean, manhattan
    list(numeric(0), numeric(0), 0, 0),
    list(c(0, 0), c(3, 4), 5, 7),
    list(c(2, -1, 7), c(2, -1, 7), 0, 0),
    list(1e-200, 0, 1e-200, 1e-200),                   # square underflows
    list(c(1e200, 1e200), c(0, 0), sqrt(2) * 1e200, 2e200),  # sum overflows
    list(c(NaN, 1), c(5, 2), nan, nan),
    list(c(NaN, 1), c(5, 1), 0, nan),
    list(NaN, 5, nan, nan),
    list(c(Inf, 0), c(0, 0), nan, Inf),
    list(c(Inf, 1), c(Inf, 1), 0, nan)
  )
  for (case in cases) {
    e <- trovaMet:::euclideanDistance(case[[1]], case[[2]])
    expect_same(e, case[[3]])
    expect_bits(e, ref_euclid(case[[1]], case[[2]]))
  }
  # manhattanDistance has no routine; check its rules through the reference.
  for (case in cases) {
    expect_same(ref_manhattan(case[[1]], case[[2]]), case[[4]])
  }
})

test_that("the distance is summed in two running sums", {
  # With one running sum, 1 + 1e16 - 1e16... would lose the 1s differently.
  x <- c(1e8, 1, 1, 1e8, 3, 1)
  y <- numeric(6)
  two <- sqrt((1e16 + 1 + 9) + (1 + 1e16 + 1))
  one <- sqrt(sum(x^2))
  expect_identical(trovaMet:::euclideanDistance(x, y), two)
  set.seed(1)
  for (n in c(1, 2, 3, 7, 50)) {
    a <- rnorm(n) * 10^runif(n, -3, 3)
    b <- rnorm(n)
    expect_bits(trovaMet:::euclideanDistance(a, b), ref_euclid(a, b))
  }
})

test_that("unequal lengths fail with Armadillo's size message", {
  expect_cpp_error(trovaMet:::euclideanDistance(1:3, 1:2),
                   "subtraction: incompatible matrix dimensions: 3x1 and 2x1",
                   "std::logic_error")
  expect_cpp_error(trovaMet:::euclideanDistance(1:2, 1:3),
                   "subtraction: incompatible matrix dimensions: 2x1 and 3x1",
                   "std::logic_error")
})

test_that("dist_mat: small cases", {
  cases <- list(
    list(matrix(c(0, 0, 3, 4), 2), matrix(c(0, 5, 5, 0), 2)),
    list(matrix(1:3, 3), matrix(0, 1, 1)),
    list(matrix(0, 2, 0), matrix(0, 0, 0)),
    list(matrix(0, 0, 3), matrix(0, 3, 3)),
    list(matrix(c(NaN, 1, 5, 1, 5, 2), 2), matrix(c(0, 0, NaN, 0, 0, 1, NaN, 1, 0), 3)),
    list(matrix(c(Inf, 1, Inf, 1, 0, 1), 2), matrix(c(0, 0, NaN, 0, 0, NaN, NaN, NaN, 0), 3))
  )
  for (case in cases) {
    expect_same(trovaMet:::dist_mat(case[[1]]), case[[2]])
  }
})

test_that("dist_mat agrees with the literal loop and with stats::dist", {
  set.seed(2)
  X <- matrix(rnorm(7 * 40), 7)
  X[, 5] <- X[, 9]                       # duplicate points
  X[3, 11] <- NA                         # NA against everything else
  X[1, 12] <- 1e-170                     # underflowing squares
  X[, 13] <- X[, 14] * 0 + 1e170         # overflowing squares
  d <- trovaMet:::dist_mat(X)
  expect_bits(d, ref_dist_mat(X))
  expect_identical(d, t(d))
  expect_true(all(diag(d) == 0))
  # Infinities apart from the NA: which NaN two NaNs make is the compiler's.
  X[3, 11] <- 0
  X[2, 20] <- Inf
  expect_bits(trovaMet:::dist_mat(X), ref_dist_mat(X))
  # Real data, against stats::dist (which sums in one running sum).
  x <- scale(as.matrix(iris[, 1:4]))
  expect_equal(trovaMet:::dist_mat(t(x)), unname(as.matrix(dist(x))),
               tolerance = 1e-14)
  # Every dimension parity, with point counts off the kernel's panels and blocks.
  for (p in c(1, 2, 3, 8)) {
    Z <- matrix(sample(c(-1, 0, 0.5, 2), p * 70, replace = TRUE), p)
    Z[, 3] <- Z[, 67]
    # NA and infinities apart (see above)
    if (p %% 2) Z[1, 10] <- NA else Z[p, 20] <- -Inf
    expect_bits(trovaMet:::dist_mat(Z), ref_dist_mat(Z))
  }
  # Larger than the blocks and lanes of the fast kernel, odd dimension.
  Y <- matrix(round(rnorm(5 * 300), 1), 5)
  expect_bits(trovaMet:::dist_mat(Y)[1:300, 1:70], ref_dist_mat(Y[, 1:300])[, 1:70])
})

test_that("dist_mat refuses 65536 points before any work", {
  expect_cpp_error(trovaMet:::dist_mat(matrix(0, 0, 65536)),
                   "Mat::init(): requested size is too large; suggest to enable ARMA_64BIT_WORD",
                   "std::logic_error")
})

test_that("rowMeansC: hand-worked and bit-level cases", {
  cases <- list(
    list(matrix(c(1, 3, 2, 4), 2), c(1.5, 3.5)),
    list(matrix(c(5, -0, NA), 3), c(5, -0, NA)),      # copied, -0 kept
    list(matrix(0, 3, 0), c(NaN, NaN, NaN)),
    list(matrix(0, 0, 4), numeric(0)),
    list(matrix(c(NA, NaN, 1, 2), 2), c(NA, NaN)),
    list(matrix(c(Inf, 1, -Inf, 2), 2), c(NaN, 1.5)),
    list(matrix(c(-0, -0), 1), 0)                      # +0 start: -0 + -0 + 0
  )
  for (case in cases) {
    expect_same(trovaMet:::rowMeansC(case[[1]]), case[[2]])
  }
  set.seed(3)
  m <- matrix(rnorm(37 * 23) * 10^runif(37 * 23, -8, 8), 37)
  expect_bits(trovaMet:::rowMeansC(m), ref_row_means(m))
  m[sample(length(m), 12)] <- c(NA, NaN, Inf, -Inf, -0, 1e308, 1e308, NA, 0, -1e-320, NaN, Inf)
  expect_bits(trovaMet:::rowMeansC(m), ref_row_means(m))
  expect_equal(trovaMet:::rowMeansC(m), rowMeans(m), tolerance = 1e-12)
  expect_bits(trovaMet:::rowMeansC(matrix(1:6, 2)), c(3, 4))
})

test_that("a distance matrix too large for memory fails without leaking its input", {
  skip_on_os(c("windows", "mac", "solaris"))
  # AddressSanitizer reserves far more address space than the limit allows.
  skip_if(under_sanitizer(), "under AddressSanitizer")
  # In a child R limited to 3 GB, a 30000-point result cannot be allocated;
  # the input must be released all the same.
  code <- paste(
    "x <- matrix(0, 100, 30000); base <- sum(gc()[, 2])",
    "e <- tryCatch(trovaMet:::dist_mat(x), error = function(e) 'failed')",
    "rm(x); cat(e, sum(gc()[, 2]) - base + 24, '\\n')", sep = "; ")
  out <- system2("sh", c("-c", shQuote(sprintf("ulimit -v 3000000; '%s' -e \"%s\"",
                                              file.path(R.home("bin"), "Rscript"), code))),
                 stdout = TRUE, stderr = FALSE)
  res <- strsplit(trimws(out[length(out)]), " ")[[1]]
  expect_identical(res[1], "failed")
  expect_lt(as.numeric(res[2]), 10)   # MB still held after the failure
})
