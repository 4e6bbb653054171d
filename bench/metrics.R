# Benchmarks of the distances beyond Euclidean, computed on the fly from
# the data, side by side with their peers in one R process: the calls
# alternate, their results are checked to agree, and each line gives the
# medians and their ratio.
# Run:  Rscript bench/metrics.R [section ...]
# Sections: silhouette (Manhattan silhouette at 20,000 x 10 against
# cluster::silhouette() on dist()), kernels (each metric's silhouette
# against the Euclidean one), knn (Manhattan neighbours at 100,000 x 3
# against dbscan::kNN, Euclidean, and scikit-learn's Manhattan k-d tree),
# daisy (Gower's distance with types and weights against cluster::daisy()),
# gower (the Gower silhouette of a 40,000-row mixed data frame; not run by
# default: run it alone under /usr/bin/time -v for its peak memory).
# TROVAMET_BENCH_REPS sets the runs (default 3); every core is used.
suppressPackageStartupMessages(library(trovaMet))
local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  source(file.path(if (length(file)) dirname(file[1]) else "bench", "common.R"))
})
options(width = 200)
reps <- bench_reps(3)
report_layout$label <- 60

# n points in p dimensions around 5 centres, and labels from them.
blobs <- function(n, p, seed) {
  set.seed(seed)
  centres <- matrix(rnorm(5 * p, sd = 3), 5)
  l <- sample(5, n, replace = TRUE)
  list(x = centres[l, ] + matrix(rnorm(n * p), n), labels = l)
}

sections <- list()

sections$silhouette <- function() {
  if (!has_peer("cluster")) return()
  b <- blobs(20000, 10, seed = 1)
  runs <- alternate(list(
    function() silhouette_width(b$labels, x = b$x, metric = "manhattan"),
    function() {
      summary(cluster::silhouette(b$labels, stats::dist(b$x, "manhattan")))$avg.width
    }), reps, keep = TRUE)
  agree("manhattan silhouette", abs(runs$values[[1]] - runs$values[[2]]) <= 1e-12)
  report("silhouette_width(metric = \"manhattan\"), 20,000 x 10", runs$median[1],
         "silhouette(dist)", runs$median[2], target = 0.1)
}

# Each metric's kernel against the Euclidean one, all from the data.
sections$kernels <- function() {
  b <- blobs(20000, 10, seed = 2)
  metrics <- c("euclidean", "manhattan", "maximum", "canberra", "binary", "minkowski",
               "cosine", "correlation")
  fns <- lapply(metrics, function(m) {
    force(m)
    function() silhouette_width(b$labels, x = b$x, metric = m, p = 3)
  })
  runs <- alternate(fns, reps)
  for (i in seq_along(metrics)) {
    report(sprintf("silhouette_width(metric = \"%s\"), 20,000 x 10", metrics[i]),
           runs$median[i], "euclidean", runs$median[1])
  }
}

# scikit-learn's k-d tree under the Manhattan metric, all its threads
# (n_jobs = -1): the seconds of its fit and query, timed in Python, and
# its distances; NULL if it fails.
sklearn_knn <- function(x, k) {
  input <- tempfile()
  on.exit(unlink(input))
  utils::write.table(x, input, row.names = FALSE, col.names = FALSE)
  script <- paste(
    "import sys, time, numpy",
    "from sklearn.neighbors import NearestNeighbors",
    "x = numpy.loadtxt(sys.argv[1])",
    "t = time.time()",
    "nn = NearestNeighbors(n_neighbors=int(sys.argv[2]) + 1, metric='manhattan',",
    "                      algorithm='kd_tree', n_jobs=-1).fit(x)",
    "d, i = nn.kneighbors(x)",
    "print(time.time() - t)",
    "print(' '.join(repr(float(v)) for v in d[:, -1]))",
    sep = "\n")
  out <- suppressWarnings(system2(python, c("-c", shQuote(script), input, k),
                                  stdout = TRUE, stderr = FALSE))
  if (!is.null(attr(out, "status"))) return(NULL)
  list(time = as.numeric(out[1]), kth = as.numeric(strsplit(out[2], " ")[[1]]))
}

