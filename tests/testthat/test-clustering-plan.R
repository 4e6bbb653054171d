# Above options(trovaMet.direct_max =) observations the trees and medoids
# are made from the data, without the distances of every pair.

test_that("trees from the data make the merges of stats::hclust()", {
  set.seed(7)
  x <- matrix(rnorm(120), ncol = 3)
  d <- dist(x)
  # hclust.vector()'s centroid and median merge as stats::hclust() on the
  # squared distances; ward.D2 and single as on the distances.
  cases <- list(list(linkage = "ward.D2", tree = stats::hclust(d, "ward.D2")),
                list(linkage = "single", tree = stats::hclust(d, "single")),
                list(linkage = "centroid", tree = stats::hclust(d^2, "centroid")),
                list(linkage = "median", tree = stats::hclust(d^2, "median")))
  for (case in cases) {
    old <- options(trovaMet.direct_max = 10)
    v <- cluster_validity(x, k = 2:6, methods = "hclust", hclust_method = case$linkage,
                          indices = "silhouette")
    options(old)
    want <- lapply(2:6, function(k) unname(stats::cutree(case$tree, k)))
    expect_identical(unname(attr(v, "clusterings")), want, info = case$linkage)
  }
  # Below the size, stats::hclust() on the distances, as before.
  v <- cluster_validity(x, k = 2:4, methods = "hclust", hclust_method = "centroid",
                        indices = "silhouette")
  expect_identical(unname(attr(v, "clusterings")),
                   lapply(2:4, function(k) unname(stats::cutree(stats::hclust(d, "centroid"), k))))
})

test_that("medoids from the data are CLARA's, and a message says so", {
  skip_if_not_installed("cluster")
  set.seed(8)
  x <- matrix(rnorm(300), ncol = 3)
  old <- options(trovaMet.direct_max = 50)
  on.exit(options(old))
  expect_message(v <- cluster_validity(x, k = 2:4, methods = "pam", indices = "silhouette"),
                 "PAM of 100 observations: cluster::clara\\(\\) runs")
  want <- lapply(2:4, function(k) {
    cluster::clara(x, k, samples = 50, pamLike = TRUE)$clustering
  })
  expect_identical(unname(attr(v, "clusterings")), lapply(want, function(l) match(l, unique(l))))
  options(trovaMet.direct_max = -1)
  expect_error(cluster_validity(x, k = 2, methods = "pam"),
               "`getOption(\"trovaMet.direct_max\")` must be a whole number of at least 0, not -1.",
               fixed = TRUE)
})

# An R child that runs `lines` with this package attached: what a crash
# or an interrupt would do to the test runner, it does to the child.
child_script <- function(lines) {
  script <- tempfile(fileext = ".R")
  writeLines(c(sprintf(".libPaths(c(%s, .libPaths()))",
                       deparse(dirname(system.file(package = "trovaMet")))),
               "suppressMessages(library(trovaMet))", lines), script)
  script
}

test_that("distances too large for a tree's arithmetic stop before it is built", {
  skip_if(under_valgrind())
  # stats::hclust() and fastcluster crashed on these (Ward squares them).
  # The silhouette alone, since the scatter indices refuse such data first.
  cases <- c(
    'cluster_validity(x, k = 2:3, methods = "hclust", indices = "silhouette")',
    'cluster_validity(x, k = 2:3, methods = "hclust", indices = "silhouette", metric = "manhattan")',
    'cluster_validity(x, k = 2:3, methods = "hclust", indices = "silhouette", metric = "maximum")',
    'cluster_validity(x * 1e105, k = 2:3, methods = "hclust", indices = "silhouette", hclust_method = "average")',
    'cluster_validity(d = dist(x / 1e55)^2, k = 2, methods = "hclust")',
    'stability_measures(x, k = 2:3, methods = "hclust")',
    'consensus_clustering(x, k = 2:3, B = 3, method = "hclust", seed = 1)',
    'local({options(trovaMet.direct_max = 5); cluster_validity(x, k = 2, methods = "hclust", indices = "silhouette")})')
  want <- c(rep("`x` has distances up to [0-9.e+]+, too large for a tree of 20 observations by `hclust_method = \"ward.D2\"`, whose arithmetic needs distances below 2.24e\\+149; rescale the data first, e.g. `x / 1e200`.", 3),
            "`x` has distances up to 4.59e\\+305, too large .* `hclust_method = \"average\"`, .* below 1e\\+300; rescale the data first, e.g. `x / 1e305`.",
            "`d` has distances up to 2.11e\\+291, too large .* below 2.24e\\+149; rescale the distances first, e.g. `d / 1e291`.",
            rep("`x` has a range whose diagonal is 5.95e\\+200, too large .* `x / 1e200`.", 3))
  script <- child_script(c(
    "set.seed(1)",
    "x <- matrix(rnorm(60), 20) * 1e200",
    sprintf("cat(tryCatch({%s; 'built'}, error = conditionMessage), '\\n')", cases)))
  out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), script,
                                  stdout = TRUE, stderr = TRUE))
  out <- out[nzchar(trimws(out))]
  expect_length(out, length(cases))
  for (i in seq_along(cases)) expect_match(out[i], want[i], info = cases[i])
})

