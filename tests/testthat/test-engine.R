# The row engine: indices and neighbours from the data, a dist object or a
# matrix, a block of rows at a time on several threads. The references are
# the single-threaded routines on the full matrix and the literal R loops
# of helper-reference.R.

# Integer coordinates give ties and duplicated points; two singletons; 203
# points are not a multiple of the 64-row blocks.
engine_fixture <- function(n = 203, p = 3, k = 5, seed = 7) {
  set.seed(seed)
  x <- matrix(sample(0:4, n * p, replace = TRUE), n)
  x[5, ] <- x[9, ]
  labels <- sample(seq_len(k), n, replace = TRUE)
  labels[c(7, n)] <- k + 1:2
  list(x = x, labels = labels, d = dist(x), D = as.matrix(dist(x)))
}

# Label codes 1, 2, ... in order of first appearance, as the API makes them.
as_codes <- function(l) match(l, unique(l))

test_that("the indices from x, a dist and a matrix are those of the full matrix", {
  f <- engine_fixture()
  D <- distance_matrix(f$x)
  sil <- trovaMet:::SilhouetteDistancecpp(as.double(f$labels), D)
  dunn <- trovaMet:::DunnIndexCpp(as.double(f$labels), D)
  expect_identical(sil, ref_silhouette(f$labels, D))
  expect_identical(dunn, ref_dunn(f$labels, D))
  for (threads in c(1, 2, 7)) {
    for (src in list(list(x = f$x), list(d = f$d), list(d = D), list(d = f$D))) {
      args <- c(list(f$labels), src, threads = threads)
      expect_identical(do.call(silhouette_width, args), sil)
      expect_identical(do.call(dunn_index, args), dunn)
    }
  }
  # Random coordinates: no ties, every distance from the kernel.
  set.seed(8)
  x <- matrix(rnorm(150 * 7), 150)
  l <- sample(1:4, 150, replace = TRUE)
  D <- distance_matrix(x)
  expect_identical(silhouette_width(l, x = x, threads = 3),
                   trovaMet:::SilhouetteDistancecpp(as.double(l), D))
  expect_identical(dunn_index(l, x = x, threads = 3),
                   trovaMet:::DunnIndexCpp(as.double(l), D))
})

test_that("many clusterings in one pass score as one at a time", {
  f <- engine_fixture(n = 300)
  set.seed(9)
  # 40 clusterings of about 60 clusters each in a working memory of 0.25 MB,
  # about 20 kB a row: blocks shrink to a few rows.
  codes <- c(list(as_codes(f$labels)),
             lapply(1:40, function(i) as_codes(sample(60, 300, replace = TRUE))))
  withr::local_options(trovaMet.working_memory = 0.25)
  got <- trovaMet:::distance_scores(codes, x = f$x, threads = 2)
  D <- f$D
  expect_identical(got$silhouette, vapply(codes, function(l) {
    trovaMet:::SilhouetteDistancecpp(as.double(l), D)
  }, 0))
  expect_identical(got$dunn, vapply(codes, function(l) {
    trovaMet:::DunnIndexCpp(as.double(l), D)
  }, 0))
  expect_identical(trovaMet:::distance_scores(codes[1:3], d = f$d, threads = 7),
                   lapply(got, `[`, 1:3))
})

test_that("widths and nearest clusters per row agree with cluster::silhouette", {
  skip_if_not_installed("cluster")
  set.seed(10)
  x <- matrix(rnorm(120 * 4), 120)
  codes <- list(as_codes(kmeans(x, 3)$cluster), as_codes(rep(1:6, 20)))
  rows <- trovaMet:::silhouette_rows(codes, x = x, threads = 2)
  expect_identical(dim(rows$width), c(120L, 2L))
  for (j in 1:2) {
    s <- cluster::silhouette(codes[[j]], dist(x))
    expect_equal(rows$width[, j], unname(s[, "sil_width"]), tolerance = 1e-12)
    expect_identical(rows$neighbour[, j], as.integer(s[, "neighbor"]))
  }
  # A singleton has width 0 and no neighbour; one cluster has NA widths.
  one <- trovaMet:::silhouette_rows(list(c(1L, 1L, 2L)), d = dist(c(0, 1, 5)))
  expect_identical(one$width[, 1], c((5 - 1) / 5, (4 - 1) / 4, 0))   # by hand
  expect_identical(one$neighbour[, 1], c(2L, 2L, NA))
  alone <- trovaMet:::silhouette_rows(list(c(1L, 1L)), d = dist(c(0, 1)))
  expect_identical(alone$neighbour[, 1], c(NA_integer_, NA_integer_))
  expect_true(all(is.na(alone$width)))
})

