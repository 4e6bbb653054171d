# DBCV against a literal implementation of the paper (helper-dbcv.R), a
# hand-worked case, and its invariants.

# The pieces the package computes, in the data's order, for labels with NA
# as noise.
dbcv_got <- function(labels, x = NULL, d = NULL, dim = ncol(x), metric = "euclidean",
                     threads = 2, ties = "distance") {
  keep <- which(!is.na(labels))
  codes <- match(labels[keep], unique(labels[keep]))
  got <- trovaMet:::dbcv_pieces(codes, keep, length(labels), x, d,
                                trovaMet:::check_metric(metric), dim, ties == "distance",
                                threads, FALSE)
  core <- rep(NA_real_, length(labels))
  core[got$rows] <- got$core
  inner <- rep(FALSE, length(labels))
  inner[got$rows] <- got$internal
  list(score = got$score, sparseness = got$sparseness, separation = got$separation,
       validity = got$validity, core = core, inner = inner)
}

expect_dbcv_reference <- function(labels, x, metric = "euclidean", dim = ncol(x),
                                  ties = "distance") {
  ref <- ref_dbcv(labels, dist(x, method = metric), dim, ties)
  got <- dbcv_got(labels, x, dim = dim, metric = metric, ties = ties)
  expect_equal(got$core, ref$core, tolerance = 1e-12)
  expect_identical(got$inner, ref$inner)
  for (piece in c("score", "sparseness", "separation", "validity")) {
    expect_equal(got[[piece]], ref[[piece]], tolerance = 1e-12, label = piece)
  }
}

set.seed(20140424)
blobs <- rbind(matrix(rnorm(60, 0), 30), matrix(rnorm(40, 4), 20),
               matrix(rnorm(24, c(0, 8)), 12, byrow = TRUE))
blob_labels <- rep(1:3, c(30, 20, 12))

test_that("a hand-worked case: two pairs on a line, and a noise point", {
  # Each point's core distance is its one neighbour's distance, 1; each
  # tree is one edge of 1 with no inner point, so both points separate: the
  # nearest pair across is 1 and 5, at 4. Each cluster scores (4 - 1) / 4.
  x <- matrix(c(0, 1, 5, 6))
  expect_identical(dbcv_index(c(1, 1, 2, 2), x), 0.75)
  # A noise point counts in n: 4 / 5 of it.
  expect_message(got <- dbcv_index(c(1, 1, 2, 2, NA), rbind(x, 100)), "1 noise point")
  expect_equal(got, structure(0.6, coverage = 0.8))
})

test_that("DBCV matches the paper's definition, computed literally", {
  expect_dbcv_reference(blob_labels, blobs)
  # Noise points, a cluster of two and singletons (left out, counted in n).
  labels <- blob_labels
  labels[c(3, 31, 52)] <- NA
  labels[c(7, 8)] <- 9
  labels[c(40, 60)] <- c(10, 11)
  expect_dbcv_reference(labels, blobs)
  # Clusters that overlap score low or below 0.
  mixed <- rep(1:2, length.out = nrow(blobs))
  expect_dbcv_reference(mixed, blobs)
  for (metric in c("manhattan", "maximum", "canberra")) {
    expect_dbcv_reference(blob_labels, abs(blobs) + 1, metric = metric)
  }
  # A dimension other than the data's.
  expect_dbcv_reference(blob_labels, blobs, dim = 5)
  # Ties by the order alone, as the authors' code.
  expect_dbcv_reference(labels, blobs, ties = "order")
})

test_that("ties of both distances give the tree of the first observations, whatever the threads", {
  # Grids: every distance a tie with many others.
  grid <- as.matrix(expand.grid(1:5, 1:4))
  x <- rbind(grid, grid + 10, cbind(1:6, 20))
  labels <- rep(1:3, c(20, 20, 6))
  for (ties in c("distance", "order")) {
    expect_dbcv_reference(labels, x, ties = ties)
    one <- dbcv_got(labels, x, threads = 1, ties = ties)
    expect_identical(dbcv_got(labels, x, threads = 3, ties = ties), one)
  }
})

