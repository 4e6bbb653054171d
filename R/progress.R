#' Progress of long computations
#'
#' Every function of trovaMet that takes `progress` follows one rule. `TRUE`
#' reports progress, `FALSE` does not, and `NULL` is `TRUE` in an
#' interactive session only, which is what the default, `interactive()`,
#' says too; anything else is an error. Progress goes through the
#' progressr package: when you have chosen progressr handlers
#' ([progressr::handlers()]) they show it, inside
#' [progressr::with_progress()] or with global handlers on; otherwise a
#' text bar on the standard error with the share done and an estimate of
#' the time left appears once the work has taken 3 seconds. The steps are
#' the units of the work: blocks of rows of the distances, observations
#' left out, resamples or reference sets, and they come back from the
#' workers of the [future::plan()] too. Ctrl-C stops the call between two
#' steps, and the bar stays where the work stopped. The results never
#' depend on `progress`.
#'
#' @param progress Whether to report progress (see [trovaMet_progress]):
#'   `TRUE`, `FALSE`, or `NULL` for `TRUE` in an interactive session only;
#'   by default, `interactive()`.
#' @name trovaMet_progress
NULL

# `progress` as the user gave it, checked once by the exported function:
# TRUE or FALSE.
check_progress <- function(progress, call) {
  if (is.null(progress)) progress <- interactive()
  if (!isTRUE(progress) && !isFALSE(progress)) {
    abort("progress", "must be TRUE, FALSE or NULL", describe(progress), call = call)
  }
  progress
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
