# Randomised stress test of every registered routine (through .Call and
# its registered name) and every exported function. Each call must return
# a well-formed result or signal an R condition; anything else is recorded.
# Batches run in child R processes, so that a crash is caught and reported
# with the seed, batch and call that caused it.
#
#   Rscript tools/fuzz.R short            # a few thousand calls, for CI
#   Rscript tools/fuzz.R long             # 120,000 calls
#   Rscript tools/fuzz.R calls=50000 seed=7 timeout=600   # a batch's limit in s
#   Rscript tools/fuzz.R replay seed=7 batchno=3 call=1234   # show one input

args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, default) {
  hit <- grep(paste0("^", name, "="), args, value = TRUE)
  if (length(hit)) sub("^[^=]*=", "", hit[1]) else default
}
mode <- if (length(args) && !grepl("=", args[1])) args[1] else "short"
seed <- as.integer(opt("seed", "20261220"))
batch_size <- as.integer(opt("batch", "2000"))
# Seconds a batch may take before it counts as hung (system2() stops it).
hang_after <- as.numeric(opt("timeout", "600"))
total <- as.integer(opt("calls", switch(mode, long = "120000", short = "6000",
                                        "6000")))
script <- normalizePath(sub("^--file=", "",
                            grep("^--file=", commandArgs(), value = TRUE)[1]))

# ---------------------------------------------------------------------------
# Generators

awkward_numbers <- c(NA, NaN, Inf, -Inf, -0, 0, 1, -1, 2.5, -2.9, 1e308,
                     -1e308, 1e-320, 3e9, -3e9, 2147483647, -2147483648)

gen_len <- function() sample(c(0, 1, 2, 3, 5, 8, 13, 30), 1)

gen_numeric <- function(n = gen_len()) {
  n <- max(n, 0)
  x <- round(rnorm(n) * 3, sample(0:2, 1))
  if (n && runif(1) < 0.5) {
    k <- sample(n, max(1, n %/% 4))
    x[k] <- sample(awkward_numbers, length(k), replace = TRUE)
  }
  x
}

gen_labels <- function(n = gen_len()) {
  n <- max(n, 0)
  pool <- switch(sample(4, 1), 1:3, c(1:4, -2, 0, -0), c(1, 2, 2.5, NA, NaN),
                 c(1:3, 3e9, Inf))
  pool[sample(length(pool), n, replace = TRUE)]
}

gen_anything <- function(n = gen_len()) {
  switch(sample(15, 1),
    NULL,
    sample(c(TRUE, FALSE, NA), n, replace = TRUE),
    sample(c(-3:3, NA), n, replace = TRUE),
    gen_numeric(n),
    complex(real = gen_numeric(n), imaginary = gen_numeric(n)),
    as.raw(sample(0:255, n, replace = TRUE)),
    sample(c(letters, NA), n, replace = TRUE),
    as.list(gen_numeric(n)),
    data.frame(a = gen_numeric(n)),
    factor(sample(letters[1:3], n, replace = TRUE)),
    function(x) x,
    new.env(),
    gen_matrix(),
    stats::setNames(gen_numeric(n), if (n) paste0("e", seq_len(n))),
    if (n > 1) dist(gen_numeric(n)) else 1)
}

gen_matrix <- function(nr = sample(c(0, 1, 2, 3, 5, 9), 1),
                       nc = sample(c(0, 1, 2, 3, 7, 20), 1)) {
  m <- matrix(gen_numeric(nr * nc), nr, nc)
  if (runif(1) < 0.2) storage.mode(m) <- sample(c("integer", "logical"), 1)
  if (runif(1) < 0.1) m <- matrix(as.character(m), nr, nc)
  if (runif(1) < 0.2 && nr && nc) {
    dimnames(m) <- list(paste0("r", seq_len(nr)), paste0("c", seq_len(nc)))
  }
  m
}

gen_distances <- function(n) {
  m <- n + sample(c(0, 0, 0, -1, 1, 2), 1)
  m <- max(m, 0)
  d <- as.matrix(dist(matrix(gen_numeric(m * 2), m)))
  if (runif(1) < 0.3 && m) d[sample(m * m, 1)] <- sample(awkward_numbers, 1)
  if (runif(1) < 0.1) d <- d[, seq_len(max(0, m - 1)), drop = FALSE]
  d
}

gen_k <- function() {
  switch(sample(6, 1), sample(-2:12, 1), NA_integer_, .Machine$integer.max,
         sample(c(2.9, -0.5, NaN), 1), 1:2, sample(list("a", NULL, TRUE), 1)[[1]])
}

gen_list <- function(n) {
  len <- n + sample(c(0, 0, 0, -1, 1, -n), 1)
  loo <- lapply(seq_len(max(len, 0)), function(i) gen_labels(max(n - 1 + sample(c(0, 0, -1, 1), 1), 0)))
  switch(sample(8, 1),
         loo, loo, loo, loo,
         lapply(loo, as.character),
         NULL,
         gen_labels(n),
         structure(1, class = "trovaMet_fuzz_unlistable"))
}

# The row engine: its routines, and the API with `x`, a dist, `threads`.
gen_threads <- function() sample(list(NULL, 1, 2, 7, 0, NA, "a", 2.5, 1:2), 1)[[1]]

# The working memory in bytes: the default, a few bytes, and bad values.
gen_memory <- function() sample(list(2^26, 2^26, 1, 100, 0, NA, -1, "a"), 1)[[1]]

