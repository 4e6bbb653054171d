# Distances other than the Euclidean kernel's, from the data: against
# stats::dist() and cluster::daisy(), the plain formulas, and the same
# indices computed from a dist.

# Small tables with what the metrics treat apart: missing values (one row
# with a single value, two rows sharing few), a constant row, a row of
# zeros, tied rows, zeros in both of a pair (canberra's 0 / 0, binary's
# neither), negative values (canberra's |x| + |y|).
metric_tables <- local({
  a <- rbind(c(1, 0, 3, 0, 2), c(2, 2, 2, 2, 2), c(0, 0, 0, 0, 0),
             c(1, 0, 3, 0, 2), c(-1, 4, 0, 0.5, -2), c(NA, 1, NA, 0, 5),
             c(3, NA, NA, NA, NA), c(0, 2, 1, NA, 0))
  set.seed(7)
  b <- matrix(rpois(120, 1), 20)
  b[sample(length(b), 15)] <- NA
  # No missing value: the kernels that take four rows at a time; more rows
  # than a tile, rows of zeros and ties.
  c <- rbind(a[1:5, ], matrix(round(rnorm(400), 1), 80), 0, a[1, ])
  list(a = a, b = b, c = c)
})

dist_metrics <- list(
  list("euclidean", 2), list("manhattan", 2), list("maximum", 2), list("canberra", 2),
  list("binary", 2), list("minkowski", 3), list("minkowski", 0.5)
)

# How far apart two distance matrices are, in units in the last place of
# the reference; NA where they are NA alike.
ulps <- function(a, b) {
  stopifnot(identical(is.na(a), is.na(b)))
  ok <- !is.na(b)
  max(0, abs(a[ok] - b[ok]) / pmax(abs(b[ok]), .Machine$double.xmin) / .Machine$double.eps)
}

test_that("the metrics of dist() are those of stats::dist(), missing values too", {
  for (x in metric_tables) {
    for (m in dist_metrics) {
      got <- distance_matrix(x, metric = m[[1]], p = m[[2]])
      want <- unname(as.matrix(stats::dist(x, m[[1]], p = m[[2]])))
      expect_lte(ulps(got, want), 4, label = paste(m[[1]], m[[2]]))
    }
  }
  # Rows 6 and 7 of `a` have no value in common: NA, as dist() has it.
  expect_identical(distance_matrix(metric_tables$a, metric = "manhattan")[6, 7], NA_real_)
  # A single row with a missing value: no pair at all.
  expect_identical(distance_matrix(matrix(c(1, NA), 1)), matrix(0, 1, 1))
})

test_that("cosine and correlation distances are those of the plain formulas", {
  set.seed(3)
  x <- rbind(matrix(rnorm(60), 12), c(1, 2, 3, 4, 5), c(2, 4, 6, 8, 10), -c(1, 2, 3, 4, 5))
  norm <- sqrt(rowSums(x^2))
  cosine <- 1 - tcrossprod(x) / outer(norm, norm)
  correlation <- 1 - stats::cor(t(x))
  diag(cosine) <- diag(correlation) <- 0
  expect_equal(distance_matrix(x, metric = "cosine"), pmax(cosine, 0), tolerance = 1e-14)
  expect_equal(distance_matrix(x, metric = "correlation"), pmax(correlation, 0),
               tolerance = 1e-14)
  # Parallel rows: 0 apart; opposite ones: 2.
  expect_equal(distance_matrix(x[13:15, ], metric = "cosine")[, 1], c(0, 0, 2),
               tolerance = 1e-15)
})

