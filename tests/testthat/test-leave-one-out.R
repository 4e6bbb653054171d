x <- scale(USArrests)
tree <- function(y) cutree(hclust(dist(y), "average"), k = 3)
km <- function(y) kmeans(y, 3)$cluster
# Several clusterings per call, as cluster_validity() takes them.
km_range <- function(y) sapply(2:4, function(k) kmeans(y, k)$cluster)
classes <- cutree(hclust(dist(x), "complete"), 3)

# The three results every plan must reproduce, each after set.seed(1).
plan_results <- function() {
  list(
    tree = leave_one_out(x, tree),
    kmeans = {
      set.seed(1)
      leave_one_out(x, km)
    },
    validity = {
      set.seed(1)
      cluster_validity(x, km_range(x), classes = classes, cluster_fun = km_range)
    }
  )
}

test_that("element i clusters the data without observation i", {
  loo <- leave_one_out(x, tree)
  # Reference: a plain loop over the observations.
  expect_identical(loo, lapply(seq_len(nrow(x)), function(i) tree(x[-i, ])))
  expect_identical(leave_one_out(as.data.frame(x), tree), unname(loo))
  # Whatever cluster_fun returns comes back as it is, NULL included.
  expect_identical(leave_one_out(x[1:3, ], function(y) if (nrow(y) == 2) NULL),
                   list(NULL, NULL, NULL))
})

test_that("random numbers come from one stream per observation", {
  set.seed(1)
  a <- leave_one_out(x, km)
  set.seed(1)
  expect_identical(leave_one_out(x, km), a)
  # The session's generator moves on, and keeps its kind.
  kind <- RNGkind()
  expect_false(identical(leave_one_out(x, km), a))
  expect_identical(RNGkind(), kind)
  # Each observation draws from its own stream: extra draws without
  # observation 1 change nothing for the others.
  set.seed(1)
  one <- leave_one_out(x, function(y) runif(1))
  set.seed(1)
  more <- leave_one_out(x, function(y) {
    if (!"Alabama" %in% rownames(y)) runif(100)
    runif(1)
  })
  expect_false(identical(more[[1]], one[[1]]))
  expect_identical(more[-1], one[-1])
})

test_that("multisession and cluster plans give the results of the sequential one", {
  skip_on_cran()
  expected <- plan_results()
  left_out_17 <- function(y) {
    if (!"Kentucky" %in% rownames(y)) stop("no Kentucky.")
    tree(y)
  }
  # The error that every plan must raise, with the user's call.
  errors <- list(
    list(quote(leave_one_out(x, left_out_17)),
         "`cluster_fun` failed on the data without observation 17: no Kentucky."),
    list(quote(cluster_validity(x, tree(x), classes = classes, cluster_fun = left_out_17)),
         "`cluster_fun` failed on the data without observation 17: no Kentucky.")
  )
  plans <- list(
    multisession = function() future::plan(future::multisession, workers = 2),
    cluster = function() future::plan(future::cluster, workers = 2)
  )
  old <- future::plan()
  on.exit(future::plan(old), add = TRUE)
  for (name in names(plans)) {
    plans[[name]]()
    expect_identical(plan_results(), expected, label = name)
    expect_errors(errors)
    # Progress reaches the session from the workers, one step per observation.
    expect_equal(steps_of(leave_one_out(x, tree, progress = TRUE)), nrow(x),
                     label = name)
  }
})

test_that("a worker that dies ends the call with an error", {
  skip_on_cran()
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  session <- Sys.getpid()
  quits <- function(y) {
    if (Sys.getpid() != session) quit(save = "no")
    tree(y)
  }
  e <- condition_of(leave_one_out(x, quits))
  expect_match(conditionMessage(e), paste0(
    "^`cluster_fun` did not finish: a worker of the future plan failed, most often because it died .*",
    "set `future::plan\\(\\)` again to start new workers; future reports: .*"))
  expect_identical(conditionCall(e), quote(leave_one_out(x, quits)))
  # Re-clusterings made by `methods`: workers that die in kmeans(), the
  # user never having given a cluster_fun.
  cl <- parallelly::makeClusterPSOCK(2, rscript_startup = quote(trace(
    "kmeans", quote(quit(save = "no")), where = asNamespace("stats"), print = FALSE)))
  future::plan(future::cluster, workers = cl)
  e <- condition_of(suppressMessages(
    cluster_validity(x, k = 2, methods = "kmeans", classes = classes, seed = 1)))
  expect_match(conditionMessage(e), paste0(
    "^`methods` did not finish: a worker of the future plan failed, most often because it died .*",
    "set `future::plan\\(\\)` again to start new workers; future reports: .*"))
  expect_identical(conditionCall(e), quote(cluster_validity(x, k = 2, methods = "kmeans",
                                                           classes = classes, seed = 1)))
})