gen_engine_call <- function(n, pick) {
  d <- gen_distances(n)
  src <- switch(sample(3, 1), list(t(gen_matrix(n, sample(0:4, 1))), 0L),
                list(if (nrow(d) > 1) as.dist(d) else dist(numeric(0)), 1L), list(d, 2L))
  codes <- cbind(sample(max(1, n), n, replace = TRUE))
  rows <- sample(list(c(0L, as.integer(n)), c(1L, 2L), c(-1L, 2L), 3:1, 0L), 1)[[1]]
  threads <- sample(c(1L, 2L, 7L, NA), 1)
  switch(sample(13, 1),
    list("_trovaMet_score_rows", list(pick(src[[1]]), pick(src[[2]]), pick(codes), pick(rows),
                                      pick(c(TRUE, runif(1) < 0.5)), threads, FALSE,
                                      gen_memory())),
    list("_trovaMet_neighbour_rows", list(pick(src[[1]]), pick(src[[2]]), gen_k(), pick(rows),
                                          threads, FALSE, pick(sample(c(NA, TRUE, FALSE), 1)),
                                          gen_memory(), pick(sample(c(NA, TRUE, FALSE), 1)))),
    list("_trovaMet_square_distances", list(pick(gen_matrix()), threads, FALSE)),
    list("_trovaMet_lower_distances", list(pick(gen_matrix()), threads, FALSE)),
    list("_trovaMet_column_list", list(pick(matrix(sample(c(1:9, NA), n * 2, replace = TRUE), 2)))),
    list("_trovaMet_check_distances", list(pick(if (runif(1) < 0.5) d else as.dist(d)), threads)),
    list("silhouette_width", list(pick(gen_labels(n)), x = pick(gen_matrix(n, 2)),
                                  threads = gen_threads())),
    list("dunn_index", list(pick(gen_labels(n)), pick(if (n > 1) as.dist(d) else d),
                            threads = gen_threads())),
    list("nearest_neighbours", list(pick(gen_matrix()), gen_k(), threads = gen_threads())),
    list("distance_matrix", list(pick(gen_matrix()), threads = gen_threads())),
    list("_trovaMet_dbcv_scores", list(pick(src[[1]]), pick(src[[2]]),
                                       pick(sample(list(c(0L, as.integer(n)), c(0L, 2L, as.integer(n)),
                                                        c(0L, 1L), c(1L, 0L), 0L), 1)[[1]]),
                                       pick(sample(c(1, 2, 0, NA), 1)), pick(TRUE), threads, FALSE,
                                       gen_memory())),
    list("dbcv_index", list(pick(gen_labels(n)), x = pick(gen_matrix(n, 2)),
                            ties = pick(sample(c("distance", "order"), 1)),
                            noise = pick(sample(c("exclude", "cluster", "singletons"), 1)),
                            threads = gen_threads(), progress = FALSE)),
    list("fuzzy_indices", list(pick(gen_membership(n)), x = pick(gen_matrix(n, 2)),
                               threads = gen_threads())))
}

# Membership matrices: rows that sum to 1, and ones that do not.
gen_membership <- function(n) {
  k <- sample(1:4, 1)
  u <- matrix(runif(n * k), n, k)
  if (runif(1) < 0.8) u <- u / pmax(rowSums(u), .Machine$double.xmin)
  u
}

# The threaded BioS routine: m clusterings, the classes, and per item the
# m labellings without it, one after the other.
gen_bios_threads_call <- function(n, pick) {
  m <- sample(0:2, 1)
  loo <- lapply(seq_len(n), function(i) gen_labels(max(n - 1, 0) * m))
  list("_trovaMet_bios_indices",
       list(pick(lapply(seq_len(m), function(c) gen_labels(n))), pick(gen_labels(n)),
            pick(if (runif(1) < 0.8) loo else gen_list(n)), sample(c(1L, 2L, 7L, NA), 1),
            FALSE, gen_memory()))
}

# The routines added after the row engine's, through .Call: data that may
# carry a metric as distance_source() attaches it, codes in and out of
# range, and wild margins and counts.
gen_metric_data <- function(n, p = sample(0:4, 1)) {
  x <- t(gen_matrix(n, p))
  if (runif(1) < 0.6) {
    attr(x, "metric") <- sample(c(0:8, 0:8, -1L, 9L, NA), 1)
    attr(x, "power") <- sample(c(2, 2, 1, 0.5, 3, NA, -1, Inf), 1)
    if (identical(attr(x, "metric"), 8L) || runif(1) < 0.1) {
      attr(x, "types") <- sample(list(sample(0:2, nrow(x), replace = TRUE),
                                      sample(0:2, nrow(x), replace = TRUE),
                                      sample(c(0:3, -1L, NA), nrow(x), replace = TRUE),
                                      0:2, as.double(sample(0:2, nrow(x), TRUE))), 1)[[1]]
    }
  }
  x
}

gen_source <- function(n) {
  d <- gen_distances(n)
  switch(sample(3, 1), list(gen_metric_data(n), 0L),
         list(if (nrow(d) > 1) as.dist(d) else dist(numeric(0)), 1L), list(d, 2L))
}

gen_codes <- function(n, G = max(1, n)) {
  codes <- sample(max(1, G), max(n, 0), replace = TRUE)
  if (n && runif(1) < 0.2) codes[sample(n, 1)] <- sample(c(0L, -1L, NA, G + 1L, .Machine$integer.max), 1)
  as.integer(codes)
}