test_that("Gower's distance is that of cluster::daisy(), with its missing values and types", {
  skip_if_not_installed("cluster")
  set.seed(11)
  n <- 30
  df <- data.frame(num = round(rnorm(n), 1), count = rpois(n, 2),
                   f = factor(sample(c("a", "b", "c"), n, TRUE)),
                   o = factor(sample(c("lo", "mid", "hi"), n, TRUE),
                              levels = c("lo", "mid", "hi"), ordered = TRUE),
                   flag = sample(c(TRUE, FALSE), n, TRUE), same = 5)
  df$num[c(2, 9)] <- NA
  df$f[4] <- NA
  df$o[c(4, 10)] <- NA
  df$flag[c(1:3, 12)] <- c(FALSE, FALSE, NA, FALSE)   # FALSE with FALSE does not count
  want <- unname(as.matrix(suppressWarnings(cluster::daisy(df, metric = "gower"))))
  got <- distance_matrix(df, metric = "gower")
  expect_equal(got, want, tolerance = 1e-14)
  # Numeric columns alone: ranges over all rows, as daisy takes them.
  num <- as.matrix(df[, 1:2])
  expect_equal(distance_matrix(num, metric = "gower"),
               unname(as.matrix(cluster::daisy(num, metric = "gower"))), tolerance = 1e-14)
  # Indices from the data equal those from daisy's distances.
  l <- rep(1:3, length.out = n)
  expect_equal(silhouette_width(l, x = df, metric = "gower"),
               silhouette_width(l, stats::as.dist(want)), tolerance = 1e-12)
})

# A mixed table for Gower's types and weights, each column what daisy
# treats apart: numbers with NA, counts, a factor, an ordered factor with
# NA, a logical, a constant, 0/1 numbers with NA (interval scaled unless
# named binary), positive numbers with NA (for the log ratio) and a factor
# of two levels. The expected distances are cluster::daisy()'s.
gower_table <- local({
  set.seed(21)
  n <- 24
  grade <- c("lo", "mid", "hi")
  x <- data.frame(num = round(rnorm(n), 1), count = rpois(n, 3),
                  f = factor(sample(c("a", "b", "c"), n, TRUE)),
                  o = factor(sample(grade, n, TRUE), grade, ordered = TRUE),
                  flag = sample(c(TRUE, FALSE), n, TRUE), same = 5,
                  bin = rbinom(n, 1, 0.4), pos = round(rexp(n), 2),
                  two = factor(sample(c("u", "v"), n, TRUE)))
  x$num[c(2, 9)] <- NA
  x$o[4] <- NA
  x$bin[c(5, 6)] <- c(NA, 0)
  x$pos[7] <- NA
  x
})

