# cluster_significance() beside its peers, on the same number of workers:
# the multiscale bootstrap against pvclust::pvclust(parallel = a cluster of
# as many workers) on pvclust's own example (lung, 916 genes x 73 samples:
# pvclust clusters the samples, ours the rows of t(lung)) and on 10^4 rows
# x 10 columns (Ward's trees of the data; pvclust's resamples only where
# `peer_large` asks, as its branch patterns are (n - 1) x n matrices);
# SigClust against sigclust::sigclust() (one process: it has no workers);
# `tree`: one Ward tree of the 10^4 x 10 rows, ours (the nearest-neighbour
# chain, on 1 and `threads` threads) beside fastcluster's from the data and
# from the distances.
#   Rscript bench/significance.R [lung] [large] [sigclust] [tree] [peer_large]
#     [workers=8] [threads=4] [nboot=1000] [nboot_large=10] [rows=10000] [nsim=1000]
suppressPackageStartupMessages(library(trovaMet))
script_file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
here_dir <- if (length(script_file)) dirname(script_file[1]) else "bench"
source(file.path(here_dir, "common.R"))

cli <- bench_args(c("lung", "large", "sigclust", "tree"))
number <- function(name, default) {
  v <- sub(paste0("^", name, "="), "", grep(paste0("^", name, "="), commandArgs(TRUE), value = TRUE))
  if (length(v)) as.numeric(v) else default
}
workers <- number("workers", 8)
nboot <- number("nboot", 1000)
nboot_large <- number("nboot_large", 10)
nsim <- number("nsim", 1000)
rows <- number("rows", 1e4)
cat(sprintf("workers = %d; load: %s\n", workers, system("uptime", intern = TRUE)))
report_layout$label <- 58
report_layout$peer <- 8

future::plan(future::multisession, workers = workers)
cl <- parallel::makePSOCKcluster(workers)

# How far AU and BP differ: the largest difference, and the branches
# outside 4 standard errors of the difference of the two estimates plus
# 0.02 (the tests' margin; with few resamples a fit falls back to 0 or 1
# with standard error 0 on one side only).
au_gap <- function(m, pv) {
  gap <- function(v) {
    d <- abs(m$edges[[v]] - pv$edges[[v]])
    se <- sqrt(m$edges[[paste0("se_", v)]]^2 + pv$edges[[paste0("se.", v)]]^2)
    sprintf("%s: largest difference %.3f, %d of %d branches outside 4 se + 0.02", toupper(v),
            max(d), sum(d > 4 * se + 0.02), length(d))
  }
  sprintf("%s; %s; same tree: %s", gap("au"), gap("bp"),
          identical(m$hclust$merge, pv$hclust$merge))
}

multiscale <- function(label, data, nb, peer, ...) {
  ours <- timed(function() {
    cluster_significance(t(data), "multiscale", nboot = nb, seed = 1, progress = FALSE, ...)
  })
  if (!peer) {
    report(label, ours$time)
    return(invisible())
  }
  cat(sprintf("  (ours: %.1f s; pvclust runs)\n", ours$time))
  args <- list(...)
  theirs <- timed(function() {
    pvclust::pvclust(data, method.hclust = args$hclust_method %||% "average",
                     method.dist = args$distance %||% "correlation", nboot = nb,
                     parallel = cl, iseed = 2, quiet = TRUE)
  })
  report(label, ours$time, "pvclust", theirs$time)
  cat("  ", au_gap(ours$value, theirs$value), "\n")
}
`%||%` <- function(a, b) if (is.null(a)) b else a

if ("lung" %in% cli$sections && has_peer("pvclust")) {
  data(lung, package = "pvclust")
  multiscale(sprintf("lung 73 x 916, average, correlation, nboot %d", nboot), lung, nboot, TRUE)
}

if (any(c("large", "peer_large", "tree") %in% cli$sections)) {
  set.seed(1)
  centres <- matrix(rnorm(5 * 10, sd = 4), 5)
  x <- centres[sample(5, rows, replace = TRUE), ] + matrix(rnorm(rows * 10), rows)
}

if ("tree" %in% cli$sections && has_peer("fastcluster")) {
  label <- sprintf("Ward tree of %s x 10", format(rows, big.mark = ","))
  vec <- timed(function() fastcluster::hclust.vector(x, "ward"))
  full <- timed(function() fastcluster::hclust(stats::dist(x), "ward.D2"))
  for (th in unique(c(1L, cli$threads))) {
    ours <- timed(function() trovaMet:::ward_tree(x, threads = th))
    agree("the tree", identical(ours$value$merge, vec$value$merge))
    what <- sprintf("%s, %d thread%s", label, th, if (th == 1) "" else "s")
    report(what, ours$time, "hclust.vector", vec$time)
    report(what, ours$time, "hclust(dist)", full$time)
  }
  cat(sprintf("   heights: largest relative difference %.2g from hclust.vector's\n",
              max(abs(ours$value$height - vec$value$height) / vec$value$height)))
}

if (any(c("large", "peer_large") %in% cli$sections)) {
  multiscale(sprintf("%s x 10, Ward (from the data), nboot %d", format(rows, big.mark = ","),
                     nboot_large), t(x),
             nboot_large, "peer_large" %in% cli$sections, hclust_method = "ward.D2",
             distance = "euclidean")
}

if ("sigclust" %in% cli$sections && has_peer("sigclust")) {
  set.seed(2)
  x <- matrix(rnorm(500 * 50), 500)
  x[1:100, 1:3] <- x[1:100, 1:3] + 2
  for (plan in c("sequential", "multisession")) {
    if (plan == "sequential") future::plan(future::sequential) else
      future::plan(future::multisession, workers = workers)
    ours <- timed(function() {
      cluster_significance(x, nsim = nsim, nstart = 1, seed = 1, progress = FALSE)
    })
    set.seed(3)
    theirs <- timed(function() sigclust::sigclust(x, nsim, icovest = 1))
    report(sprintf("SigClust 500 x 50, nsim %d, ours %s", nsim,
                   if (plan == "sequential") "sequential" else sprintf("on %d workers", workers)),
           ours$time, "sigclust", theirs$time)
    o <- ours$value
    s <- theirs$value
    cat(sprintf("   CI %.6f vs %.6f; simulated mean %.5f vs %.5f (se of difference %.5f); p %.3g vs %.3g\n",
                o$statistic, s@xcindex, mean(o$simulated), mean(s@simcindex),
                sqrt(var(o$simulated) / nsim + var(s@simcindex) / nsim), o$p_value, s@pval))
  }
}
parallel::stopCluster(cl)