gen_margins <- function(n) {
  n <- max(n, 0)
  cut <- sort(sample(0:n, sample(0:3, 1), replace = TRUE))
  sizes <- diff(c(0, cut, n))
  sizes <- sizes[sizes > 0]
  if (runif(1) < 0.3) sizes <- c(sizes, sample(c(0, -1, 0.5, NA, NaN, Inf, 1e15, 2^53), 1))
  as.double(sizes)
}

gen_new_routine_call <- function(n, pick) {
  threads <- sample(c(1L, 2L, 7L, NA), 1)
  rows <- sample(list(c(0L, as.integer(n)), c(0L, as.integer(n)), c(0L, as.integer(n)),
                      c(0L, as.integer(n)), c(1L, 2L), c(-1L, 2L), 3:1), 1)[[1]]
  src <- gen_source(n)
  codes <- gen_codes(n)
  a <- sample(list(gen_codes(n), gen_labels(n), as.double(gen_codes(n))), 1)[[1]]
  b <- sample(list(gen_codes(n), gen_labels(n), sample(c(TRUE, FALSE), n, TRUE)), 1)[[1]]
  if (runif(1) < 0.1) b <- b[-1]
  switch(sample(14, 1),
    list("_trovaMet_count_pairs", list(pick(a), pick(b), gen_memory(), threads)),
    list("_trovaMet_label_table", list(pick(a), pick(b), gen_memory(), threads)),
    {
      t <- table(sample(3, n, TRUE), sample(2, n, TRUE))
      list("_trovaMet_pair_counts",
           list(pick(as.double(n)), pick(as.double(rowSums(t))), pick(as.double(colSums(t))),
                pick(if (runif(1) < 0.7) as.double(t[t > 0]) else gen_margins(n))))
    },
    list("_trovaMet_expected_mutual_info",
         list(pick(gen_margins(n)), pick(gen_margins(n)),
              pick(sample(list(as.double(n), as.double(n), n + 1, NA, 0, -1, Inf), 1)[[1]]),
              threads)),
    list("_trovaMet_whole_codes", list(pick(sample(list(gen_numeric(n), as.double(gen_codes(n)),
                                                        gen_labels(n)), 1)[[1]]))),
    list("_trovaMet_scatter_pass",
         {
           G <- sample(c(1, 2, 3, n, n + 1, -1, NA, .Machine$integer.max), 1)
           list(pick(gen_matrix(n, sample(0:3, 1))), pick(gen_codes(n, min(G, n + 1, na.rm = TRUE))),
                G, pick(sample(c(TRUE, FALSE, NA), sample(c(5, 5, 5, 4), 1), TRUE)),
                threads, gen_memory())
         }),
    list("_trovaMet_pairwise_scores", list(pick(src[[1]]), pick(src[[2]]), pick(gen_codes(n)),
                                           pick(runif(1) < 0.5), threads, FALSE, gen_memory())),
    list("_trovaMet_metric_distances", list(pick(gen_metric_data(n)), pick(runif(1) < 0.5),
                                            threads, FALSE)),
    {
      x <- gen_metric_data(n)
      k <- sample(0:3, 1)
      index <- matrix(as.integer(sample(c(seq_len(max(n, 1)), if (runif(1) < 0.2) c(0L, NA, n + 1L)),
                                        k * n, TRUE)), k, n)
      list("_trovaMet_neighbour_distances", list(pick(x), pick(index)))
    },
    list("_trovaMet_within_pair_rows",
         list(pick(src[[1]]), pick(src[[2]]), pick(cbind(codes, rev(codes))), pick(rows),
              pick(sample(c(1, 1, 2, 2, 0.5, 0, -1, NA, Inf), 1)), threads, FALSE,
              sample(list(2^26, gen_memory()), 1)[[1]])),
    {
      B <- sample(0:4, 1)
      lab <- matrix(sample(c(1:3, NA, if (runif(1) < 0.2) c(0L, -1L, 70000L)), B * n, TRUE), B, n)
      G <- sample(c(1, 2, 3, 3, -1, NA), 1)
      list("_trovaMet_consensus_pairs",
           list(pick(lab), pick(gen_codes(n, if (is.na(G) || G < 1) 1 else G)), G, threads, FALSE,
                gen_memory()))
    },
    list("_trovaMet_neighbour_rows", list(pick(src[[1]]), pick(src[[2]]), gen_k(), pick(rows),
                                          threads, FALSE, pick(sample(c(NA, TRUE, FALSE), 1)),
                                          gen_memory(), pick(sample(c(NA, TRUE, FALSE), 1)))),
    list("_trovaMet_check_distances", list(pick(src[[1]]), threads)),
    {
      x <- gen_metric_data(n)
      N <- if (is.matrix(x)) ncol(x) else 0L
      first <- sample(list(N %/% 2L, N, 0L, 1L, N + 1L, NA_integer_, -1L), 1)[[1]]
      queries <- if (is.na(first)) 0L else max(N - first, 0L) + sample(c(0L, 0L, 0L, 1L), 1)
      self <- sample(c(0L, seq_len(max(first, 1L, na.rm = TRUE)), if (runif(1) < 0.2) c(-1L, NA)),
                     queries, TRUE)
      list("_trovaMet_query_nearest", list(pick(x), pick(first), pick(self), threads, FALSE,
                                           gen_memory()))
    })
}

# The exported functions added with them: the indices' tables, the choice
# of k and the resampling measures, at small sizes and B = 2.
gen_metric_name <- function() {
  sample(list("euclidean", "manhattan", "maximum", "canberra", "binary", "minkowski",
              "cosine", "correlation", "gower", "nope", NA, 1), 1)[[1]]
}