test_that("Gower's types, weights and stand give daisy's bits", {
  skip_if_not_installed("cluster")
  x <- gower_table
  daisy <- function(x, ...) {
    unname(as.matrix(suppressWarnings(cluster::daisy(x, metric = "gower", ...))))
  }
  # daisy's arguments, and data other than gower_table where given.
  cases <- list(
    list(),
    list(type = list(asymm = "bin")),
    list(type = list(symm = c("bin", "flag", "two"))),
    list(type = list(asymm = c("two", "bin"), symm = "flag")),
    list(type = list(ordratio = c("num", "pos"))),   # ranked together, as daisy
    list(type = list(logratio = "pos")),
    list(type = list(asymm = c(7, 9), ordratio = "count", logratio = 8)),
    list(weights = c(1, 2, 0.5, 3, 1, 1, 0.7, 2, 1.5)),
    list(weights = c(1, 2, 0, 3, 1, 1, 0.7, 2, 1.5), type = list(asymm = "bin", ordratio = 2)),
    list(weights = 0.6, stand = TRUE),
    list(type = list(asymm = 2, ordratio = 1), weights = c(1, 3), x = as.matrix(x[, c("count", "bin")]))
  )
  l <- rep(1:3, length.out = nrow(x))
  for (case in cases) {
    data <- case$x %||% x
    case$x <- NULL
    m <- do.call(gower_metric, case)
    want <- do.call(daisy, c(list(data), case))
    expect_identical(distance_matrix(data, metric = m), want, label = deparse(case))
    expect_identical(silhouette_width(l, x = data, metric = m),
                     silhouette_width(l, stats::as.dist(want)), label = deparse(case))
  }
  # "gower" is gower_metric(); 0/1 numbers interval scaled are the numbers
  # of a symmetric binary variable.
  expect_identical(distance_matrix(x, metric = gower_metric()), distance_matrix(x, metric = "gower"))
  expect_identical(distance_matrix(x, metric = gower_metric(type = list(symm = "bin"))),
                   distance_matrix(x, metric = "gower"))
  # Where the weights in common add up to 0.5 or less, daisy gives NA; here
  # the weighted mean, which for equal weights is the mean.
  expect_true(all(is.na(daisy(x, weights = 0.05)[upper.tri(diag(nrow(x)))])))
  expect_equal(distance_matrix(x, metric = gower_metric(weights = 0.05)), daisy(x),
               tolerance = 1e-15)
  # Trees and medoids made from the data: those of daisy's distances.
  type <- list(asymm = "bin", logratio = "pos")
  w <- c(2, 1, 1, 3, 1, 1, 4, 1, 1)
  v <- list(x = x, metric = gower_metric(type, w))
  d <- list(d = stats::as.dist(daisy(x, type = type, weights = w)))
  runs <- lapply(list(v, d), function(a) {
    do.call(cluster_validity, c(a, list(methods = c("hclust", "pam"), k = 2:4,
                                        indices = c("silhouette", "dunn"))))
  })
  expect_identical(as.data.frame(runs[[1]]), as.data.frame(runs[[2]]))
  expect_identical(attr(runs[[1]], "clusterings"), attr(runs[[2]], "clusterings"))
})

test_that("weighted Gower distances do not depend on the threads", {
  x <- gower_table[rep(seq_len(nrow(gower_table)), 10), ]
  x$num <- x$num + seq_len(nrow(x)) / 100
  m <- gower_metric(type = list(asymm = "bin", logratio = "pos"), weights = c(2, 1, 1, 3, 1, 1, 4, 1, 1))
  l <- rep(1:4, length.out = nrow(x))
  one <- list(distance_matrix(x, metric = m, threads = 1),
              silhouettes(l, x = x, metric = m, threads = 1),
              nearest_neighbours(x, 3, metric = m, threads = 1))
  many <- list(distance_matrix(x, metric = m, threads = 3),
               silhouettes(l, x = x, metric = m, threads = 3),
               nearest_neighbours(x, 3, metric = m, threads = 3))
  attr(one[[2]], "call") <- attr(many[[2]], "call") <- NULL
  expect_identical(one, many)
})

