# The row engine's blocks of rows on the workers of the future plan: the
# same bits as one call in this session, on every plan.

# Integer coordinates give ties and a duplicated point, which the Dunn
# extremes and the neighbour order must keep across blocks; cluster 5 is a
# singleton. 601 rows make blocks of unequal sizes.
set.seed(11)
x <- matrix(sample(0:6, 601 * 4, replace = TRUE), 601,
            dimnames = list(sprintf("r%d", 1:601), NULL))
x[10, ] <- x[500, ]
labels <- sample(4, 601, replace = TRUE)
labels[300] <- 5
clusterings <- list(k5 = labels, k2 = labels %% 2 + 1, k3 = rev(labels) %% 3 + 1)
codes <- lapply(clusterings, function(l) match(l, unique(l)))

# Everything the plans must reproduce.
engine_results <- function() {
  list(silhouette = silhouette_width(labels, x = x),
       dunn = dunn_index(labels, x = x),
       validity = cluster_validity(x, clusterings),
       rows = trovaMet:::silhouette_rows(codes, x = x),
       silhouettes = silhouettes(labels, x = x),
       neighbours = nearest_neighbours(x, 7))
}

with_futures <- function(value, expr) {
  old <- options(trovaMet.futures = value)
  on.exit(options(old))
  expr
}

# What each block of over_rows() sees of its threads.
threads_seen <- function(threads) {
  src <- list(data = t(x), kind = 0L, n = nrow(x))
  seen <- function(data, kind, args, rows, threads, progress) threads
  unlist(with_futures(TRUE, trovaMet:::over_rows(src, seen, NULL, identity,
                                                 threads, FALSE)))
}

# Whether a call of n x p data goes to the plan's workers, by default.
sends <- function(n, p, kind = 0L) {
  trovaMet:::engine_futures(list(kind = kind, n = n, data = matrix(0, p, 1)))
}

test_that("multisession and cluster plans give the bits of one call in this session", {
  skip_on_cran()
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  expected <- with_futures(FALSE, engine_results())
  # Reference: the literal loops on the full matrix.
  D <- distance_matrix(x)
  expect_identical(expected$silhouette, ref_silhouette(labels, D))
  expect_identical(expected$dunn, ref_dunn(labels, D))
  plans <- list(
    sequential = function() future::plan(future::sequential),
    multisession = function() future::plan(future::multisession, workers = 2),
    cluster = function() future::plan(future::cluster, workers = 2)
  )
  for (name in names(plans)) {
    plans[[name]]()
    expect_identical(with_futures(TRUE, engine_results()), expected, label = name)
    # One progress step per block; a `d` is read here, with no steps.
    blocks <- length(trovaMet:::row_blocks(nrow(x), ncol(x), future::nbrOfWorkers()))
    expect_gt(blocks, 1)
    expect_equal(with_futures(TRUE, steps_of(silhouette_width(labels, x = x, progress = TRUE))),
                 blocks, label = name)
    expect_equal(with_futures(TRUE, steps_of(silhouette_width(labels, dist(x), progress = TRUE))),
                 0, label = name)
    # Not interactive: no progress, and nothing written.
    messages <- utils::capture.output(
      output <- utils::capture.output(v <- with_futures(TRUE, dunn_index(labels, x = x))),
      type = "message")
    expect_identical(c(output, messages), character(0), label = name)
    # The caller's threads on every worker, else each worker's own count.
    expect_identical(threads_seen(3L), rep(3L, blocks), label = name)
    own <- unname(future::value(future::future(parallelly::availableCores())))
    expect_identical(threads_seen(NULL), rep(as.integer(own), blocks), label = name)
  }
})

test_that("by default only large data go to workers that bring their own cores", {
  skip_on_cran()
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  # Per plan, rows of (n, p, kind, option, sent?); n^2 p of 10^11 is large.
  cases <- list(
    sequential = list(list(1e6, 10, 0L, NULL, FALSE), list(10, 1, 0L, TRUE, TRUE)),
    cluster = list(list(1e5, 10, 0L, NULL, TRUE), list(99999, 10, 0L, NULL, FALSE),
                   list(1e4, 1000, 0L, NULL, TRUE), list(1e6, 10, 1L, NULL, FALSE),
                   list(1e6, 10, 0L, FALSE, FALSE), list(10, 1, 1L, TRUE, FALSE)),
    multisession = list(list(1e6, 10, 0L, NULL, FALSE), list(10, 1, 0L, TRUE, TRUE))
  )
  for (name in names(cases)) {
    if (name == "sequential") future::plan(name) else future::plan(name, workers = 2)
    for (case in cases[[name]]) {
      expect_identical(with_futures(case[[4]], sends(case[[1]], case[[2]], case[[3]])),
                       case[[5]], label = paste(name, case[1:4], collapse = ", "))
    }
  }
  # A bad option stops the user's call.
  for (case in list(list("yes", quote(silhouette_width(labels, x = x)), "\"yes\""),
                    list(NA, quote(nearest_neighbours(x, 2)), "NA"))) {
    e <- with_futures(case[[1]], condition_of(eval(case[[2]])))
    expect_identical(conditionMessage(e), sprintf(
      "`getOption(\"trovaMet.futures\")` must be TRUE, FALSE or NULL, not %s.", case[[3]]))
    expect_identical(conditionCall(e), case[[2]])
  }
})

test_that("a failure on a worker ends the call with a clear error", {
  skip_on_cran()
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  src <- list(data = t(x), kind = 0L, n = nrow(x))
  session <- Sys.getpid()
  # A block that fails on a worker, after the first block.
  failing <- function(fail) {
    function(data, kind, args, rows, threads, progress) {
      if (Sys.getpid() != session && rows[1] > 0) fail()
      rows
    }
  }
  run <- function(fail) {
    with_futures(TRUE, trovaMet:::over_rows(src, failing(fail), NULL, identity, 1, FALSE))
  }
  expect_error(run(function() stop("out of memory")), "^out of memory$")
  expect_error(run(function() loadNamespace("trovaMetAbsent")), paste0(
    "^`x` could not be processed: a worker of the future plan lacks a package; ",
    "install trovaMet, the version of this session, where the workers run; ",
    "R reports: there is no package called .trovaMetAbsent.[.]$"))
  # Last: this one takes a worker with it.
  expect_error(run(function() quit(save = "no")), paste0(
    "^`x` could not be processed: a worker of the future plan failed, most often ",
    "because it died [(]a crash, a kill or too little memory[)]; new workers were ",
    "started, so there is no need to set `future::plan[(][)]` again to start new workers; ",
    "future reports: .*"))
})