test_that("blocks of rows computed apart combine to the whole", {
  f <- engine_fixture()
  codes <- cbind(f$labels, rev(f$labels))
  part <- function(src, i0, i1) {
    trovaMet:::score_rows(src, 1L, codes, c(i0, i1), c(TRUE, TRUE), 2L, FALSE)
  }
  whole <- part(f$d, 0L, 203L)
  split <- trovaMet:::combine_scores(list(part(f$d, 0L, 61L), part(f$d, 61L, 62L),
                                          part(f$d, 62L, 203L)))
  expect_identical(split, whole)
  expect_identical(dim(part(f$d, 5L, 5L)$width), c(0L, 2L))
})

test_that("neighbour lists are those of list_nn, ties in index order", {
  f <- engine_fixture()
  X <- t(f$x)
  for (threads in c(1, 2, 7)) {
    for (k in c(1, 4, 202, 500)) {
      expect_identical(nearest_neighbours(f$x, k, threads = threads, lists = TRUE),
                       trovaMet:::list_nn(X, as.integer(k)))
    }
  }
  expect_identical(nearest_neighbours(f$x[1:9, ], 3, lists = TRUE), ref_list_nn(X[, 1:9], 3))
  expect_identical(nearest_neighbours(matrix(1, 1, 2), 3, lists = TRUE), list(integer(0)))
  # Distances given as they are may be infinite, and are still kept.
  D <- matrix(c(0, Inf, 1, Inf, 0, Inf, 1, Inf, 0), 3)
  for (src in list(list(D, 2L), list(stats::as.dist(D), 1L))) {
    for (k in 1:2) {
      expect_identical(trovaMet:::neighbour_rows(src[[1]], src[[2]], k, c(0L, 3L), 2L, FALSE),
                       matrix(c(3L, 2L, 1L, 3L, 1L, 2L), 2)[seq_len(k), , drop = FALSE])
    }
  }
  # A NaN distance fails the call, a point's own one included.
  expect_cpp_error(trovaMet:::neighbour_rows(diag(c(0, NaN, 0)), 2L, 1L, c(0L, 3L), 2L, FALSE),
                   "a distance is NaN", "std::domain_error")
  # A NaN distance in a worker thread fails the call on R's thread.
  bad <- rbind(f$x, c(Inf, 0, 0))
  expect_cpp_error(trovaMet:::neighbour_rows(t(bad), 0L, 3L, c(0L, 204L), 3L, FALSE),
                   "a distance is NaN", "std::domain_error")
})

test_that("the threaded distance matrix has the bits of dist_mat", {
  set.seed(12)
  X <- matrix(rnorm(5 * 150), 5)
  X[, 7] <- X[, 8]
  X[2, 20] <- NA                          # NaN against the others
  X[1, 30] <- 1e-170                      # underflowing squares
  X[, 40] <- 1e170                        # overflowing squares
  for (threads in c(1L, 2L, 7L)) {
    expect_bits(trovaMet:::square_distances(X, threads, FALSE),
                trovaMet:::dist_mat(X))
  }
  x <- t(X[, -20])
  expect_identical(distance_matrix(x, threads = 3), trovaMet:::dist_mat(t(x)))
  expect_identical(distance_matrix(matrix(0, 0, 2)), matrix(0, 0, 0))
})

test_that("the pairs' distances in dist order have the bits of distance_matrix()", {
  set.seed(13)
  # 203 points: several column blocks, an odd last one, panels cut at the end.
  x <- matrix(rnorm(203 * 6), ncol = 6)
  x[9, ] <- x[10, ]                       # a zero distance
  x[30, 1] <- 1e-170                      # underflowing squares
  x[40, ] <- 1e170                        # overflowing squares
  ref <- as.vector(as.dist(distance_matrix(x, threads = 1)))
  for (threads in c(1L, 2L, 5L)) {
    d <- trovaMet:::lower_distances(t(x), threads, FALSE)
    expect_identical(d, ref)
  }
  # 130 columns: stretches of a few panels within each block.
  w <- matrix(rnorm(90 * 130), 90)
  expect_identical(trovaMet:::lower_distances(t(w), 3L, FALSE),
                   as.vector(as.dist(distance_matrix(w))))
  for (n in 0:3) {
    y <- x[seq_len(n), , drop = FALSE]
    expect_identical(trovaMet:::lower_distances(t(y), 2L, FALSE),
                     as.vector(as.dist(distance_matrix(y))))
  }
})

