# The scaled iris measurements: four columns, two well-separated groups.
iris4 <- scale(iris[, 1:4])

# A literal VAT (Bezdek and Hathaway 2002): start from a row of the pair at
# the largest distance, then take the pair (i in I, j in J) of least
# distance, every pair looked at, ties to the lower j.
literal_vat <- function(D) {
  n <- nrow(D)
  first <- min(which(D == max(D), arr.ind = TRUE)[, 1])
  I <- first
  while (length(I) < n) {
    best <- Inf
    for (i in I) for (j in setdiff(seq_len(n), I)) {
      if (D[i, j] < best || (D[i, j] == best && j < pick)) {
        best <- D[i, j]
        pick <- j
      }
    }
    I <- c(I, pick)
  }
  I
}

# The minimax path distance of every pair, by its definition: a path may
# pass through each row in turn (Floyd and Warshall's order).
literal_minimax <- function(D) {
  for (k in seq_len(nrow(D))) D <- pmin(D, outer(D[, k], D[k, ], pmax))
  D
}

# The nearest distance from each row of Q to the rows of X, leaving out
# row self[i] for query i, by a plain loop.
literal_nearest <- function(X, Q, self, dist) {
  vapply(seq_len(nrow(Q)), function(i) {
    d <- vapply(seq_len(nrow(X)), function(j) dist(Q[i, ], X[j, ]), 0)
    if (self[i] > 0) d[self[i]] <- Inf
    min(d)
  }, 0)
}

test_that("the Hopkins statistic is that of hopkins::hopkins() from the same draws", {
  skip_if_not_installed("hopkins")
  euclidean <- trovaMet:::check_metric("euclidean")
  # Fixtures: iris (structure), uniform points (none), and data with
  # duplicated rows, whose sampled duplicates are at distance 0.
  set.seed(11)
  cases <- list(iris = iris4, uniform = matrix(runif(200), 50),
                duplicates = rbind(iris4[1:30, ], iris4[1:10, ]))
  for (name in names(cases)) {
    x <- cases[[name]]
    for (m in c(1, 5)) {
      set.seed(7)
      ours <- trovaMet:::hopkins_draws(apply(x, 2, range), nrow(x), m)
      ours <- trovaMet:::hopkins_value(x, ours$U, ours$rows, ncol(x), euclidean, 2L)
      set.seed(7)
      theirs <- hopkins::hopkins(x, m = m)
      # hopkins() takes its distances from pdist, in single precision.
      expect_equal(ours, theirs, tolerance = 1e-6, label = paste(name, m))
    }
  }
  H <- c(0.01, 0.3, 0.5, 0.5 + 1e-9, 0.8, 0.999)
  for (m in c(1, 15)) {
    expect_identical(trovaMet:::hopkins_p(H, m), vapply(H, hopkins::hopkins.pval, 0, m = m))
  }
})

test_that("the Hopkins distances are the nearest distances of a plain loop", {
  set.seed(3)
  X <- rbind(matrix(round(rnorm(60), 1), 20), c(0, 0, 0))
  X <- rbind(X, X[2, ])  # a duplicate: its nearest other row is at 0
  U <- matrix(runif(15, -2, 2), 5)
  rows <- c(2L, 22L, 7L, 21L)
  metrics <- list(
    euclidean = function(a, b) sqrt(sum((a - b)^2)),
    manhattan = function(a, b) sum(abs(a - b)),
    maximum = function(a, b) max(abs(a - b)),
    minkowski = function(a, b) sum(abs(a - b)^3)^(1 / 3))
  for (name in names(metrics)) {
    metric <- trovaMet:::check_metric(name, 3)
    for (threads in c(1L, 3L)) {
      near <- trovaMet:::hopkins_distances(X, U, rows, metric, threads)
      expect_equal(near$u, literal_nearest(X, U, integer(5), metrics[[name]]), label = name)
      expect_equal(near$w, literal_nearest(X, X[rows, ], rows, metrics[[name]]), label = name)
    }
  }
  euclidean <- trovaMet:::check_metric("euclidean")
  near <- trovaMet:::hopkins_distances(X, U, rows, euclidean, 2L)
  expect_identical(near$w[c(1, 2)], c(0, 0))
  # H is hopkins()'s formula of those distances, to the power given.
  u <- literal_nearest(X, U[1:4, ], integer(4), metrics$euclidean)
  w <- literal_nearest(X, X[rows, ], rows, metrics$euclidean)
  expect_equal(trovaMet:::hopkins_value(X, U[1:4, ], rows, 3, euclidean, 2L),
               sum(u^3) / sum(u^3 + w^3), tolerance = 1e-14)
  # Missing values: the engine's distance, as distance_matrix() gives it.
  Y <- X
  Y[3, 1] <- NA
  metric <- trovaMet:::check_metric("euclidean")
  near <- trovaMet:::hopkins_distances(Y, Y[c(3, 5), ], c(3L, 5L), metric, 2L)
  D <- distance_matrix(Y)
  diag(D) <- Inf
  expect_equal(near$w, apply(D[c(3, 5), ], 1, min), ignore_attr = TRUE)
})

test_that("the Hopkins samples are the same under every plan", {
  skip_on_cran()  # starts workers
  expect_same_on_workers(function() {
    list(hopkins = cluster_tendency(iris4, B = 3, seed = 5, threads = 2,
                                    progress = FALSE)$hopkins)
  })
})

