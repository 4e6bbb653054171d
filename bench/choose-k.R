# Choosing k against its peers, side by side in one R process: choose_k()
# over cluster_validity() against NbClust::NbClust(), and gap_statistic()
# on the workers of a multisession plan against cluster::clusGap() (one
# core), with the same clusterings (k-means, 10 starts).
# Run:  Rscript bench/choose-k.R [section ...]   Sections: nbclust, gap,
# known (not run by default).
# known: how often each index alone picks the true k of mixtures of known k,
# choose_k() against NbClust(index = ) on the same Ward clusterings, and
# choose_k() on k-means too; TROVAMET_BENCH_KNOWN_N mixtures (default 17)
# on TROVAMET_BENCH_KNOWN_CORES processes (default 3; about 2 minutes).
# TROVAMET_BENCH_REPS sets the runs (default 1: the peers take minutes);
# TROVAMET_BENCH_NB_N the sizes of the NbClust runs (default "1500,5000");
# TROVAMET_BENCH_GAP_N the sizes of the gap runs (default "2000,14000,20000");
# TROVAMET_BENCH_WORKERS the multisession workers (default 8). clusGap
# holds the distances of a whole cluster twice (n = 20,000: 3.2 GB at
# k = 1), so it runs up to TROVAMET_BENCH_GAP_PEER_MAX observations
# (default 14,000, 1.6 GB) and ours alone beyond.
suppressPackageStartupMessages(library(trovaMet))
local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  source(file.path(if (length(file)) dirname(file[1]) else "bench", "common.R"))
})
options(width = 200)
reps <- bench_reps(1)
sizes <- function(var, default) as.integer(strsplit(Sys.getenv(var, default), ",")[[1]])
sections <- commandArgs(TRUE)
if (!length(sections)) sections <- c("nbclust", "gap")

# Well separated groups in p dimensions, so every method has a k to find.
blobs <- function(n, p, groups = 4, seed = 1) {
  set.seed(seed)
  centres <- matrix(rnorm(groups * p, sd = 5), groups)
  centres[sample(groups, n, TRUE), ] + matrix(rnorm(n * p), n)
}

# Mixture i of known k: k = 2, 3, 4, 5 in turn, in p = 2, 3, 4, 5
# dimensions (changing every four mixtures), 25 to 50 observations per
# group drawn from N(centre, I); the centres uniform in [0, 28]^p, drawn
# again until every two are at least 7 apart.
mixture <- function(i, gap = 7) {
  set.seed(100 + i)
  k <- 2 + (i - 1) %% 4
  p <- 2 + ((i - 1) %/% 4) %% 4
  repeat {
    centres <- matrix(stats::runif(k * p, 0, 4 * gap), k)
    if (min(stats::dist(centres)) >= gap) break
  }
  size <- sample(25:50, k, TRUE)
  list(x = centres[rep(seq_len(k), size), , drop = FALSE] +
         matrix(stats::rnorm(sum(size) * p), ncol = p), k = k)
}

# NbClust's names of the indices it chooses k by (not the graphical Hubert
# and D indices, nor Gap, which is gap_statistic() here), and ours.
nbclust_index <- c(kl = "kl", ch = "calinski_harabasz", hartigan = "hartigan",
                   ccc = "ccc", scott = "scott", marriot = "marriot", trcovw = "trcovw",
                   tracew = "trace_w", friedman = "friedman", rubin = "rubin",
                   cindex = "c_index", db = "davies_bouldin", silhouette = "silhouette",
                   duda = "duda", pseudot2 = "pseudot2", beale = "beale",
                   ratkowsky = "ratkowsky_lance", ball = "ball_hall",
                   ptbiserial = "point_biserial", frey = "frey", mcclain = "mcclain_rao",
                   gamma = "gamma", gplus = "g_plus", tau = "tau", dunn = "dunn",
                   sdindex = "sdindex", sdbw = "s_dbw")