test_that("ties by the order alone make the value depend on the order of the rows", {
  # Every point within its core distance of the first ties with it: by the
  # order the trees are stars around the first points (0.84 over 28 inner
  # points), by the plain distance they follow the data (0.44 over 68), the
  # same in any row order. Values from ref_dbcv().
  set.seed(1)
  x <- rbind(matrix(rnorm(100, 0), 50), matrix(rnorm(100, 5), 50))
  labels <- rep(1:2, each = 50)
  expect_equal(dbcv_index(labels, x), 0.440583, tolerance = 1e-6)
  expect_equal(dbcv_index(labels, x, ties = "order"), 0.8386118, tolerance = 1e-6)
  perm <- c(50:1, 100:51)
  expect_equal(dbcv_index(labels[perm], x[perm, ]), dbcv_index(labels, x), tolerance = 1e-14)
  expect_false(isTRUE(all.equal(dbcv_index(labels[perm], x[perm, ], ties = "order"),
                                dbcv_index(labels, x, ties = "order"))))
})

test_that("a duplicate has core distance 0, the limit of the paper's sum", {
  x <- rbind(blobs, blobs[c(1, 2, 2, 40), ])
  labels <- c(blob_labels, 1, 1, 1, 2)
  got <- dbcv_got(labels, x)
  expect_identical(got$core[c(1, 2, 40, 63:66)], rep(0, 7))
  expect_true(all(got$core[-c(1, 2, 40, 63:66)] > 0))
  expect_dbcv_reference(labels, x)
  # A cluster of duplicates only: sparseness 0, so it scores 1.
  x <- rbind(matrix(0, 5, 2), blobs[31:50, ])
  got <- dbcv_got(rep(1:2, c(5, 20)), x)
  expect_identical(got$sparseness[1], 0)
  expect_identical(got$validity[1], 1)
  expect_dbcv_reference(rep(1:2, c(5, 20)), x)
})

test_that("distances given as d give the value of the data", {
  from_x <- dbcv_index(blob_labels, blobs, threads = 1)
  expect_equal(dbcv_index(blob_labels, d = dist(blobs), dimension = 2), from_x,
               tolerance = 1e-14)
  expect_equal(dbcv_index(blob_labels, d = as.matrix(dist(blobs)), dimension = 2), from_x,
               tolerance = 1e-14)
  # Labels out of cluster order: the distances are read in it.
  perm <- sample(nrow(blobs))
  expect_equal(dbcv_index(blob_labels[perm], d = dist(blobs[perm, ]), dimension = 2),
               dbcv_index(blob_labels[perm], blobs[perm, ]), tolerance = 1e-14)
  # The authors' code squares the distances.
  sq <- dist(blobs)^2
  expect_equal(dbcv_index(blob_labels, d = sq, dimension = 2),
               ref_dbcv(blob_labels, sq, 2)$score, tolerance = 1e-12)
})

test_that("the rules for noise: left out and counted, one cluster, or singletons", {
  labels <- blob_labels
  labels[c(5, 33, 61)] <- -1
  with_na <- replace(labels, labels == -1, NA)
  cases <- list(
    list("exclude", ref_dbcv(with_na, dist(blobs), 2)$score),
    list("cluster", ref_dbcv(labels, dist(blobs), 2)$score),
    list("singletons", ref_dbcv(with_na, dist(blobs), 2)$score))
  for (case in cases) {
    expect_message(got <- dbcv_index(labels, blobs, noise = case[[1]], noise_label = -1),
                   "3 noise points")
    expect_equal(c(got), case[[2]], tolerance = 1e-12, label = case[[1]])
    expect_identical(attr(got, "coverage"), if (case[[1]] == "exclude") 1 - 3 / length(labels))
  }
  expect_identical(suppressMessages(dbcv_index(with_na, blobs)),
                   suppressMessages(dbcv_index(labels, blobs, noise_label = -1)))
})

