# Stability by resampling, side by side with the peers:
# * cluster_stability(method = "hclust", hclust_method = "ward.D2") at
#   n = 3,000, B = 40 on 8 multisession workers against
#   fpc::clusterboot(clustermethod = hclustCBI, method = "ward.D2",
#   scaling = FALSE) (one process: clusterboot has no parallel mode);
#   target ratio <= 0.2;
# * stability_measures() against clValid(validation = "stability") at
#   n = 2,000 (hierarchical, average linkage: the numbers must agree),
#   sequential and on the workers;
# * consensus_clustering() at n = 20,000, k = 3:5, B = 20 and at 10^5,
#   B = 50 (k-means: its consensus matrix would take 3.2 GB and 80 GB):
#   time and peak memory of this session and of the workers.
# Medians of interleaved runs (TROVAMET_BENCH_REPS, default 3 for the
# first two); the machine is shared, so figures are noisy.
# Run:  Rscript bench/stability.R [workers]  (TROVAMET_BENCH_BIG=0 skips 10^5)
suppressPackageStartupMessages(library(trovaMet))
local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  source(file.path(if (length(file)) dirname(file[1]) else "bench", "common.R"))
})

args <- commandArgs(TRUE)
workers <- if (length(args)) as.integer(args[1]) else 8L
reps <- bench_reps(3)
threads <- min(8L, parallelly::availableCores())

# Gaussian classes in 5 dimensions.
make_data <- function(n, classes = 4, seed = 42) {
  set.seed(seed)
  centers <- matrix(rnorm(classes * 5, sd = 3), classes)
  scale(centers[rep_len(seq_len(classes), n), ] + matrix(rnorm(n * 5), n))
}

# Peak resident memory (VmHWM) of this process and of each worker, in GB.
peak_gb <- function() {
  kb <- function() {
    line <- grep("^VmHWM:", readLines("/proc/self/status"), value = TRUE)
    as.double(gsub("[^0-9]", "", line)) / 2^20
  }
  on_workers <- if (!inherits(future::plan("next"), "sequential")) {
    unlist(future.apply::future_lapply(seq_len(future::nbrOfWorkers()), function(i) kb(),
                                       future.scheduling = 1))
  }
  list(session = kb(), workers = on_workers)
}

# Multisession workers as multisession starts them (local R sessions on
# sockets), made once here so that switching to plan(sequential) and back
# does not restart them. Without "no-delay" each message to a worker waits
# about 40 ms (Nagle's algorithm): some 0.3 s for each future's globals.
options(socketOptions = "no-delay")
cl <- parallelly::makeClusterPSOCK(workers, verbose = FALSE)
old <- future::plan(future::cluster, workers = cl)
on.exit({
  future::plan(old)
  parallel::stopCluster(cl)
}, add = TRUE)
# trovaMet loaded on the workers before any timing.
invisible(future.apply::future_lapply(seq_len(workers), function(i) {
  suppressMessages(requireNamespace("trovaMet"))
}, future.scheduling = 1))
sequential <- function() future::plan(future::sequential)
on_workers <- function() future::plan(future::cluster, workers = cl)

cat(sprintf("%d multisession workers, %d threads in the session, %d cores\n", workers,
            threads, parallelly::availableCores()))

# ---- cluster_stability() against clusterboot ---------------------------------
x <- make_data(3000)
if (has_peer("fpc")) {
  t <- alternate(list(
    ours = function() {
      on_workers()
      cluster_stability(x, k = 4, method = "hclust", hclust_method = "ward.D2", B = 40,
                        seed = 1, progress = FALSE)
    },
    fpc = function() {
      set.seed(1)
      fpc::clusterboot(x, B = 40, clustermethod = fpc::hclustCBI, method = "ward.D2", k = 4,
                       scaling = FALSE, count = FALSE)
    }), reps, keep = TRUE)
  ours <- t$values[[1]]
  theirs <- t$values[[2]]
  agree("the clusterings of all observations", identical(ours$labels, theirs$partition))
  report(sprintf("cluster_stability hclust n=3000 B=40 (%d workers)", workers), t$median[1],
         "clusterboot", t$median[2], target = 0.2)
  cat(sprintf("  mean Jaccard ours %s, clusterboot %s\n",
              paste(sprintf("%.3f", ours$jaccard), collapse = " "),
              paste(sprintf("%.3f", theirs$bootmean), collapse = " ")))
}

# ---- stability_measures() against clValid ------------------------------------
x <- make_data(2000)
if (has_peer("clValid")) {
  t <- alternate(list(
    sequential = function() {
      sequential()
      stability_measures(x, k = 2:6, methods = "hclust", hclust_method = "average",
                         threads = threads, progress = FALSE)
    },
    workers = function() {
      on_workers()
      stability_measures(x, k = 2:6, methods = "hclust", hclust_method = "average",
                         threads = threads, progress = FALSE)
    },
    clValid = function() {
      clValid::measures(suppressWarnings(clValid::clValid(
        x, 2:6, clMethods = "hierarchical", validation = "stability", method = "average",
        maxitems = nrow(x))))
    }), reps, keep = TRUE)
  ours <- t(as.matrix(as.data.frame(t$values[[1]])[, c("apn", "ad", "adm", "fom")]))
  agree("APN, AD, ADM and FOM", isTRUE(all.equal(unname(ours),
                                                 unname(t$values[[3]][, , 1]),
                                                 tolerance = 1e-10)))
  report("stability_measures hclust n=2000 k=2:6, one process", t$median[1], "clValid",
         t$median[3])
  report(sprintf("stability_measures hclust n=2000 k=2:6, %d workers", workers), t$median[2],
         "clValid", t$median[3])
}
rm(x)

# ---- consensus_clustering() at scale -----------------------------------------
consensus_figure <- function(n, B) {
  x <- make_data(n, classes = 4, seed = n)
  on_workers()
  gc(reset = TRUE)
  run <- timed(function() {
    consensus_clustering(x, k = 3:5, B = B, method = "kmeans", nstart = 1, seed = 1,
                         threads = threads, progress = FALSE)
  })
  peak <- peak_gb()
  matrix_gb <- 8 * as.double(n)^2 / 1e9
  report(sprintf("consensus_clustering kmeans n=%s k=3:5 B=%d", format_n(n), B), run$time)
  cat(sprintf(paste("  peak memory: session %.2f GB, largest worker %.2f GB",
                    "(the consensus matrix alone: %.1f GB); PAC %s\n"),
              peak$session, max(peak$workers, 0), matrix_gb,
              paste(sprintf("%.3f", run$value$pac), collapse = " ")))
  # The pass over the pairs alone, from the labels (the part in this session).
  labels <- run$value$labels
  ref <- run$value$clusterings
  pass <- timed(function() {
    for (j in 1:3) trovaMet:::consensus_pairs(labels[[j + 2]], ref[, j], j + 2L, threads, FALSE)
  })
  report(sprintf("  of which the pairs of 3 k on %d threads", threads), pass$time)
}
format_n <- function(n) format(n, big.mark = ",", scientific = FALSE)

consensus_figure(20000, 20)
if (Sys.getenv("TROVAMET_BENCH_BIG", "1") != "0") consensus_figure(1e5, 50)
