# Every scheme that runs jobs on the future plan (the rows of the row
# engine, leave-one-out, the resamples, the gap statistic's reference sets)
# runs them one way: the same results under every plan, errors named by the
# argument and the job, one message for a worker that dies.

x <- scale(USArrests)[1:30, ]
km <- function(y) kmeans(y, 3)$cluster

# One call per scheme, each drawing random numbers.
scheme_results <- function() {
  set.seed(1)
  list(loo = leave_one_out(x, km, progress = FALSE),
       measures = stability_measures(x, k = 2:3, methods = "kmeans", seed = 1,
                                     progress = FALSE),
       stability = cluster_stability(x, k = 3, B = 3, seed = 2, progress = FALSE),
       strength = prediction_strength(x, k = 2:3, M = 3, seed = 3, progress = FALSE),
       consensus = consensus_clustering(x, k = 2:3, B = 3, seed = 4, progress = FALSE),
       gap = gap_statistic(x, k = 1:3, B = 3, seed = 5, progress = FALSE)$Tab,
       gap_fun = gap_statistic(x, k = 1:3, B = 3, method = function(y, k) kmeans(y, k)$cluster,
                               seed = 6, progress = FALSE)$Tab,
       rows = local({
         old <- options(trovaMet.futures = TRUE)
         on.exit(options(old))
         silhouettes(km(x), x = x, progress = FALSE)
       }))
}

test_that("every scheme gives the same results on one worker or two", {
  skip_on_cran()  # starts workers
  expect_same_on_workers(scheme_results)
})

test_that("a worker that dies stops every scheme with the same message, and new workers start", {
  skip_on_cran()  # starts workers, and takes some with it
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  session <- Sys.getpid()
  dies <- function(...) {
    if (Sys.getpid() != session) quit(save = "no")
    1
  }
  died <- paste0(
    "^`%s` did not finish: a worker of the future plan failed, most often because it died ",
    "[(]a crash, a kill or too little memory[)]; new workers were started, so there is no ",
    "need to set `future::plan[(][)]` again to start new workers; future reports: .*")
  cases <- list(list(quote(leave_one_out(x, dies, progress = FALSE)), "cluster_fun"),
                list(quote(gap_statistic(x, k = 1:3, B = 2, method = function(y, k) {
                  if (is.null(rownames(y))) dies() else km(y)
                }, progress = FALSE)), "method"),
                list(quote(gap_statistic(x, k = 1:3, B = 2, method = function(y, k) {
                  if (is.null(rownames(y))) tools::pskill(Sys.getpid(), tools::SIGKILL)
                  km(y)
                }, progress = FALSE)), "method"))
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_match(conditionMessage(e), sprintf(died, case[[2]]))
    expect_identical(conditionCall(e), case[[1]])
    # The plan works again without being set again, on both workers.
    pids <- future::value(lapply(1:2, function(i) future::future(Sys.getpid())))
    expect_length(unique(unlist(pids)), 2)
  }
})

test_that("Ctrl-C ends the jobs on the workers; the next future does not wait for them", {
  skip_on_cran()  # starts workers
  skip_if_not(Sys.info()[["sysname"]] == "Linux")
  skip_if(Sys.which("R") == "")
  skip_if(under_valgrind())
  lib <- dirname(system.file(package = "trovaMet"))
  out <- tempfile()
  pidfile <- tempfile()
  # Each call would compute for half a minute or more on its two workers.
  # The processes that compute it are the multisession workers, or the
  # forks that write their pids.
  child <- c(
    sprintf(".libPaths(c(%s, .libPaths()))", deparse(lib)),
    "suppressMessages(library(trovaMet))",
    "set.seed(1)",
    "x <- matrix(rnorm(1500 * 6), 1500)",
    sprintf("pidfile <- %s", deparse(pidfile)),
    "km <- function(y, k) {",
    "  cat(Sys.getpid(), '\\n', file = pidfile, append = TRUE)",
    "  kmeans(y, k, nstart = 10)$cluster",
    "}",
    "calls <- list(",
    "  gap = quote(gap_statistic(x, k = 1:10, B = 100, threads = 1, progress = FALSE)),",
    "  measures = quote(stability_measures(x, k = 2:6, methods = 'pam', threads = 1,",
    "                                      progress = FALSE)),",
    "  multicore = quote(gap_statistic(x, k = 1:10, B = 100, method = km, threads = 1,",
    "                                  progress = FALSE)))",
    "for (name in names(calls)) {",
    "  if (name == 'multicore') future::plan(future::multicore, workers = 2) else",
    "    future::plan(future::multisession, workers = 2)",
    "  pids <- unlist(future::value(lapply(1:2, function(i) future::future(Sys.getpid()))))",
    "  cat('go', name, '\\n')",
    "  r <- tryCatch(eval(calls[[name]]), interrupt = function(e) 'interrupted')",
    "  start <- Sys.time()",
    "  future::value(future::future(1))",
    "  waited <- as.double(difftime(Sys.time(), start, units = 'secs'))",
    "  if (name == 'multicore') pids <- setdiff(scan(pidfile, quiet = TRUE), Sys.getpid())",
    "  Sys.sleep(0.5)",
    "  state <- function(pid) {",
    "    stat <- file.path('/proc', pid, 'stat')",
    "    if (!file.exists(stat)) return('gone')",
    "    strsplit(sub('^.*[)] ', '', readLines(stat)), ' ')[[1]][1]",
    "  }",
    "  computing <- sum(!vapply(pids, state, '') %in% c('gone', 'Z', 'X'))",
    "  cat('result', name, if (is.character(r)) r else 'finished', waited, computing,",
    "      length(pids), '\\n')",
    "}",
    "cat('end\\n')")
  script <- tempfile(fileext = ".R")
  writeLines(child, script)
  command <- sprintf("R --interactive --vanilla --no-echo < %s > %s 2>&1 & echo $!",
                     shQuote(script), shQuote(out))
  pid <- as.integer(system(command, intern = TRUE))
  on.exit(tools::pskill(pid, tools::SIGKILL), add = TRUE)
  lines <- function() readLines(out, warn = FALSE)
  sent <- character(0)
  end <- Sys.time() + 240
  while (Sys.time() < end && !any(lines() == "end")) {
    go <- sub("^go ([a-z]+) *$", "\\1", grep("^go ", lines(), value = TRUE))
    for (name in setdiff(go, sent)) {
      Sys.sleep(1.5)  # the workers are computing
      tools::pskill(pid, tools::SIGINT)
      sent <- c(sent, name)
    }
    Sys.sleep(0.1)
  }
  results <- strsplit(sub(" *$", "", grep("^result ", lines(), value = TRUE)), " +")
  expect_identical(vapply(results, `[`, "", 2), c("gap", "measures", "multicore"))
  for (r in results) {
    expect_identical(r[3], "interrupted", label = r[2])
    expect_lt(as.double(r[4]), 3, label = paste("seconds to the next future after", r[2]))
    expect_identical(r[5], "0", label = paste("processes computing after", r[2]))
    expect_gte(as.integer(r[6]), 1)
  }
})
