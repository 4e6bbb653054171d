# The k-d tree behind nearest_neighbours() in few dimensions: the lists of
# the brute path, bit for bit. options(trovaMet.tree =) forces it on (TRUE,
# wherever its result is exact, even for a few points) or off (FALSE).
# The routine's k x rows matrix as one vector per row, as the references
# give them.
rows_nn <- function(X, k, tree, rows = c(0L, ncol(X)), threads = 2L) {
  storage.mode(X) <- "double"
  nn <- trovaMet:::neighbour_rows(X, 0L, as.integer(k), as.integer(rows),
                                  as.integer(threads), FALSE, tree)
  lapply(seq_len(ncol(nn)), function(i) nn[, i])
}

# identical() lists, with the first row that differs as the message (a
# diff of two long lists would take minutes).
expect_same_lists <- function(got, want, label) {
  same <- length(got) == length(want) && identical(attributes(got), attributes(want))
  rows <- if (same) which(!mapply(identical, got, want)) else integer(0)
  expect(same && !length(rows),
         if (!same) sprintf("%s: not the shape expected", label) else
           sprintf("%s: row %d is %s, not %s", label, rows[1],
                   deparse(got[[rows[1]]]), deparse(want[[rows[1]]])))
}

with_tree <- function(value, expr) {
  old <- options(trovaMet.tree = value)
  on.exit(options(old))
  expr
}

test_that("the tree lists the nearest as the literal reference does", {
  set.seed(7)
  grid <- matrix(sample(0:3, 3 * 150, replace = TRUE), 3)  # ties, duplicates
  # The 12 integer points at distance 5 of the origin and the origin, in
  # 2-D, each 8 times, in random order: a point with many equidistant others.
  ring <- cbind(c(0, 0), c(5, 0), c(-5, 0), c(0, 5), c(0, -5), c(3, 4), c(-3, 4),
                c(3, -4), c(-3, -4), c(4, 3), c(-4, 3), c(4, -3), c(-4, -3))
  ring <- ring[, sample(rep(seq_len(ncol(ring)), 8))]
  data <- list(
    gaussian = matrix(rnorm(3 * 150), 3),
    line = matrix(rnorm(120), 1),
    grid = grid,
    ring = ring,
    copies = matrix(rep(rnorm(10), 15), 2),     # 15 copies of 5 points
    subnormal = grid * 1e-161,                  # squares subnormal: rescaled
    underflow = grid * 1e-163,                  # squares 0: the rescaled pass
    boundary = matrix(rnorm(3 * 150), 3) * 1e-154,  # sums about the least normal
    big = matrix(rnorm(3 * 100), 3) * 1e149,
    wide = matrix(rnorm(12 * 100), 12)          # beyond the default cut-off
  )
  for (name in names(data)) {
    X <- data[[name]]
    n <- ncol(X)
    # Subnormal sums of squares take the rescaled pass, which the first
    # routines (and so the reference) do not: there the brute path is the
    # reference.
    full <- if (name == "subnormal") rows_nn(X, n, FALSE) else ref_list_nn(X, n)
    for (k in c(1, 3, 12, 40, n - 1, n + 5)) {
      expect_same_lists(rows_nn(X, k, TRUE), lapply(full, head, k),
                        sprintf("%s, k = %d", name, k))
    }
  }
})

test_that("past the cut-off, the same lists for any threads, rows and k", {
  set.seed(8)
  data <- list(gaussian = matrix(rnorm(3 * 2000), ncol = 3),
               grid = matrix(sample(0:9, 2 * 2000, replace = TRUE), ncol = 2),
               five = matrix(round(rnorm(5 * 2000), 1), ncol = 5))
  for (name in names(data)) {
    x <- data[[name]]
    # k beyond the observations ranks them all: on 500 of them, with the
    # tree forced on below the cut-off.
    for (k in c(1, 10, 300, 2500)) {
      y <- if (k > 300) x[1:500, ] else x
      tree <- if (k > 300) TRUE else NA
      brute <- with_tree(FALSE, nearest_neighbours(y, k, threads = 3, lists = TRUE))
      for (threads in c(1, 2, 7)) {
        expect_same_lists(with_tree(tree, nearest_neighbours(y, k, threads = threads,
                                                             lists = TRUE)), brute,
                          sprintf("%s, k = %d, %d threads", name, k, threads))
      }
    }
    # Rows i0 .. i1 - 1 alone, as the workers of a future plan ask for them.
    X <- t(x)
    part <- rows_nn(X, 10, NA, rows = c(37, 1111), threads = 7)
    expect_same_lists(part, rows_nn(X, 10, FALSE)[38:1111], paste(name, "rows 38 to 1111"))
  }
})

test_that("data the tree cannot rank exactly take the brute path", {
  set.seed(9)
  X <- matrix(rnorm(2 * 2000), 2)
  put <- function(j, v) replace(X, cbind(1:2, rep(j, each = 2)), v)
  spoil <- list(nan = put(500, c(NaN, 0)), na = put(500, c(NA, 1)), inf = put(500, c(Inf, 0)),
                huge = X * 1e200,                               # squares overflow
                opposite = put(c(500, 900), c(1e308, 0, -1e308, 0)))  # inf / inf is NaN
  for (name in names(spoil)) {
    Y <- spoil[[name]]
    # The lists, or the error's message and classes.
    outcome <- function(tree) {
      tryCatch(rows_nn(Y, 5, tree), error = function(e) c(conditionMessage(e), class(e)))
    }
    brute <- outcome(FALSE)
    for (tree in c(TRUE, NA)) {
      label <- sprintf("%s, tree = %s", name, tree)
      got <- outcome(tree)
      if (is.list(brute)) expect_same_lists(got, brute, label)
      else expect_identical(got, brute, label = label)
    }
  }
  expect_error(with_tree("yes", nearest_neighbours(t(X), 2)),
               "`getOption(\"trovaMet.tree\")` must be TRUE, FALSE or NULL, not \"yes\".",
               fixed = TRUE)
})