sections$knn <- function() {
  if (!has_peer("dbscan")) return()
  set.seed(3)
  x <- matrix(runif(1e5 * 3), ncol = 3)
  k <- 10
  runs <- alternate(list(
    function() nearest_neighbours(x, k, metric = "manhattan"),
    function() dbscan::kNN(x, k)), reps, keep = TRUE)
  nn <- runs$values[[1]]
  # The k-th neighbour's Manhattan distance, to check against the peer.
  kth <- vapply(seq_len(nrow(x)), function(i) sum(abs(x[i, ] - x[nn[[i]][k], ])), 0)
  report("nearest_neighbours(metric = \"manhattan\"), k = 10, 100,000 x 3",
         runs$median[1], "dbscan::kNN (L2)", runs$median[2])
  if (!has_sklearn()) return()
  sk <- lapply(seq_len(reps), function(r) sklearn_knn(x, k))
  if (!is.null(sk[[1]])) {
    agree("manhattan neighbours", max(abs(kth - sk[[1]]$kth)) <= 1e-12)
    report("nearest_neighbours(metric = \"manhattan\"), k = 10, 100,000 x 3",
           runs$median[1], "sklearn kd_tree", stats::median(vapply(sk, `[[`, 0, "time")))
  }
}

# n rows of mixed columns, 1% of `a` and of `f` missing.
mixed_frame <- function(n, seed) {
  set.seed(seed)
  df <- data.frame(a = rnorm(n), b = rexp(n), c = rpois(n, 3),
                   f = factor(sample(letters[1:6], n, TRUE)),
                   o = factor(sample(c("lo", "mid", "hi"), n, TRUE), ordered = TRUE,
                              levels = c("lo", "mid", "hi")),
                   flag = sample(c(TRUE, FALSE), n, TRUE))
  df$a[sample(n, n / 100)] <- NA
  df$f[sample(n, n / 100)] <- NA
  df
}

# Gower's distance with daisy's types and weights, its matrix against
# daisy's, which must be the same bits.
sections$daisy <- function() {
  if (!has_peer("cluster")) return()
  df <- mixed_frame(3000, seed = 5)
  df$bin <- rbinom(3000, 1, 0.3)
  type <- list(asymm = "bin", symm = "flag", logratio = "b", ordratio = "c")
  w <- c(2, 1, 0.5, 1, 3, 1, 2)
  runs <- alternate(list(
    function() distance_matrix(df, metric = gower_metric(type = type, weights = w)),
    function() as.matrix(cluster::daisy(df, metric = "gower", type = type, weights = w))),
    reps, keep = TRUE)
  agree("weighted gower matrix", identical(runs$values[[1]], unname(runs$values[[2]])))
  report("distance_matrix(gower_metric(type, weights)), 3,000 x 7", runs$median[1],
         "cluster::daisy", runs$median[2])
}

# Not by default: run alone for the peak memory, as
#   /usr/bin/time -v Rscript bench/metrics.R gower
# daisy() would need 6.4 GB for its 800 million distances (and its full
# matrix twice more), so it is not run here.
gower_section <- function() {
  df <- mixed_frame(40000, seed = 4)
  l <- sample(4, 40000, replace = TRUE)
  t <- alternate(list(function() silhouette_width(l, x = df, metric = "gower")), 1,
                 keep = TRUE)
  report("silhouette_width(metric = \"gower\"), 40,000 x 6 mixed", t$median[1])
}

chosen <- commandArgs(TRUE)
if ("gower" %in% chosen) gower_section()
for (s in if (length(chosen)) intersect(chosen, names(sections)) else names(sections)) {
  sections[[s]]()
}
