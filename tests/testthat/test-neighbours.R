# nearest_neighbours(): observations in rows, lists or an n x k matrix,
# the k-d tree and matrix product paths against the exact kernel's lists.

test_that("nearest_neighbours() takes observations in rows and names the list", {
  x <- scale(USArrests)
  got <- nearest_neighbours(x, 3, lists = TRUE)
  expect_identical(names(got), rownames(x))
  expect_identical(unname(got), trovaMet:::list_nn(t(x), 3L))
  expect_identical(nearest_neighbours(unname(x), 100, lists = TRUE),
                   trovaMet:::list_nn(t(unname(x)), 100L))
  errors <- list(
    list(quote(nearest_neighbours(x, 0)),
         "`k` must be a single whole number of at least 1, not 0."),
    list(quote(nearest_neighbours(x, 2.5)),
         "`k` must be a single whole number of at least 1, not 2.5."),
    list(quote(nearest_neighbours(x, NA)),
         "`k` must be a single whole number of at least 1, not NA."),
    list(quote(nearest_neighbours(x, 1:2)),
         "`k` must be a single whole number of at least 1, not an integer vector of length 2."),
    list(quote(nearest_neighbours(x)), "`k` must be given, not missing."),
    list(quote(nearest_neighbours(matrix(c(1, Inf), 2), 1)),
         "`x` must hold finite values only; row 2, column 1 is Inf."),
    list(quote(nearest_neighbours(letters, 1)),
         "`x` must be a numeric matrix or a data frame of numeric columns, not a character vector of length 26.")
  )
  expect_errors(errors)
})

test_that("tiny coordinates give the neighbours of the same points at scale 1", {
  # Random points: no ties, so rounding at any scale keeps the order; with
  # plain roots of subnormal sums, many lists changed at 1e-162.
  set.seed(14)
  x <- matrix(rnorm(80 * 3), 80)
  want <- nearest_neighbours(x, 10)
  for (tree in c(FALSE, TRUE)) {
    old <- options(trovaMet.tree = tree)
    expect_identical(nearest_neighbours(x * 1e-162, 10), want)
    expect_identical(nearest_neighbours(x * 1e-160, 10), want)
    options(old)
  }
})

test_that("k beyond the observations is capped, and a result beyond memory stops first", {
  x <- matrix(c(0, 1, 3, 7), 4)
  expect_identical(nearest_neighbours(x, 1e10), nearest_neighbours(x, 3))
  expect_identical(nearest_neighbours(x, 1e10, lists = TRUE)[[1]], 2:4)
  # 399,999 x 400,000 neighbours take 596 GiB: refused before allocating.
  big <- matrix(0, 4e5, 1)
  e <- condition_of(nearest_neighbours(big, k = 1e10))
  expect_match(conditionMessage(e), paste0(
    "^`k` is too large for the memory available; 399,999 x 400,000 neighbours ",
    "would need 596[.]0 GiB and .* GiB are available[.]$"))
  expect_identical(conditionCall(e), quote(nearest_neighbours(big, k = 1e10)))
})

test_that("the neighbours come as an n x k matrix, with their distances when asked", {
  x <- scale(USArrests)
  lists <- nearest_neighbours(x, 4, lists = TRUE)
  m <- nearest_neighbours(x, 4)
  expect_identical(m, do.call(rbind, lists))
  expect_identical(dimnames(m), list(rownames(x), NULL))
  # The distances are those that ranked the lists: distance_matrix()'s bits.
  D <- distance_matrix(x)
  both <- nearest_neighbours(x, 4, distances = TRUE)
  expect_identical(names(both), c("index", "distance"))
  expect_identical(both$index, m)
  want <- matrix(D[cbind(rep(seq_len(nrow(x)), 4), as.vector(m))], nrow(x),
                 dimnames = list(rownames(x), NULL))
  expect_bits(both$distance, want)
  expect_true(all(apply(both$distance, 1, diff) >= 0))
  both_lists <- nearest_neighbours(x, 4, distances = TRUE, lists = TRUE)
  expect_identical(both_lists$index, lists)
  expect_identical(both_lists$distance, lapply(split(want, row(want)), unname) |>
                     setNames(rownames(x)))
  # One observation: no neighbours, a 1 x 0 matrix; FNN's layout on real data.
  expect_identical(nearest_neighbours(matrix(1, 1, 2), 3), matrix(integer(0), 1, 0))
  skip_if_not_installed("FNN")
  ref <- FNN::get.knn(unname(x), k = 6)
  got <- nearest_neighbours(unname(x), 6, distances = TRUE)
  expect_identical(got$index, ref$nn.index)
  expect_equal(got$distance, ref$nn.dist, tolerance = 1e-12)
})