gen_new_api_call <- function(n, pick) {
  m <- gen_matrix(max(n, 0), sample(1:3, 1))
  # Mostly clean data of a few points, which the resampling ones need.
  if (runif(1) < 0.6) m <- matrix(round(rnorm(sample(c(8, 12, 20), 1) * 2), 2), ncol = 2)
  labels <- gen_labels(nrow(m))
  ks <- sample(list(2:3, 2:3, 2, 2, 1:3, 0:2, c(2, NA), 50), 1)[[1]]
  threads <- sample(list(NULL, NULL, 2, gen_threads()), 1)[[1]]
  small <- sample(c(2, 2, 2, 1, 0, NA), 1)
  switch(sample(15, 1),
    list("internal_indices", list(pick(labels), pick(m), indices = sample(list("all", "all", "gamma",
                                  c("silhouette", "tau"), "nope"), 1)[[1]],
                                  metric = gen_metric_name(), threads = threads, progress = FALSE)),
    list("internal_indices", list(pick(labels), d = pick(if (nrow(m) > 1) dist(m) else gen_distances(n)),
                                  threads = threads, progress = FALSE)),
    list("external_indices", list(pick(gen_labels(n)), pick(gen_labels(n + sample(c(0, 0, -1), 1))),
                                  indices = sample(list("all", "all", "rand", "nope", 1), 1)[[1]])),
    list("choose_k", list(pick(tryCatch(cluster_validity(matrix(round(rnorm(30), 2), 10), k = 3,
                                                         methods = "hclust"),
                                        error = function(e) NULL)))),
    list("gap_statistic", list(pick(m), k = ks, B = small, seed = 1, progress = FALSE,
                               threads = threads, nstart = 1)),
    list("stability_measures", list(pick(m), k = ks, methods = sample(c("hclust", "kmeans", "pam"), 1),
                                    seed = 1, nstart = 1, threads = threads)),
    list("cluster_stability", list(pick(m), k = sample(list(2, 1, 3, NA, 0), 1)[[1]], B = small,
                                   scheme = sample(c("bootstrap", "subsample", "jitter", "noise"), 1),
                                   seed = 1, nstart = 1, threads = threads)),
    list("prediction_strength", list(pick(m), k = ks, M = small, seed = 1, nstart = 1,
                                     threads = threads)),
    list("consensus_clustering", list(pick(m), k = ks, B = small, seed = 1, nstart = 1,
                                      method = sample(c("hclust", "kmeans", "pam"), 1),
                                      threads = threads)),
    list("distance_matrix", list(pick(m), metric = gen_metric_name(), threads = threads,
                                 progress = FALSE)),
    list("nearest_neighbours", list(pick(m), gen_k(), distances = pick(runif(1) < 0.5),
                                    metric = gen_metric_name(), lists = pick(runif(1) < 0.5),
                                    threads = threads, progress = FALSE)),
    list("silhouette_width", list(pick(labels), x = pick(m), metric = gen_metric_name(),
                                  threads = threads, progress = FALSE)),
    list("cluster_tendency", list(pick(m), m = sample(list(NULL, NULL, 2, 0, NA, 1e9), 1)[[1]],
                                  B = small, metric = gen_metric_name(), seed = 1,
                                  image = sample(c("ivat", "vat"), 1), threads = threads,
                                  progress = FALSE)),
    list("cluster_significance", list(pick(m), test = sample(c("sigclust", "multiscale"), 1),
                                      labels = if (runif(1) < 0.3) pick(labels),
                                      nsim = small, nboot = small, nstart = 1,
                                      hclust_method = sample(c("average", "ward.D2"), 1),
                                      distance = sample(c("correlation", "euclidean"), 1),
                                      seed = 1, progress = FALSE)),
    list("cluster_sweep", list(pick(m), method = sample(c("kmeans", "hclust", "pam"), 1),
                               grid = pick(ks), B = sample(c(0, 0, small), 1), seed = 1,
                               nstart = 1, progress = FALSE)))
}

# Inputs of the kinds that R lets through a plain check: counts that pass
# k == trunc(k) but count nothing (every count argument), data of extreme
# magnitude or of subnormal rows, data frames with a matrix column, and
# user functions of the wrong arity or result.
awkward_counts <- list(Inf, -Inf, NaN, 1e300, 2^31)

gen_count <- function(good) if (runif(1) < 0.4) sample(awkward_counts, 1)[[1]] else good

gen_edge_data <- function() {
  m <- matrix(round(rnorm(sample(c(6, 10, 16), 1) * 3), 2), ncol = 3)
  switch(sample(5, 1),
    m * sample(c(1e200, 1e307, -1e307, 1e-320, 1e160), 1),
    {
      # Rows of subnormal values among normal ones.
      m[sample(nrow(m), sample(1:2, 1)), ] <- sample(c(1e-320, 5e-321, -3e-321, 0), 3, TRUE)
      m
    },
    {
      df <- data.frame(a = m[, 1])
      df$m <- m[, -1]
      if (runif(1) < 0.3) df$f <- factor(sample(letters[1:2], nrow(m), TRUE))
      df
    },
    replace(m, sample(length(m), 2), sample(c(1e308, -1e308, 1e-320), 2, TRUE)),
    m[0, , drop = FALSE])
}

