# The bits of every exported result on the benchmarks' kinds of data, to
# show that a change of the code leaves them as they were. Save the results
# of one build, then compare another build's with them:
#
#   R_LIBS=<old library> Rscript bench/bits.R save /tmp/bits.rds
#   R_LIBS=<new library> Rscript bench/bits.R compare /tmp/bits.rds
#
# compare prints one line per result and fails unless all are identical().
# Each result is computed on 1 and on 4 threads, which must agree too.
suppressPackageStartupMessages(library(trovaMet))
args <- commandArgs(TRUE)
if (length(args) != 2 || !args[1] %in% c("save", "compare")) {
  stop("usage: Rscript bench/bits.R save|compare FILE", call. = FALSE)
}

# Gaussian clusters, the shape the benchmarks use.
blobs <- function(n, p, g, seed) {
  set.seed(seed)
  centres <- matrix(rnorm(g * p, sd = 3), g)
  l <- sample(g, n, TRUE)
  list(x = centres[l, , drop = FALSE] + matrix(rnorm(n * p), n), l = l)
}
small <- blobs(300, 4, 3, 1)
mid <- blobs(2500, 6, 5, 2)
wide <- blobs(400, 60, 4, 3)
low <- blobs(6000, 3, 6, 4)
iris_x <- scale(iris[, 1:4])
ties <- round(small$x)  # many equal distances
d_mid <- dist(mid$x)
other <- sample(rep(1:4, length.out = nrow(mid$x)))

cases <- list(
  euclidean = function(th) euclidean_distance(small$x[1, ], small$x[2, ]),
  row_means = function(th) row_means(mid$x),
  contingency = function(th) contingency_table(mid$l, other),
  distance_euclidean = function(th) distance_matrix(small$x, threads = th, progress = FALSE),
  distance_metrics = function(th) lapply(c("manhattan", "maximum", "minkowski", "canberra"),
    function(m) distance_matrix(small$x, metric = m, p = 3, threads = th, progress = FALSE)),
  neighbours = function(th) lapply(list(small$x, mid$x, wide$x, low$x, ties), function(x)
    lapply(c(1, 5, 15, 40), function(k)
      nearest_neighbours(x, k, distances = TRUE, threads = th, progress = FALSE))),
  neighbours_metrics = function(th) lapply(c("manhattan", "maximum"), function(m)
    nearest_neighbours(mid$x, 10, distances = TRUE, metric = m, threads = th, progress = FALSE)),
  silhouette_data = function(th) lapply(list(small, mid, wide, low), function(s)
    silhouettes(s$l, x = s$x, threads = th, progress = FALSE)),
  silhouette_dist = function(th) silhouettes(mid$l, d_mid, threads = th, progress = FALSE),
  silhouette_metric = function(th) silhouette_width(mid$l, x = mid$x, metric = "manhattan",
                                                   threads = th, progress = FALSE),
  dunn = function(th) list(dunn_index(mid$l, x = mid$x, threads = th, progress = FALSE),
                           dunn_index(mid$l, d_mid, threads = th, progress = FALSE)),
  scatter_pair = function(th) list(calinski_harabasz(mid$l, mid$x), davies_bouldin(mid$l, mid$x)),
  connectivity = function(th) connectivity(mid$l, mid$x, threads = th, progress = FALSE),
  internal_data = function(th) lapply(list(small, mid, wide), function(s)
    internal_indices(s$l, s$x, threads = th, progress = FALSE)),
  internal_dist = function(th) internal_indices(mid$l, mid$x, d = d_mid, threads = th,
                                                progress = FALSE),
  internal_ties = function(th) internal_indices(small$l, ties, threads = th, progress = FALSE),
  external = function(th) list(external_indices(mid$l, other), adjusted_rand_index(mid$l, other),
                               normalized_mutual_info(mid$l, other),
                               variation_of_information(mid$l, other)),
  validity = function(th) {
    v <- cluster_validity(iris_x, k = 2:6, classes = iris$Species, seed = 1, threads = th,
                          progress = FALSE)
    list(v, choose_k(v, iris_x))
  },
  validity_all = function(th) cluster_validity(small$x, k = 2:5, methods = c("hclust", "kmeans"),
                                               indices = "all", seed = 2, threads = th,
                                               progress = FALSE),
  bios = function(th) {
    loo <- leave_one_out(iris_x, function(y) cutree(hclust(dist(y), "ward.D2"), 3),
                         progress = FALSE)
    cl <- cutree(hclust(dist(iris_x), "ward.D2"), 3)
    bios_index(cl, iris$Species, loo, threads = th, progress = FALSE)
  },
  gap = function(th) gap_statistic(small$x, k = 1:5, B = 10, seed = 3, threads = th,
                                   progress = FALSE),
  stability = function(th) cluster_stability(small$x, k = 3, B = 10, seed = 4, threads = th),
  prediction = function(th) prediction_strength(small$x, k = 2:4, M = 5, seed = 5, threads = th),
  consensus = function(th) consensus_clustering(small$x, k = 2:4, B = 10, seed = 6, threads = th),
  measures = function(th) stability_measures(small$x[1:120, ], k = 2:4, seed = 7, threads = th)
)

results <- lapply(cases, function(f) {
  one <- suppressMessages(f(1L))
  four <- suppressMessages(f(4L))
  if (!identical(one, four)) warning("1 and 4 threads differ", call. = FALSE)
  one
})

if (args[1] == "save") {
  saveRDS(results, args[2])
  cat(length(results), "results saved to", args[2], "\n")
} else {
  before <- readRDS(args[2])
  same <- vapply(names(cases), function(n) identical(results[[n]], before[[n]]), NA)
  for (n in names(same)) cat(sprintf("%-22s %s\n", n, if (same[[n]]) "identical" else "DIFFERS"))
  cat(sprintf("%d of %d results identical\n", sum(same), length(same)))
  if (!all(same)) quit(status = 1)
}
