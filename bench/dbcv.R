# DBCV: the time and peak memory at 50,000 x 10 (target: under a minute,
# below 1 GB), in a child process under /usr/bin/time -v, and the agreement
# with dbscan's dbcv() (dbscan 1.2 or later, looked for in the library
# TROVAMET_DBSCAN_LIB, /tmp/lib-dbscan2 by default) where it is installed.
# It also gives the agreement with the tests' literal implementation.
#   Rscript bench/dbcv.R [large] [peer] [reference] [threads=N]
suppressPackageStartupMessages(library(trovaMet))
script_file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here_dir <- if (length(script_file)) dirname(script_file[1]) else "bench"
source(file.path(here_dir, "common.R"))

cli <- bench_args(c("large", "peer", "reference"))
threads <- cli$threads
cat(sprintf("threads = %d; load: %s\n", threads, system("uptime", intern = TRUE)))

# n points of p columns in k Gaussian clusters of sizes drawn in the
# proportions `prob`, and a share of uniform noise points labelled NA.
blobs <- function(n, p, k, noise, seed, prob = seq_len(k)) {
  set.seed(seed)
  size <- as.vector(stats::rmultinom(1, round(n * (1 - noise)), prob))
  centres <- matrix(stats::runif(k * p, -10, 10), k)
  x <- do.call(rbind, lapply(seq_len(k), function(g) {
    sweep(matrix(stats::rnorm(size[g] * p), size[g]), 2, centres[g, ], `+`)
  }))
  labels <- rep(seq_len(k), size)
  extra <- n - nrow(x)
  x <- rbind(x, matrix(stats::runif(extra * p, -12, 12), extra))
  list(x = x, labels = c(labels, rep(NA, extra)))
}

# 10 clusters; and 2, one of 9 in 10 points, whose tree (one cluster on
# one thread) takes most of the time.
large <- function() {
  for (k in c(10, 2)) large_case(k)
}

large_case <- function(k) {
  data <- blobs(50000, 10, k, 0.05, 1, if (k == 2) c(9, 1) else seq_len(k))
  rds <- tempfile(fileext = ".rds")
  saveRDS(data, rds)
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "a <- readRDS(commandArgs(TRUE)[1])",
    "threads <- as.integer(commandArgs(TRUE)[2])",
    "t <- system.time(v <- suppressMessages(trovaMet::dbcv_index(a$labels, a$x, threads = threads, progress = FALSE)))",
    "cat(t[['elapsed']], format(v, digits = 17), '\\n')"), script)
  for (th in unique(c(3L, threads))) {
    out <- system2("/usr/bin/time", c("-v", file.path(R.home("bin"), "Rscript"), script,
                                      rds, th), stdout = TRUE, stderr = TRUE)
    peak <- as.numeric(sub(".*: ", "", grep("Maximum resident", out, value = TRUE)))
    res <- strsplit(trimws(out[1]), " ")[[1]]
    cat(sprintf("%-52s %7.2f s   peak memory %4.0f MB   DBCV %s   target < 60 s, < 1024 MB\n",
                sprintf("dbcv_index 50000 x 10, %d clusters, 5%% noise, %d threads", k, th),
                as.numeric(res[1]), peak / 1024, res[2]))
  }
}

# dbscan's dbcv() on the same data, where a version that has it is
# installed: it holds the whole distance matrix, so a smaller n. It breaks
# ties of the trees by the order of the rows and takes clusters of two as
# noise; here ties go to the plain distance first, and clusters of two count.
peer <- function() {
  lib <- Sys.getenv("TROVAMET_DBSCAN_LIB", "/tmp/lib-dbscan2")
  ok <- dir.exists(file.path(lib, "dbscan")) &&
    "dbcv" %in% getNamespaceExports(loadNamespace("dbscan", lib.loc = lib))
  if (!ok) {
    cat(sprintf("dbscan with dbcv() not installed in %s: no comparison\n", lib))
    return(invisible())
  }
  dbcv_peer <- get("dbcv", asNamespace("dbscan"))
  for (n in c(1000, 4000)) {
    data <- blobs(n, 5, 5, 0.05, 2)
    cl <- ifelse(is.na(data$labels), 0L, data$labels)
    theirs <- timed(function() dbcv_peer(data$x, cl)$score)
    for (ties in c("order", "distance")) {
      ours <- timed(function() {
        suppressMessages(dbcv_index(cl, data$x, ties = ties, noise_label = 0,
                                    threads = threads, progress = FALSE))
      })
      cat(sprintf("%-44s ours %.3f s, dbscan %.3f s; DBCV %.15g vs %.15g (difference %.2g)\n",
                  sprintf("dbcv %d x 5, 5 clusters, 5%% noise, ties = \"%s\"", n, ties),
                  ours$time, theirs$time, ours$value, theirs$value, ours$value - theirs$value))
    }
  }
}

# The literal implementation of the tests (full distance matrix, naive
# trees) on a few hundred points: the largest difference of the pieces.
reference <- function() {
  source(file.path(dirname(here_dir), "tests", "testthat", "helper-dbcv.R"))
  data <- blobs(300, 3, 4, 0.05, 3)
  for (ties in c("distance", "order")) {
    ref <- timed(function() ref_dbcv(data$labels, dist(data$x), 3, ties))
    ours <- timed(function() {
      suppressMessages(dbcv_index(data$labels, data$x, ties = ties, threads = threads,
                                  progress = FALSE))
    })
    cat(sprintf("%-44s ours %.3f s, literal %.1f s; DBCV %.15g vs %.15g\n",
                sprintf("dbcv 300 x 3, 4 clusters, ties = \"%s\"", ties), ours$time,
                ref$time, ours$value, ref$value$score))
  }
}

sections <- list(large = large, peer = peer, reference = reference)
for (s in cli$sections) sections[[s]]()
