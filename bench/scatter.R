# Benchmarks of the centroid and scatter indices against their peers, side
# by side in one run: the calls alternate round by round and the medians
# are compared.
# Run after tools/setup.sh bench:
#   Rscript bench/scatter.R [section ...] [threads=N]
# Sections: sklearn (calinski_harabasz() and davies_bouldin() at 10^6 x 10
# against scikit-learn's calinski_harabasz_score and davies_bouldin_score,
# Debian's python3-sklearn run by /usr/bin/python3; numpy's reductions,
# no BLAS), catalogue (the 18 clusterCrit criteria of the family at
# 4,000 x 10 against clusterCrit::intCriteria(), and at 10^6 x 10, where
# clusterCrit, single-threaded and O(n^2) whatever the criterion, is timed
# at 16,000 and scaled up by n^2); `cc_64000` (clusterCrit at 64,000, about
# a minute, to check the n^2 scaling) only when named.
# TROVAMET_BENCH_REPS sets the rounds (default 5).
suppressPackageStartupMessages(library(trovaMet))
local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  source(file.path(if (length(file)) dirname(file[1]) else "bench", "common.R"))
})

cli <- bench_args(c("sklearn", "catalogue"))
sections <- cli$sections
threads <- cli$threads
options(trovaMet.threads = threads)
reps <- bench_reps(5)

cat(sprintf("threads = %d, medians of %d alternating rounds; load: %s\n", threads, reps,
            system("uptime", intern = TRUE)))

clustered <- function(n, p, k, seed) {
  set.seed(seed)
  centres <- matrix(rnorm(k * p, sd = 3), k)
  l <- sample(k, n, replace = TRUE)
  list(x = centres[l, ] + matrix(rnorm(n * p), n), l = l)
}

cc_criteria <- c("Ball_Hall", "Banfeld_Raftery", "Calinski_Harabasz", "Davies_Bouldin",
                 "Det_Ratio", "Ksq_DetW", "Log_Det_Ratio", "Log_SS_Ratio", "PBM",
                 "Ratkowsky_Lance", "Ray_Turi", "Scott_Symons", "SD_Scat", "SD_Dis", "S_Dbw",
                 "Trace_W", "Trace_WiB", "Wemmert_Gancarski")
ours_names <- tolower(cc_criteria)
scatter_index_names <- trovaMet:::scatter_index_names

if ("sklearn" %in% sections && has_sklearn()) {
  f <- clustered(1e6, 10, 10, 1)
  fx <- tempfile()
  fl <- tempfile()
  writeBin(as.double(t(f$x)), fx)
  writeBin(as.integer(f$l), fl)
  script <- tempfile(fileext = ".py")
  # One timed call of each per run, after loading the data; prints
  # "ch_seconds db_seconds ch db".
  writeLines(c(
    "import time, numpy as np",
    "from sklearn.metrics import calinski_harabasz_score, davies_bouldin_score",
    sprintf("X = np.fromfile('%s').reshape(%d, %d)", fx, nrow(f$x), ncol(f$x)),
    sprintf("L = np.fromfile('%s', dtype=np.int32)", fl),
    "t = time.time(); ch = calinski_harabasz_score(X, L); t1 = time.time() - t",
    "t = time.time(); db = davies_bouldin_score(X, L); t2 = time.time() - t",
    "print(t1, t2, repr(float(ch)), repr(float(db)))"), script)
  times <- matrix(NA_real_, reps, 4, dimnames = list(NULL, c("ch", "sk_ch", "db", "sk_db")))
  for (r in seq_len(reps)) {
    ch <- timed(function() calinski_harabasz(f$l, f$x))
    db <- timed(function() davies_bouldin(f$l, f$x))
    out <- as.double(strsplit(system2(python, script, stdout = TRUE), " ")[[1]])
    agree("Calinski-Harabasz against scikit-learn", abs(ch$value - out[3]) <= 1e-9 * out[3])
    agree("Davies-Bouldin against scikit-learn", abs(db$value - out[4]) <= 1e-9 * out[4])
    times[r, ] <- c(ch$time, out[1], db$time, out[2])
  }
  unlink(c(fx, fl, script))
  med <- apply(times, 2, stats::median)
  report("calinski_harabasz(l, x), 10^6 x 10, 10 clusters", med[["ch"]],
         "sklearn", med[["sk_ch"]], 0.5)
  report("davies_bouldin(l, x), 10^6 x 10, 10 clusters", med[["db"]],
         "sklearn", med[["sk_db"]], 0.5)
}

if ("catalogue" %in% sections && has_peer("clusterCrit")) {
  f <- clustered(4000, 10, 8, 2)
  codes <- match(f$l, unique(f$l))
  ours <- trovaMet:::scatter_indices(codes, f$x, ours_names)
  peer <- unlist(clusterCrit::intCriteria(f$x, f$l, cc_criteria))
  same <- setdiff(ours_names, c("det_ratio", "ksq_detw", "log_det_ratio", "scott_symons",
                                "s_dbw"))
  agree("the scatter family against clusterCrit",
        isTRUE(all.equal(ours[same], peer[same], tolerance = 1e-9)))
  med <- alternate(list(function() trovaMet:::scatter_indices(codes, f$x, ours_names),
                        function() clusterCrit::intCriteria(f$x, f$l, cc_criteria)),
                   reps)$median
  report("scatter family (18 criteria), 4000 x 10, 8 clusters", med[1],
         "clusterCrit", med[2])
  # clusterCrit's cost grows as n^2 (it takes every pairwise distance):
  # its time at 16,000 scaled to 10^6.
  small <- clustered(16000, 10, 8, 3)
  t16 <- best_of(max(1, reps %/% 2), function() {
    clusterCrit::intCriteria(small$x, small$l, cc_criteria)
  })$time
  f <- clustered(1e6, 10, 8, 3)
  codes <- match(f$l, unique(f$l))
  t_ours <- alternate(list(function() trovaMet:::scatter_indices(codes, f$x, ours_names)),
                      reps)$median
  report("scatter family, 10^6 x 10 (clusterCrit: 16,000 x n^2)", t_ours,
         "clusterCrit est.", t16 * (1e6 / 16000)^2)
  # The family's share of the whole catalogue at the catalogue's sizes.
  for (n in c(30000, 1e5)) {
    f <- clustered(n, 10, 8, 5)
    codes <- match(f$l, unique(f$l))
    report(sprintf("scatter family, all %d indices, %d x 10", length(scatter_index_names), n),
           alternate(list(function() trovaMet:::scatter_indices(codes, f$x)), reps)$median)
  }
}

if ("cc_64000" %in% sections && has_peer("clusterCrit")) {
  for (n in c(16000, 64000)) {
    f <- clustered(n, 10, 8, 4)
    report(sprintf("clusterCrit, scatter family, %d x 10", n),
           time_once(function() clusterCrit::intCriteria(f$x, f$l, cc_criteria)))
  }
}
