# Four separated Gaussian groups in two dimensions, 25 points each.
four_groups <- function(seed = 3) {
  set.seed(seed)
  centres <- cbind(c(0, 8, 0, 8), c(0, 0, 8, 8))
  centres[rep(1:4, each = 25), ] + matrix(rnorm(200), ncol = 2)
}

# W_k as clusGap defines it, literally: half the sum over clusters of the
# pair distances to the power p within each, over its size.
plain_w <- function(x, labels, p) {
  0.5 * sum(vapply(split(seq_len(nrow(x)), labels), function(i) {
    sum(dist(x[i, , drop = FALSE])^p / length(i))
  }, 0))
}

test_that("W_k is clusGap's, for any power and on any number of threads", {
  x <- scale(USArrests)
  cuts <- function(y, k) cutree(hclust(dist(y), "average"), k)
  for (p in c(1, 2, 0.5)) {
    g1 <- gap_statistic(x, k = 1:5, B = 2, method = cuts, d_power = p, seed = 1,
                        threads = 1, progress = FALSE)
    g3 <- gap_statistic(x, k = 1:5, B = 2, method = cuts, d_power = p, seed = 1,
                        threads = 3, progress = FALSE)
    want <- vapply(1:5, function(k) log(plain_w(x, cuts(x, k), p)), 0)
    expect_equal(g1$Tab[, "logW"], want, tolerance = 1e-13, info = p)
    expect_identical(g1$Tab, g3$Tab)
  }
})

test_that("the gap agrees with clusGap within Monte Carlo error and finds 4 groups", {
  skip_if_not_installed("cluster")
  x <- four_groups()
  B <- 30
  km <- function(y, k) list(cluster = kmeans(y, k, nstart = 5, iter.max = 50)$cluster)
  for (reference in c("uniform", "pca")) {
    g <- gap_statistic(x, k = 1:6, B = B, reference = reference, seed = 4, progress = FALSE)
    set.seed(5)
    cg <- cluster::clusGap(x, km, K.max = 6, B = B, verbose = FALSE,
                           spaceH0 = c(uniform = "original", pca = "scaledPCA")[[reference]])
    # The same clusterings up to k = 4 (beyond, k-means' local optima differ).
    expect_equal(g$Tab[1:4, "logW"], cg$Tab[1:4, "logW"], tolerance = 1e-10)
    # The means of B draws each: their difference within 4 standard errors.
    se <- sqrt(g$Tab[, "SE.sim"]^2 + cg$Tab[, "SE.sim"]^2) / sqrt(B)
    expect_true(all(abs(g$Tab[, "E.logW"] - cg$Tab[, "E.logW"]) < 4 * se), info = reference)
    expect_identical(g$k, 4L)
    expect_identical(g$spaceH0, cg$spaceH0)
  }
  expect_identical(g$partition, match(g$partition, unique(g$partition)))
  expect_identical(length(unique(g$partition)), 4L)
})

test_that("cluster's print(), plot() and maxSE() work on the result", {
  skip_if_not_installed("cluster")
  g <- gap_statistic(four_groups(), k = 1:5, B = 5, method = "hclust", seed = 2,
                     rule = "globalmax", progress = FALSE)
  expect_s3_class(g, c("trovaMet_gap", "clusGap"))
  expect_identical(colnames(g$Tab), c("logW", "E.logW", "gap", "SE.sim"))
  expect_output(print(g), "Number of clusters \\(method 'firstSEmax', SE.factor=1\\)")
  expect_identical(g$k, cluster::maxSE(g$Tab[, "gap"], g$Tab[, "SE.sim"], "globalmax"))
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  plot(g)
  grDevices::dev.off()
  expect_gt(file.size(path), 1000)
})

