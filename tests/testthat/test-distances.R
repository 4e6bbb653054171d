# euclidean_distance(), distance_matrix() and row_means(): the R API over
# the first routines, its checks and shapes, and the routines' bits kept.

test_that("the R API shapes and checks its arguments", {
  x <- as.matrix(USArrests[1:5, ])
  d <- distance_matrix(x)
  expect_identical(dimnames(d), list(rownames(x), rownames(x)))
  expect_identical(unname(d), trovaMet:::dist_mat(t(x)))
  expect_identical(distance_matrix(USArrests[1:5, ]), d)
  expect_null(dimnames(distance_matrix(unname(x))))
  expect_identical(row_means(x), setNames(rowMeans(x), rownames(x)))
  expect_identical(row_means(data.frame(a = 1:2, b = 3:4)), c(2, 3))
  expect_identical(euclidean_distance(c(0, 0), c(3, 4)), 5)

  errors <- list(
    list(quote(euclidean_distance("a", 1)), "`x` must be a numeric vector, not \"a\"."),
    list(quote(euclidean_distance(1:2, 1:3)),
         "`x` and `y` must have the same length, not 2 and 3."),
    list(quote(euclidean_distance(c(1, NA), 1:2)), "`x` must hold finite values only."),
    list(quote(distance_matrix(1:3)),
         "`x` must be a numeric matrix or a data frame of numeric columns, not an integer vector of length 3."),
    list(quote(distance_matrix(data.frame(a = 1, b = "x"))),
         "`x` must have numeric columns only; column `b` is character."),
    list(quote(distance_matrix(matrix(c(1, Inf), 1))),
         "`x` must hold finite values only; row 1, column 2 is Inf."),
    # A missing argument is named rather than failing inside a check.
    list(quote(distance_matrix(dist(1:3))),
         "`x` must be a numeric matrix or a data frame of numeric columns, not a `dist` object of size 3."),
    list(quote(distance_matrix()), "`x` must be given, not missing."),
    list(quote(euclidean_distance(1:2)), "`y` must be given, not missing."),
    list(quote(row_means(letters)),
         "`x` must be a numeric matrix or a data frame of numeric columns, not a character vector of length 26.")
  )
  expect_errors(errors)
})

test_that("euclidean_distance() and row_means() have the bits of the first routines", {
  set.seed(4)
  for (p in c(0, 1, 2, 5, 9)) {
    a <- rnorm(p) * 10^runif(p, -100, 100)
    b <- rnorm(p) * 10^runif(p, -100, 100)
    expect_bits(euclidean_distance(a, b), trovaMet:::euclideanDistance(a, b))
  }
  # Underflowing to 0 and overflowing sums take the rescaled pass in both.
  for (case in list(list(1e-200, 0), list(c(1e200, 1e200), c(0, 0)))) {
    expect_bits(euclidean_distance(case[[1]], case[[2]]),
                trovaMet:::euclideanDistance(case[[1]], case[[2]]))
  }
  m <- matrix(rnorm(37 * 23) * 10^runif(37 * 23, -8, 8), 37)
  m[sample(length(m), 12)] <- c(NA, NaN, Inf, -Inf, -0, 1e308, 1e308, NA, 0, -1e-320, NaN, Inf)
  # One column is copied (-0 kept); more start from +0.
  for (x in list(m, m[, 1, drop = FALSE], matrix(c(-0, -0), 1), matrix(0, 3, 0),
                 matrix(0, 0, 4), matrix(1:6, 2))) {
    expect_bits(row_means(x), trovaMet:::rowMeansC(x))
  }
})

test_that("subnormal sums of squares take the rescaled pass", {
  # 3-4-5 triangles: the sums of squares are subnormal, the distances are
  # 5e-160 and 5e-162 to rounding. The plain roots are 4.999972e-160 and,
  # at 1e-162, 40% off; the first routine keeps Armadillo's plain root.
  for (s in c(1e-156, 1e-160, 1e-162, 1e-163)) {
    d <- euclidean_distance(c(0, 0), c(3 * s, 4 * s))
    expect_lte(abs(d - 5 * s), 2 * .Machine$double.eps * 5 * s)
  }
  expect_bits(trovaMet:::euclideanDistance(c(0, 0), c(3e-160, 4e-160)),
              sqrt(3e-160^2 + 4e-160^2))
  set.seed(5)
  x <- matrix(rnorm(60 * 3), 60)
  expect_equal(distance_matrix(x * 1e-162) / 1e-162, distance_matrix(x), tolerance = 1e-14)
  expect_equal(trovaMet:::lower_distances(t(x * 1e-161), 2L, FALSE) / 1e-161,
               as.vector(dist(x)), tolerance = 1e-14)
})

test_that("a data frame's matrix columns are columns of the data, as as.matrix() splits them", {
  # data.matrix() cannot take them ("number of items to replace is not a
  # multiple of replacement length"); the flat frame is the reference.
  df <- data.frame(a = c(1, 4, 2, 8, 5, 7))
  df$m <- matrix(c(1:6, 6:1) / 2, 6)
  flat <- data.frame(a = df$a, m.1 = df$m[, 1], m.2 = df$m[, 2])
  l <- c(1, 1, 1, 2, 2, 2)
  calls <- list(
    function(x) distance_matrix(x, metric = "gower"),
    function(x) distance_matrix(x),
    function(x) silhouette_width(l, x = x, metric = "gower"),
    function(x) nearest_neighbours(x, 2, metric = gower_metric(weights = c(1, 2, 1))),
    function(x) dunn_index(l, x = cbind(x, f = factor(l)), metric = "gower"),
    function(x) internal_indices(l, x, indices = c("silhouette", "calinski_harabasz"),
                                 progress = FALSE))
  for (f in calls) expect_identical(f(df), f(flat), label = deparse(body(f)))
})

test_that("Gower's distances of no rows are those of no rows, without warnings", {
  expect_silent(d <- distance_matrix(iris[0, ], metric = "gower"))
  expect_identical(d, distance_matrix(iris[0, 1:4]))
  # A column without a value has no range; in one row it is allowed.
  expect_identical(distance_matrix(data.frame(a = NA_real_, b = 1), metric = "gower"),
                   matrix(0, 1, 1))
})
