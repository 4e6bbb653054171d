# cluster_sweep(): the clusterings of a grid, their validity table, the
# stability of their clusters, and the clustering tree of the grid.

x <- scale(iris[, 1:4])

test_that("a k sweep scores the clusterings cluster_validity() makes, and choose_k() reads it", {
  s <- cluster_sweep(x, "kmeans", list(k = 1:4), B = 4, seed = 1, progress = FALSE)
  v <- s$table
  expect_s3_class(v, "cluster_validity")
  expect_identical(v$clustering, paste("kmeans", 1:4))
  expect_identical(v$k, 1:4)
  expect_identical(names(v)[1:9], c("clustering", "method", "k", "clusters", "singletons",
                                    "stability", "stability_min", "silhouette", "dunn"))
  # The same clusterings (seeded alike) scored by cluster_validity() itself.
  ref <- cluster_validity(x, k = 2:4, methods = "kmeans", seed = 1, progress = FALSE)
  expect_identical(v$silhouette[-1], ref$silhouette)
  expect_identical(v$calinski_harabasz[-1], ref$calinski_harabasz)
  expect_true(all(is.na(unlist(v[1, c("silhouette", "dunn")]))))
  # (the table numbers clusters by first appearance, the labels as sorted)
  for (k in 2:4) {
    expect_identical(match(s$labels[, k], unique(s$labels[, k])),
                     attr(ref, "clusterings")[[k - 1]])
  }
  expect_identical(dim(s$labels), c(150L, 4L))
  expect_identical(unname(s$labels[, 1]), rep(1L, 150))
  # Each value's clusters are as stable as cluster_stability() finds them.
  for (k in 2:3) {
    st <- cluster_stability(x, k = k, method = "kmeans", B = 4, seed = 1, progress = FALSE)
    expect_identical(s$jaccard[[k]], st$jaccard)
  }
  expect_identical(v$stability, vapply(s$jaccard, mean, 0))
  ch <- choose_k(v, x)
  expect_s3_class(ch, "k_choice")
  expect_identical(names(ch$best), "kmeans")
  expect_true(ch$best[["kmeans"]] %in% 2:4)
  expect_identical(ch$partition$kmeans, attr(v, "clusterings")[[ch$best[["kmeans"]]]])
})

test_that("trees and medoids sweep k on the distances, given or of any metric", {
  skip_if_not_installed("cluster")
  h <- hclust(dist(x), "ward.D2")
  for (case in list(list(m = "hclust", ref = cutree(h, 2:4)),
                    list(m = "pam", ref = sapply(2:4, function(k) {
                      cluster::pam(dist(x), k, cluster.only = TRUE)
                    })))) {
    s <- cluster_sweep(NULL, case$m, 2:4, d = dist(x), indices = "silhouette",
                       progress = FALSE)
    expect_identical(unname(s$labels), unname(case$ref), label = case$m)
    expect_identical(s$table$silhouette, vapply(2:4, function(j) {
      silhouette_width(case$ref[, j - 1], d = dist(x))
    }, 0), label = case$m)
  }
  s <- cluster_sweep(x, "hclust", 2:3, metric = "manhattan", indices = "silhouette",
                     progress = FALSE)
  expect_identical(unname(s$labels), unname(cutree(hclust(dist(x, "manhattan"), "ward.D2"),
                                                   2:3)))
})

test_that("graph sweeps cluster one graph at each resolution as the built-in method does", {
  skip_if_not_installed("igraph")
  res <- c(0.3, 1, 2)
  for (m in c("leiden", "louvain")) {
    s <- cluster_sweep(x, m, list(resolution = res), B = 3, seed = 2, indices = "silhouette",
                       progress = FALSE)
    expect_identical(s$table$resolution, res)
    expect_identical(s$table$clustering, paste0(m, " resolution=", c("0.3", "1", "2")))
    for (i in seq_along(res)) {
      st <- cluster_stability(x, method = m, B = 3, seed = 2, progress = FALSE,
                              method_args = stats::setNames(list(list(resolution = res[i])), m))
      expect_identical(unname(s$labels[, i]), st$labels, label = paste(m, res[i]))
      expect_identical(s$jaccard[[i]], st$jaccard, label = paste(m, res[i]))
    }
    expect_identical(s$table$k, vapply(seq_along(res), function(i) max(s$labels[, i]), 0L))
  }
})