test_that("the same seed gives the same result under every plan", {
  skip_if_not_installed("future")
  skip_on_cran()  # starts workers (which have no sanitizer runtime)
  x <- four_groups()[seq(1, 100, by = 2), ]
  old <- future::plan(future::sequential)
  on.exit(future::plan(old))
  a <- gap_statistic(x, k = 1:4, B = 6, seed = 11, progress = FALSE)
  future::plan(future::multisession, workers = 2)
  b <- gap_statistic(x, k = 1:4, B = 6, seed = 11, progress = FALSE)
  expect_identical(a$Tab, b$Tab)
  # Another seed draws other reference sets.
  c <- gap_statistic(x, k = 1:4, B = 6, seed = 12, progress = FALSE)
  expect_false(identical(a$Tab[, "E.logW"], c$Tab[, "E.logW"]))
  # Progress: one step per reference set, from the workers too.
  expect_equal(steps_of(gap_statistic(x, k = 1:3, B = 4, seed = 1, progress = TRUE)), 4)
})

test_that("the default reference is clusGap's, the principal components, and print names it", {
  skip_if_not_installed("cluster")
  x <- scale(iris[, 1:4])
  g <- gap_statistic(x, k = 1:6, B = 20, seed = 1, progress = FALSE)
  expect_identical(g$reference, "pca")
  expect_identical(g$spaceH0, eval(formals(cluster::clusGap)$spaceH0)[[1]])
  expect_identical(g$Tab, gap_statistic(x, k = 1:6, B = 20, reference = "pca", seed = 1,
                                        progress = FALSE)$Tab)
  # On iris the elongated species make the uniform reference ask for more
  # clusters; clusGap's default, like this one, finds 2 or 3.
  expect_true(g$k %in% 2:3)
  u <- gap_statistic(x, k = 1:6, B = 20, reference = "uniform", seed = 1, progress = FALSE)
  expect_gt(u$k, 3)
  expect_output(print(g), 'Reference: uniform over the principal components (reference = "pca")',
                fixed = TRUE)
  expect_output(print(g), 'spaceH0="scaledPCA"', fixed = TRUE)
  expect_output(print(u), 'Reference: uniform over the columns (reference = "uniform")',
                fixed = TRUE)
})

test_that("bad arguments are named", {
  x <- scale(USArrests)
  errors <- list(
    list(quote(gap_statistic(x, k = 2:5)),
         "`k` must be 1:K for a whole number K from 2 to 49, the number of observations less 1, not an integer vector of length 4."),
    list(quote(gap_statistic(x, k = 1:50)),
         "`k` must be 1:K for a whole number K from 2 to 49, the number of observations less 1, not an integer vector of length 50."),
    list(quote(gap_statistic(x, B = 0)),
         "`B` must be a single whole number of at least 2, not 0."),
    # One reference set has no standard error: cluster::maxSE() would fail.
    list(quote(gap_statistic(x, B = 1)),
         "`B` must be a single whole number of at least 2, not 1."),
    # The largest integer passes the count check, but B + 1 jobs would not fit.
    list(quote(gap_statistic(x, B = 2^31 - 1)),
         "`B` must be at most 2,147,483,646, not 2147483647."),
    list(quote(gap_statistic(x, method = "dbscan")),
         "`method` \"dbscan\" finds its own number of clusters, where the gap statistic needs a clusterer into k clusters; give a function(x, k), or for \"leiden\" and \"louvain\" no `resolution`."),
    list(quote(gap_statistic(x, method = "ward")),
         "`method` must be one of \"hclust\", \"kmeans\", \"pam\", \"dbscan\", \"hdbscan\", \"mclust\", \"leiden\" and \"louvain\", or a clusterer function(x, k) or function(x), not \"ward\"."),
    list(quote(gap_statistic(x, reference = "normal")),
         "`reference` must be \"uniform\" or \"pca\", not \"normal\"."),
    list(quote(gap_statistic(x, rule = "first")),
         "`rule` must be one of \"firstSEmax\", \"Tibs2001SEmax\", \"globalSEmax\", \"firstmax\", \"globalmax\", not \"first\"."),
    list(quote(gap_statistic(x, d_power = -1)),
         "`d_power` must be a single positive number, not -1."),
    list(quote(gap_statistic(x, se_factor = NA)),
         "`se_factor` must be a single number of at least 0, not NA."),
    list(quote(gap_statistic(x, method = function(x) x)),
         "`method` \"function\" finds its own number of clusters, where the gap statistic needs a clusterer into k clusters; give a function(x, k), or for \"leiden\" and \"louvain\" no `resolution`."),
    list(quote(gap_statistic(x, method = function(x, k, times) x)),
         "`method` must be a clusterer function(x, k), called with the data and the number of clusters, or function(x), which finds its own number, not function(x, k, times).")
  )
  expect_errors(errors)
})

