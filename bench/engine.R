# Benchmarks of the row engine (indices and neighbours from the data or a
# dist object, threaded distance matrix) against their peers, side by side
# in one R process: the calls alternate and the medians are compared.
# Run after tools/setup.sh bench:
#   Rscript bench/engine.R [section ...] [threads=N]
# Sections: dist, data, large, nn, distmat; `huge` (1,000,000 points, a few
# minutes; run it under /usr/bin/time -v for the peak memory) and `futures`
# (three background R sessions of 5 threads each, against `threads` in this
# one; give threads=15 for the same cores) only when named.
suppressPackageStartupMessages(library(trovaMet))
local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  source(file.path(if (length(file)) dirname(file[1]) else "bench", "common.R"))
})

cli <- bench_args(c("dist", "data", "large", "nn", "distmat"))
sections <- cli$sections
threads <- cli$threads
reps <- bench_reps(3)
sklearn_found <- has_sklearn()

cat(sprintf("threads = %d; load: %s\n", threads, system("uptime", intern = TRUE)))

# Alternating timings of ours() and each peer; medians.
compare <- function(label, ours, peers = list(), target = NA) {
  med <- alternate(c(list(ours), peers), reps)$median
  if (!length(peers)) return(report(label, med[1], target = target))
  for (p in seq_along(peers)) report(label, med[1], names(peers)[p], med[1 + p], target)
  invisible(med)
}

# Runs a scikit-learn snippet on x (and labels) written to files; the
# snippet prints "seconds value".
sklearn <- function(code, x, labels = NULL) {
  fx <- tempfile()
  writeBin(as.double(t(x)), fx)
  fl <- tempfile()
  if (!is.null(labels)) writeBin(as.integer(labels), fl)
  script <- tempfile(fileext = ".py")
  writeLines(c(
    "import sys, time, numpy as np",
    sprintf("X = np.fromfile('%s').reshape(%d, %d)", fx, nrow(x), ncol(x)),
    if (!is.null(labels)) sprintf("L = np.fromfile('%s', dtype=np.int32)", fl),
    code), script)
  out <- system2(python, script, stdout = TRUE)
  unlink(c(fx, fl, script))
  out
}

clustered <- function(n, p, k, seed) {
  set.seed(seed)
  centres <- matrix(rnorm(k * p, sd = 3), k)
  l <- sample(k, n, replace = TRUE)
  list(x = centres[l, ] + matrix(rnorm(n * p), n), l = l)
}

if ("dist" %in% sections && has_peer("cluster")) {
  # The user's own dist object; dist() counts for neither side.
  for (n in c(5000, 20000)) {
    f <- clustered(n, 10, 10, n)
    d <- dist(f$x)
    agree("silhouette from a dist", isTRUE(all.equal(
      silhouette_width(f$l, d, threads = threads),
      summary(cluster::silhouette(f$l, d))$avg.width, tolerance = 1e-12)))
    compare(sprintf("silhouette_width(l, d), dist, n = %d", n),
            function() silhouette_width(f$l, d, threads = threads),
            list(`cluster::silh` = function() cluster::silhouette(f$l, d)), 0.25)
    rm(d)
  }
}

if ("data" %in% sections && has_peer("cluster")) {
  f <- clustered(20000, 10, 10, 1)
  ours <- silhouette_width(f$l, x = f$x, threads = threads)
  peers <- list(`cluster+dist` = function() cluster::silhouette(f$l, dist(f$x)))
  if (sklearn_found) {
    code <- c("from sklearn.metrics import silhouette_score", "ts = []",
              sprintf("for r in range(%d):", reps), "  t = time.time()",
              "  v = silhouette_score(X, L, metric='euclidean', n_jobs=-1)",
              "  ts.append(time.time() - t)",
              "print(sorted(ts)[len(ts) // 2], repr(v))")
    out <- strsplit(sklearn(code, f$x, f$l), " ")[[1]]
    agree("silhouette against scikit-learn", abs(as.double(out[2]) - ours) < 1e-9)
    cat(sprintf("scikit-learn silhouette_score %.15f, ours %.15f\n", as.double(out[2]), ours))
  }
  med <- compare("silhouette_width(l, x = x), 20000 x 10, 10 clusters",
                 function() silhouette_width(f$l, x = f$x, threads = threads), peers, 0.1)
  if (sklearn_found) {
    report("silhouette_width(l, x = x), 20000 x 10, 10 clusters", med[1],
           "sklearn n_jobs=-1", as.double(out[1]), 0.1)
  }
}

