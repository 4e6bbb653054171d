# The whole catalogue against its peers, side by side in one R process:
# internal_indices(, "all") against clusterCrit::intCriteria(, "all"), and
# cluster_validity(indices = "all") against NbClust(index = "alllong"),
# then the catalogue alone where the peers stop, each family's cost
# beside one silhouette pass.
# Run after tools/setup.sh bench:  Rscript bench/catalogue.R [section ...]
# Sections: clustercrit, nbclust, large (30,000 x 10), huge (10^5 x 10,
# 8 clusters: minutes; not run by default). TROVAMET_BENCH_REPS sets the
# runs (default 3); TROVAMET_BENCH_MEMORY the working memory in MB of the
# huge section (default 1024: the exact counts need fewer passes over the
# distances the more of them a pass may hold). Peak memory: run a section
# under /usr/bin/time -v.
suppressPackageStartupMessages(library(trovaMet))
local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  source(file.path(if (length(file)) dirname(file[1]) else "bench", "common.R"))
})
options(width = 200)
reps <- bench_reps(3)
sections <- commandArgs(TRUE)
if (!length(sections)) sections <- c("clustercrit", "nbclust", "large")

blobs <- function(n, p, g, seed = 1) {
  set.seed(seed)
  centres <- matrix(rnorm(g * p, sd = 4), g, p)
  l <- sample(g, n, replace = TRUE)
  list(x = centres[l, ] + matrix(rnorm(n * p), n, p), l = l)
}

if ("clustercrit" %in% sections && has_peer("clusterCrit")) {
  b <- blobs(4000, 10, 5)
  runs <- alternate(list(
    function() internal_indices(b$l, b$x, indices = "clustercrit", progress = FALSE),
    function() clusterCrit::intCriteria(b$x, b$l, "all")), reps, keep = TRUE)
  report("internal_indices(\"clustercrit\"), 4,000 x 10", runs$median[1],
         "intCriteria", runs$median[2], target = 0.05)
}

if ("nbclust" %in% sections && has_peer("NbClust")) {
  b <- blobs(1500, 10, 5)
  runs <- alternate(list(
    function() cluster_validity(b$x, k = 2:8, methods = "hclust", hclust_method = "ward.D2",
                                indices = "all", progress = FALSE),
    function() suppressWarnings(NbClust::NbClust(b$x, distance = "euclidean", min.nc = 2,
                                                 max.nc = 8, method = "ward.D2",
                                                 index = "all"))), 1)
  report("cluster_validity(indices = \"all\"), 1,500 x 10", runs$median[1], "NbClust",
         runs$median[2], target = 0.05)
}

# Each family's cost at sizes where the peers stop, beside one silhouette
# pass from the data.
family_costs <- function(n, g, reps) {
  b <- blobs(n, 10, g)
  cat <- trovaMet:::index_catalogue()
  base <- best_of(reps, function() silhouette_width(b$l, x = b$x, progress = FALSE))$time
  report(sprintf("silhouette_width(x = ), %s x 10", format(n, big.mark = ",")), base)
  total <- 0
  for (f in c("scatter", "pairwise")) {
    names <- cat$name[cat$family == f]
    t <- best_of(reps, function() internal_indices(b$l, b$x, indices = names,
                                                   progress = FALSE))$time
    total <- total + t
    report(sprintf("  %s family (%d indices), %.1fx the silhouette", f, length(names),
                   t / base), t)
  }
  report(sprintf("  the whole catalogue, %.1fx the silhouette (target 20x)", total / base),
         total)
}

if ("large" %in% sections) family_costs(30000, 5, reps)
if ("huge" %in% sections) {
  options(trovaMet.working_memory = as.numeric(Sys.getenv("TROVAMET_BENCH_MEMORY", "1024")))
  family_costs(1e5, 8, 1)
}
