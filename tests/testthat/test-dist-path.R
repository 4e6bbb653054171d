# A `dist` is read in the order it is stored, its check on several threads
# in parts of about a million distances: the first offence in column-major
# order is the one reported, whichever part and thread finds it.
test_that("the check of a dist reports its first offence across parts and threads", {
  n <- 1600                              # 1,279,200 distances: two parts
  set.seed(31)
  d <- stats::dist(matrix(runif(n * 2), n))
  where <- which(lower.tri(matrix(0, n, n)), arr.ind = TRUE)  # dist's order
  labels <- rep(1:2, length.out = n)
  cases <- list(list(c(1100000, 1200000), c(NaN, -1)),   # both in the second part
                list(c(500000, 1100000), c(-2, NaN)),    # one in each
                list(1279200, Inf),                      # the very last
                list(1, NA))
  for (case in cases) {
    bad <- d
    bad[case[[1]]] <- case[[2]]
    first <- where[case[[1]][1], ]
    want <- sprintf("`d` must hold finite, non-negative distances; entry [%d, %d] is %s.",
                    first[["row"]], first[["col"]], format(case[[2]][1]))
    for (threads in c(1, 4)) {
      old <- options(trovaMet.threads = threads)
      e <- condition_of(silhouette_width(labels, bad))
      options(old)
      expect_identical(conditionMessage(e), want)
    }
  }
})

test_that("indices from a dist have the bits of the same from a matrix, for any threads", {
  # The matrix is read column by column; a dist below each block in place
  # and from the block on row by row: each row's sums in the same order.
  set.seed(32)
  x <- matrix(rnorm(700 * 3), 700)
  d <- distance_matrix(x)
  dd <- stats::as.dist(d)
  codes <- list(sample(4, 700, replace = TRUE), rep(1:7, 100), c(1, rep(2, 699)))
  want <- trovaMet:::distance_scores(codes, d = d, threads = 1)
  for (threads in c(1, 3, 8)) {
    expect_identical(trovaMet:::distance_scores(codes, d = dd, threads = threads), want)
    expect_identical(trovaMet:::silhouette_rows(codes, d = dd, threads = threads),
                     trovaMet:::silhouette_rows(codes, d = d, threads = 1))
  }
})
