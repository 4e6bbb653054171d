# Benchmarks of the eight first routines against their peers (and, in
# section silhouettes, the widths of silhouettes() beside cluster's),
# measured side by side in one R process: the two calls alternate, and the
# medians are compared.
# Run after tools/setup.sh bench:  Rscript bench/routines.R [section ...]
suppressPackageStartupMessages(library(trovaMet))
local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  source(file.path(if (length(file)) dirname(file[1]) else "bench", "common.R"))
})

reps <- bench_reps(5)
report_layout <- list(label = 48, digits = 4, peer = 0)

# Alternating timings of ours() and peer(); NULL peer means no peer.
compare <- function(label, ours, peer = NULL, peer_name = "", target = NA) {
  med <- alternate(c(list(ours), if (!is.null(peer)) list(peer)), reps)$median
  if (is.null(peer)) report(label, med[1], target = target)
  else report(label, med[1], peer_name, med[2], target)
  invisible(med[1])
}

# Distances between n random points in 5 dimensions, as a dist object.
random_dist <- function(n, seed) {
  set.seed(seed)
  dist(matrix(rnorm(n * 5), n))
}

sections <- list()

sections$bios <- function() {
  make <- function(n, classes, clusters) {
    set.seed(1)
    cl <- sample(clusters, n, replace = TRUE)
    cls <- sample(classes, n, replace = TRUE)
    loo <- lapply(seq_len(n), function(i) cl[-i])
    loo <- lapply(loo, function(l) { j <- sample(length(l), 5); l[j] <- sample(clusters, 5, TRUE); l })
    list(cl, cls, loo)
  }
  a <- make(300, 3, 4)
  v <- trovaMet:::BioSIndexCpp(a[[1]], a[[2]], a[[3]])
  agree("BioS within [0, 1]", v >= 0 && v <= 1)
  compare("BioSIndexCpp n = 300, 3 classes, 4 clusters",
          function() trovaMet:::BioSIndexCpp(a[[1]], a[[2]], a[[3]]), target = 0.05)
  b <- make(2000, 4, 4)
  compare("BioSIndexCpp n = 2000, 4 classes, 4 clusters",
          function() trovaMet:::BioSIndexCpp(b[[1]], b[[2]], b[[3]]), target = 10)
}

sections$silhouette <- function() {
  if (!has_peer("cluster")) return()
  n <- 3000
  d <- random_dist(n, seed = 2)
  D <- as.matrix(d)
  for (k in c(10, 40)) {
    lab <- sample(k, n, replace = TRUE)
    ours <- trovaMet:::SilhouetteDistancecpp(lab, D)
    agree("silhouette vs cluster", abs(ours - summary(cluster::silhouette(lab, d))$avg.width) < 1e-12)
    compare(sprintf("SilhouetteDistancecpp n = 3000, %d clusters", k),
            function() trovaMet:::SilhouetteDistancecpp(lab, D),
            function() summary(cluster::silhouette(lab, d))$avg.width,
            "cluster::silhouette", target = 0.5)
  }
}

sections$rowmeans <- function() {
  set.seed(3)
  m <- matrix(rnorm(4000 * 4000), 4000)
  agree("rowMeans", isTRUE(all.equal(trovaMet:::rowMeansC(m), rowMeans(m), tolerance = 1e-12)))
  compare("rowMeansC 4000 x 4000", function() trovaMet:::rowMeansC(m),
          function() rowMeans(m), "base::rowMeans", target = 1)
}

sections$nn <- function() {
  if (!has_peer("FNN")) return()
  set.seed(4)
  X <- matrix(rnorm(20 * 5000), 20)
  ours <- do.call(rbind, trovaMet:::list_nn(X, 10L))
  agree("list_nn vs FNN", identical(ours, FNN::get.knn(t(X), k = 10)$nn.index))
  tX <- t(X)
  compare("list_nn 20 x 5000, k = 10", function() trovaMet:::list_nn(X, 10L),
          function() FNN::get.knn(tX, k = 10), "FNN::get.knn", target = 0.25)
  # Peak memory of 10 x 20000 points (the full matrix would be 3.2 GB).
  Y <- matrix(rnorm(10 * 20000), 10)
  script <- tempfile(fileext = ".R")
  writeLines(c("Y <- readRDS(commandArgs(TRUE)[1])",
               "invisible(trovaMet:::list_nn(Y, 10L))"), script)
  rds <- tempfile(fileext = ".rds")
  saveRDS(Y, rds)
  out <- system2("/usr/bin/time", c("-v", file.path(R.home("bin"), "Rscript"), script, rds),
                 stdout = TRUE, stderr = TRUE)
  peak <- as.numeric(sub(".*: ", "", grep("Maximum resident", out, value = TRUE)))
  cat(sprintf("%-48s peak memory %.0f MB   target < 1024 MB\n",
              "list_nn 10 x 20000, k = 10", peak / 1024))
}