test_that("dbscan sweeps eps or minPts, its noise read by the noise rule", {
  skip_if_not_installed("dbscan")
  eps <- c(0.4, 0.6)
  s <- suppressMessages(cluster_sweep(x, "dbscan", list(eps = eps), B = 2, seed = 1,
                                      indices = "silhouette", progress = FALSE))
  for (i in seq_along(eps)) {
    lab <- dbscan::dbscan(x, eps = eps[i], minPts = 5)$cluster
    expect_identical(unname(s$labels[, i]), replace(lab, lab == 0L, NA_integer_))
    st <- suppressMessages(cluster_stability(x, method = "dbscan", B = 2, seed = 1,
                                             progress = FALSE,
                                             method_args = list(dbscan = list(eps = eps[i]))))
    expect_identical(s$jaccard[[i]], st$jaccard)
  }
  expect_identical(s$table$coverage, unname(colMeans(!is.na(s$labels))))
  # As one more cluster, the noise points have labels of their own.
  s2 <- suppressMessages(cluster_sweep(x, "dbscan", list(minPts = c(4, 8)), noise = "cluster",
                                       method_args = list(dbscan = list(eps = 0.5)),
                                       indices = "silhouette", progress = FALSE))
  lab <- dbscan::dbscan(x, eps = 0.5, minPts = 8)$cluster
  got <- unname(s2$labels[, 2])
  expect_identical(match(got, unique(got)), match(lab, unique(lab)))
  expect_identical(s2$table$minPts, c(4L, 8L))
})

test_that("a function of (x, value) is swept over its own grid", {
  tree <- function(y, value) cutree(hclust(dist(y), "average"), value)
  s <- cluster_sweep(x, tree, list(cut = 2:3), indices = "silhouette", progress = FALSE)
  expect_identical(s$table$cut, 2:3)
  expect_identical(unname(s$labels), unname(cutree(hclust(dist(x), "average"), 2:3)))
  expect_identical(s$parameter, "cut")
  expect_null(s$jaccard)
  expect_identical(cluster_sweep(x, tree, 2:3, indices = "silhouette",
                                 progress = FALSE)$parameter, "value")
})

test_that("the stability of a sweep is the same on one worker or two", {
  skip_on_cran()  # starts workers
  y <- x[seq(1, 150, 3), ]
  own <- function(z, value) kmeans(z, value)$cluster
  runs <- function() {
    list(kmeans = cluster_sweep(y, "kmeans", 2:3, B = 3, seed = 5, indices = "silhouette",
                                progress = FALSE),
         own = cluster_sweep(y, own, 2:3, B = 3, seed = 5, indices = "silhouette",
                             progress = FALSE))
  }
  expect_same_on_workers(runs)
})

test_that("the clustering tree counts the observations passing, as table() and clustree do", {
  # Three grid values of ten observations, noise in the last.
  lab <- cbind(a = rep(1, 10), b = rep(1:2, each = 5), c = c(1, 1, 2, 2, 3, 3, 3, NA, 1, 2))
  tree <- clustering_tree(lab, prop_filter = 0)
  for (i in 1:2) {
    tab <- table(lab[, i], lab[, i + 1])
    e <- tree$edges[tree$edges$from_row == i, ]
    expect_identical(e$count, as.integer(tab[cbind(as.character(e$from_cluster),
                                                   as.character(e$to_cluster))]))
    expect_identical(sum(e$count), sum(tab))
    expect_equal(e$in_prop, e$count / colSums(tab)[as.character(e$to_cluster)],
                 ignore_attr = TRUE)
  }
  expect_identical(tree$nodes$size, c(10L, 5L, 5L, 3L, 3L, 3L))
  expect_identical(nrow(clustering_tree(lab)$edges), sum(tree$edges$in_prop > 0.1))
  # Children sit under their parents.
  expect_true(all(diff(tree$nodes$x[tree$nodes$row == 2]) > 0))

  skip_if_not_installed("clustree")
  nba <- get(utils::data("nba_clusts", package = "clustree", envir = environment()))
  g <- clustree::clustree(nba, prefix = "K", return = "graph")
  ref <- as.data.frame(tidygraph::activate(g, "edges"))
  ours <- clustering_tree(nba[, paste0("K", 1:5)])$edges
  key <- function(r, a, b) paste(r, a, b)
  ord_ref <- order(ref$from_K, ref$from_clust, ref$to_clust)
  ord_ours <- order(ours$from_row, ours$from_cluster, ours$to_cluster)
  expect_identical(ours$count[ord_ours], as.integer(ref$count[ord_ref]))
  expect_identical(ours$in_prop[ord_ours], ref$in_prop[ord_ref])
  expect_identical(key(ours$from_row, ours$from_cluster, ours$to_cluster)[ord_ours],
                   key(ref$from_K, ref$from_clust, ref$to_clust)[ord_ref])
})