test_that("bad Gower types and weights are named", {
  x <- gower_table
  kinds <- "\"asymm\", \"symm\", \"ordratio\", \"logratio\""
  binary <- "must name binary columns (0, 1 and NA; logical; factors of at most 2 levels)"
  errors <- list(
    list(quote(gower_metric(type = list(asymm = 1, foo = 2))),
         paste0("`type` must be a list named by ", kinds, ", each once, not an element named \"foo\".")),
    list(quote(gower_metric(type = c(asymm = 1))),
         paste0("`type` must be a list named by ", kinds, ", each once, not 1.")),
    list(quote(gower_metric(type = list(symm = 1, symm = 2))),
         paste0("`type` must be a list named by ", kinds, ", each once, not a list of length 2.")),
    list(quote(gower_metric(type = list(asymm = NA))),
         "`type$asymm` must be names or numbers (of at least 1) of columns, not NA."),
    list(quote(gower_metric(type = list(ordratio = 0))),
         "`type$ordratio` must be names or numbers (of at least 1) of columns, not 0."),
    list(quote(gower_metric(weights = c(1, -1))),
         "`weights` must be NULL or finite numbers of at least 0, one of them above 0, not a double vector of length 2."),
    list(quote(gower_metric(weights = NA)),
         "`weights` must be NULL or finite numbers of at least 0, one of them above 0, not NA."),
    list(quote(gower_metric(weights = 0)),
         "`weights` must be NULL or finite numbers of at least 0, one of them above 0, not 0."),
    list(quote(gower_metric(stand = "yes")), "`stand` must be TRUE or FALSE, not \"yes\"."),
    list(quote(distance_matrix(x, metric = gower_metric(type = list(asymm = "zz")))),
         "`type$asymm` must name columns of `x`, which has 9, not \"zz\"."),
    list(quote(silhouette_width(rep(1:2, 12), x = x, metric = gower_metric(type = list(symm = 10)))),
         "`type$symm` must name columns of `x`, which has 9, not 10."),
    list(quote(distance_matrix(x, metric = gower_metric(type = list(asymm = "bin", symm = 7)))),
         "`type` must name each column once, not column `bin` twice."),
    list(quote(distance_matrix(x, metric = gower_metric(type = list(asymm = "f")))),
         paste0("`type$asymm` ", binary, "; column `f` is a factor of 3 levels.")),
    list(quote(distance_matrix(x, metric = gower_metric(type = list(symm = "count")))),
         paste0("`type$symm` ", binary, "; column `count` is numeric, not 0 or 1 throughout.")),
    list(quote(distance_matrix(x, metric = gower_metric(type = list(logratio = "o")))),
         "`type$logratio` must name numeric columns of values above 0; column `o` is an ordered factor."),
    list(quote(distance_matrix(x, metric = gower_metric(type = list(logratio = "num")))),
         "`type$logratio` must name numeric columns of values above 0; column `num` is not above 0 throughout."),
    list(quote(dunn_index(rep(1:2, 12), x = x, metric = gower_metric(weights = 1:3))),
         "`weights` must be a single weight or one per column of `x` (9), not 3 weights.")
  )
  expect_errors(errors)
})

test_that("indices from the data equal those from the dist of the same metric", {
  set.seed(5)
  x <- matrix(rpois(240, 3), 60)
  x[sample(length(x), 20)] <- NA
  dense <- matrix(rnorm(180), 60)
  l <- rep(1:4, 15)
  cases <- c(dist_metrics, list(list("cosine", 2), list("correlation", 2)))
  complete <- replace(x, is.na(x), 0)
  for (m in c(cases, lapply(dist_metrics, function(m) c(m, "complete")))) {
    y <- if (m[[1]] %in% c("cosine", "correlation")) dense else x
    if (length(m) == 3) y <- complete
    d <- stats::as.dist(distance_matrix(y, metric = m[[1]], p = m[[2]]))
    label <- paste(m[[1]], m[[2]])
    s <- silhouettes(l, x = y, metric = m[[1]], p = m[[2]])
    # The same distances, so the same bits.
    expect_identical(unclass(s)[, 1:3], unclass(silhouettes(l, d))[, 1:3], label = label)
    expect_identical(dunn_index(l, x = y, metric = m[[1]], p = m[[2]]), dunn_index(l, d),
                     label = label)
    if (m[[1]] %in% c("cosine", "correlation")) next
    # Against stats::dist() itself.
    d0 <- stats::dist(y, m[[1]], p = m[[2]])
    expect_equal(silhouette_width(l, x = y, metric = m[[1]], p = m[[2]]),
                 silhouette_width(l, d0), tolerance = 1e-12, label = label)
    expect_equal(dunn_index(l, x = y, metric = m[[1]], p = m[[2]]), dunn_index(l, d0),
                 tolerance = 1e-12, label = label)
  }
})