test_that("distances are validated in place, without a copy", {
  skip_if_not(capabilities("profmem"))
  f <- engine_fixture()
  for (d in list(f$d, f$D)) {
    tracemem(d)
    out <- utils::capture.output({
      s <- silhouette_width(f$labels, d, threads = 2)
      s <- dunn_index(f$labels, d, threads = 2)
      s <- trovaMet:::distance_scores(list(f$labels), d = d, threads = 2)
    })
    untracemem(d)
    expect_identical(out, character(0))
  }
})

test_that("bad distances are refused, naming the first offending entry", {
  d <- dist(c(0, 1, 3))                     # [2, 1] = 1, [3, 1] = 3, [3, 2] = 2
  m <- as.matrix(d)
  with_entry <- function(x, i, j, v) {
    x[i, j] <- v
    x
  }
  neg <- d
  neg[3] <- -2                              # entry [3, 2]
  l <- c(1, 1, 2)
  nonneg <- "`d` must hold finite, non-negative distances; entry"
  cases <- list(
    list(quote(silhouette_width(l, neg)), paste(nonneg, "[3, 2] is -2.")),
    list(quote(dunn_index(l, replace(d, 2, NA))), paste(nonneg, "[3, 1] is NA.")),
    list(quote(silhouette_width(l, replace(d, 1, NaN))), paste(nonneg, "[2, 1] is NaN.")),
    list(quote(silhouette_width(l, replace(d, 1, Inf))), paste(nonneg, "[2, 1] is Inf.")),
    list(quote(silhouette_width(l, with_entry(m, 1, 3, -1))), paste(nonneg, "[1, 3] is -1.")),
    list(quote(dunn_index(l, with_entry(m, 2, 2, NA))), paste(nonneg, "[2, 2] is NA.")),
    list(quote(silhouette_width(l, with_entry(m, 1, 2, 1.5))),
         "`d` must be symmetric; entry [2, 1] is 1 but entry [1, 2] is 1.5."),
    list(quote(silhouette_width(l, with_entry(m, 3, 2, 2 + 1e-9))),
         "`d` must be symmetric; entry [3, 2] is 2.000000001 but entry [2, 3] is 2."),
    list(quote(silhouette_width(l, d, x = cbind(1:3))),
         "`d` and `x` cannot both be given: give the distances or the data."),
    list(quote(silhouette_width(l, x = cbind(1:4))),
         "`labels` must have one label per row of `x` (4), not 3."),
    list(quote(dunn_index(l, x = cbind(1:3), threads = 0)),
         "`threads` must be a single whole number of at least 1, not 0."),
    list(quote(silhouette_width(l, structure(1:2, class = "dist", Size = 3L))),
         "`d` must be a square numeric matrix or a `dist` object, not a `dist` object of size 3.")
  )
  expect_errors(cases)
  # Rounding is no asymmetry; a non-zero diagonal is refused (see test-indices.R).
  near <- with_entry(m, 3, 2, 2 + 1e-13)
  expect_identical(silhouette_width(l, near), ref_silhouette(l, near))
})

test_that("the number of threads comes from the argument or the option", {
  f <- engine_fixture(n = 80)
  old <- options(trovaMet.threads = 3)
  on.exit(options(old))
  expect_identical(trovaMet:::resolve_threads(NULL), 3L)
  expect_identical(trovaMet:::resolve_threads(trovaMet:::check_threads(2)), 2L)
  expect_null(trovaMet:::check_threads(NULL))
  options(trovaMet.threads = NULL)
  expect_identical(trovaMet:::resolve_threads(NULL),
                   as.integer(parallelly::availableCores()))
  expect_identical(silhouette_width(f$labels, x = f$x),
                   silhouette_width(f$labels, f$d, threads = 1))
})

