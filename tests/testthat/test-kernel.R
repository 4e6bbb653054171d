# The distance matrix's own rescaled pass, for pairs whose plain root is 0,
# infinite or NaN, against Armadillo's norm (euclideanDistance) and the
# literal reference, bit for bit.

test_that("dist_mat rescales tiny and huge differences as Armadillo does", {
  # Columns (0, 0), (1e-200, 0), (1e200, 1e200): the squares underflow or
  # overflow, the distances do not (hand-worked: m = 1e200, t = 2).
  X <- matrix(c(0, 0, 1e-200, 0, 1e200, 1e200), 2)
  d <- trovaMet:::dist_mat(X)
  expect_same(d[1, 2], 1e-200)
  expect_same(d[1, 3], sqrt(2) * 1e200)
  expect_same(d[2, 3], sqrt(2) * 1e200)
})

test_that("every pair of dist_mat is euclideanDistance of its columns", {
  # Coordinates drawn so that many pairs take the rescaled pass: tiny, huge,
  # subnormal, zero, equal, infinite and NaN differences, in dimensions of
  # both parities and point counts off the kernel's panels of 4.
  pool <- c(0, 0, -0, 1, -2, 1e-200, -3e-201, 1e-310, 1e200, -2e200, 1e154,
            Inf, -Inf, NaN)
  set.seed(11)
  for (p in 1:6) {
    n <- 23
    X <- matrix(sample(pool, p * n, replace = TRUE), p)
    X[, 7] <- X[, 2]                      # equal points
    X[, 9] <- X[, 8] * 1e-300             # tiny and zero differences
    X[1, 4] <- NA                         # an NA among NaNs
    E <- matrix(0, n, n)
    for (i in seq_len(n - 1)) {
      for (j in (i + 1):n) {
        E[i, j] <- E[j, i] <- trovaMet:::euclideanDistance(X[, i], X[, j])
      }
    }
    d <- trovaMet:::dist_mat(X)
    R <- ref_dist_mat(X)
    if (under_sanitizer()) {
      # The sanitizer build (-O1) lets the compiler pick which operand of a
      # NaN sum survives, so NaN payloads and signs may differ there; the
      # numbers and where the NaNs are must not.
      for (e in list(E, R)) {
        expect_identical(is.na(d), is.na(e))
        expect_identical(d[!is.na(d)], e[!is.na(e)])
      }
    } else {
      expect_bits(d, E)
      expect_bits(d, R)
    }
  }
})

test_that("the row engine keeps the rescaled bits for indices and neighbours", {
  # Finite coordinates whose sums of squares underflow or overflow, and many
  # equal points, in runs of whole panels and off them; the neighbours
  # compare sums of squares before any root is taken, which must not change
  # which points are kept.
  pool <- c(0, 0, -0, 1, -2, 1e-200, -3e-201, 1e-310, 1e200, -2e200, 1e154)
  set.seed(12)
  for (p in 1:6) {
    n <- 41
    X <- matrix(sample(pool, p * n, replace = TRUE), p)
    X[, 7] <- X[, 2]
    X[, 9] <- X[, 8] * 1e-300
    labels <- rep_len(1:3, n)
    D <- ref_dist_mat(X)
    for (threads in c(1, 3)) {
      for (k in c(1, 5, 40)) {
        expect_identical(nearest_neighbours(t(X), k, threads = threads, lists = TRUE),
                         ref_list_nn(X, k))
      }
      expect_bits(silhouette_width(labels, x = t(X), threads = threads),
                  silhouette_width(labels, D))
      expect_bits(dunn_index(labels, x = t(X), threads = threads), dunn_index(labels, D))
    }
  }
})
