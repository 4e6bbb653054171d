# Exact neighbours against scikit-learn's brute force on a threaded
# OpenBLAS, and the indices from a `dist` against the same from the data,
# side by side in one run: the calls alternate round by round and the
# medians are compared. Run after tools/setup.sh bench (which unpacks
# Debian's libopenblas0-pthread into bench/.cache/):
#   Rscript bench/neighbours.R [nn] [dist] [threads=N]
# scikit-learn is Debian's python3-sklearn under /usr/bin/python3, with that
# OpenBLAS on its library path and OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE
# unset, for its command only; R's BLAS is left alone.
suppressPackageStartupMessages(library(trovaMet))
here <- local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  if (length(file)) dirname(file[1]) else "bench"
})
source(file.path(here, "common.R"))

cli <- bench_args(c("nn", "dist"))
sections <- cli$sections
threads <- cli$threads
reps <- bench_reps(5)
report_layout$label <- 46
cat(sprintf("threads = %d; %d rounds; load: %s\n", threads, reps,
            system("uptime", intern = TRUE)))

openblas <- file.path(here, ".cache", "openblas", "usr", "lib", "x86_64-linux-gnu",
                      "openblas-pthread")
sklearn_found <- has_sklearn()
if (sklearn_found && !dir.exists(openblas)) {
  cat("no threaded OpenBLAS in", openblas, "(tools/setup.sh bench unpacks it)\n")
  sklearn_found <- FALSE
}

# Runs a Python snippet with the threaded OpenBLAS, on X (and the file
# `out` to write to) read from files; its standard output.
python_run <- function(code, x = NULL, out = "") {
  fx <- tempfile()
  if (!is.null(x)) writeBin(as.double(t(x)), fx)
  script <- tempfile(fileext = ".py")
  writeLines(c(
    "import sys, time, numpy as np",
    if (!is.null(x)) sprintf("X = np.fromfile('%s').reshape(%d, %d)", fx, nrow(x), ncol(x)),
    sprintf("OUT = '%s'", out), code), script)
  on.exit(unlink(c(fx, script)))
  system2("env", c("-u", "OPENBLAS_CORETYPE", "-u", "OPENBLAS_L2_SIZE",
                   paste0("LD_LIBRARY_PATH=", openblas), python, script), stdout = TRUE)
}

if (sklearn_found) {
  cat("scikit-learn's BLAS:", python_run(c(
    "import threadpoolctl",
    "b = [i for i in threadpoolctl.threadpool_info() if i['user_api'] == 'blas'][0]",
    "print(b['internal_api'], b['version'], b['threading_layer'], b['num_threads'], 'threads')")),
    "\n")
}

if ("nn" %in% sections && sklearn_found) {
  for (shape in list(c(20000, 100), c(100000, 20))) {
    set.seed(shape[2])
    x <- matrix(rnorm(prod(shape)), shape[1])
    label <- sprintf("nearest_neighbours(x, 10), %d x %d", shape[1], shape[2])
    ours <- function() nearest_neighbours(x, 10, threads = threads)
    fx <- tempfile()
    writeBin(as.double(t(x)), fx)
    index_file <- tempfile()
    # One fit and query a round, timed inside Python (its start and the
    # reading of X are not counted); the indices of the last round kept.
    peer <- function() {
      out <- python_run(c(
        sprintf("X = np.fromfile('%s').reshape(%d, %d)", fx, shape[1], shape[2]),
        "from sklearn.neighbors import NearestNeighbors",
        "t = time.time()",
        "nn = NearestNeighbors(n_neighbors=11, algorithm='brute', n_jobs=-1).fit(X)",
        "D, I = nn.kneighbors(X)",
        "t = time.time() - t",
        "I.astype(np.int32).tofile(OUT)",
        "print(t)"), out = index_file)
      as.double(out[length(out)])
    }
    t_ours <- numeric(reps)
    t_peer <- numeric(reps)
    for (r in seq_len(reps)) {
      run <- timed(ours)
      t_ours[r] <- run$time
      t_peer[r] <- peer()
    }
    theirs <- matrix(readBin(index_file, "integer", prod(shape) / shape[2] * 11),
                     ncol = 11, byrow = TRUE)[, -1] + 1L
    cat(sprintf("%s: rows the same as scikit-learn's %.6f\n", label,
                mean(rowSums(run$value == theirs) == 10)))
    report(label, stats::median(t_ours), "sklearn brute", stats::median(t_peer), 0.5)
    unlink(c(fx, index_file))
    rm(x, run)
  }
}

if ("dist" %in% sections) {
  set.seed(20000)
  n <- 20000
  centres <- matrix(rnorm(10 * 10, sd = 3), 10)
  l <- sample(10, n, replace = TRUE)
  x <- centres[l, ] + matrix(rnorm(n * 10), n)
  d <- dist(x)
  # dist()'s last bits differ from ours: the values agree, not the bits.
  agree("silhouette from a dist and from x", isTRUE(all.equal(
    silhouette_width(l, d, threads = threads), silhouette_width(l, x = x, threads = threads),
    tolerance = 1e-12)))
  for (index in c("silhouette_width", "dunn_index")) {
    f <- match.fun(index)
    med <- alternate(list(function() f(l, d, threads = threads),
                          function() f(l, x = x, threads = threads)), reps)$median
    report(sprintf("%s(l, d), dist, n = %d", index, n), med[1], "the same from x", med[2], 1)
  }
}
