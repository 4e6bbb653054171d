# Jobs on the workers of the future plan: the rows of the row engine, the
# leave-one-out clusterings, the resamples of the stability schemes and
# the reference sets of the gap statistic all run through run_jobs(), with
# one rule for seeds, progress, errors and dead workers.

# job(i, fun) for the jobs i = 1 .. n, on the workers of the current
# future::plan(), the results in the order of i.
#
# * One future per worker with its share of the jobs: each future costs a
#   round of messages (tens of ms on sockets), more than the balance it
#   buys. The job travels with its environment, whose data are meant to
#   travel: their size is no accident to guard against.
# * `seed`: NULL for jobs that draw no numbers; else, as future.apply's
#   `future.seed`, TRUE or an integer from which job i gets its own
#   L'Ecuyer-CMRG stream, so that every plan gives the same numbers.
# * `fun`: the user's function that the jobs call, if any: it is shipped
#   with the variables and packages it uses (which costs a search of its
#   globals); the package's own jobs are shipped as they are.
# * `progress`: a progressr step as each of jobs 1 .. `steps` ends (see
#   with_steps()); on_step(done, seconds) hears of them.
# * `what(i)` names job i in messages: an error in it stops the call with
#   "`arg` failed on WHAT: MESSAGE". Without `what`, errors come as they
#   are (the routines' own).
# * A worker that dies, or lacks a package, stops the call with one
#   message that names `arg`.
run_jobs <- function(n, job, arg, call, label, seed = NULL, fun = NULL, progress = FALSE,
                     steps = n, on_step = NULL, what = NULL) {
  run <- function(step) {
    future.apply::future_lapply(
      seq_len(n), job_on_worker(job, fun, step, steps, !is.null(what)), future.seed = seed,
      future.globals = if (is.null(fun)) list() else TRUE,
      future.packages = "trovaMet", future.scheduling = 1,
      future.label = paste0(label, "-%d"))
  }
  old <- options(future.globals.maxSize = Inf)
  on.exit(options(old), add = TRUE)
  start <- function() {
    if (progress) return(with_steps(steps, run, on_step))
    # Without a bar, only steps in this process are heard: a progressor's
    # steps relayed from workers cannot be muffled.
    if (!is.null(on_step) && inherits(future::plan("next"), "sequential")) {
      return(run(counted_steps(on_step)))
    }
    run(NULL)
  }
  lead <- if (is.null(what)) "could not be processed" else "did not finish"
  tryCatch(
    start(),
    trovaMet_job_error = function(e) {
      abort(arg, failed_on(what(e$job), conditionMessage(e)), call = call)
    },
    FutureError = function(e) {
      abort(arg, paste0(lead, ": a worker of the future plan failed, most often because ",
                        "it died (a crash, a kill or too little memory)"),
            detail = paste("set `future::plan()` again to start new workers; future reports:",
                           sub("[.]$", "", conditionMessage(e))),
            call = call)
    },
    packageNotFoundError = function(e) {
      abort(arg, paste0(lead, ": a worker of the future plan lacks a package"),
            detail = paste("install trovaMet, the version of this session, where the",
                           "workers run; R reports:", sub("[.]$", "", conditionMessage(e))),
            call = call)
    })
}

# What a worker calls for job i: the job, its error carrying
# i when `named`, then a progress step. A closure over `fun`, so that the
# future framework finds and ships what `fun` uses.
job_on_worker <- function(job, fun, step, steps, named) {
  force(job)
  force(fun)
  force(step)
  force(steps)
  force(named)
  function(i) {
    out <- if (!named) job(i, fun) else tryCatch(job(i, fun), error = function(e) {
      stop(structure(class = c("trovaMet_job_error", "error", "condition"),
                     list(message = conditionMessage(e), call = NULL, job = i)))
    })
    if (!is.null(step) && i <= steps) step()
    out
  }
}

# The one form of a clustering's failure: "failed on WHAT: MESSAGE".
failed_on <- function(what, message) {
  sprintf("failed on %s: %s", what, sub("[.]$", "", message))
}

# cluster_fun(data) in this session, an error in it named as `arg` failing
# on `what`, as run_jobs() names one on a worker.
cluster_on <- function(cluster_fun, data, arg, what, call) {
  tryCatch(cluster_fun(data), error = function(e) {
    abort(arg, failed_on(what, conditionMessage(e)), call = call)
  })
}
