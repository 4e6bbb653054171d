# Benchmarks of the pairwise family of indices, side by side in one R
# process with clusterCrit::intCriteria() (which holds every distance and
# compares every within distance with every between one) where it runs.
# Run after tools/setup.sh bench:  Rscript bench/pairwise.R [section ...]
# Sections: cc4000 (the family against clusterCrit at 4,000 x 10), n30000
# (the family against one silhouette_width() pass at 30,000 x 10), n1e5
# (10^5 x 10, 8 clusters; not run by default: minutes). Peak memory: run a
# section alone under /usr/bin/time -v. TROVAMET_BENCH_REPS sets the runs
# (default 3); TROVAMET_BENCH_MEMORY the working memory in MB for the
# large sections (default 1024: the passes that gather distances hold
# that much, and fewer passes are needed the more they hold).
suppressPackageStartupMessages(library(trovaMet))
local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  source(file.path(if (length(file)) dirname(file[1]) else "bench", "common.R"))
})

reps <- bench_reps(3)
memory <- as.numeric(Sys.getenv("TROVAMET_BENCH_MEMORY", "1024"))
threads <- parallelly::availableCores()

# n points in p dimensions around k centres, and their k-means labels.
blobs <- function(n, p, k, seed) {
  set.seed(seed)
  centres <- matrix(rnorm(k * p, sd = 2), k)
  x <- centres[sample(k, n, replace = TRUE), ] + matrix(rnorm(n * p), n)
  list(x = x, labels = kmeans(x, centres, iter.max = 50)$cluster)
}

family <- function(b) {
  function() trovaMet:::pairwise_indices(b$labels, x = b$x, threads = threads)
}

cc_names <- c("C_index", "Dunn", "Gamma", "G_plus",
              paste0("GDI", rep(1:5, each = 3), rep(1:3, 5)), "McClain_Rao",
              "Point_biserial", "Silhouette", "Tau", "Xie_Beni")

sections <- list(
  cc4000 = function() {
    b <- blobs(4000, 10, 8, 1)
    runs <- alternate(list(family(b), function() {
      clusterCrit::intCriteria(b$x, as.integer(b$labels), cc_names)
    }), reps, keep = TRUE)
    ours <- runs$values[[1]]
    theirs <- unlist(runs$values[[2]])
    same <- c("c_index", "dunn", "mcclain_rao", "xie_beni", "gdi31", "gdi53")
    gap <- max(abs(ours[same] - theirs[match(same, tolower(names(theirs)))]) /
                 abs(ours[same]))
    cat(sprintf("4,000 x 10, 8 clusters: largest gap to clusterCrit %.2g\n", gap))
    report("pairwise family (all 24) 4,000 x 10", runs$median[1],
           "clusterCrit", runs$median[2], target = 0.05)
  },
  n30000 = function() {
    b <- blobs(30000, 10, 8, 2)
    old <- options(trovaMet.working_memory = memory)
    on.exit(options(old))
    runs <- alternate(list(family(b), function() {
      silhouette_width(b$labels, x = b$x, threads = threads)
    }), reps)
    report(sprintf("pairwise family 30,000 x 10 (%g MB)", memory), runs$median[1],
           "silhouette pass", runs$median[2], target = 20)
  },
  n1e5 = function() {
    b <- blobs(1e5, 10, 8, 3)
    old <- options(trovaMet.working_memory = memory)
    on.exit(options(old))
    t <- time_once(family(b))
    report(sprintf("pairwise family 10^5 x 10, 8 clusters (%g MB)", memory), t,
           target = 600)
  })

chosen <- commandArgs(TRUE)
if (length(chosen) == 0) chosen <- c("cc4000", "n30000")
cat(sprintf("%d threads; load average %s\n", threads,
            paste(readLines("/proc/loadavg", warn = FALSE), collapse = " ")))
for (s in chosen) sections[[s]]()