test_that("progress is reported only when asked for or in an interactive session", {
  n <- nrow(x)
  expect_equal(steps_of(leave_one_out(x, tree, progress = TRUE)), n)
  expect_equal(steps_of(leave_one_out(x, tree, progress = FALSE)), 0)
  expect_equal(steps_of(leave_one_out(x, tree)), if (interactive()) n else 0)
  # Without handlers of the user's, a short run shows no bar, and a
  # non-interactive one writes nothing at all.
  for (progress in list(TRUE, NULL)) {
    messages <- utils::capture.output(
      output <- utils::capture.output(loo <- leave_one_out(x, tree, progress = progress)),
      type = "message")
    expect_identical(c(output, messages), character(0))
  }
})

test_that("bad input stops with a message that names the argument", {
  errors <- list(
    list(quote(leave_one_out(x)), "`cluster_fun` must be given, not missing."),
    list(quote(leave_one_out(cluster_fun = tree)), "`x` must be given, not missing."),
    list(quote(leave_one_out(x, tree, progress = "yes")),
         "`progress` must be TRUE, FALSE or NULL, not \"yes\"."),
    list(quote(leave_one_out(x, tree, progress = NA)),
         "`progress` must be TRUE, FALSE or NULL, not NA."),
    list(quote(leave_one_out(x, function(y) stop("no."))),
         "`cluster_fun` failed on the data without observation 1: no."),
    list(quote(leave_one_out(x[1:3, ], function(y) if ("Alaska" %in% rownames(y)) 1 else stop("no Alaska"))),
         "`cluster_fun` failed on the data without observation 2: no Alaska.")
  )
  expect_errors(errors)
})

test_that("Ctrl-C as the bar appears stops the call, and the bar never claims work not done", {
  skip_if_not(Sys.info()[["sysname"]] == "Linux")
  skip_if(Sys.which("R") == "")
  skip_if(under_valgrind())
  lib <- dirname(system.file(package = "trovaMet"))
  # About 5 s of steps of 25 ms; the bar appears after 3 s. The last child
  # fails at observation 150 instead of being interrupted.
  child <- function(fails) c(
    sprintf(".libPaths(c(%s, .libPaths()))", deparse(lib)),
    "suppressMessages(library(trovaMet))",
    "x <- matrix(runif(400), 200, dimnames = list(1:200, NULL))",
    "f <- function(y) {",
    "  Sys.sleep(0.025)",
    if (fails) "  if (!'150' %in% rownames(y)) stop('no 150')",
    "  1L",
    "}",
    "cat('go', 'now\\n')",
    "r <- tryCatch({leave_one_out(x, f, progress = TRUE); 'finished'},",
    "  interrupt = function(e) 'interrupted', error = function(e) conditionMessage(e))",
    "cat('result', r, '\\n')")
  delays <- c(2.9, 3, 3.05, 3.1, 3.2, 3.4, NA)
  out <- replicate(length(delays), tempfile())
  pids <- vapply(seq_along(delays), function(i) {
    script <- tempfile(fileext = ".R")
    writeLines(child(is.na(delays[i])), script)
    as.integer(system(sprintf("R --interactive --vanilla --no-echo < %s > %s 2>&1 & echo $!",
                              shQuote(script), shQuote(out[i])), intern = TRUE))
  }, 0L)
  on.exit(for (pid in pids) tools::pskill(pid, tools::SIGKILL), add = TRUE)
  seen <- function(i, pattern) any(grepl(pattern, readLines(out[i], warn = FALSE)))
  started <- sent <- rep(NA_real_, length(delays))
  end <- Sys.time() + 60
  while (Sys.time() < end && !all(vapply(seq_along(out), seen, NA, "^result"))) {
    now <- as.double(Sys.time())
    for (i in seq_along(delays)) {
      if (is.na(started[i]) && seen(i, "^go now")) started[i] <- now
      if (!is.na(delays[i]) && is.na(sent[i]) && !is.na(started[i]) &&
          now >= started[i] + delays[i]) {
        tools::pskill(pids[i], tools::SIGINT)
        sent[i] <- now
      }
    }
    Sys.sleep(0.01)
  }
  texts <- lapply(out, readLines, warn = FALSE)
  for (i in seq_along(delays)) {
    text <- paste(texts[[i]], collapse = "\n")
    expected <- if (is.na(delays[i])) {
      "result `cluster_fun` failed on the data without observation 150: no 150."
    } else {
      "result interrupted"
    }
    expect_match(text, expected, fixed = TRUE, label = sprintf("child %d", i))
    expect_no_match(text, "100%", fixed = TRUE, label = sprintf("child %d", i))
  }
  # The bar did appear, with the time left, before the later interrupts.
  expect_match(paste(unlist(texts[6:7]), collapse = "\n"), "% +about .* left")
})