sections$distmat <- function() {
  set.seed(5)
  X <- matrix(rnorm(50 * 3000), 50)
  tX <- t(X)
  agree("dist_mat vs dist", isTRUE(all.equal(trovaMet:::dist_mat(X),
                                             unname(as.matrix(dist(tX))), tolerance = 1e-12)))
  compare("dist_mat 50 x 3000", function() trovaMet:::dist_mat(X),
          function() as.matrix(dist(tX)), "as.matrix(dist(t(X)))", target = 0.15)
}

sections$contingency <- function() {
  set.seed(6)
  a <- sample(50, 1e6, replace = TRUE)
  b <- sample(50, 1e6, replace = TRUE)
  tab <- trovaMet:::create_contingency_table(a, b)
  agree("contingency vs table", identical(tab[, 3], as.double(t(table(a, b)))))
  compare("create_contingency_table n = 1e6, 50 x 50",
          function() trovaMet:::create_contingency_table(a, b),
          function() table(a, b), "table(a, b)", target = 0.3)
}

sections$dunn <- function() {
  if (!has_peer("fpc")) return()
  n <- 3000
  d <- random_dist(n, seed = 7)
  D <- as.matrix(d)
  lab <- sample(10, n, replace = TRUE)
  agree("Dunn vs fpc", abs(trovaMet:::DunnIndexCpp(lab, D) - fpc::cluster.stats(d, lab)$dunn) < 1e-12)
  compare("DunnIndexCpp n = 3000, 10 clusters", function() trovaMet:::DunnIndexCpp(lab, D),
          function() fpc::cluster.stats(d, lab)$dunn, "fpc::cluster.stats", target = 0.05)
}

sections$silhouettes <- function() {
  if (!has_peer("cluster")) return()
  n <- 3000
  d <- random_dist(n, seed = 8)
  lab <- sample(10, n, replace = TRUE)
  ref <- cluster::silhouette(lab, d)
  s <- silhouettes(lab, d, threads = 1)
  agree("silhouettes vs cluster", max(abs(s[, 3] - ref[, 3])) < 1e-12 &&
          identical(unname(s[, 1:2]), unname(ref[, 1:2])))
  for (threads in c(1, 4)) {
    compare(sprintf("silhouettes n = 3000, dist, %d thread%s", threads,
                    if (threads == 1) "" else "s"),
            function() silhouettes(lab, d, threads = threads),
            function() cluster::silhouette(lab, d), "cluster::silhouette")
  }
  # From the data: 50,000 points, whose dist object alone would take 10 GB.
  set.seed(9)
  x <- matrix(rnorm(50000 * 10), ncol = 10)
  big <- sample(10, nrow(x), replace = TRUE)
  script <- tempfile(fileext = ".R")
  writeLines(c("a <- readRDS(commandArgs(TRUE)[1])",
               "t <- system.time(s <- trovaMet::silhouettes(a$lab, x = a$x, threads = 4))",
               "cat(t[['elapsed']], mean(s[, 3]) == trovaMet::silhouette_width(a$lab, x = a$x, threads = 4), '\\n')"),
             script)
  rds <- tempfile(fileext = ".rds")
  saveRDS(list(x = x, lab = big), rds)
  out <- system2("/usr/bin/time", c("-v", file.path(R.home("bin"), "Rscript"), script, rds),
                 stdout = TRUE, stderr = TRUE)
  peak <- as.numeric(sub(".*: ", "", grep("Maximum resident", out, value = TRUE)))
  res <- strsplit(trimws(out[1]), " ")[[1]]
  agree("silhouettes mean vs silhouette_width", identical(res[2], "TRUE"))
  cat(sprintf("%-48s %6.2f s   peak memory %.0f MB\n",
              "silhouettes 50000 x 10 from x, 4 threads", as.numeric(res[1]), peak / 1024))
}

cat(sprintf("trovaMet benchmarks: %d cores, R %s, medians of %d alternating runs\n\n",
            parallel::detectCores(), getRversion(), reps))
wanted <- commandArgs(trailingOnly = TRUE)
if (length(wanted) == 0) wanted <- names(sections)
for (s in wanted) sections[[s]]()
