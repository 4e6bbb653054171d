# Benchmarks of the contingency table and the external indices against
# aricode (single-threaded, its only setting) and clusterCrit, side by side
# in one R process: the calls alternate, each pair of results is checked to
# agree, and each line gives the medians and their ratio. The goals: ARI
# and NMI at 10^6 and 10^7 labels at most 1.0x aricode's.
# Run:  Rscript bench/external.R [section ...]
# Sections: ari, nmi, doubles, table, ami, catalogue. TROVAMET_BENCH_REPS
# sets the rounds (default 7); TROVAMET_BENCH_THREADS the threads of ours
# (default: every core this process may use).
suppressPackageStartupMessages(library(trovaMet))
local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  source(file.path(if (length(file)) dirname(file[1]) else "bench", "common.R"))
})
reps <- bench_reps(7)
threads <- Sys.getenv("TROVAMET_BENCH_THREADS")
if (nzchar(threads)) options(trovaMet.threads = as.integer(threads))
report_layout$label <- 58

# Times ours() and peer() in alternation, checks that they agree to
# `tolerance` (relative) and prints the line with the target.
race <- function(what, ours, peer, peer_name, target = NA, tolerance = 1e-10) {
  runs <- alternate(list(ours, peer), reps, keep = TRUE)
  a <- runs$values[[1]]
  b <- runs$values[[2]]
  agree(what, all(abs(a - b) <= tolerance * pmax(abs(b), 1e-300)))
  report(what, runs$median[1], peer_name, runs$median[2], target)
}

# Two labellings of n observations into 50 clusters, agreeing on half.
labellings <- function(n, k = 50L, seed = 3) {
  set.seed(seed)
  a <- sample(k, n, replace = TRUE)
  list(a = a, b = ifelse(runif(n) < 0.5, a, sample(k, n, replace = TRUE)))
}

sections <- list()

sections$ari <- function() {
  if (!has_peer("aricode")) return()
  for (n in c(1e6, 1e7)) {
    l <- labellings(n)
    race(sprintf("adjusted_rand_index, 50 x 50, n = %s", format_n(n)),
         function() adjusted_rand_index(l$a, l$b), function() aricode::ARI(l$a, l$b),
         "aricode::ARI", target = 1)
  }
}

sections$nmi <- function() {
  if (!has_peer("aricode")) return()
  for (n in c(1e6, 1e7)) {
    l <- labellings(n)
    race(sprintf("normalized_mutual_info, 50 x 50, n = %s", format_n(n)),
         function() normalized_mutual_info(l$a, l$b),
         function() aricode::NMI(l$a, l$b, variant = "sum"), "aricode::NMI", target = 1)
  }
  # The joint entropy costs one more sum over the cells.
  l <- labellings(1e7)
  race("normalized_mutual_info, joint, 50 x 50, n = 10^7",
       function() normalized_mutual_info(l$a, l$b, "joint"),
       function() aricode::NMI(l$a, l$b, variant = "joint"), "aricode::NMI", target = 1)
}

# Labels held as doubles, and as factors, and sorted ones (whose codes all
# appear only at the end of the first labelling).
sections$doubles <- function() {
  if (!has_peer("aricode")) return()
  l <- labellings(1e7)
  a <- as.double(l$a)
  b <- as.double(l$b)
  race("adjusted_rand_index, double labels, n = 10^7", function() adjusted_rand_index(a, b),
       function() aricode::ARI(a, b), "aricode::ARI", target = 1)
  fa <- factor(l$a)
  fb <- factor(l$b)
  race("adjusted_rand_index, factors, n = 10^7", function() adjusted_rand_index(fa, fb),
       function() aricode::ARI(fa, fb), "aricode::ARI", target = 1)
  s <- sort(l$a)
  race("variation_of_information, sorted labels, n = 10^7",
       function() variation_of_information(s, l$b),
       function() {
         h <- aricode::entropy(s, l$b)
         2 * h$UV - h$U - h$V
       }, "aricode::entropy", tolerance = 1e-9)
}

# The table itself, and with many clusters (10^5 x 10^5 codes, 10^7 cells
# at most), against aricode's sort_pairs().
sections$table <- function() {
  if (!has_peer("aricode")) return()
  for (k in c(50L, 100000L)) {
    l <- labellings(1e7, k)
    race(sprintf("contingency_table, %s clusters, n = 10^7", format_n(k)),
         function() sum(contingency_table(l$a, l$b)$count),
         function() sum(aricode::sort_pairs(l$a, l$b)$nij), "aricode::sort_pairs")
  }
}

sections$ami <- function() {
  if (!has_peer("aricode")) return()
  for (n in c(1e5, 1e6)) {
    l <- labellings(n)
    race(sprintf("adjusted_mutual_info, 50 x 50, n = %s", format_n(n)),
         function() adjusted_mutual_info(l$a, l$b),
         function() aricode::AMI(l$a, l$b), "aricode::AMI", tolerance = 1e-9)
  }
}

# All 14 of clusterCrit's criteria at once; clusterCrit's pair counts
# overflow past about 65,000 observations, so it runs at 10^4, ours also
# at 10^7 with every index of the catalogue.
sections$catalogue <- function() {
  if (!has_peer("clusterCrit")) return()
  l <- labellings(1e4)
  crit <- trovaMet:::external_index_names[1:14]
  runs <- alternate(list(function() external_indices(l$a, l$b, crit),
                         function() unlist(clusterCrit::extCriteria(l$a, l$b, "all"))),
                    reps, keep = TRUE)
  # Its phi and hubert overflow at this n (see ?external_indices).
  sound <- setdiff(crit, c("phi", "hubert"))
  agree("clusterCrit's criteria", all(abs(runs$values[[1]][sound] - runs$values[[2]][sound]) <=
                                        1e-6 * abs(runs$values[[2]][sound])))
  report("external_indices, clusterCrit's 14, n = 10^4", runs$median[1],
         "clusterCrit", runs$median[2])
  l <- labellings(1e7)
  report("external_indices, all 21, n = 10^7",
         alternate(list(function() external_indices(l$a, l$b)), reps)$median)
}

format_n <- function(n) {
  if (n >= 1e5 && log10(n) == round(log10(n))) sprintf("10^%d", round(log10(n))) else format_count(n)
}
format_count <- function(n) format(n, big.mark = ",", scientific = FALSE, trim = TRUE)

cat(sprintf("trovaMet external-index benchmarks: %d cores (%s threads), R %s, medians of %d alternating runs\n\n",
            parallel::detectCores(), format(trovaMet:::resolve_threads(NULL)), getRversion(), reps))
wanted <- commandArgs(trailingOnly = TRUE)
if (length(wanted) == 0) wanted <- names(sections)
for (s in wanted) sections[[s]]()