test_that("data and powers that R's clusterings and maxSE() cannot take are named", {
  x <- scale(USArrests)
  # k-means' own messages, with what to do; W_k that overflow or vanish
  # would make every gap NaN.
  errors <- list(
    list(quote(gap_statistic(matrix(1, 20, 3), k = 1:3, B = 2)),
         "`method` failed on the data `x`: more cluster centers than distinct data points; the data have 1 distinct observation, fewer than K = 3: ask for `k` = 1:2 at most."),
    list(quote(gap_statistic(x * 1e-320, k = 1:3, B = 2)),
         "`method` failed on the data `x`: empty cluster: try a better set of initial centers; the data are too close together for sums of squares (the largest difference from a column mean is 2.64e-320): scale `x`, as scale() does."),
    list(quote(gap_statistic(x, k = 1:3, B = 2, d_power = 1e300)),
         "`d_power` makes the dispersions W_k of the data `x` overflow or vanish (log W_k is not finite), not 1e+300; choose a power nearer 1, such as 1 or 2."),
    list(quote(gap_statistic(x[rep(1:2, 5), ], k = 1:3, B = 2, method = "hclust")),
         "`x` gives dispersions W_k of the data `x` that vanish or overflow (log W_k is not finite); W_k is 0 when k is at least the number of distinct observations: ask for fewer clusters, or scale `x` if its distances are tiny or huge.")
  )
  expect_errors(errors)
  # A function of (x, k) with more arguments of their own defaults, or
  # `...`, is called as it is.
  for (f in list(function(y, k, h = "average") cutree(hclust(dist(y), h), k),
                 function(...) cutree(hclust(dist(..1)), ..2))) {
    expect_s3_class(gap_statistic(x, k = 1:3, B = 2, method = f, seed = 1, progress = FALSE),
                    "trovaMet_gap")
  }
})

test_that("a method of the user's takes its globals to the workers", {
  skip_on_cran()  # starts workers
  x <- scale(USArrests)
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  # A function of the global environment, whose variables do not travel
  # with it, as when it is written at the prompt.
  assign("nst", 2, envir = globalenv())
  on.exit(rm("nst", envir = globalenv()), add = TRUE)
  f <- function(y, k) kmeans(y, k, nstart = nst)$cluster
  environment(f) <- globalenv()
  here <- gap_statistic(x, k = 1:3, B = 4, method = f, seed = 1, progress = FALSE)
  future::plan(future::multisession, workers = 2)
  there <- gap_statistic(x, k = 1:3, B = 4, method = f, seed = 1, progress = FALSE)
  expect_identical(there$Tab, here$Tab)
})

test_that("a method that fails is named with what it was clustering", {
  x <- scale(USArrests)
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  # The reference sets have no row names, the data have.
  on_references <- function(y, k) {
    if (is.null(rownames(y))) stop("boom") else cutree(hclust(dist(y)), k)
  }
  errors <- list(
    list(quote(gap_statistic(x, k = 1:3, B = 4, method = function(y, k) stop("boom"))),
         "`method` failed on the data `x`: boom."),
    list(quote(gap_statistic(x, k = 1:3, B = 4, method = on_references)),
         "`method` failed on reference set 1: boom.")
  )
  expect_errors(errors)
})
