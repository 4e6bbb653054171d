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
# * Jobs still running when the call ends early (Ctrl-C, an error, a dead
#   worker) are given up (give_up_jobs()), so that the next call neither
#   waits for them nor finds a dead worker.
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
  before <- registered_futures()
  finished <- FALSE
  on.exit(if (!finished) suspendInterrupts(give_up_jobs(label, before)), add = TRUE)
  out <- tryCatch(
    start(),
    trovaMet_job_error = function(e) {
      abort(arg, failed_on(what(e$job), conditionMessage(e)), call = call)
    },
    FutureError = function(e) {
      finished <<- TRUE
      renewed <- suspendInterrupts(give_up_jobs(label, before, renew = TRUE))
      abort(arg, paste0(lead, ": a worker of the future plan failed, most often because ",
                        "it died (a crash, a kill or too little memory)"),
            detail = paste0(if (renewed) "new workers were started, so there is no need to ",
                            "set `future::plan()` again to start new workers; future reports: ",
                            sub("[.]$", "", conditionMessage(e))),
            call = call)
    },
    packageNotFoundError = function(e) {
      abort(arg, paste0(lead, ": a worker of the future plan lacks a package"),
            detail = paste("install trovaMet, the version of this session, where the",
                           "workers run; R reports:", sub("[.]$", "", conditionMessage(e))),
            call = call)
    })
  finished <- TRUE
  out
}

#' @rdname trovaMet_progress
#' @section Ctrl-C and the workers of the future plan: Ctrl-C, an error or
#'   a worker that dies ends the jobs of the call that are still running
#'   on the workers of the [future::plan()], so that nothing computes on
#'   for a call that has ended and the next future does not wait for it:
#'   the forked processes of a `multicore` plan are killed; so are the
#'   workers of a `multisession` or `cluster` plan that run on this
#'   computer, and the plan gets new workers (the next call waits a second
#'   or two for them to start, not for the abandoned work). Workers on
#'   other computers finish the job they are on and then stop; a plan made
#'   of a cluster object of yours (`future::plan(future::cluster, workers =
#'   cl)`) keeps its workers, which finish their jobs before they take
#'   new ones. A sequential plan computes in the session, where Ctrl-C
#'   stops it.
#' @name trovaMet_progress
NULL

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
# on `what`, as run_jobs() names one on a worker; `detail`, if any, says
# what to do.
cluster_on <- function(cluster_fun, data, arg, what, call, detail = NULL) {
  tryCatch(cluster_fun(data), error = function(e) {
    abort(arg, failed_on(what, conditionMessage(e)), detail = detail, call = call)
  })
}

# Giving up jobs. future 1.31 cannot cancel a future, and a worker left
# computing holds its place: the next future on the plan waits for it
# (minutes after an interrupted gap statistic) and it outlives the
# session. So the futures of this call (labelled `label`-i, not among
# those registered `before` it) that have no result yet are ended: the
# processes of multicore futures and of local cluster workers are killed
# and the futures leave future's registry; a cluster plan then gets new
# workers (`renew` asks for them even when none was killed, after a
# worker died). Workers that are a cluster object of the user's, which
# the plan cannot start again, are left alone, as are other backends;
# sequential futures have their results. TRUE when new workers started.
give_up_jobs <- function(label, before, renew = FALSE) {
  ours <- setdiff_futures(registered_futures(), before)
  ours <- Filter(function(f) grepl(paste0("^", label, "-[0-9]+$"), f$future$label %||% ""), ours)
  strategies <- future::plan("list")
  top <- strategies[[1]]
  renewable <- inherits(top, "cluster") && !inherits(formals(top)$workers, "cluster")
  for (entry in ours) {
    f <- entry$future
    if (is.null(f$result)) {
      # A future left in the registry keeps its worker from new futures,
      # which would otherwise read its late result as theirs.
      if (inherits(f, "MulticoreFuture")) {
        end_fork(f)
      } else if (inherits(f, "ClusterFuture") && renewable) {
        end_worker(f)
        renew <- TRUE
      } else {
        next
      }
    }
    tryCatch(future_registry()(entry$where, action = "remove", future = f, earlySignal = FALSE),
             error = function(e) NULL)
  }
  if (!(renew && renewable)) return(FALSE)
  future::plan(strategies)
  TRUE
}

# Kills the forked child of a multicore future and reaps it, which would
# otherwise count as a core in use.
end_fork <- function(f) {
  if (!is.integer(f$job$pid)) return()
  tools::pskill(f$job$pid, tools::SIGKILL)
  tryCatch(parallel::mccollect(f$job, wait = TRUE), error = function(e) NULL)
}

# Kills the worker of a cluster future when it runs on this computer: a
# pid is only meaningful on the host that reported it. A remote worker
# goes on to the end of its job, then finds its session gone.
end_worker <- function(f) {
  node <- tryCatch(f$workers[[f$node]], error = function(e) NULL)
  if (!is.null(node) && isTRUE(attr(node$host, "localhost")) &&
      is.integer(node$session_info$process$pid)) {
    parallelly::killNode(node, signal = tools::SIGKILL)
  }
}

# The futures that future's registries hold, each with the name of its
# registry: future 1.31 keeps the futures it has launched and not yet
# collected there, one registry per backend and set of workers.
registered_futures <- function() {
  db <- tryCatch(get("db", envir = environment(future_registry())), error = function(e) NULL)
  if (!is.list(db)) return(list())
  out <- list()
  for (where in names(db)) {
    for (f in db[[where]]) out[[length(out) + 1L]] <- list(where = where, future = f)
  }
  out
}

future_registry <- function() get("FutureRegistry", envir = asNamespace("future"))

# The entries of `now` whose futures are not in `before`.
setdiff_futures <- function(now, before) {
  Filter(function(entry) {
    !any(vapply(before, function(b) identical(b$future, entry$future), NA))
  }, now)
}
