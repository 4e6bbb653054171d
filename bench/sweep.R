# A sweep of Leiden resolutions with stability: cluster_sweep() against the
# workflow a user runs by hand (FNN neighbours, the shared-nearest-neighbour
# graph, igraph's Leiden at each resolution, clustree's tree, and a loop of
# bootstrap copies for the stability), each in a child process under
# /usr/bin/time -v for the time and the peak memory, side by side with
# their ratio and the agreement of their labels.
#   Rscript bench/sweep.R [n=50000] [p=30] [B=3] [workers=1] [threads=N]
suppressPackageStartupMessages(library(trovaMet))
script_file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here_dir <- if (length(script_file)) dirname(script_file[1]) else "bench"
source(file.path(here_dir, "common.R"))

cli <- bench_args("sweep")
setting <- function(name, default) {
  v <- sub(paste0("^", name, "="), "", grep(paste0("^", name, "="), commandArgs(TRUE),
                                             value = TRUE))
  if (length(v)) as.numeric(v) else default
}
n <- setting("n", 50000)
p <- setting("p", 30)
B <- setting("B", 3)
workers <- setting("workers", 1)
threads <- cli$threads
resolutions <- round(seq(0.1, 1.9, by = 0.2), 2)
cat(sprintf("n = %d, p = %d, %d resolutions, B = %d, workers = %d, threads = %d; load: %s\n",
            n, p, length(resolutions), B, workers, threads, system("uptime", intern = TRUE)))

# A mixture of 12 Gaussian clusters of unequal sizes, 30 columns.
set.seed(1)
size <- as.vector(stats::rmultinom(1, n, seq_len(12)))
centres <- matrix(stats::rnorm(12 * p, sd = 0.8), 12)
x <- do.call(rbind, lapply(seq_len(12), function(g) {
  sweep(matrix(stats::rnorm(size[g] * p), size[g]), 2, centres[g, ], `+`)
}))
rds <- tempfile(fileext = ".rds")
saveRDS(list(x = x, resolutions = resolutions, B = B, workers = workers,
             threads = threads), rds)

ours <- c(
  "a <- readRDS(commandArgs(TRUE)[1])",
  "suppressPackageStartupMessages(library(trovaMet))",
  "options(trovaMet.threads = a$threads)",
  "if (a$workers > 1) future::plan(future::multisession, workers = a$workers)",
  "t <- system.time(s <- trovaMet::cluster_sweep(a$x, 'leiden', list(resolution = a$resolutions),",
  "  B = a$B, seed = 1, indices = c('calinski_harabasz', 'davies_bouldin'), progress = FALSE))",
  "tree <- trovaMet::clustering_tree(s)",
  "saveRDS(list(time = t[['elapsed']], labels = s$labels, k = s$table$k,",
  "             stability = s$table$stability), commandArgs(TRUE)[2])")

