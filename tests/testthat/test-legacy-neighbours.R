# list_nn, the first routines' neighbour lists (src/legacy_distances.cpp).
nn <- function(X, k) trovaMet:::list_nn(X, k)

test_that("outcome by number of points and k", {
  one <- matrix(3, 1, 1)
  three <- matrix(c(0, 1, 2), 1)
  cases <- list(
    list(matrix(0, 2, 0), 5L, list()),
    list(matrix(0, 2, 0), -1L, list()),
    list(matrix(0, 2, 0), NA_integer_, list()),
    list(one, 0L, list(integer(0))),
    list(one, 4L, list(integer(0))),
    list(three, 1L, list(2L, 1L, 2L)),
    list(three, 2L, list(c(2L, 3L), c(1L, 3L), c(2L, 1L))),  # tie to the lower
    list(three, .Machine$integer.max, list(c(2L, 3L), c(1L, 3L), c(2L, 1L))),
    list(matrix(c(5, 5, 9), 1), 2L, list(c(2L, 3L), c(1L, 3L), c(1L, 2L))),
    list(matrix(0, 0, 4), 2L, list(c(2L, 3L), c(1L, 3L), c(1L, 2L), c(1L, 2L)))
  )
  for (case in cases) expect_identical(nn(case[[1]], case[[2]]), case[[3]])
  for (k in list(-1L, NA_integer_)) {
    expect_cpp_error(nn(one, k), "upper value must be greater than lower value",
                     "std::range_error")
  }
  for (k in list(0L, -5L, NA_integer_)) {
    expect_cpp_error(nn(three, k), "upper value must be greater than lower value",
                     "std::range_error")
  }
})

test_that("NaN distances and too many points fail with their classes", {
  expect_cpp_error(nn(matrix(c(5, Inf, 9), 1), 1L), "sort_index(): detected NaN",
                   "std::logic_error")
  expect_cpp_error(nn(matrix(c(5, NA, 9), 1), 5L), "sort_index(): detected NaN",
                   "std::logic_error")
  # A NaN in row 0 is reported before a bad k.
  expect_cpp_error(nn(matrix(c(NaN, 1, 9), 1), 0L), "sort_index(): detected NaN")
  expect_cpp_error(nn(matrix(0, 0, 65536), 1L),
                   "Mat::init(): requested size is too large; suggest to enable ARMA_64BIT_WORD",
                   "std::logic_error")
})

test_that("ties among many points, duplicates included, break by point number", {
  set.seed(41)
  for (n in c(17, 40, 120)) {
    X <- matrix(sample(0:3, 2 * n, replace = TRUE), 2)   # many ties, duplicates
    for (k in c(1L, 5L, n - 2L, n - 1L, n + 3L)) {
      got <- nn(X, k)
      expect_identical(got, ref_list_nn(X, k))
    }
  }
  got <- nn(X, 3L)
  expect_null(names(got))
  expect_true(all(vapply(got, function(v) is.null(attributes(v)), NA)))
})

test_that("agrees with FNN::get.knn on real data without ties", {
  skip_if_not_installed("FNN")
  x <- scale(as.matrix(USArrests))
  ours <- do.call(rbind, nn(t(x), 6L))
  expect_identical(ours, FNN::get.knn(x, k = 6)$nn.index)
})