test_that("threads work inside forked workers and print nothing when quiet", {
  skip_on_os("windows")
  f <- engine_fixture()
  ref <- silhouette_width(f$labels, f$d, threads = 1)
  got <- parallel::mclapply(1:2, function(i) {
    silhouette_width(f$labels, x = f$x, threads = 3)
  }, mc.cores = 2)
  expect_identical(got, list(ref, ref))
  expect_silent(silhouette_width(f$labels, x = f$x, threads = 2, progress = TRUE))
})

test_that("an interrupt ends a long threaded call at once; the session goes on", {
  skip_if_not(Sys.info()[["sysname"]] == "Linux")
  skip_if(Sys.which("R") == "")
  skip_if(under_valgrind())
  skip_if(identical(Sys.getenv("TROVAMET_TSAN"), "true"))  # no runtime for the child
  lib <- dirname(system.file(package = "trovaMet"))
  script <- tempfile(fileext = ".R")
  out <- tempfile()
  # About a minute of work on two threads, were it not interrupted.
  writeLines(c(
    sprintf(".libPaths(c(%s, .libPaths()))", deparse(lib)),
    "suppressMessages(library(trovaMet))",
    "x <- matrix(runif(60000 * 40), 60000)",
    "cat('started\\n')",
    "r <- tryCatch(silhouette_width(rep(1:3, 20000), x = x, threads = 2,",
    "  progress = FALSE), interrupt = function(e) 'interrupted')",
    "cat('result', r, '\\n')"), script)
  pid <- as.integer(system(sprintf(
    "R --interactive --vanilla --no-echo < %s > %s 2>&1 & echo $!",
    shQuote(script), shQuote(out)), intern = TRUE))
  on.exit(tools::pskill(pid, tools::SIGKILL), add = TRUE)
  wait_for <- function(pattern, seconds) {
    end <- Sys.time() + seconds
    while (Sys.time() < end) {
      if (any(grepl(pattern, readLines(out, warn = FALSE)))) return(TRUE)
      Sys.sleep(0.1)
    }
    FALSE
  }
  expect_true(wait_for("started", 60))
  Sys.sleep(1)
  sent <- Sys.time()
  tools::pskill(pid, tools::SIGINT)
  expect_true(wait_for("result", 10))
  expect_lt(as.double(difftime(Sys.time(), sent, units = "secs")), 5)
  expect_true(any(grepl("result interrupted", readLines(out, warn = FALSE))))
})

test_that("indices of tiny coordinates are those at scale 1", {
  # Sums of squares near 1e-320 are subnormal; rescaled, every distance is
  # that at scale 1 times 1e-160 to rounding.
  set.seed(15)
  l <- sample(1:3, 90, replace = TRUE)
  x <- matrix(rnorm(90 * 4), 90) + 3 * l          # clear clusters
  expect_equal(silhouette_width(l, x = x * 1e-160), silhouette_width(l, x = x),
               tolerance = 1e-15)
  expect_equal(dunn_index(l, x = x * 1e-161), dunn_index(l, x = x), tolerance = 1e-14)
})

test_that("results do not depend on the working memory", {
  with_memory <- function(mb, expr) {
    old <- options(trovaMet.working_memory = mb)
    on.exit(options(old))
    expr
  }
  f <- engine_fixture()
  set.seed(16)
  x <- matrix(rnorm(2100 * 2), 2100)              # the tree's path too
  classes <- sample(1:9, 300, replace = TRUE)
  clusters <- lapply(1:2, function(c) sample(1:(40 * c), 300, replace = TRUE))
  loo <- lapply(1:300, function(i) {
    cbind(sample(1:30, 299, replace = TRUE), sample(1:90, 299, replace = TRUE))
  })
  run <- function() {
    list(silhouette_width(f$labels, x = f$x, threads = 3),
         dunn_index(f$labels, x = f$x, threads = 3),
         silhouette_width(f$labels, f$d, threads = 2),
         nearest_neighbours(f$x, 7, threads = 3),
         nearest_neighbours(x, 5, threads = 2),
         trovaMet:::bios_scores(clusters, classes, loo, 3),
         contingency_table(clusters[[2]], classes))
  }
  # A few bytes (one row, one tile, no dense table) against a gigabyte.
  tiny <- with_memory(1e-6, run())
  expect_identical(with_memory(1024, run()), tiny)
  expect_identical(run(), tiny)
  expect_error(with_memory(-1, silhouette_width(f$labels, x = f$x)),
               "`getOption(\"trovaMet.working_memory\")` must be a positive number of MB, not -1.",
               fixed = TRUE)
})