gen_user_fun <- function() {
  sample(list(function() 1L, function(x, k, extra) 1L, function(x) rep(1L, NROW(x)),
              function(x, k) stop("the user's own error"), function(x, k) "a",
              function(x, k) rep(seq_len(k), length.out = NROW(x)), function(...) NULL,
              function(x, k) stats::cutree(stats::hclust(stats::dist(x)), k)), 1)[[1]]
}

gen_edge_call <- function(n, pick) {
  m <- gen_edge_data()
  nr <- nrow(m)
  labels <- rep_len(1:2, nr)
  threads <- gen_count(sample(list(NULL, 1, 2), 1)[[1]])
  metric <- sample(c("euclidean", "canberra", "manhattan", "gower", "maximum"), 1)
  switch(sample(14, 1),
    list("gap_statistic", list(m, k = 1:2, B = gen_count(2), nstart = gen_count(1), seed = 1,
                               threads = threads, progress = FALSE)),
    list("gap_statistic", list(m, k = 1:2, B = 2, method = gen_user_fun(), seed = 1,
                               progress = FALSE)),
    list("prediction_strength", list(m, k = 2, M = gen_count(2), nstart = gen_count(1),
                                     seed = gen_count(1), threads = threads)),
    list("cluster_stability", list(m, k = 2, B = gen_count(2), nstart = gen_count(1), seed = 1,
                                   threads = threads)),
    list("consensus_clustering", list(m, k = 2, B = gen_count(2), nstart = gen_count(1),
                                      seed = 1, threads = threads)),
    list("stability_measures", list(m, k = 2, methods = "kmeans", nstart = gen_count(1),
                                    seed = 1, threads = threads)),
    list("cluster_validity", list(m, k = 2:3, methods = sample(c("kmeans", "hclust"), 1),
                                  nstart = gen_count(1), neighbours = gen_count(3),
                                  seed = gen_count(1), threads = threads, metric = metric)),
    list("cluster_validity", list(m, cluster_fun = gen_user_fun(), k = 2:3,
                                  indices = c("silhouette", "dunn"))),
    list("leave_one_out", list(m, gen_user_fun(), progress = FALSE)),
    list("internal_indices", list(labels, m, metric = metric, threads = threads,
                                  progress = FALSE)),
    list("nearest_neighbours", list(m, gen_count(2), metric = metric, threads = threads,
                                    distances = TRUE, progress = FALSE)),
    list("distance_matrix", list(m, metric = metric, threads = threads, progress = FALSE)),
    list("silhouette_width", list(labels, x = m, metric = metric, threads = threads,
                                  progress = FALSE)),
    list("dunn_index", list(labels, x = m, metric = metric, threads = threads)))
}

# One call: the name of what is called and its arguments.
gen_call <- function() {
  n <- sample(c(0, 1, 2, 3, 5, 8, 20), 1)
  plausible <- runif(1) < 0.7
  pick <- function(good) if (plausible) good else gen_anything()
  if (runif(1) < 0.04) return(gen_edge_call(n, pick))
  if (runif(1) < 0.25) return(gen_engine_call(n, pick))
  if (runif(1) < 0.3) return(gen_new_routine_call(n, pick))
  if (runif(1) < 0.1) return(gen_new_api_call(n, pick))
  with_rows <- function(f) {
    m <- gen_matrix()
    f(pick(gen_labels(nrow(m) + sample(c(0, 0, 0, 1), 1))), pick(m))
  }
  codes <- function(n) {
    n <- max(n, 0)
    sample(list(sample(-2:3, n, replace = TRUE), as.double(sample(c(1:3, 3e9), n, TRUE)),
                sample(c(TRUE, FALSE), n, replace = TRUE),
                sample(c(-2147483647L, 0L, 2147483647L), n, replace = TRUE)), 1)[[1]]
  }
  switch(sample(26, 1),
    list("_trovaMet_vector_distance", list(pick(gen_numeric(n)), pick(gen_numeric(n + sample(0:1, 1))))),
    list("_trovaMet_mean_by_row", list(pick(gen_matrix()))),
    list("_trovaMet_count_pairs", list(pick(codes(n)), pick(codes(n + sample(c(0, 0, -1), 1))),
                                       gen_memory(), sample(c(1L, 2L, 7L, NA), 1))),
    list("_trovaMet_euclideanDistance", list(pick(gen_numeric(n)), pick(gen_numeric(n + sample(0:1, 1))))),
    list("_trovaMet_rowMeansC", list(pick(gen_matrix()))),
    list("_trovaMet_list_nn", list(pick(gen_matrix()), gen_k())),
    list("_trovaMet_dist_mat", list(pick(gen_matrix()))),
    list("_trovaMet_SilhouetteDistancecpp", list(pick(gen_labels(n)), pick(gen_distances(n)))),
    list("_trovaMet_create_contingency_table", list(pick(gen_labels(n)), pick(gen_labels(n + sample(-1:1, 1))))),
    list("_trovaMet_DunnIndexCpp", list(pick(gen_labels(n)), pick(gen_distances(n)))),
    list("_trovaMet_BioSIndexCpp", list(pick(gen_labels(n)), pick(gen_labels(n + sample(c(0, 0, -1, 1), 1))), gen_list(n))),
    list("euclidean_distance", list(pick(gen_numeric(n)), pick(gen_numeric(n)))),
    list("distance_matrix", list(pick(gen_matrix()))),
    list("row_means", list(pick(gen_matrix()))),
    list("nearest_neighbours", list(pick(gen_matrix()), gen_k())),
    list("silhouette_width", list(pick(gen_labels(n)), pick(gen_distances(n)))),
    list("silhouettes", switch(sample(3, 1),
      list(pick(gen_labels(n)), pick(gen_distances(n))),
      list(pick(gen_labels(n)), pick(as.dist(gen_distances(n)))),
      list(pick(gen_labels(n)), x = pick(gen_matrix(n, sample(1:3, 1))),
           threads = gen_threads()))),
    list("dunn_index", list(pick(gen_labels(n)), pick(if (runif(1) < 0.5) as.dist(gen_distances(n)) else gen_distances(n)))),
    list("bios_index", list(pick(gen_labels(n)), pick(gen_labels(n)), gen_list(n),
                            threads = gen_threads())),
    gen_bios_threads_call(n, pick),
    list(sample(c("contingency_table", "cluster_validity"), 1),
         list(pick(gen_labels(n)), pick(gen_labels(n)))),
    list(sample(c("calinski_harabasz", "davies_bouldin"), 1), with_rows(list)),
    list("connectivity", c(with_rows(list), list(gen_k()))),
    list(sample(c("adjusted_rand_index", "normalized_mutual_info",
                  "variation_of_information"), 1),
         list(pick(gen_labels(n)), pick(gen_labels(n + sample(c(0, 0, 0, -1), 1))))),
    list("cluster_validity", with_rows(function(labels, m) {
      list(m, labels, classes = if (runif(1) < 0.5) pick(gen_labels(nrow(m))),
           indices = if (runif(1) < 0.3) pick(sample(c("nmi", "bios", "dunn", "gap"), 2)))
    })),
    list("cluster_validity", list(pick(gen_matrix()), k = gen_k(),
                                  methods = pick(sample(c("hclust", "kmeans", "pam"), sample(3, 1))),
                                  classes = if (runif(1) < 0.3) gen_labels(sample(c(3, 5, 9), 1)),
                                  seed = 1)))
}

