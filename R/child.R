# Foreign code that never checks for interrupts (the Fortran of
# stats::hclust(), fastcluster's C++) runs, on large inputs, in a forked
# child while this process waits for it in slices of 0.1 s, between which
# R hears Ctrl-C. However the wait ends the child is killed and reaped.

# The fewest observations whose trees are built in a child: below, a tree
# takes well under a second and the fork would cost more than it saves.
child_min <- 2000L

# fun() run in a forked child, its result (or error) brought back as it
# was, bit for bit; run here where forks are unavailable or unsafe (Windows,
# RStudio: parallelly's rule, as for a multicore plan).
run_in_child <- function(fun) {
  if (!parallelly::supportsMulticore()) return(fun())
  job <- parallel::mcparallel(fun(), silent = TRUE, mc.set.seed = FALSE)
  done <- FALSE
  on.exit(if (!done) {
    tools::pskill(job$pid, tools::SIGKILL)
    suppressWarnings(parallel::mccollect(job, wait = TRUE))
  })
  repeat {
    # A child that died leaves no result, which mccollect() warns of.
    out <- suppressWarnings(parallel::mccollect(job, wait = FALSE, timeout = 0.1))
    if (!is.null(out)) break
  }
  done <- TRUE
  value <- out[[1]]
  if (is.null(value)) stop("the child process building the tree ended without a result")
  if (inherits(value, "try-error")) stop(attr(value, "condition"))
  value
}