test_that("the Hopkins samples read as they should", {
  tend <- cluster_tendency(iris4, B = 4, seed = 2, threads = 2, progress = FALSE)
  expect_s3_class(tend, "cluster_tendency")
  expect_identical(tend$hopkins$sample, 1:4)
  expect_identical(tend$H, mean(tend$hopkins$H))
  expect_identical(tend$H_sd, sd(tend$hopkins$H))
  expect_identical(tend$m, 15L)
  expect_identical(tend$power, 4L)
  expect_gt(tend$H, 0.9)
  expect_identical(cluster_tendency(iris4, B = 4, seed = 2, threads = 1,
                                    progress = FALSE)$hopkins, tend$hopkins)
  expect_output(print(tend), "the data have cluster structure")
  set.seed(4)
  flat <- cluster_tendency(matrix(runif(400), 100), seed = 1, threads = 2, progress = FALSE)
  expect_lt(abs(flat$H - 0.5), 0.15)
  expect_output(print(flat), "no sign of cluster structure")
  pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_invisible(plot(tend))
})

test_that("the VAT order and the iVAT matrix are those of the literal algorithms", {
  set.seed(9)
  # Ties (a grid, a pair of largest distances twice) and duplicated rows.
  grid <- as.matrix(expand.grid(1:3, 1:3))
  cases <- list(grid = grid, duplicates = rbind(grid, grid[c(2, 5), ]),
                random = matrix(rnorm(40), 20), two = rbind(c(0, 0), c(1, 1)))
  for (name in names(cases)) {
    D <- as.matrix(dist(cases[[name]]))
    dimnames(D) <- NULL
    order <- trovaMet:::vat_order(D)
    expect_identical(order, as.integer(literal_vat(D)), label = name)
    expect_identical(sort(order), seq_len(nrow(D)), label = name)
    R <- D[order, order]
    expect_equal(trovaMet:::ivat_matrix(R), literal_minimax(R), label = name)
  }
  tend <- cluster_tendency(iris4, B = 1, seed = 1, threads = 2, image = "vat",
                           progress = FALSE)
  expect_identical(sort(tend$vat$rows), 1:150)
  D <- distance_matrix(iris4)
  expect_identical(tend$vat$matrix, unname(D[tend$vat$rows, tend$vat$rows]), ignore_attr = TRUE)
  expect_message(
    small <- cluster_tendency(iris4, B = 1, seed = 1, vat_limit = 40, threads = 2,
                              progress = FALSE),
    "sample of 40 of the 150 rows")
  expect_length(unique(small$vat$rows), 40)
  expect_true(all(small$vat$rows %in% 1:150))
  expect_identical(dim(small$vat$matrix), c(40L, 40L))
  expect_identical(small$dip["distances", "values"], 40 * 39 / 2)
})

test_that("the dip tests are diptest's on the first component and the distances", {
  tend <- cluster_tendency(iris4, B = 1, seed = 1, threads = 2, progress = FALSE)
  pc1 <- prcomp(iris4, center = TRUE, scale. = TRUE)$x[, 1]
  expect_equal(abs(tend$pc1), abs(pc1))
  d <- dist(iris4)
  for (case in list(list("pc1", pc1), list("distances", as.vector(d)))) {
    test <- diptest::dip.test(case[[2]])
    expect_equal(tend$dip[case[[1]], "statistic"], unname(test$statistic))
    expect_equal(tend$dip[case[[1]], "p_value"], test$p.value)
  }
})

test_that("the dip tests are clusterability's on unstandardised data", {
  skip_if_not_installed("clusterability")
  set.seed(4)
  x <- rbind(matrix(rnorm(60 * 3), 60), matrix(rnorm(40 * 3, 1.2), 40))
  tend <- cluster_tendency(x, B = 1, seed = 1, progress = FALSE)
  # clusterability standardises the data unless told not to.
  peer <- list(
    pc1 = clusterability::clusterabilitytest(x, "dip", reduction = "pca", pca_center = TRUE,
                                             pca_scale = TRUE),
    distances = clusterability::clusterabilitytest(x, "dip", reduction = "distance",
                                                   distance_standardize = "NONE"))
  for (series in names(peer)) {
    expect_equal(tend$dip[series, "statistic"], peer[[series]]$dipstatistic)
    expect_equal(tend$dip[series, "p_value"], peer[[series]]$pvalue)
  }
})

test_that("cluster_tendency() errors name the argument", {
  cases <- list(
    list(quote(cluster_tendency(dist(iris4))), "`x` must be the data, not distances"),
    list(quote(cluster_tendency(iris4, metric = "cosine")), "`metric` must be one of"),
    list(quote(cluster_tendency(iris4[1:2, ])), "`x` must have at least 3 rows"),
    list(quote(cluster_tendency(iris4, m = 150)), "`m` must be less than the number of rows"),
    list(quote(cluster_tendency(iris4, m = 0)), "`m` must be a single whole number"),
    list(quote(cluster_tendency(iris4, B = 0)), "`B` must be a single whole number"),
    list(quote(cluster_tendency(iris4, power = -1)), "`power` must be a single positive"),
    list(quote(cluster_tendency(iris4, image = "x")), "`image` must be \"ivat\" or \"vat\""),
    list(quote(cluster_tendency(iris4, vat_limit = 2)), "`vat_limit` must be a single whole"),
    list(quote(cluster_tendency(cbind(iris4, 1))), "`x` must have no constant column"),
    list(quote(cluster_tendency()), "`x` must be given"))
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, label = deparse(case[[1]]))
  }
})