# ---------------------------------------------------------------------------
# Checking one outcome

well_formed <- function(name, args, value) {
  scalar <- function(v) is.double(v) && length(v) == 1 && is.null(attributes(v))
  # An index of labels with noise left out carries the share it covers.
  covered <- function(v) {
    a <- attributes(v)
    is.null(a) || identical(names(a), "coverage") && is.double(a$coverage) &&
      length(a$coverage) == 1 && a$coverage >= 0 && a$coverage < 1
  }
  index <- function(v) is.double(v) && length(v) == 1 && covered(v)
  switch(name,
    "_trovaMet_euclideanDistance" = , "_trovaMet_SilhouetteDistancecpp" = ,
    "_trovaMet_DunnIndexCpp" = , "_trovaMet_BioSIndexCpp" = scalar(value),
    "calinski_harabasz" = , "davies_bouldin" = , "connectivity" = , "adjusted_rand_index" = ,
    "normalized_mutual_info" = , "variation_of_information" = , "dbcv_index" = index(value),
    "cluster_validity" = inherits(value, "cluster_validity") &&
      nrow(value) >= 1 && is.character(value$method) &&
      all(vapply(value[setdiff(names(value), c("clustering", "method"))], is.numeric, NA)),
    "_trovaMet_bios_indices" = is.double(value) && is.null(attributes(value)) &&
      length(value) == length(args[[1]]),
    "_trovaMet_rowMeansC" = is.double(value) && is.null(attributes(value)) &&
      length(value) == nrow(args[[1]]),
    # The engine's routines give the first routines' numbers where those are right.
    "_trovaMet_vector_distance" = scalar(value) &&
      (!all(is.finite(args[[1]]) & is.finite(args[[2]])) ||
       abs(value - sqrt(sum((args[[1]] / 2^600 - args[[2]] / 2^600)^2)) * 2^600) <= 1e-12 * value ||
       identical(value, .Call("_trovaMet_euclideanDistance", args[[1]], args[[2]], PACKAGE = "trovaMet"))),
    "_trovaMet_mean_by_row" = identical(value, .Call("_trovaMet_rowMeansC", args[[1]],
                                                     PACKAGE = "trovaMet")),
    "_trovaMet_count_pairs" = identical(value, .Call("_trovaMet_create_contingency_table",
                                                     as.double(args[[1]]), as.double(args[[2]]),
                                                     PACKAGE = "trovaMet")),
    "_trovaMet_lower_distances" = is.double(value) && is.null(attributes(value)) &&
      identical(value, as.vector(as.dist(.Call("_trovaMet_square_distances", args[[1]],
                                               1L, FALSE, PACKAGE = "trovaMet")))),
    "_trovaMet_column_list" = is.list(value) && length(value) == ncol(args[[1]]) &&
      identical(as.integer(unlist(value)), suppressWarnings(as.integer(args[[1]]))),
    "_trovaMet_dist_mat" = is.double(value) &&
      identical(dim(value), rep(ncol(args[[1]]), 2L)) && identical(value, t(value)),
    "_trovaMet_list_nn" = is.list(value) && is.null(attributes(value)) &&
      length(value) == ncol(args[[1]]) &&
      all(vapply(value, function(v) is.integer(v) && is.null(attributes(v)) &&
                   all(v >= 1 & v <= ncol(args[[1]])), NA)),
    # The k-d tree and the product's candidates (forced by TRUE) and the
    # brute path (FALSE) agree.
    "_trovaMet_neighbour_rows" = is.integer(value) && length(dim(value)) == 2 &&
      identical(value, .Call("_trovaMet_neighbour_rows", args[[1]], args[[2]], args[[3]],
                             args[[4]], args[[5]], FALSE, FALSE, 2^26, FALSE,
                             PACKAGE = "trovaMet")),
    "_trovaMet_create_contingency_table" = is.double(value) &&
      identical(dim(value)[2], 3L) && sum(value[, 3]) == length(args[[1]]),
    # The contingency routines agree with each other and with the pairs' sums.
    "_trovaMet_label_table" = is.list(value) && sum(value$cells) == length(args[[1]]) &&
      sum(value$rows) == value$n && sum(value$cols) == value$n &&
      sum(value$pairs[c("yy", "yn", "ny", "nn")]) == value$pairs[["all"]] &&
      identical(value$pairs, .Call("_trovaMet_pair_counts", value$n, value$rows, value$cols,
                                   value$cells, PACKAGE = "trovaMet")),
    "_trovaMet_pair_counts" = is.double(value) && length(value) == 8,
    "_trovaMet_expected_mutual_info" = scalar(value) && !is.na(value) && value >= -1e-12 &&
      value <= log(args[[3]]) + 1e-12,
    "_trovaMet_whole_codes" = identical(value, is.double(args[[1]]) &&
      !anyNA(args[[1]]) && all(args[[1]] > -2^31 & args[[1]] < 2^31 & args[[1]] == floor(args[[1]]))),
    "_trovaMet_scatter_pass" = is.list(value) && sum(value$size) == nrow(args[[1]]),
    "_trovaMet_pairwise_scores" = is.list(value) && all(c(value$s_plus, value$s_minus) >= 0) &&
      identical(dim(value$sum), rep(max(c(0L, args[[3]])), 2L)),
    # The triangle and the square matrix of one metric agree.
    "_trovaMet_metric_distances" = is.double(value) &&
      (!(isTRUE(args[[2]]) || isFALSE(args[[2]])) || {
        other <- .Call("_trovaMet_metric_distances", args[[1]], !args[[2]], 1L, FALSE,
                       PACKAGE = "trovaMet")
        full <- if (args[[2]]) other else value
        identical(as.vector(if (args[[2]]) value else other), full[lower.tri(full)])
      }),
    "_trovaMet_neighbour_distances" = is.double(value) && identical(dim(value), dim(args[[2]])) &&
      # (data without coordinates never come from the API: it refuses them)
      nrow(args[[1]]) == 0 ||
      all(is.na(value) | value >= 0),
    "_trovaMet_within_pair_rows" = is.double(value) && identical(ncol(value), ncol(args[[3]])) &&
      (is.matrix(args[[1]]) && nrow(args[[1]]) == 0 || all(is.na(value) | value >= 0)),
    "_trovaMet_consensus_pairs" = is.list(value) &&
      sum(value$pairs) == ncol(args[[1]]) * (ncol(args[[1]]) - 1) / 2 &&
      all(value$item_sum <= value$item_count),
    # Scores in their ranges, and one path agreeing with another.
    "internal_indices" = is.double(value) && !is.null(names(value)) &&
      all(is.na(value[intersect(c("gamma", "tau", "g_plus", "silhouette", "c_index"), names(value))]) |
            abs(value[intersect(c("gamma", "tau", "g_plus", "silhouette", "c_index"), names(value))]) <= 1 + 1e-12),
    "external_indices" = is.double(value) && !is.null(names(value)) &&
      all(is.na(value[intersect(c("rand", "jaccard", "nmi", "folkes_mallows"), names(value))]) |
            abs(value[intersect(c("rand", "jaccard", "nmi", "folkes_mallows"), names(value))] - 0.5) <= 0.5 + 1e-12) &&
      (!"adjusted_rand" %in% names(value) ||
         isTRUE(all.equal(value[["adjusted_rand"]],
                          c(suppressMessages(trovaMet::adjusted_rand_index(args[[1]], args[[2]])))))),
    "gap_statistic" = inherits(value, "clusGap") && nrow(value$Tab) == length(args$k),
    "stability_measures" = inherits(value, "stability_measures") &&
      all(is.na(value$apn) | value$apn >= 0 & value$apn <= 1 + 1e-12),
    "cluster_stability" = inherits(value, "cluster_stability") &&
      all(is.na(value$jaccard) | value$jaccard >= 0 & value$jaccard <= 1 + 1e-12),
    "prediction_strength" = inherits(value, "prediction_strength") &&
      all(is.na(value$mean) | value$mean >= 0 & value$mean <= 1 + 1e-12),
    "_trovaMet_query_nearest" = is.double(value) && is.null(attributes(value)) &&
      length(value) == ncol(args[[1]]) - args[[2]] && all(is.na(value) | value >= 0),
    "cluster_tendency" = inherits(value, "cluster_tendency") &&
      all(is.na(value$hopkins$H) | value$hopkins$H >= 0 & value$hopkins$H <= 1),
    "cluster_significance" = inherits(value, "cluster_significance"),
    "cluster_sweep" = inherits(value, "cluster_sweep") && inherits(value$table, "cluster_validity") &&
      identical(nrow(value$labels), NROW(args[[1]])),
    "consensus_clustering" = inherits(value, "consensus_clustering") &&
      all(is.na(value$pac) | value$pac >= 0 & value$pac <= 1 + 1e-12),
    # (one row a clustered observation: NA labels are noise, left out)
    "silhouettes" = inherits(value, "silhouette") && is.double(value) &&
      identical(dim(value), c(sum(!is.na(args[[1]])), 3L)) &&
      all(is.na(value[, 3]) | abs(value[, 3]) <= 1),
    TRUE)
}

