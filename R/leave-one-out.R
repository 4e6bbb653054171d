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
#' quotes the future framework; set the plan again to get new workers.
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
#' @param progress Whether to report progress: `TRUE`, `FALSE`, or `NULL`
#'   (the default) for `TRUE` in an interactive session only.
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
leave_one_out <- function(x, cluster_fun, progress = NULL) {
  call <- user_call()
  check_given(c("x", "cluster_fun"), call)
  x <- as_data_matrix(x, "x", call)
  if (!is.function(cluster_fun)) {
    abort("cluster_fun", "must be a function", describe(cluster_fun), call = call)
  }
  n <- nrow(x)
  if (n < 2) abort("x", "must have at least 2 rows", n, call = call)
  if (is.null(progress)) progress <- interactive()
  if (!isTRUE(progress) && !isFALSE(progress)) {
    abort("progress", "must be TRUE, FALSE or NULL", describe(progress), call = call)
  }
  loo_run(x, cluster_fun, progress, "cluster_fun", call)
}

# leave_one_out() for checked arguments: `arg` names what clusters in
# messages (`cluster_fun`, or the `methods` of cluster_validity());
# on_step(done, seconds) hears of every observation done.
loo_run <- function(x, cluster_fun, progress, arg, call, on_step = NULL) {
  n <- nrow(x)
  run <- function(step) {
    # One block of observations per worker: each future costs a round of
    # messages (tens of ms on sockets), more than the balance it buys.
    future.apply::future_lapply(
      seq_len(n), cluster_without(x, cluster_fun, step), future.seed = TRUE,
      future.scheduling = 1, future.label = "leave_one_out-%d")
  }
  tryCatch(
    if (progress) {
      with_steps(n, run, on_step)
    } else if (!is.null(on_step) && inherits(future::plan("next"), "sequential")) {
      # Without a bar, only steps in this process are heard: a progressor's
      # steps relayed from workers cannot be muffled.
      run(counted_steps(on_step))
    } else {
      run(NULL)
    },
    trovaMet_left_out_error = function(e) {
      abort(arg, failed_on(sprintf("the data without observation %d", e$observation),
                           conditionMessage(e)), call = call)
    },
    FutureError = function(e) worker_died(arg, e, call)
  )
}

# The one message of a worker of the future plan that failed.
worker_died <- function(arg, e, call) {
  abort(arg, paste("did not finish: a worker of the future plan failed,",
                   "most often because it died (a call to quit(), a crash or a kill)"),
        detail = paste("set `future::plan()` again to start new workers; future reports:",
                       sub("[.]$", "", conditionMessage(e))),
        call = call)
}

# The one form of a clustering's failure: "failed on WHAT: MESSAGE".
failed_on <- function(what, message) {
  sprintf("failed on %s: %s", what, sub("[.]$", "", message))
}

# cluster_fun(data), an error in it named as `arg` failing on `what`.
cluster_on <- function(cluster_fun, data, arg, what, call) {
  tryCatch(cluster_fun(data), error = function(e) {
    abort(arg, failed_on(what, conditionMessage(e)), call = call)
  })
}

# What a worker calls for observation i; an error carries the observation.
# A closure over `cluster_fun`, so that the future framework finds and
# ships the variables and packages `cluster_fun` uses.
cluster_without <- function(data, cluster_fun, step) {
  force(data)
  force(cluster_fun)
  force(step)
  function(i) {
    out <- tryCatch(cluster_fun(data[-i, , drop = FALSE]), error = function(e) {
      stop(structure(class = c("trovaMet_left_out_error", "error", "condition"),
                     list(message = conditionMessage(e), call = NULL, observation = i)))
    })
    if (!is.null(step)) step()
    out
  }
}

# Runs run(step) with a progressr step per unit of work. The user's
# handlers show it when they chose some; otherwise this package's text bar
# (with the time left) once the work has taken 3 seconds. on_step(done,
# seconds) hears of every step of this call's progressor (steps of an
# earlier call, relayed late by a worker, are not counted).
#
# progressr::with_progress() is not used for the bar: its calling handlers
# take every condition that passes, interrupts included, to buffer them and
# invoke a "muffle" restart, so nothing of it should stand between Ctrl-C
# and the user; and it finished the bar at 100% on an interrupt or an error.
with_steps <- function(n, run, on_step = NULL) {
  chosen <- !is.null(getOption("progressr.handlers")) ||
    isTRUE(progressr::handlers(global = NA))
  start <- Sys.time()
  done <- 0
  owner <- NULL
  bar <- if (!chosen) text_bar(n)
  if (!is.null(bar)) on.exit(bar$close(), add = TRUE)
  hear <- function(p) {
    if (is.null(owner) && identical(p$type, "initiate")) owner <<- p$progressor_uuid
    if (identical(p$type, "update") && identical(p$progressor_uuid, owner)) {
      done <<- done + p$amount
      seconds <- as.double(difftime(Sys.time(), start, units = "secs"))
      if (!is.null(on_step)) on_step(done, seconds)
      if (!is.null(bar)) bar$update(done, seconds)
    }
    # Steps relayed from a future's worker come without the restart.
    muffle <- Filter(function(r) identical(r$name, "muffleProgression"), computeRestarts(p))
    if (!chosen && length(muffle)) invokeRestart(muffle[[1]])
  }
  withCallingHandlers(run(progressr::progressor(steps = n, enable = TRUE)),
                      progression = hear)
}

# A step function that tells on_step(done, seconds) of every step.
counted_steps <- function(on_step) {
  start <- Sys.time()
  done <- 0
  function() {
    done <<- done + 1
    on_step(done, as.double(difftime(Sys.time(), start, units = "secs")))
  }
}

# A text bar on stderr that appears after 3 seconds, shows the share done
# and an estimate of the time left, and on close stays where the work
# stopped (never 100% for work not done).
text_bar <- function(n, after = 3) {
  shown <- FALSE
  last <- -Inf
  width <- max(10, min(40, getOption("width", 80) - 30))
  update <- function(done, seconds) {
    if (seconds < after || (seconds - last < 0.2 && done < n)) return(invisible())
    last <<- seconds
    shown <<- TRUE
    filled <- floor(width * done / n)
    left <- if (done > 0) seconds * (n - done) / done else NA
    cat(sprintf("\r|%s%s| %3d%%  %s", strrep("=", filled), strrep(" ", width - filled),
                floor(100 * done / n),
                if (done >= n) sprintf("%-20s", paste("done in", duration(seconds))) else
                  sprintf("%-20s", paste("about", duration(left), "left"))),
        file = stderr())
  }
  close <- function() if (shown) cat("\n", file = stderr())
  list(update = update, close = close)
}

# Seconds as people read them: "40 s", "3 min 5 s", "2 h 10 min".
duration <- function(seconds) {
  if (is.na(seconds)) return("?")
  s <- round(seconds)
  if (s < 60) return(sprintf("%d s", s))
  if (s < 3600) return(sprintf("%d min %d s", s %/% 60, s %% 60))
  sprintf("%d h %d min", s %/% 3600, (s %% 3600) %/% 60)
}
