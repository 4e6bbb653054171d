# Cluster tendency: one Hopkins sample (the same m, ceiling(n / 10), as
# hopkins::hopkins() takes by default) against hopkins() and factoextra's
# get_clust_tendency() where they finish in reasonable time, side by side;
# ours alone at 10^6 x 10; and the VAT and iVAT image at its limit of rows.
#   Rscript bench/tendency.R [peers] [large] [vat] [n=1000,5000,20000] [large_n=1e6] [threads=N]
# hopkins() holds two m x n matrices of distances (pdist, in single
# precision), factoextra loops over every pair in R, calling dist() on each.
suppressPackageStartupMessages(library(trovaMet))
script_file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here_dir <- if (length(script_file)) dirname(script_file[1]) else "bench"
source(file.path(here_dir, "common.R"))
fmt <- function(n) format(n, big.mark = ",", scientific = FALSE, trim = TRUE)

# The sizes given as name=a,b,c on the command line, else the default.
sizes <- function(name, default) {
  given <- grep(paste0("^", name, "="), commandArgs(TRUE), value = TRUE)
  if (!length(given)) return(default)
  as.numeric(strsplit(sub(".*=", "", given[1]), ",")[[1]])
}
cli <- bench_args(c("peers", "large", "vat"))
threads <- cli$threads
options(trovaMet.threads = threads)
cat(sprintf("threads = %d; load: %s\n", threads, system("uptime", intern = TRUE)))

# n rows of 10 columns in three Gaussian clusters.
blobs <- function(n, p = 10, seed = 1) {
  set.seed(seed)
  centres <- matrix(stats::runif(3 * p, -5, 5), 3)
  g <- sample.int(3, n, replace = TRUE)
  matrix(stats::rnorm(n * p), n) + centres[g, ]
}

# One Hopkins sample of ours, the same draws as hopkins() makes after
# set.seed(seed) (trovaMet draws them as hopkins() does).
ours <- function(x, m, seed) {
  set.seed(seed)
  draws <- trovaMet:::hopkins_draws(apply(x, 2, range), nrow(x), m)
  trovaMet:::hopkins_value(x, draws$U, draws$rows, ncol(x),
                           trovaMet:::check_metric("euclidean"), threads)
}

peers <- function() {
  have_hopkins <- requireNamespace("hopkins", quietly = TRUE)
  have_fe <- requireNamespace("factoextra", quietly = TRUE) &&
    requireNamespace("reshape2", quietly = TRUE)
  for (n in sizes("n", c(1000, 5000, 20000))) {
    x <- blobs(n)
    m <- ceiling(n / 10)
    mine <- timed(function() ours(x, m, 1))
    label <- sprintf("Hopkins, %s x 10, m = %s", fmt(n), fmt(m))
    if (have_hopkins) {
      theirs <- timed(function() {
        set.seed(1)
        hopkins::hopkins(x, m = m)
      })
      cat(sprintf("%-36s ours %8.3f s  hopkins %8.3f s  ratio %7.1f   H %.8f vs %.8f\n", label,
                  mine$time, theirs$time, theirs$time / mine$time, mine$value, theirs$value))
    }
    # factoextra's R loops take about 30 s at n = 1,000 (m = 100).
    if (have_fe && n <= 1000) {
      fe <- timed(function() {
        factoextra::get_clust_tendency(x, n = m, graph = FALSE, seed = 1)$hopkins_stat
      })
      cat(sprintf("%-36s ours %8.3f s  factoextra %8.3f s  ratio %7.1f   H %.4f vs %.4f (first power)\n",
                  label, mine$time, fe$time, fe$time / mine$time, mine$value, fe$value))
    }
  }
}

# At 10^6 x 10 (m = 10^5) hopkins() would need two 10^5 x 10^6 matrices
# (800 GB each): ours alone, one sample.
large <- function() {
  for (n in sizes("large_n", 1e6)) {
    x <- blobs(n)
    m <- ceiling(n / 10)
    run <- timed(function() ours(x, m, 1))
    cat(sprintf("Hopkins, %s x 10, m = %s, one sample: ours %.1f s, H %.6f\n",
                fmt(n), fmt(m), run$time, run$value))
  }
}

# The image at its default limit, 2,000 rows: the distances, the VAT
# order, the iVAT matrix; and the whole call on 10^5 rows, which samples
# 2,000 of them for the image.
vat <- function() {
  x <- blobs(2000)
  D <- trovaMet:::data_distances(x, trovaMet:::check_metric("euclidean"), threads, FALSE)
  order <- timed(function() trovaMet:::vat_order(D))
  R <- D[order$value, order$value]
  iv <- timed(function() trovaMet:::ivat_matrix(R))
  cat(sprintf("VAT order of 2,000 rows %.3f s; iVAT matrix %.3f s\n", order$time, iv$time))
  big <- blobs(1e5)
  whole <- timed(function() {
    suppressMessages(cluster_tendency(big, B = 1, seed = 1, progress = FALSE))
  })
  cat(sprintf("cluster_tendency(), 100,000 x 10, B = 1 (m = 10,000; image of 2,000 rows): %.2f s\n",
              whole$time))
}

for (section in cli$sections) get(section)()