# By hand: the neighbours by FNN, the graph weighted by shared neighbours
# (each point among its own, as trovaMet weights it), igraph's Leiden per
# resolution, the two indices by clusterCrit, clustree's graph, and the
# same bootstrap copies in a loop, each cluster's best Jaccard by table().
by_hand <- c(
  "a <- readRDS(commandArgs(TRUE)[1])",
  "snn <- function(y, k = 10) {",
  "  m <- nrow(y)",
  "  nn <- FNN::get.knn(y, k)$nn.index",
  "  own <- cbind(seq_len(m), nn)",
  "  A <- Matrix::sparseMatrix(rep(seq_len(m), k + 1), as.vector(own), x = 1, dims = c(m, m))",
  "  S <- Matrix::tcrossprod(A)",
  "  from <- rep(seq_len(m), k); to <- as.vector(nn)",
  "  w <- S[cbind(from, to)]",
  "  first <- !duplicated(cbind(pmin(from, to), pmax(from, to)))",
  "  g <- igraph::make_empty_graph(m, directed = FALSE)",
  "  list(graph = igraph::add_edges(g, rbind(from[first], to[first])), weights = w[first])",
  "}",
  "leiden_all <- function(y) {",
  "  g <- snn(y)",
  "  sapply(a$resolutions, function(r) {",
  "    set.seed(1)",
  "    igraph::membership(igraph::cluster_leiden(g$graph, objective_function = 'modularity',",
  "      weights = g$weights, resolution_parameter = r, n_iterations = -1))",
  "  })",
  "}",
  "t <- system.time({",
  "  labels <- leiden_all(a$x)",
  "  crit <- lapply(seq_len(ncol(labels)), function(j) {",
  "    if (max(labels[, j]) < 2) return(NULL)",
  "    clusterCrit::intCriteria(a$x, as.integer(labels[, j]), c('Calinski_Harabasz', 'Davies_Bouldin'))",
  "  })",
  "  df <- as.data.frame(labels); names(df) <- paste0('res.', a$resolutions)",
  "  tree <- clustree::clustree(df, prefix = 'res.', return = 'graph')",
  "  set.seed(1)",
  "  jac <- lapply(seq_len(a$B), function(b) {",
  "    rows <- unique(sample.int(nrow(a$x), replace = TRUE))",
  "    copy <- leiden_all(a$x[rows, , drop = FALSE])",
  "    lapply(seq_len(ncol(labels)), function(j) {",
  "      tab <- table(labels[rows, j], copy[, j])",
  "      union <- outer(rowSums(tab), colSums(tab), `+`) - tab",
  "      apply(tab / union, 1, max)",
  "    })",
  "  })",
  "})",
  "saveRDS(list(time = t[['elapsed']], labels = labels), commandArgs(TRUE)[2])")

# The seconds, the peak memory (MB) and the result of a script run in a
# child process under /usr/bin/time -v (its own timer, to leave out R's
# start-up and the reading of the data).
run_child <- function(lines) {
  script <- tempfile(fileext = ".R")
  writeLines(lines, script)
  out_rds <- tempfile(fileext = ".rds")
  timer <- "/usr/bin/time"
  args <- c(script, rds, out_rds)
  log <- if (file.exists(timer)) {
    system2(timer, c("-v", file.path(R.home("bin"), "Rscript"), args), stdout = TRUE,
            stderr = TRUE)
  } else {
    system2(file.path(R.home("bin"), "Rscript"), args, stdout = TRUE, stderr = TRUE)
  }
  if (!file.exists(out_rds)) stop(paste(log, collapse = "\n"), call. = FALSE)
  peak <- as.numeric(sub(".*: ", "", grep("Maximum resident", log, value = TRUE)))
  c(readRDS(out_rds), list(peak = if (length(peak)) peak / 1024 else NA_real_))
}

peers <- all(vapply(c("FNN", "igraph", "clustree", "clusterCrit", "Matrix"), has_peer, NA))
mine <- run_child(ours)
cat(sprintf("%-52s %8.1f s   peak memory %6.0f MB\n",
            sprintf("cluster_sweep %d x %d, %d resolutions, B = %d", n, p,
                    length(resolutions), B), mine$time, mine$peak))
cat("clusters at each resolution:", paste(mine$k, collapse = " "), "\n")
cat("mean stability at each resolution:", paste(format(mine$stability, digits = 3),
                                                collapse = " "), "\n")
if (peers) {
  hand <- run_child(by_hand)
  cat(sprintf("%-52s %8.1f s   peak memory %6.0f MB\n",
              "by hand (FNN + igraph + clusterCrit + clustree)", hand$time, hand$peak))
  cat(sprintf("%-52s %8.2f (time)   %6.2f (peak memory)\n", "ratio ours / by hand",
              mine$time / hand$time, mine$peak / hand$peak))
  ari <- vapply(seq_len(ncol(mine$labels)), function(j) {
    adjusted_rand_index(mine$labels[, j], hand$labels[, j])
  }, 0)
  cat("adjusted Rand index of the labels, ours against by hand:",
      paste(format(ari, digits = 3), collapse = " "), "\n")
}