test_that("trees of data scaled by a power of two are those of the data", {
  # Scaling by 2^460 is exact, so every merge is the same.
  set.seed(2)
  x <- matrix(rnorm(90), 30)
  for (linkage in c("ward.D2", "average", "single")) {
    v <- cluster_validity(x, k = 2:5, methods = "hclust", hclust_method = linkage,
                          indices = "silhouette")
    w <- cluster_validity(x * 2^460, k = 2:5, methods = "hclust", hclust_method = linkage,
                          indices = "silhouette")
    expect_identical(attr(w, "clusterings"), attr(v, "clusterings"), info = linkage)
  }
})

test_that("Ctrl-C ends the building of a large tree at once, and no child is left", {
  skip_if_not(Sys.info()[["sysname"]] == "Linux")
  skip_if(under_valgrind())
  skip_if(identical(Sys.getenv("TROVAMET_TSAN"), "true"))
  # The child inherits the sanitizer's runtime and misses the timings.
  skip_if(under_sanitizer(), "under AddressSanitizer")
  # Each tree from the data takes seconds; fastcluster never checks for
  # interrupts.
  calls <- c(
    'cluster_validity(x, k = 2:3, methods = "hclust", indices = "silhouette")',
    'consensus_clustering(x, k = 2:3, B = 2, method = "hclust", seed = 1, progress = FALSE)')
  out <- replicate(length(calls), tempfile())
  pids <- vapply(seq_along(calls), function(i) {
    script <- child_script(c(
      "set.seed(1)", "x <- matrix(rnorm(10000 * 5), 10000)",
      "options(trovaMet.direct_max = 1000)", "cat('started\\n')",
      sprintf("r <- tryCatch({%s; 'finished'}, interrupt = function(e) 'interrupted')", calls[i]),
      "left <- system(sprintf('ps -o comm= --ppid %d', Sys.getpid()), intern = TRUE)",
      "cat('result', r, 'children', sum(left == 'R'), '\\n')"))
    as.integer(system(sprintf("R --interactive --vanilla --no-echo < %s > %s 2>&1 & echo $!",
                              shQuote(script), shQuote(out[i])), intern = TRUE))
  }, 0L)
  on.exit(for (pid in pids) tools::pskill(pid, tools::SIGKILL), add = TRUE)
  seen <- function(i, pattern) any(grepl(pattern, readLines(out[i], warn = FALSE)))
  started <- sent <- done <- rep(NA_real_, length(calls))
  end <- Sys.time() + 60
  while (Sys.time() < end && anyNA(done)) {
    now <- as.double(Sys.time())
    for (i in seq_along(calls)) {
      if (is.na(started[i]) && seen(i, "^started")) started[i] <- now
      if (is.na(sent[i]) && !is.na(started[i]) && now >= started[i] + 1.5) {
        tools::pskill(pids[i], tools::SIGINT)
        sent[i] <- now
      }
      if (is.na(done[i]) && seen(i, "^result")) done[i] <- now
    }
    Sys.sleep(0.02)
  }
  for (i in seq_along(calls)) {
    expect_match(paste(readLines(out[i], warn = FALSE), collapse = "\n"),
                 "result interrupted children 0", fixed = TRUE, info = calls[i])
    expect_lt(done[i] - sent[i], 2, label = calls[i])
  }
})

test_that("a tree built in a child process is the one built here, bit for bit", {
  skip_if(under_valgrind())
  set.seed(3)
  x <- matrix(rnorm(2100 * 3), 2100)
  d <- dist(x)
  for (build in list(function() stats::hclust(d, "average"),
                     function() fastcluster::hclust(d, "ward.D2"),
                     function() fastcluster::hclust.vector(x, "ward"))) {
    expect_identical(trovaMet:::run_in_child(build), build())
  }
  expect_error(trovaMet:::run_in_child(function() stop("no tree")), "no tree")
  # Trees of that size are built in a child: the cuts are those of stats.
  v <- cluster_validity(x, k = 2:4, methods = "hclust", indices = "silhouette")
  want <- lapply(2:4, function(k) unname(stats::cutree(stats::hclust(d, "ward.D2"), k)))
  expect_identical(unname(attr(v, "clusterings")), want)
})

test_that("k-means that stops early says so once per k, with what to do", {
  # With this seed one of the two starts for k = 7 runs out of
  # quick-transfer steps (stats::kmeans() warns of it in its own words).
  set.seed(1)
  x <- matrix(rnorm(20000 * 5), 20000)
  said <- character()
  v <- withCallingHandlers(
    cluster_validity(x, k = 6:7, methods = "kmeans", seed = 1, nstart = 2,
                     indices = "calinski_harabasz"),
    warning = function(w) {
      said <<- c(said, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  expect_length(said, 1)
  expect_match(said, paste(
    "^\"kmeans\" with k = 7: stats::kmeans\\(\\) \\(Hartigan-Wong\\) stopped 1 time in 2",
    "starts before it settled \\(Quick-TRANSfer stage steps exceeded maximum\\); the labels",
    "are those of the best start, .* `iter.max`\\) and score its labels with",
    "cluster_validity\\(x, clusterings =\\), or choose \"pam\".$"))
  # The labels are stats::kmeans()'s all the same.
  want <- suppressWarnings(lapply(6:7, function(k) {
    set.seed(1, kind = "Mersenne-Twister", normal.kind = "Inversion", sample.kind = "Rejection")
    stats::kmeans(x, k, nstart = 2, iter.max = 50)$cluster
  }))
  expect_identical(unname(attr(v, "clusterings")),
                   lapply(want, function(l) match(l, unique(l))))
})
