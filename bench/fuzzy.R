# fuzzy_indices() on a fuzzy c-means clustering of n = 20,000 points in 5
# dimensions, 4 clusters: the indices of the memberships beside
# e1071::fclustIndex() (which must agree: its Xie-Beni index times n), and
# the fuzzy silhouette from the data on 1 thread and on `threads`, with the
# same bits.
# Run after tools/setup.sh bench:  Rscript bench/fuzzy.R [threads=N]
# (TROVAMET_BENCH_N sets n.)
suppressPackageStartupMessages(library(trovaMet))
local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  source(file.path(if (length(file)) dirname(file[1]) else "bench", "common.R"))
})

args <- bench_args("all")
n <- as.integer(Sys.getenv("TROVAMET_BENCH_N", "20000"))
set.seed(42)
centers <- matrix(rnorm(4 * 5, sd = 3), 4)
x <- scale(centers[rep_len(1:4, n), ] + matrix(rnorm(n * 5), n))

if (has_peer("e1071")) {
  set.seed(1)
  cm <- e1071::cmeans(x, 4, m = 2)
  ours <- timed(function() fuzzy_indices(cm, x, indices = c("partition_coefficient",
                                                             "partition_entropy",
                                                             "fuzzy_xie_beni")))
  peer <- timed(function() {
    vapply(c("partition.coefficient", "partition.entropy", "xie.beni"),
           function(i) e1071::fclustIndex(cm, x, i), 0)
  })
  agree("partition coefficient and entropy",
        isTRUE(all.equal(unname(ours$value[1:2]), unname(peer$value[1:2]), tolerance = 1e-12)))
  agree("Xie-Beni index, e1071's times n",
        isTRUE(all.equal(ours$value[[3]], peer$value[[3]] * n, tolerance = 1e-10)))
  report(sprintf("PC, PE and Xie-Beni, n = %d", n), ours$time, "fclustIndex", peer$time)
  u <- cm$membership
} else {
  raw <- matrix(runif(n * 4), n)
  u <- raw / rowSums(raw)
}

one <- timed(function() fuzzy_indices(u, x, indices = "fuzzy_silhouette", threads = 1))
many <- timed(function() {
  fuzzy_indices(u, x, indices = "fuzzy_silhouette", threads = args$threads)
})
agree("fuzzy silhouette on 1 and on several threads", identical(one$value, many$value))
report(sprintf("fuzzy silhouette from x, n = %d, 1 thread", n), one$time)
report(sprintf("fuzzy silhouette from x, n = %d, %d threads", n, args$threads), many$time)