# Whether an error's message is one of the package's own: it names an
# argument (`x` ...), or it is a warning that options(warn = 2) made an
# error, or the error of the user's own function that the call passes on.
own_message <- function(message) {
  grepl("`", message, fixed = TRUE) || startsWith(message, "(converted from warning)") ||
    grepl("the user's own error", message, fixed = TRUE)
}

# Runs calls from..to of one batch; returns the bad outcomes.
run_batch <- function(seed, batch, from = 1, to = batch_size, progress = NULL) {
  suppressPackageStartupMessages(library(trovaMet))
  registerS3method("as.list", "trovaMet_fuzz_unlistable",
                   function(x, ...) stop("no list for this object"))
  bad <- list()
  counts <- c(result = 0, error = 0, warning = 0)
  for (i in seq_len(to)) {
    set.seed((seed * 7919 + batch * 104729 + i) %% .Machine$integer.max)
    call <- gen_call()
    if (i < from) next
    if (!is.null(progress)) writeLines(as.character(i), progress)
    f <- if (startsWith(call[[1]], "_trovaMet_")) {
      name <- call[[1]]
      function(...) .Call(name, ..., PACKAGE = "trovaMet")
    } else {
      getExportedValue("trovaMet", call[[1]])
    }
    old <- options(warn = if (runif(1) < 0.15) 2 else 1)
    outcome <- tryCatch(
      withCallingHandlers(
        list(kind = "result", value = do.call(f, call[[2]])),
        warning = function(w) {
          counts[["warning"]] <<- counts[["warning"]] + 1
          invokeRestart("muffleWarning")
        }),
      error = function(e) list(kind = "error", message = conditionMessage(e)))
    options(old)
    counts[[outcome$kind]] <- counts[[outcome$kind]] + 1
    # The exported functions stop with their own messages, which name an
    # argument in backticks; one from inside R or another package (or a
    # warning made an error) is a check missing.
    if (identical(outcome$kind, "error") && !startsWith(call[[1]], "_trovaMet_") &&
        !own_message(outcome$message)) {
      bad[[length(bad) + 1]] <- list(call = i, name = call[[1]],
                                     what = paste("raw message:", outcome$message))
    }
    if (identical(outcome$kind, "result") &&
        !isTRUE(well_formed(call[[1]], call[[2]], outcome$value))) {
      bad[[length(bad) + 1]] <- list(call = i, name = call[[1]], what = "malformed result")
    }
  }
  list(bad = bad, counts = counts)
}