test_that("a sweep's tree is coloured by stability, size or an index, and drawn", {
  s <- cluster_sweep(x, "kmeans", 1:3, B = 2, seed = 1, indices = "silhouette",
                     progress = FALSE)
  tree <- clustering_tree(s)
  expect_identical(tree$colour, "stability")
  expect_identical(tree$nodes$stability, unname(unlist(s$jaccard)))
  expect_identical(tree$nodes$value, rep(1:3, 1:3))
  expect_identical(clustering_tree(s, colour = "silhouette")$nodes$colour,
                   s$table$silhouette[rep(1:3, 1:3)])
  pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(s), tree)
  skip_if_not_installed("ggplot2")
  expect_s3_class(plot(s, ggplot = TRUE), "ggplot")
})

test_that("wrong arguments stop with the argument named", {
  f <- function(y) 1
  expect_errors(list(
    list(quote(cluster_sweep(x, "kmeans", list(resolution = 1:2))),
         "`grid` must be named \"k\" for \"kmeans\", not \"resolution\"."),
    list(quote(cluster_sweep(x, "leiden", list(k = 2:3))),
         "`grid` must be named \"resolution\" for \"leiden\", not \"k\"."),
    list(quote(cluster_sweep(x, "dbscan", list(k = 2:3))),
         "`grid` must be named \"eps\" or \"minPts\" for \"dbscan\", not \"k\"."),
    list(quote(cluster_sweep(x, "kmeans", c("a", "b"))),
         "`grid` must hold finite numbers as its `k`, not a character vector of length 2."),
    list(quote(cluster_sweep(x, "kmeans", c(2, 2.5))),
         "`grid` must hold whole numbers from 1 to 149, the number of observations less 1 as its `k`, not 2.5."),
    list(quote(cluster_sweep(x, "kmeans", c(2, 3, 2))),
         "`grid` must not repeat a value of `k`, not 2."),
    list(quote(cluster_sweep(x, "leiden", c(0.5, -1))),
         "`grid` must hold positive numbers as its `resolution`, not -1."),
    list(quote(cluster_sweep(x, "kmeans", list(2:3, 4))),
         "`grid` must be a list of one vector named by the parameter, or a vector, not a list of 2 unnamed or several."),
    list(quote(cluster_sweep(x, "kmeans")), "`grid` must be given, not missing."),
    list(quote(cluster_sweep(x, "kmeans", 2:3, B = -1)),
         "`B` must be a single whole number of at least 0, not -1."),
    list(quote(cluster_sweep(x, "kmeans", 2:3, B = 2, scheme = "boot")),
         "`scheme` must be one of \"bootstrap\", \"subsample\", \"jitter\" and \"noise\", not \"boot\"."),
    list(quote(cluster_sweep(x, "hclust", 2:3, d = dist(x), B = 2)),
         "`d` cannot be given with `B` above 0: the copies need the data `x`."),
    list(quote(cluster_sweep(x, "leiden", 1:2, method_args = list(leiden = list(resolution = 1)))),
         "`method_args` cannot give the resolution of \"leiden\", which `grid` gives."),
    list(quote(cluster_sweep(NULL, "kmeans", 2:3, d = dist(x))),
         "`method` \"kmeans\" needs the data `x`, not distances alone."),
    list(quote(cluster_sweep(x, f, 1:2)),
         "`method` must be a function(x, value), called with the data and a value of `grid`, not function(y)."),
    list(quote(clustering_tree(1:3)),
         "`x` must be a cluster_sweep() result, or a matrix or data frame of labels with one column per grid value, not an integer vector of length 3."),
    list(quote(clustering_tree(cbind(1:3), prop_filter = 2)),
         "`prop_filter` must be a single number from 0 to 1, not 2."),
    list(quote(clustering_tree(cbind(1:3), colour = "stability")),
         "`colour` must be one of \"size\", not \"stability\".")
  ))
})
