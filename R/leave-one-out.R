#' Leave-one-out clusterings
#'
#' Clusters the data once without each observation, as the BioS index
#' needs: element i is `cluster_fun(x[-i, ])`. The n calls run as futures,
#' on the workers of the user's [future::plan()], in one R process by
#' default.
#'
#' @section Parallel and distributed runs:
#' The calls run wherever the current [future::plan()] sends them, and
#' [cluster_validity()] runs its BioS index the same way. The default plan,
#' `sequential`, runs them one after another in the R session. To use the
#' cores of this computer, set `future::plan(future::multisession)` (or
#' `workers = 4` for four of them) before the call; to use other computers
#' reachable by SSH, `future::plan(future::cluster, workers = c("host1",
#' "host2"))`; on a Slurm, SGE or LSF scheduler, a plan of the
#' future.batchtools package, such as
#' `future::plan(future.batchtools::batchtools_slurm)`. The observations
#' are split into one block per worker, sent to the workers with `x` and
#' `cluster_fun` (with the variables `cluster_fun` uses, and everything in
#' its environment), so every worker needs trovaMet and the packages that
#' `cluster_fun` calls. On socket workers (`multisession`, `cluster`),
#' `options(socketOptions = "no-delay")` before `future::plan()` saves tens
#' of milliseconds per message to a worker.
#'
#' Random numbers do not depend on the plan: each observation gets its own
#' stream of the L'Ecuyer-CMRG generator, drawn from the session's
#' generator when the call starts. After the same [set.seed()], a
#' `cluster_fun` that draws random numbers (such as [stats::kmeans()])
#' returns the same labellings under every plan and number of workers, and
#' the session's generator moves on with each call. The labellings differ from
#' those of a plain loop over the observations with the session's
#' generator.
#'
#' An error in `cluster_fun` stops the call with its message and the
#' observation that was left out. A worker that dies (for instance when
#' `cluster_fun` calls [quit()]) stops it with an error that says so and
#' quotes the future framework; the plan then gets new workers (see
#' [trovaMet_progress] for what Ctrl-C ends).
#'
#' @section Progress:
#' Progress is reported through the progressr package, one step per
#' observation. When you have chosen progressr handlers
#' ([progressr::handlers()]) they show it, inside
#' [progressr::with_progress()] or with global handlers on; otherwise a
#' text bar with the share done and an estimate of the time left appears
#' once the work has taken 3 seconds. Ctrl-C stops the call between two
#' observations, and the bar stays where the work stopped.
#'
#' @param x The data, one observation per row (a numeric matrix or a data
#'   frame of numeric columns, finite values), at least 2 rows.
#' @param cluster_fun A function that takes data with observations in rows
#'   and returns their labels (or several clusterings of them).
#' @inheritParams trovaMet_progress
#' @return A list with one element per row of `x`; element i is what
#'   `cluster_fun` returned for the data without row i, typically a label
#'   vector of length `nrow(x) - 1`.
#' @seealso [bios_index()], [cluster_validity()]; [future::plan()] and
#'   [future.apply::future_lapply()], which run the calls.
#' @examples
#' x <- scale(USArrests)[1:10, ]
#' loo <- leave_one_out(x, function(y) cutree(hclust(dist(y)), k = 2))
#' loo[[1]]
#' \donttest{
#' # The same labellings from two background R sessions.
#' old <- future::plan(future::multisession, workers = 2)
#' set.seed(1)
#' km <- leave_one_out(x, function(y) kmeans(y, 2)$cluster)
#' future::plan(old)
#' }
#' @export
leave_one_out <- function(x, cluster_fun, progress = interactive()) {
  call <- user_call()
  check_given(c("x", "cluster_fun"), call)
  x <- as_data_matrix(x, "x", call)
  if (!is.function(cluster_fun)) {
    abort("cluster_fun", "must be a function", describe(cluster_fun), call = call)
  }
  n <- nrow(x)
  if (n < 2) abort("x", "must have at least 2 rows", n, call = call)
  progress <- check_progress(progress, call)
  loo_run(x, cluster_fun, progress, "cluster_fun", call)
}

# leave_one_out() for checked arguments: `arg` names what clusters in
# messages (`cluster_fun`, or the `methods` of cluster_validity());
# on_step(done, seconds) hears of every observation done.
loo_run <- function(x, cluster_fun, progress, arg, call, on_step = NULL) {
  run_jobs(nrow(x), left_out_job(x), arg, call, "leave_one_out", seed = TRUE,
           fun = cluster_fun, progress = progress, on_step = on_step,
           what = function(i) sprintf("the data without observation %d", i))
}

# Job i of leave_one_out(): the user's clustering of the data without row i.
left_out_job <- function(x) {
  force(x)
  function(i, fun) fun(x[-i, , drop = FALSE])
}