# ---------------------------------------------------------------------------
# Driver

if (mode == "child") {
  batch <- as.integer(opt("batchno", "1"))
  res <- run_batch(seed, batch, progress = opt("progress", ""))
  saveRDS(res, opt("out", ""))
  quit(status = 0)
}

if (mode == "replay") {
  batch <- as.integer(opt("batchno", "1"))
  i <- as.integer(opt("call", "1"))
  set.seed((seed * 7919 + batch * 104729 + i) %% .Machine$integer.max)
  call <- gen_call()
  cat("call", i, "of batch", batch, "with seed", seed, ":", call[[1]], "\n")
  str(call[[2]])
  res <- run_batch(seed, batch, from = i, to = i)
  str(res)
  quit(status = 0)
}

batches <- ceiling(total / batch_size)
cat(sprintf("fuzz: %d calls in %d batches of %d, seed %d\n", batches * batch_size,
            batches, batch_size, seed))
rscript <- file.path(R.home("bin"), "Rscript")
problems <- 0
tally <- c(result = 0, error = 0, warning = 0)
started <- Sys.time()
for (b in seq_len(batches)) {
  out <- tempfile(fileext = ".rds")
  progress <- tempfile()
  log <- tempfile()
  # (a batch stopped for hanging warns; it is reported below instead)
  status <- suppressWarnings(system2(rscript, c(shQuote(script), "child", paste0("seed=", seed),
                               paste0("batchno=", b), paste0("batch=", batch_size),
                               paste0("out=", out), paste0("progress=", progress)),
                    stdout = log, stderr = log, timeout = hang_after))
  if (status != 0 || !file.exists(out)) {
    last <- if (file.exists(progress)) readLines(progress) else "?"
    how <- if (status == 124) sprintf("hung (over %g s)", hang_after) else
      sprintf("ended abnormally (status %d)", status)
    cat(sprintf("fuzz: batch %d %s at call %s;\n  replay: Rscript tools/fuzz.R replay seed=%d batchno=%d call=%s\n",
                b, how, last, seed, b, last))
    cat(utils::tail(readLines(log), 15), sep = "\n")
    problems <- problems + 1
    next
  }
  res <- readRDS(out)
  tally <- tally + res$counts
  for (p in res$bad) {
    cat(sprintf("fuzz: batch %d call %d (%s): %s;\n  replay: Rscript tools/fuzz.R replay seed=%d batchno=%d call=%d\n",
                b, p$call, p$name, p$what, seed, b, p$call))
    problems <- problems + 1
  }
}
cat(sprintf("fuzz: %d calls: %d results, %d errors, %d warnings; %d problems (%.0f s)\n",
            sum(tally[c("result", "error")]), tally[["result"]], tally[["error"]],
            tally[["warning"]], problems,
            as.numeric(Sys.time() - started, units = "secs")))
quit(status = if (problems > 0) 1 else 0)
