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
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  here <- scheme_results()
  future::plan(future::multisession, workers = 2)
  there <- scheme_results()
  for (name in names(here)) expect_identical(there[[name]], here[[name]], label = name)
})

test_that("a worker that dies stops every scheme with the same message", {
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
    "[(]a crash, a kill or too little memory[)]; set `future::plan[(][)]` again to start ",
    "new workers; future reports: .*")
  cases <- list(list(quote(leave_one_out(x, dies, progress = FALSE)), "cluster_fun"),
                list(quote(gap_statistic(x, k = 1:3, B = 2, method = function(y, k) {
                  if (is.null(rownames(y))) dies() else km(y)
                }, progress = FALSE)), "method"))
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_match(conditionMessage(e), sprintf(died, case[[2]]))
    expect_identical(conditionCall(e), case[[1]])
    future::plan(future::multisession, workers = 2)
  }
})
