x <- scale(USArrests)
h <- hclust(dist(x), "average")
cuts <- cutree(h, k = 2:8)

test_that("cluster_validity() agrees with the indices one by one", {
  v <- cluster_validity(x, cuts)
  expect_s3_class(v, c("cluster_validity", "data.frame"))
  expect_identical(v$clustering, as.character(2:8))
  expect_identical(v$clusters, 2:8)
  expect_identical(v$singletons, apply(cuts, 2, function(l) sum(table(l) == 1)),
                   ignore_attr = TRUE)
  d <- distance_matrix(x)
  expect_identical(v$silhouette, unname(apply(cuts, 2, silhouette_width, d = d)))
  expect_identical(v$dunn, unname(apply(cuts, 2, dunn_index, d = d)))
  # The same table from every form of `clusterings`, and from `d` alone.
  lst <- lapply(2:8, function(k) cutree(h, k))
  names(lst) <- 2:8
  expect_identical(cluster_validity(x, lst), v)
  expect_identical(cluster_validity(x, as.data.frame(cuts)), v)
  expect_identical(cluster_validity(NULL, cuts, d = distance_matrix(x)), v)
  expect_identical(cluster_validity(NULL, cuts, d = as.dist(distance_matrix(x))), v)
  one <- cluster_validity(x, cuts[, 3])
  expect_identical(one$silhouette, v$silhouette[3])
  expect_identical(cluster_validity(x, list(a = 1:50 %% 2, 1:50 %% 3))$clustering,
                   c("a", "2"))
})

test_that("one pass over the distances for all clusterings, no distance matrix", {
  calls <- new.env()
  calls$dist_mat <- calls$score_rows <- 0
  ns <- asNamespace("trovaMet")
  for (f in c("dist_mat", "score_rows")) {
    suppressMessages(trace(
      f, bquote(assign(.(f), get(.(f), .(calls)) + 1, envir = .(calls))),
      where = ns, print = FALSE))
  }
  on.exit(suppressMessages(for (f in c("dist_mat", "score_rows")) untrace(f, where = ns)))
  cluster_validity(x, cuts)
  expect_identical(c(calls$dist_mat, calls$score_rows), c(0, 1))
})

test_that("leave_one_out() and the BioS column", {
  f <- function(y) cutree(hclust(dist(y), "average"), k = 3)
  loo <- leave_one_out(x, f)
  expect_length(loo, nrow(x))
  expect_identical(loo[[7]], f(x[-7, ]))
  g <- function(y) cutree(hclust(dist(y), "average"), k = 2:4)
  classes <- cutree(hclust(dist(x), "complete"), 3)
  v <- cluster_validity(x, g(x), classes = classes, cluster_fun = g)
  for (j in 1:3) {
    loo_j <- lapply(leave_one_out(x, g), function(m) m[, j])
    expect_identical(v$bios[j], bios_index(g(x)[, j], classes, loo_j))
  }
  # Without `clusterings`, cluster_fun(x) supplies them.
  expect_identical(cluster_validity(x, classes = classes, cluster_fun = g), v)
})

test_that("print(), summary() and plot() show the preferred clusterings", {
  v <- cluster_validity(x, cuts)
  s <- summary(v)
  expect_identical(s$index, c("silhouette", "dunn"))
  expect_identical(s$clustering, c(v$clustering[which.max(v$silhouette)],
                                   v$clustering[which.max(v$dunn)]))
  expect_output(print(v), "Cluster validity of 7 clusterings of 50 observations")
  expect_output(print(v), sprintf("Best by silhouette: %s; dunn: %s",
                                  s$clustering[1], s$clustering[2]), fixed = TRUE)
  expect_output(print(s), "preferred by each index")
  path <- tempfile(fileext = ".png")
  grDevices::png(path)
  expect_identical(plot(v), v)
  grDevices::dev.off()
  expect_gt(file.size(path), 1000)
})

test_that("bad input stops with a message that names the argument", {
  f <- function(y) cutree(hclust(dist(y)), 2)
  errors <- list(
    list(quote(cluster_validity(x, cuts[-1, ])),
         "`clusterings[[\"2\"]]` must have one label per observation (50), not 49."),
    list(quote(cluster_validity(x, rep(1, 50))),
         "`clusterings[[\"1\"]]` must have at least 2 clusters, not 1."),
    list(quote(cluster_validity(x, c(NA, cuts[-1, 1]))),
         "`clusterings[[\"1\"]]` must not contain NA; element 1 is NA."),
    list(quote(cluster_validity(NULL, cuts, d = dist(x[-1, ]))),
         "`clusterings[[\"2\"]]` must have one label per observation (49), not 50."),
    list(quote(cluster_validity(x, cuts, d = dist(x[-1, ]))),
         "`d` must have one row and column per label (50), not 49."),
    list(quote(cluster_validity(x)),
         "`clusterings` must be given, or `x` and `cluster_fun`, not missing."),
    list(quote(cluster_validity(d = dist(x))), "`x` must be given, not missing."),
    list(quote(cluster_validity(NULL, cuts)),
         "`x` and `d` cannot both be NULL: give the data or the distances."),
    list(quote(cluster_validity(iris, 1:150 %% 3)),
         "`x` must have numeric columns only; column `Species` is factor."),
    list(quote(cluster_validity(x, list())),
         "`clusterings` must be at least one clustering, not a list of length 0."),
    list(quote(cluster_validity(x, cuts, classes = 1:50)),
         "`classes` needs `x` and `cluster_fun` to compute the BioS index."),
    list(quote(cluster_validity(x, cuts[, 1], classes = c(1:49, NA), cluster_fun = f)),
         "`classes` must not contain NA; element 50 is NA."),
    list(quote(cluster_validity(x, cuts, classes = 1:50 %% 2, cluster_fun = f)),
         "`cluster_fun` must return 7 clusterings of 49 labels on the data without observation 1."),
    list(quote(leave_one_out(x, "kmeans")),
         "`cluster_fun` must be a function, not \"kmeans\"."),
    list(quote(leave_one_out(x[1, , drop = FALSE], f)),
         "`x` must have at least 2 rows, not 1.")
  )
  expect_errors(errors)
})