test_that("the value depends on the partition only, and not on the threads", {
  base <- dbcv_index(blob_labels, blobs, threads = 1)
  expect_identical(dbcv_index(c("c", "a", "b")[blob_labels], blobs, threads = 3), base)
  expect_identical(dbcv_index(factor(blob_labels, levels = 3:1), blobs), base)
  perm <- sample(nrow(blobs))
  expect_equal(dbcv_index(blob_labels[perm], blobs[perm, ]), base, tolerance = 1e-14)
  # Enough points for many blocks of rows on each thread.
  set.seed(3)
  big <- rbind(matrix(rnorm(1200), 400), matrix(rnorm(900, 3), 300),
               matrix(round(rnorm(600, -3)), 200))
  labels <- rep(1:3, c(400, 300, 200))
  labels[sample(900, 50)] <- NA
  one <- suppressMessages(dbcv_got(labels, big, threads = 1))
  expect_identical(suppressMessages(dbcv_got(labels, big, threads = 3)), one)
})

test_that("scaling the data leaves the value, even where (1 / d)^D over- or underflows", {
  base <- dbcv_index(blob_labels, blobs, dimension = 10)
  for (scale in c(1e-150, 1e-30, 1e30, 1e150)) {
    expect_equal(dbcv_index(blob_labels, blobs * scale, dimension = 10), base,
                 tolerance = 1e-12, label = format(scale))
  }
})

test_that("the routine refuses clusters that are not runs of two or more points", {
  src <- t(blobs)
  cases <- list(c(1L, 62L), c(0L, 61L), c(0L, 30L, 31L, 62L), c(0L, 40L, 30L, 62L))
  for (start in cases) {
    expect_error(trovaMet:::dbcv_scores(src, 0L, start, 2L, TRUE, 1L, FALSE),
                 "the clusters must be runs of at least two of the n points")
  }
  expect_error(trovaMet:::dbcv_scores(src, 0L, c(0L, 62L), 0L, TRUE, 1L, FALSE),
               "the dimension must be at least 1")
})

test_that("fewer than two clusters of two or more give NA", {
  cases <- list(rep(1, 10), 1:10, c(1, 1, 1, 2:8), c(rep(1, 5), rep(NA, 5)))
  x <- matrix(seq_len(20), 10)
  for (labels in cases) {
    expect_identical(c(suppressMessages(dbcv_index(labels, x))), NA_real_)
  }
})

test_that("cluster_validity() has DBCV in its catalogue", {
  sets <- list(a = blob_labels, b = rep(1:2, 31))
  v <- cluster_validity(blobs, sets, indices = c("dbcv", "silhouette"), threads = 1)
  expect_identical(v$dbcv, c(dbcv_index(sets$a, blobs), dbcv_index(sets$b, blobs)))
  expect_identical(unname(index_direction("dbcv")), "higher")
})

test_that("dbcv_index() names what is wrong with its arguments", {
  cases <- list(
    list(quote(dbcv_index(blob_labels)), "`x` and `d` must be given one of them"),
    list(quote(dbcv_index(blob_labels, blobs, d = dist(blobs))), "`x` and `d` must be given one"),
    list(quote(dbcv_index(blob_labels, d = dist(blobs))), "`dimension` must be given with `d`"),
    list(quote(dbcv_index(blob_labels, blobs, dimension = 0)), "`dimension`"),
    list(quote(dbcv_index(blob_labels[-1], blobs)), "one label per row of `x` \\(62\\)"),
    list(quote(dbcv_index(blob_labels, blobs, noise = "drop")), "`noise` must be one of"),
    list(quote(dbcv_index(blob_labels, blobs, ties = "first")), "`ties` must be \"distance\" or"),
    list(quote(dbcv_index(blob_labels, d = dist(blobs), dimension = 2, metric = "manhattan")),
         "`metric` and `d` cannot both be given"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]])
})
