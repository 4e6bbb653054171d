# The BioS column of cluster_validity() at n = 2000 with k-means for
# k = 2..6, under plan(sequential) and plan(multisession) on all cores:
# wall times, speed-ups, and a check that every plan gives identical
# results. leave_one_out() alone is timed too (the part the workers
# share), and so is the BioS index computed from its labellings (the part
# that stays in the session, on its threads): the single-threaded routine
# BioSIndexCpp, bios_index() on one thread and on every core, and the five
# clusterings in one threaded call, all with the same bits. Multisession
# runs twice: with R's default socket options, and with
# options(socketOptions = "no-delay").
# Run after tools/setup.sh bench:  Rscript bench/bios.R [workers]
# (TROVAMET_BENCH_N sets n; the default number of workers and threads is
# every core).
suppressPackageStartupMessages(library(trovaMet))
local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  source(file.path(if (length(file)) dirname(file[1]) else "bench", "common.R"))
})

args <- commandArgs(TRUE)
workers <- if (length(args)) as.integer(args[1]) else parallelly::availableCores()
n <- as.integer(Sys.getenv("TROVAMET_BENCH_N", "2000"))

# Four Gaussian classes in 5 dimensions; the classes are the known labelling.
set.seed(42)
centers <- matrix(rnorm(4 * 5, sd = 3), 4)
classes <- rep_len(1:4, n)
x <- scale(centers[classes, ] + matrix(rnorm(n * 5), n))
km_range <- function(y) {
  sapply(stats::setNames(2:6, 2:6), function(k) stats::kmeans(y, k, iter.max = 50)$cluster)
}
set.seed(2)
clusterings <- km_range(x)

# Every run starts from the same seed, so the results must be identical.
run <- function() {
  set.seed(1)
  loo <- timed(function() leave_one_out(x, km_range, progress = FALSE))
  set.seed(1)
  v <- timed(function() {
    cluster_validity(x, clusterings, classes = classes, cluster_fun = km_range,
                     indices = "bios")
  })
  list(loo = loo$value, bios = v$value$bios, t_loo = loo$time, t_bios = v$time)
}

# Starts the workers and loads trovaMet on each, untimed by run().
multisession <- function() {
  t <- time_once(function() {
    future::plan(future::multisession, workers = workers)
    leave_one_out(x[seq_len(4 * workers), ], km_range, progress = FALSE)
  })
  cat(sprintf("  %d workers started and warmed up in %.1f s\n", workers, t))
  run()
}

row <- function(label, s, p) {
  cat(sprintf("  %-32s sequential %6.2f s   multisession %6.2f s   speed-up %5.2f\n",
              label, s, p, s / p))
}

cat(sprintf("n = %d, k-means for k = 2..6; %d cores; load average before: %s\n",
            n, parallel::detectCores(), readLines("/proc/loadavg")))
future::plan(future::sequential)
seq_run <- run()
# The BioS index from the labellings, in the session.
m <- ncol(clusterings)
loo_j <- lapply(seq_len(m), function(j) lapply(seq_run$loo, function(l) l[, j]))
one_by_one <- function(f) vapply(seq_len(m), function(j) f(clusterings[, j], loo_j[[j]]), 0)
codes <- lapply(seq_len(m), function(j) clusterings[, j])
runs <- list(
  "BioSIndexCpp, one clustering at a time" = function() one_by_one(function(cl, loo) {
    trovaMet:::BioSIndexCpp(as.double(cl), as.double(classes), lapply(loo, as.double))
  }),
  "bios_index(threads = 1), one at a time" = function() {
    one_by_one(function(cl, loo) bios_index(cl, classes, loo, threads = 1))
  },
  "bios_index(threads = all), one at a time" = function() {
    one_by_one(function(cl, loo) bios_index(cl, classes, loo, threads = workers))
  },
  "bios_scores(threads = 1), all at once" = function() {
    trovaMet:::bios_scores(codes, classes, seq_run$loo, 1)
  },
  "bios_scores(threads = all), all at once" = function() {
    trovaMet:::bios_scores(codes, classes, seq_run$loo, workers)
  })
names(runs) <- sub("threads = all", paste("threads =", workers), names(runs))
timings <- lapply(runs, function(f) best_of(3, f))
ref <- timings[[1]]$value
if (!all(vapply(timings, function(r) identical(r$value, ref), NA)) ||
    !identical(seq_run$bios, ref)) {
  stop("the BioS index differs between its routines and thread counts", call. = FALSE)
}
cat(sprintf("BioS index of %d clusterings from the labellings, in the session (best of 3):\n", m))
for (label in names(timings)) {
  t <- timings[[label]]$time
  cat(sprintf("  %-44s %6.2f s   speed-up %5.2f\n", label, t, timings[[1]]$time / t))
}

for (no_delay in c(FALSE, TRUE)) {
  old <- options(socketOptions = if (no_delay) "no-delay")
  cat(if (no_delay) "socketOptions = \"no-delay\":\n" else "default socket options:\n")
  par_run <- multisession()
  future::plan(future::sequential)
  options(old)
  if (!identical(par_run$loo, seq_run$loo) || !identical(par_run$bios, seq_run$bios)) {
    stop("results disagree between plan(sequential) and plan(multisession)", call. = FALSE)
  }
  row("leave_one_out(x, km_range)", seq_run$t_loo, par_run$t_loo)
  row("cluster_validity(), BioS column", seq_run$t_bios, par_run$t_bios)
}
cat("identical leave-one-out labellings and BioS columns under every plan\n")
cat(sprintf("load average after: %s\n", readLines("/proc/loadavg")))