test_that("neighbours under a metric are at the distances of the dist's nearest", {
  set.seed(9)
  x <- matrix(round(runif(300) * 4), 100)           # many ties
  x[sample(length(x), 10)] <- NA
  for (m in c("manhattan", "maximum", "canberra", "gower")) {
    d <- distance_matrix(x, metric = m)
    nn <- nearest_neighbours(x, 5, metric = m, lists = TRUE)
    # The distances beside them are the metric's too.
    by <- nearest_neighbours(x, 5, metric = m, distances = TRUE)
    expect_identical(by$index, do.call(rbind, nn), label = m)
    for (i in seq_len(nrow(x))) {
      want <- sort(d[i, -i])[1:5]
      expect_identical(d[i, nn[[i]]], want, label = paste(m, i))
      expect_identical(by$distance[i, ], want, label = paste(m, i))
    }
    # Ties go to the lower row, as from the brute-force order.
    ref <- lapply(seq_len(nrow(x)), function(i) {
      o <- order(d[i, ], seq_len(nrow(x)))
      o[o != i][1:5]
    })
    expect_identical(nn, ref, label = m)
    l <- rep(1:3, length.out = nrow(x))
    weight <- 1 / (1:5)
    expect_equal(connectivity(l, x, neighbours = 5, metric = m),
                 sum(vapply(seq_along(ref), function(i) sum((l[ref[[i]]] != l[i]) * weight), 0)),
                 label = m)
  }
})

test_that("results under a metric do not depend on the number of threads", {
  set.seed(13)
  x <- matrix(rnorm(600), 150)
  x[sample(length(x), 12)] <- NA
  df <- data.frame(a = x[, 1], f = factor(sample(letters[1:4], 150, TRUE)),
                   b = sample(c(TRUE, FALSE), 150, TRUE))
  l <- rep(1:3, 50)
  for (case in list(list(x, "manhattan"), list(x, "canberra"), list(df, "gower"),
                    list(replace(x, is.na(x), 1), "maximum"),
                    list(x[, 1:3] + 5 * (is.na(x[, 1:3])), "correlation"))) {
    y <- case[[1]]
    if (case[[2]] == "correlation") y[is.na(y)] <- 0
    one <- list(silhouettes(l, x = y, metric = case[[2]], threads = 1),
                dunn_index(l, x = y, metric = case[[2]], threads = 1),
                nearest_neighbours(y, 4, metric = case[[2]], threads = 1),
                distance_matrix(y, metric = case[[2]], threads = 1))
    many <- list(silhouettes(l, x = y, metric = case[[2]], threads = 4),
                 dunn_index(l, x = y, metric = case[[2]], threads = 4),
                 nearest_neighbours(y, 4, metric = case[[2]], threads = 4),
                 distance_matrix(y, metric = case[[2]], threads = 4))
    attr(one[[1]], "call") <- attr(many[[1]], "call") <- NULL
    expect_identical(one, many, label = case[[2]])
  }
})

test_that("cluster_validity() under a metric equals the same call on its dist", {
  skip_if_not_installed("cluster")
  x <- scale(USArrests)[1:30, ]
  a <- cluster_validity(x, metric = "manhattan", methods = c("hclust", "pam"), k = 2:4,
                        indices = c("silhouette", "dunn"))
  b <- cluster_validity(d = stats::dist(x, "manhattan"), methods = c("hclust", "pam"),
                        k = 2:4, indices = c("silhouette", "dunn"))
  expect_equal(as.data.frame(a), as.data.frame(b), tolerance = 1e-12)
  expect_identical(attr(a, "clusterings"), attr(b, "clusterings"))
  # Mixed columns: trees and medoids on Gower's distance, no centroid index.
  df <- data.frame(x[, 1:2], f = factor(rep(c("a", "b", "c"), 10)))
  v <- cluster_validity(df, metric = "gower", methods = c("hclust", "pam"), k = 2:3)
  expect_identical(names(v)[6:8], c("silhouette", "dunn", "connectivity"))
})

