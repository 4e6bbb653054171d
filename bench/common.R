# What the benchmarks share: the timers, the side-by-side runs, the lines
# that give a time beside its peer's and their ratio, and the checks for
# peers and scikit-learn. Each bench file sources it from its own folder.

# The command line of a bench file: the sections named (or `default`), and
# threads=N (or every core).
bench_args <- function(default) {
  args <- commandArgs(TRUE)
  opt <- grep("=", args, value = TRUE)
  sections <- setdiff(args, opt)
  threads <- as.integer(sub("threads=", "", grep("^threads=", opt, value = TRUE)))
  list(sections = if (length(sections)) sections else default,
       threads = if (length(threads)) threads else as.integer(parallelly::availableCores()))
}

# The runs of each measurement: TROVAMET_BENCH_REPS, or the file's default.
bench_reps <- function(default) as.integer(Sys.getenv("TROVAMET_BENCH_REPS", default))

# f()'s value and the seconds it took, after a garbage collection so that
# an earlier call's garbage is not counted.
timed <- function(f) {
  gc(FALSE)
  started <- proc.time()[["elapsed"]]
  value <- f()
  list(time = proc.time()[["elapsed"]] - started, value = value)
}

time_once <- function(f) timed(f)$time

# The value and the best time of n runs: other work on the machine slows
# single runs.
best_of <- function(n, f) {
  runs <- lapply(seq_len(n), function(r) timed(f))
  list(value = runs[[n]]$value, time = min(vapply(runs, `[[`, 0, "time")))
}

# Runs the functions in turn, `reps` rounds, so that a slow spell of the
# machine falls on all of them alike: the median seconds of each, and (with
# keep) the values of the last round.
alternate <- function(fns, reps, keep = FALSE) {
  t <- matrix(NA_real_, reps, length(fns))
  values <- vector("list", length(fns))
  for (r in seq_len(reps)) {
    for (i in seq_along(fns)) {
      run <- timed(fns[[i]])
      t[r, i] <- run$time
      if (keep) values[[i]] <- run$value
      rm(run)
    }
  }
  list(median = apply(t, 2, stats::median), values = values)
}

# The widths and digits of report()'s lines; a file may set its own.
report_layout <- list(label = 52, digits = 3, peer = 16)

# One line: our time, or ours beside a peer's and their ratio; with the
# target (a time alone, a ratio beside a peer) where there is one.
report <- function(label, mo, peer_name = NULL, mp = NA, target = NA,
                   layout = report_layout) {
  time <- paste0("%8.", layout$digits, "f s")
  if (is.null(peer_name)) {
    cat(sprintf(paste0("%-*s ours ", time, "%s\n"), layout$label, label, mo,
                if (is.na(target)) "" else sprintf("   target < %g s", target)))
  } else {
    cat(sprintf(paste0("%-*s ours ", time, "   %-*s ", time, "   ratio %6.3f%s\n"),
                layout$label, label, mo, layout$peer, peer_name, mp, mo / mp,
                if (is.na(target)) "" else sprintf("   target <= %g", target)))
  }
}

agree <- function(what, ok) if (!isTRUE(ok)) stop("results disagree: ", what, call. = FALSE)

# Whether the peer is installed; if not, a line says so, and the caller
# skips what needs it.
has_peer <- function(pkg) {
  if (requireNamespace(pkg, quietly = TRUE)) return(TRUE)
  cat(pkg, "not installed\n")
  FALSE
}

# scikit-learn is Debian's python3-sklearn, run by /usr/bin/python3. Whether
# it is there; if not, a line says so, and the caller skips what needs it.
python <- "/usr/bin/python3"
has_sklearn <- function() {
  if (file.exists(python) &&
      system2(python, c("-c", shQuote("import sklearn")), stdout = FALSE, stderr = FALSE) == 0)
    return(TRUE)
  cat("scikit-learn not installed\n")
  FALSE
}