test_that("the matrix product's candidates give the exact kernel's lists", {
  # Forced on and off with the tree off: the lists of the exact kernel,
  # which the literal reference gives too, on integer data full of ties and
  # duplicate points, shifted far from the origin (a loose bound: many
  # candidates), and beyond the coordinates the bound covers (the kernel
  # alone then).
  with_paths <- function(gemm, expr) {
    old <- options(trovaMet.gemm = gemm, trovaMet.tree = FALSE)
    on.exit(options(old))
    expr
  }
  set.seed(23)
  for (p in c(2, 20, 100, 500)) {
    n <- 300  # blocks of 25 to 75 points: products within and across
    grid <- matrix(sample(0:2, n * p, replace = TRUE), n)
    grid[c(41:50, 290:300), ] <- grid[rep(1:2, length.out = 21), ]
    data <- list(grid = grid, shifted = grid + 1e6, gauss = matrix(rnorm(n * p), n),
                 tiny = grid * 1e-120, scaled = grid * 1e-90)
    for (name in names(data)) {
      x <- data[[name]]
      for (k in c(1, 7, 60)) {
        want <- with_paths(FALSE, nearest_neighbours(x, k, threads = 2))
        label <- sprintf("p = %d, %s, k = %d", p, name, k)
        for (threads in c(1, 3)) {
          expect_identical(with_paths(TRUE, nearest_neighbours(x, k, threads = threads)),
                           want, label = label)
        }
        if (name == "grid" && k == 7) {
          few <- x[c(1:100, 281:300), ]
          expect_identical(with_paths(TRUE, nearest_neighbours(few, k)),
                           do.call(rbind, ref_list_nn(t(few), k)), label = label)
        }
      }
    }
  }
  # A share of the rows, as the workers of a future plan ask for them.
  X <- t(data$gauss)
  part <- trovaMet:::neighbour_rows(X, 0L, 5L, c(37L, 111L), 3L, FALSE, FALSE, gemm = TRUE)
  whole <- trovaMet:::neighbour_rows(X, 0L, 5L, c(0L, 300L), 3L, FALSE, FALSE, gemm = FALSE)
  expect_identical(part, whole[, 38:111])
})

test_that("above its cut-off the product is taken by default, with the same lists", {
  set.seed(29)
  x <- matrix(round(rnorm(5000 * 8), 1), 5000)   # rounding makes ties
  x[2:4, ] <- x[1, ]
  old <- options(trovaMet.tree = FALSE)
  on.exit(options(old))
  want <- local({
    options(trovaMet.gemm = FALSE)
    nearest_neighbours(x, 9)
  })
  options(trovaMet.gemm = NULL)
  expect_identical(nearest_neighbours(x, 9), want)
})

test_that("the switches are checked", {
  x <- scale(USArrests)
  errors <- list(
    list(quote(nearest_neighbours(x, 2, distances = NA)),
         "`distances` must be TRUE or FALSE, not NA."),
    list(quote(nearest_neighbours(x, 2, lists = "yes")),
         "`lists` must be TRUE or FALSE, not \"yes\".")
  )
  expect_errors(errors)
  old <- options(trovaMet.gemm = "yes")
  on.exit(options(old))
  expect_error(nearest_neighbours(x, 2),
               "`getOption(\"trovaMet.gemm\")` must be TRUE, FALSE or NULL, not \"yes\".",
               fixed = TRUE)
})

test_that("clValid attached after trovaMet changes no connectivity of cluster_validity()", {
  skip_if_not_installed("clValid")
  # clValid's connectivity() masks ours once attached; the validity table
  # calls its own code, so its column and trovaMet::connectivity() agree.
  x <- scale(USArrests)
  cuts <- lapply(2:4, function(k) cutree(hclust(dist(x)), k))
  want <- vapply(cuts, function(l) trovaMet::connectivity(l, x, neighbours = 5), 0)
  attached <- "package:clValid" %in% search()
  suppressPackageStartupMessages(library(clValid))
  on.exit(if (!attached) detach("package:clValid"))
  expect_false(identical(get("connectivity", envir = globalenv()), trovaMet::connectivity))
  v <- cluster_validity(x, cuts, indices = "connectivity", neighbours = 5)
  expect_identical(v$connectivity, want)
  expect_identical(vapply(cuts, function(l) trovaMet::connectivity(l, x, neighbours = 5), 0),
                   want)
})