test_that("bad metrics, powers and data for a metric are named", {
  x <- metric_tables$a
  l <- rep(1:2, 4)
  errors <- list(
    list(quote(distance_matrix(x, metric = "cityblock")), paste(
      "`metric` must be one of \"euclidean\", \"manhattan\", \"maximum\", \"canberra\",",
      "\"binary\", \"minkowski\", \"cosine\", \"correlation\", \"gower\", or a gower_metric(),",
      "not \"cityblock\".")),
    list(quote(silhouette_width(l, x = x, metric = c("manhattan", "maximum"))), paste(
      "`metric` must be one of \"euclidean\", \"manhattan\", \"maximum\", \"canberra\",",
      "\"binary\", \"minkowski\", \"cosine\", \"correlation\", \"gower\", or a gower_metric(),",
      "not a character vector of length 2.")),
    list(quote(nearest_neighbours(x, 2, metric = "minkowski", p = 0)),
         "`p` must be a single number above 0 and below Inf, not 0."),
    list(quote(dunn_index(l, x = x, metric = "minkowski", p = Inf)),
         "`p` must be a single number above 0 and below Inf, not Inf."),
    list(quote(distance_matrix(x, metric = "minkowski", p = NA)),
         "`p` must be a single number above 0 and below Inf, not NA."),
    list(quote(silhouette_width(1:3, dist(1:3), metric = "manhattan")),
         "`metric` and `d` cannot both be given: a metric is computed from the data `x`."),
    list(quote(distance_matrix(iris, metric = "manhattan")), paste(
      "`metric` must be \"gower\" for data with factor columns, not \"manhattan\";",
      "column `Species` of `x` is a factor.")),
    list(quote(distance_matrix(data.frame(a = 1:2, b = c("u", "v")), metric = "gower")),
         "`x` must have numeric, logical, factor or ordered columns only; column `b` is character."),
    list(quote(distance_matrix(x, metric = "cosine")),
         "`x` must hold finite values only; row 6, column 1 is NA."),
    list(quote(distance_matrix(x[1:5, ], metric = "cosine")),
         "`x` must have no row of zeros for the cosine distance; row 3 is 0 throughout."),
    list(quote(distance_matrix(x[1:5, ], metric = "correlation")),
         "`x` must have no constant row for the correlation distance; row 2 is 2 throughout."),
    list(quote(silhouette_width(l, x = x, metric = "manhattan")), paste(
      "`x` must have a value in common for every two rows; rows 6 and 7 have none,",
      "so their distance is NA.")),
    list(quote(nearest_neighbours(rbind(x, NA), 2)), paste(
      "`x` must have a value in common for every two rows; rows 1 and 9 have none,",
      "so their distance is NA.")),
    # Canberra leaves out 0 / 0: two rows of zeros have nothing in common.
    list(quote(silhouette_width(c(1, 1, 2), x = rbind(c(0, 0), c(0, 0), c(1, 2)),
                                metric = "canberra")), paste(
      "`x` must have a value in common for every two rows; rows 1 and 2 have none",
      "where either is not 0, so their distance is NA.")),
    # Two FALSE of a logical are nothing in common (daisy gives NA there).
    list(quote(silhouette_width(c(1, 1, 2, 2, 2), x = data.frame(
      a = c(1, NA, 3, NA, 2), f = c(TRUE, FALSE, TRUE, FALSE, FALSE),
      g = c(FALSE, FALSE, TRUE, TRUE, FALSE)), metric = "gower")), paste(
        "`x` must have a value in common for every two rows; rows 2 and 5 have none,",
        "so their distance is NA.")),
    list(quote(dunn_index(c(1, 1, 2, 2, 2), x = data.frame(
      a = c(1, NA, 3, NA, 5), f = c(TRUE, FALSE, TRUE, FALSE, TRUE)), metric = "gower")), paste(
        "`x` must have a value in common for every two rows; rows 2 and 4 have none,",
        "so their distance is NA.")),
    list(quote(connectivity(c(l, 1), rbind(x, c(Inf, 1:4)), metric = "canberra")),
         "`x` must hold finite values only; row 9, column 1 is Inf."),
    list(quote(dunn_index(1:3, x = cbind(1:3, NA), metric = "manhattan")),
         "`x` must hold finite values only; column 2 is NA throughout; drop it.")
  )
  expect_errors(errors)
})