if ("large" %in% sections) {
  f <- clustered(1e5, 50, 10, 2)
  codes <- list(match(f$l, unique(f$l)))
  compare("silhouette + Dunn from x, 100000 x 50 (one pass)",
          function() trovaMet:::distance_scores(codes, x = f$x, threads = threads),
          target = 20)
  compare("silhouette_width(l, x = x), 100000 x 50",
          function() silhouette_width(f$l, x = f$x, threads = threads))
  compare("dunn_index(l, x = x), 100000 x 50",
          function() dunn_index(f$l, x = f$x, threads = threads))
}

if ("huge" %in% sections) {
  f <- clustered(1e6, 10, 10, 3)
  t <- time_once(function() print(silhouette_width(f$l, x = f$x, threads = threads)))
  report("silhouette_width(l, x = x), 1000000 x 10", t, target = 300)
}

if ("futures" %in% sections) {
  # The rows on the workers of a future plan, each on its own threads; the
  # first call starts the workers and loads the package there.
  f <- clustered(50000, 10, 10, 4)
  local <- function() silhouette_width(f$l, x = f$x, threads = threads)
  workers <- function() {
    old <- options(trovaMet.futures = TRUE)
    on.exit(options(old))
    silhouette_width(f$l, x = f$x, threads = 5)
  }
  old_plan <- future::plan(future::multisession, workers = 3)
  agree("silhouette on three workers", identical(workers(), local()))
  compare(sprintf("silhouette_width(l, x = x), 50000 x 10, %d threads", threads),
          local, list(`3 workers x 5 thr` = workers))
  future::plan(old_plan)
}

if ("nn" %in% sections && has_peer("nabor") && has_peer("RANN")) {
  for (p in c(20, 3)) {
    set.seed(p)
    x <- matrix(rnorm(1e5 * p), 1e5)
    ours <- nearest_neighbours(x, 10, threads = threads)
    # In 20 dimensions the trees of nabor and RANN take minutes: they are
    # timed on the first 10,000 queries (against all points) and scaled up.
    q <- if (p == 20) 1:1e4 else seq_len(1e5)
    scale <- 1e5 / length(q)
    theirs <- nabor::knn(x, x[q, , drop = FALSE], k = 11)$nn.idx[, -1]
    same <- mean(rowSums(ours[q, , drop = FALSE] == theirs) == 10)
    cat(sprintf("nearest_neighbours, 100000 x %d: rows the same as nabor::knn %.6f\n", p, same))
    peers <- list(`nabor::knn` = function() nabor::knn(x, x[q, , drop = FALSE], k = 11))
    if (p == 20) peers$`RANN::nn2` <- function() RANN::nn2(x, x[q, , drop = FALSE], k = 11)
    if (scale > 1) names(peers) <- paste0(names(peers), " x", scale)
    t_ours <- compare(sprintf("nearest_neighbours(x, 10), 100000 x %d (peers on %d)", p,
                              length(q)),
                      function() nearest_neighbours(x, 10, threads = threads), peers)
    for (i in seq_along(peers)) {
      report(sprintf("nearest_neighbours(x, 10), 100000 x %d", p), t_ours[1],
             names(peers)[i], t_ours[1 + i] * scale, if (p == 20) 0.25 else 1)
    }
    med <- t_ours
    if (p == 20 && sklearn_found) {
      code <- c("from sklearn.neighbors import NearestNeighbors", "ts = []",
                sprintf("for r in range(%d):", reps), "  t = time.time()",
                "  nn = NearestNeighbors(n_neighbors=11, algorithm='brute', n_jobs=-1).fit(X)",
                "  D, I = nn.kneighbors(X)", "  ts.append(time.time() - t)",
                "print(sorted(ts)[len(ts) // 2], 0)")
      out <- strsplit(sklearn(code, x), " ")[[1]]
      report(sprintf("nearest_neighbours(x, 10), 100000 x %d", p), med[1],
             "sklearn brute", as.double(out[1]), 0.25)
    }
  }
}

if ("distmat" %in% sections && has_peer("Rfast")) {
  # points x dimensions
  for (shape in list(c(3000, 50), c(20000, 10), c(2000, 500))) {
    set.seed(shape[1])
    x <- matrix(rnorm(prod(shape)), shape[1])
    agree("distance matrix", isTRUE(all.equal(distance_matrix(x, threads = threads),
                                              Rfast::Dist(x), tolerance = 1e-12)))
    compare(sprintf("distance_matrix(x), %d points x %d dims", shape[1], shape[2]),
            function() distance_matrix(x, threads = threads),
            list(`Rfast::Dist par` = function() Rfast::Dist(x, parallel = TRUE),
                 `matrix(0, n, n)` = function() matrix(0, shape[1], shape[1])))
  }
}