if ("known" %in% sections && has_peer("NbClust")) {
  n_mix <- as.integer(Sys.getenv("TROVAMET_BENCH_KNOWN_N", "17"))
  cores <- as.integer(Sys.getenv("TROVAMET_BENCH_KNOWN_CORES", "3"))
  runs <- parallel::mclapply(seq_len(n_mix), function(i) {
    m <- mixture(i)
    v <- suppressWarnings(suppressMessages(cluster_validity(
      m$x, k = 2:8, methods = c("hclust", "kmeans"), hclust_method = "ward.D2", seed = 1,
      indices = "all", progress = FALSE, threads = 1)))
    ours <- suppressMessages(as.data.frame(choose_k(v, m$x)))
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    # NbClust stops where Frey's index never falls below 1: no choice.
    nb <- vapply(names(nbclust_index), function(index) {
      utils::capture.output(r <- tryCatch(suppressWarnings(NbClust::NbClust(
        m$x, distance = "euclidean", min.nc = 2, max.nc = 8, method = "ward.D2",
        index = index)), error = function(e) NULL))
      if (is.null(r)) NA_real_ else as.numeric(r$Best.nc[1])
    }, 0)
    list(k = m$k, n = nrow(m$x), ours = ours, nb = stats::setNames(nb, nbclust_index))
  }, mc.cores = cores)
  for (r in runs) if (inherits(r, "try-error")) stop(r)
  hits <- function(method) {
    tab <- do.call(rbind, lapply(runs, function(r) {
      o <- r$ours[r$ours$method == method, ]
      data.frame(index = o$index, rule = o$rule, hit = o$k %in% r$k)
    }))
    tapply(tab$hit, factor(tab$index, unique(tab$index)), sum)
  }
  ward <- hits("hclust")
  rules <- runs[[1]]$ours$rule[match(names(ward), runs[[1]]$ours$index)]
  nb <- rowSums(vapply(runs, function(r) r$nb %in% r$k & !is.na(r$nb), logical(length(nbclust_index))))
  out <- data.frame(index = names(ward), rule = rules, ward = as.vector(ward),
                    nbclust = unname(nb[match(names(ward), nbclust_index)]),
                    kmeans = as.vector(hits("kmeans")[names(ward)]))
  cat(sprintf("Hits: the true k chosen, of %d mixtures (true k = 2..5, n = %d..%d), k = 2:8;\n",
              n_mix, min(vapply(runs, `[[`, 0, "n")), max(vapply(runs, `[[`, 0, "n"))))
  cat("ward: choose_k() on Ward's clusterings (ward.D2, Euclidean), nbclust: NbClust(index = )\n")
  cat("on the same, kmeans: choose_k() on k-means (10 starts). Chance is", round(n_mix / 7, 1), "\n\n")
  out <- out[order(is.na(out$nbclust), out$index), ]
  below <- out$index[!is.na(out$nbclust) & out$ward < out$nbclust]
  out$nbclust <- ifelse(is.na(out$nbclust), "", out$nbclust)
  print(out, row.names = FALSE)
  cat("\nBelow NbClust:", if (length(below)) paste(below, collapse = ", ") else "none", "\n")
}

if ("nbclust" %in% sections && has_peer("NbClust")) {
  for (n in sizes("TROVAMET_BENCH_NB_N", "1500,5000")) {
    x <- blobs(n, 10)
    ours <- function() {
      choose_k(cluster_validity(x, k = 2:8, methods = "hclust", hclust_method = "ward.D2",
                                indices = "all", progress = FALSE))
    }
    peer <- function() {
      grDevices::pdf(NULL)
      on.exit(grDevices::dev.off())
      utils::capture.output(nb <- suppressWarnings(NbClust::NbClust(
        x, distance = "euclidean", min.nc = 2, max.nc = 8, method = "ward.D2",
        index = "all")))
      nb
    }
    runs <- alternate(list(ours, peer), reps, keep = TRUE)
    nb_best <- runs$values[[2]]$Best.nc["Number_clusters", ]
    agree("the silhouette's choice",
          as.data.frame(runs$values[[1]])$k[as.data.frame(runs$values[[1]])$index ==
                                             "silhouette"] == nb_best[["Silhouette"]])
    report(sprintf("choose_k(cluster_validity(indices = \"all\")) n = %d x 10, k = 2:8", n),
           runs$median[1], "NbClust(all)", runs$median[2])
  }
}

if ("gap" %in% sections && has_peer("cluster")) {
  workers <- as.integer(Sys.getenv("TROVAMET_BENCH_WORKERS", "8"))
  old <- future::plan(future::multisession, workers = workers)
  km <- function(y, k) stats::kmeans(y, k, nstart = 10, iter.max = 50)
  peer_max <- as.integer(Sys.getenv("TROVAMET_BENCH_GAP_PEER_MAX", "14000"))
  for (n in sizes("TROVAMET_BENCH_GAP_N", "2000,14000,20000")) {
    x <- blobs(n, 5)
    ours <- function() {
      gap_statistic(x, k = 1:8, B = 40, reference = "uniform", seed = 1, progress = FALSE)
    }
    peer <- function() cluster::clusGap(x, km, K.max = 8, B = 40, spaceH0 = "original",
                                        verbose = FALSE)
    label <- sprintf("gap_statistic() n = %d x 5, k = 1:8, B = 40, %d workers", n, workers)
    if (n > peer_max) {
      report(label, alternate(list(ours), reps)$median)
      next
    }
    runs <- alternate(list(ours, peer), reps, keep = TRUE)
    agree("the gap's k", runs$values[[1]]$k ==
            cluster::maxSE(runs$values[[2]]$Tab[, "gap"], runs$values[[2]]$Tab[, "SE.sim"]))
    report(label, runs$median[1], "clusGap", runs$median[2],
           target = if (n == 2000) 0.2 else NA)
  }
  future::plan(old)
}