test_that("the k-d tree gives the brute force's Manhattan and maximum neighbours", {
  with_tree <- function(value, expr) {
    old <- options(trovaMet.tree = value)
    on.exit(options(old))
    expr
  }
  set.seed(17)
  # Ties (a grid), a spread of scales, and the tree's default size.
  grid <- matrix(round(runif(1500) * 6), ncol = 3)
  wide <- cbind(rnorm(2500), rnorm(2500) * 1e-3, rexp(2500) * 1e3)
  for (x in list(grid, wide)) {
    for (m in c("manhattan", "maximum")) {
      brute <- with_tree(FALSE, nearest_neighbours(x, 6, metric = m, threads = 2))
      tree <- with_tree(TRUE, nearest_neighbours(x, 6, metric = m, threads = 2))
      expect_identical(tree, brute, label = m)
    }
  }
})

test_that("the metric travels with the data to the workers of the future plan", {
  skip_if_not_installed("future")
  set.seed(19)
  x <- matrix(rnorm(800), 200)
  x[3, 2] <- NA
  l <- rep(1:3, length.out = 200)
  gower <- gower_metric(type = list(ordratio = 2), weights = c(1, 2, 0, 4))
  calls <- function() {
    list(silhouette_width(l, x = x, metric = "canberra"),
         nearest_neighbours(x, 3, metric = "manhattan"),
         silhouette_width(l, x = x, metric = gower))
  }
  here <- calls()
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  opt <- options(trovaMet.futures = TRUE)
  on.exit(options(opt), add = TRUE)
  expect_identical(calls(), here)
})

test_that("data whose differences or canberra terms are not doubles are named", {
  # Subnormal values: stats::dist() leaves out terms of |a| + |b| at most
  # DBL_MIN as 0 / 0, so these rows have nothing in common.
  tiny <- matrix(c(1e-320, 2e-320, 3e-320, 5e-321), 4)
  far <- cbind(c(1e308, -1e308, 0, 1), 1:4)
  no_common <- paste(
    "`x` must have a value in common for every two rows; rows 1 and 2 have none where",
    "either is above 2.22507e-308 in size, so their distance is NA; canberra takes the",
    "terms of smaller values as 0 / 0: rescale `x`.")
  beyond <- function(metric) paste(
    "`x` must not hold two values of a column whose difference is beyond the largest",
    sprintf("double, for the %s distance; column 1 spans from -1e+308 to 1e+308; rescale `x`.",
            metric))
  expect_errors(list(
    list(quote(nearest_neighbours(tiny, 1, metric = "canberra")), no_common),
    list(quote(internal_indices(c(1, 1, 2, 2), tiny, metric = "canberra")), no_common),
    list(quote(nearest_neighbours(far, 1, metric = "canberra")), beyond("canberra")),
    list(quote(nearest_neighbours(far, 1)), beyond("euclidean")),
    list(quote(silhouette_width(c(1, 1, 2, 2), x = far, metric = "manhattan")),
         beyond("manhattan"))))
  # Huge values of one sign stay as stats::dist() has them; a subnormal
  # beside normal values is a term left out, as there.
  same_sign <- cbind(c(1e308, 1e308, 1, 2), 1:4)
  expect_identical(distance_matrix(same_sign, metric = "canberra"),
                   unname(as.matrix(dist(same_sign, "canberra"))))
  mixed <- cbind(c(1e-320, 0, 1, 2), 1:4)
  expect_identical(distance_matrix(mixed, metric = "canberra"),
                   unname(as.matrix(dist(mixed, "canberra"))))
})
