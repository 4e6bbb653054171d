# Choosing k against its peers, side by side in one R process: choose_k()
# over cluster_validity() against NbClust::NbClust(), and gap_statistic()
# on the workers of a multisession plan against cluster::clusGap() (one
# core), with the same clusterings (k-means, 10 starts).
# Run:  Rscript bench/choose-k.R [section ...]   Sections: nbclust, gap.
# TROVAMET_BENCH_REPS sets the runs (default 1: the peers take minutes);
# TROVAMET_BENCH_NB_N the sizes of the NbClust runs (default "1500,5000");
# TROVAMET_BENCH_GAP_N the sizes of the gap runs (default "2000,14000,20000");
# TROVAMET_BENCH_WORKERS the multisession workers (default 8). clusGap
# holds the distances of a whole cluster twice (n = 20,000: 3.2 GB at
# k = 1), so it runs up to TROVAMET_BENCH_GAP_PEER_MAX observations
# (default 14,000, 1.6 GB) and ours alone beyond.
suppressPackageStartupMessages(library(trovaMet))
local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  source(file.path(if (length(file)) dirname(file[1]) else "bench", "common.R"))
})
options(width = 200)
reps <- bench_reps(1)
sizes <- function(var, default) as.integer(strsplit(Sys.getenv(var, default), ",")[[1]])
sections <- commandArgs(TRUE)
if (!length(sections)) sections <- c("nbclust", "gap")

# Well separated groups in p dimensions, so every method has a k to find.
blobs <- function(n, p, groups = 4, seed = 1) {
  set.seed(seed)
  centres <- matrix(rnorm(groups * p, sd = 5), groups)
  centres[sample(groups, n, TRUE), ] + matrix(rnorm(n * p), n)
}

if ("nbclust" %in% sections && has_peer("NbClust")) {
  for (n in sizes("TROVAMET_BENCH_NB_N", "1500,5000")) {
    x <- blobs(n, 10)
    ours <- function() {
      choose_k(cluster_validity(x, k = 2:8, methods = "hclust", hclust_method = "ward.D2",
                                indices = "all", progress = FALSE))
    }
    peer <- function() {
      grDevices::pdf(NULL)
      on.exit(grDevices::dev.off())
      utils::capture.output(nb <- suppressWarnings(NbClust::NbClust(
        x, distance = "euclidean", min.nc = 2, max.nc = 8, method = "ward.D2",
        index = "all")))
      nb
    }
    runs <- alternate(list(ours, peer), reps, keep = TRUE)
    nb_best <- runs$values[[2]]$Best.nc["Number_clusters", ]
    agree("the silhouette's choice",
          as.data.frame(runs$values[[1]])$k[as.data.frame(runs$values[[1]])$index ==
                                             "silhouette"] == nb_best[["Silhouette"]])
    report(sprintf("choose_k(cluster_validity(indices = \"all\")) n = %d x 10, k = 2:8", n),
           runs$median[1], "NbClust(all)", runs$median[2])
  }
}

if ("gap" %in% sections && has_peer("cluster")) {
  workers <- as.integer(Sys.getenv("TROVAMET_BENCH_WORKERS", "8"))
  old <- future::plan(future::multisession, workers = workers)
  km <- function(y, k) stats::kmeans(y, k, nstart = 10, iter.max = 50)
  peer_max <- as.integer(Sys.getenv("TROVAMET_BENCH_GAP_PEER_MAX", "14000"))
  for (n in sizes("TROVAMET_BENCH_GAP_N", "2000,14000,20000")) {
    x <- blobs(n, 5)
    ours <- function() gap_statistic(x, k = 1:8, B = 40, seed = 1, progress = FALSE)
    peer <- function() cluster::clusGap(x, km, K.max = 8, B = 40, spaceH0 = "original",
                                        verbose = FALSE)
    label <- sprintf("gap_statistic() n = %d x 5, k = 1:8, B = 40, %d workers", n, workers)
    if (n > peer_max) {
      report(label, alternate(list(ours), reps)$median)
      next
    }
    runs <- alternate(list(ours, peer), reps, keep = TRUE)
    agree("the gap's k", runs$values[[1]]$k ==
            cluster::maxSE(runs$values[[2]]$Tab[, "gap"], runs$values[[2]]$Tab[, "SE.sim"]))
    report(label, runs$median[1], "clusGap", runs$median[2],
           target = if (n == 2000) 0.2 else NA)
  }
  future::plan(old)
}
