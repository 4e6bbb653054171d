# Benchmarks of the indices computed in R against their peers, side by side
# in one R process: the two calls alternate, each pair of results is
# checked to agree, and the table gives the medians and their ratio.
# Run after tools/setup.sh bench:  Rscript bench/indices.R [section ...]
# Sections: ch, db, ari, connectivity, contingency; `ari_1e8` (not run by
# default: about 3 GB and a minute) scores two labellings of 10^8
# observations. Where a peer needs all pairwise distances it runs at the
# largest n it manages, and ours alone beyond. TROVAMET_BENCH_REPS sets the runs (default 5);
# TROVAMET_BENCH_CONN_N the size of the connectivity run (default 5000),
# whose peer needs the full distance matrix; TROVAMET_BENCH_THREADS the
# threads of nearest_neighbours() (default 4; the peers use one).
suppressPackageStartupMessages(library(trovaMet))
local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  source(file.path(if (length(file)) dirname(file[1]) else "bench", "common.R"))
})
options(width = 200)

reps <- bench_reps(5)
options(trovaMet.threads = as.integer(Sys.getenv("TROVAMET_BENCH_THREADS", "4")))
conn_n <- as.integer(Sys.getenv("TROVAMET_BENCH_CONN_N", "5000"))
rows <- list()

# Times ours() and peer() alternately, checks that they agree to `tolerance`
# (relative), and adds a row to the table.
race <- function(what, n, ours, peer, peer_name, tolerance = 1e-10) {
  runs <- alternate(list(ours, peer), reps, keep = TRUE)
  a <- runs$values[[1]]
  b <- runs$values[[2]]
  gap <- abs(a - b) / max(abs(b), 1e-300)
  if (!isTRUE(gap <= tolerance)) {
    stop(sprintf("%s: %.17g against %.17g from %s", what, a, b, peer_name), call. = FALSE)
  }
  rows[[length(rows) + 1]] <<- data.frame(
    what = what, n = format(n, big.mark = ",", scientific = FALSE), ours_s = runs$median[1],
    peer = peer_name, peer_s = runs$median[2], ratio = runs$median[1] / runs$median[2],
    stringsAsFactors = FALSE)
  cat(sprintf("%-40s done\n", what))
}

# Times ours() alone, at a size its peer cannot reach.
solo <- function(what, n, ours) {
  to <- alternate(list(ours), reps)$median
  rows[[length(rows) + 1]] <<- data.frame(
    what = what, n = format(n, big.mark = ",", scientific = FALSE), ours_s = to,
    peer = "(none at this n)", peer_s = NA_real_, ratio = NA_real_, stringsAsFactors = FALSE)
  cat(sprintf("%-40s done\n", what))
}

# n points in p dimensions around 10 centres, and their k-means labels.
blobs <- function(n, p, seed) {
  set.seed(seed)
  centres <- matrix(rnorm(10 * p, sd = 4), 10)
  x <- centres[sample(10, n, replace = TRUE), ] + matrix(rnorm(n * p), n)
  list(x = x, labels = kmeans(x, centres, iter.max = 50)$cluster)
}

sections <- list()

# clusterCrit computes every pairwise distance whatever the criterion, so
# it is compared at n = 10^4 (seconds a call); ours also runs at 10^5, 10^6.
centroid_section <- function(ours, crit) {
  what <- paste0(tolower(crit), ", 10 clusters, p = 10")
  function() {
    if (!has_peer("clusterCrit")) return()
    b <- blobs(1e4, 10, seed = 1)
    race(what, 1e4, function() ours(b$labels, b$x),
         function() clusterCrit::intCriteria(b$x, b$labels, crit)[[1]],
         "clusterCrit::intCriteria")
    for (n in c(1e5, 1e6)) {
      b <- blobs(n, 10, seed = 1)
      solo(what, n, function() ours(b$labels, b$x))
    }
  }
}
sections$ch <- centroid_section(calinski_harabasz, "Calinski_Harabasz")
sections$db <- centroid_section(davies_bouldin, "Davies_Bouldin")

sections$ari <- function() {
  if (!has_peer("mclust")) return()
  for (n in c(1e5, 1e6)) {
    set.seed(3)
    a <- sample(50L, n, replace = TRUE)
    b <- ifelse(runif(n) < 0.5, a, sample(50L, n, replace = TRUE))
    race("adjusted_rand_index, 50 x 50 labels", n, function() adjusted_rand_index(a, b),
         function() mclust::adjustedRandIndex(a, b), "mclust::adjustedRandIndex")
  }
}

# clValid sorts every column of the full distance matrix; ours needs the
# neighbour lists only (nearest_neighbours(), on `threads` threads).
sections$connectivity <- function() {
  if (!has_peer("clValid")) return()
  b <- blobs(conn_n, 5, seed = 4)
  race("connectivity, 10 neighbours, p = 5", conn_n,
       function() connectivity(b$labels, b$x),
       function() clValid::connectivity(clusters = b$labels, Data = b$x),
       "clValid::connectivity")
  b <- blobs(1e5, 5, seed = 4)
  solo("connectivity, 10 neighbours, p = 5", 1e5, function() connectivity(b$labels, b$x))
}

sections$contingency <- function() {
  set.seed(6)
  a <- sample(50L, 1e6, replace = TRUE)
  b <- sample(50L, 1e6, replace = TRUE)
  routine <- function(a, b) trovaMet:::create_contingency_table(a, b)
  ct <- contingency_table(a, b)
  tab <- routine(a, b)
  if (!identical(cbind(as.double(ct$a), as.double(ct$b), as.double(ct$count)), tab)) {
    stop("contingency_table() and its routine disagree", call. = FALSE)
  }
  race("contingency_table, integer labels", 1e6, function() sum(contingency_table(a, b)$count),
       function() sum(routine(a, b)[, 3]), "its routine, same labels")
  ad <- as.double(a)
  bd <- as.double(b)
  race("contingency_table, double labels", 1e6, function() sum(contingency_table(ad, bd)$count),
       function() sum(routine(ad, bd)[, 3]), "its routine, same labels")
}

# Two labellings of 10^8 observations against the exact value from their
# table, and mclust on a tenth of them for scale.
sections$ari_1e8 <- function() {
  n <- 1e8
  set.seed(7)
  a <- sample(20L, n, replace = TRUE)
  b <- (a + sample(0:1, n, replace = TRUE)) %% 20L
  run <- timed(function() adjusted_rand_index(a, b))
  tab <- table(a, b)
  counts <- list(n = n, cells = as.double(tab[tab > 0]), rows = as.double(rowSums(tab)),
                 cols = as.double(colSums(tab)))
  exact <- trovaMet:::ari_of_counts(counts)
  cat(sprintf("adjusted_rand_index n = 1e8: %.2f s, %.17g (from table(): %.17g)\n",
              run$time, run$value, exact))
  if (run$value != exact) stop("n = 1e8: results disagree", call. = FALSE)
}

cat(sprintf("trovaMet index benchmarks: %d cores (%d threads), R %s, medians of %d alternating runs\n\n",
            parallel::detectCores(), getOption("trovaMet.threads"), getRversion(), reps))
wanted <- commandArgs(trailingOnly = TRUE)
if (length(wanted) == 0) wanted <- setdiff(names(sections), "ari_1e8")
for (s in wanted) sections[[s]]()
if (length(rows)) {
  cat("\n")
  table <- do.call(rbind, rows)
  print(format(table, digits = 3), row.names = FALSE)
}
