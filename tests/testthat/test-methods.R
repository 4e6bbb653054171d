# Two well separated groups of 30 with two far outliers: dbscan leaves the
# outliers as noise (their nearest neighbour is over 20 away).
methods_data <- function() {
  set.seed(3)
  rbind(matrix(rnorm(60), 30), matrix(rnorm(60, 6), 30), c(30, 30), c(-30, 30))
}

test_that("every function that clusters takes a function(x, k) of the user's", {
  x <- methods_data()[1:60, ]
  tree <- function(y, k) cutree(hclust(dist(y)), k)
  s <- cluster_stability(x, k = 2, method = tree, B = 4, seed = 1)
  expect_identical(s$method, "function")
  expect_identical(s$labels, unname(tree(x, 2)))
  expect_true(all(s$jaccard > 0.9))
  # The same clusterer by name and as a function give the same numbers
  # (the built-in "kmeans" is seeded the same way here).
  km <- function(y, k) trovaMet:::with_seed(7, kmeans(y, k, nstart = 10, iter.max = 50))
  by_fun <- prediction_strength(x, k = 2:3, method = km, M = 3, seed = 2)
  by_name <- prediction_strength(x, k = 2:3, method = "kmeans", M = 3, seed = 2)
  expect_identical(by_fun$mean, by_name$mean)
  cc <- consensus_clustering(x, k = 2, B = 3, method = list(tree = tree), seed = 1)
  expect_identical(cc$method, "tree")
  expect_identical(unname(cc$clusterings[, 1]), unname(tree(x, 2)))
  sm <- stability_measures(x, k = 2:3, methods = list(mine = tree, "hclust"),
                           hclust_method = "complete")
  ref <- stability_measures(x, k = 2:3, methods = "hclust", hclust_method = "complete")
  expect_identical(sm$method, c("hclust", "hclust", "mine", "mine"))
  expect_equal(unlist(sm[3:4, -(1:2)]), unlist(ref[, -(1:2)]))
  v <- cluster_validity(x, k = 2:3, methods = list(mine = tree), indices = "silhouette")
  expect_identical(v$clustering, c("mine 2", "mine 3"))
  expect_identical(v$silhouette, c(silhouette_width(tree(x, 2), x = x),
                                   silhouette_width(tree(x, 3), x = x)))
  # Clustering results come back as their labels.
  v2 <- cluster_validity(x, k = 2, methods = list(km = function(y, k) kmeans(y, k),
                                                  pm = function(y, k) cluster::pam(y, k)),
                         indices = "dunn")
  expect_identical(v2$clusters, c(2L, 2L))
  g <- gap_statistic(x, k = 1:3, B = 2, method = list(tree = tree), seed = 1)
  expect_identical(g$partition, match(tree(x, g$k), unique(tree(x, g$k))))
})

test_that("a clusterer without k runs once, and cluster_stability() needs no k for it", {
  x <- methods_data()
  db <- function(y) dbscan::dbscan(y, eps = 2, minPts = 4)
  expect_message(s <- cluster_stability(x, method = db, B = 3, seed = 1),
                 "2 noise points left out")
  expect_identical(s$labels, dbscan::dbscan(x, eps = 2, minPts = 4)$cluster)
  expect_identical(s$k, 2L)
  expect_identical(dim(s$values), c(2L, 3L))
  expect_message(cluster_stability(x, k = 3, method = "dbscan", B = 2, seed = 1,
                                   method_args = list(dbscan = list(eps = 2)), noise = "cluster"),
                 "`k` is not used")
  v <- suppressMessages(cluster_validity(x, methods = list(db = db), indices = "silhouette"))
  expect_identical(v$clustering, "db")
  expect_identical(v$k, 2L)
})

test_that("the resampling functions give identical results with a user's function under multisession", {
  skip_on_cran()  # starts workers
  x <- methods_data()[1:60, ]
  # A clusterer defined in the global environment that uses a global
  # variable: it reaches the workers only if its globals are shipped.
  assign(".trovaMet_linkage", "average", globalenv())
  assign(".trovaMet_tree", function(y, k) cutree(hclust(dist(y), .trovaMet_linkage), k),
         globalenv())
  assign(".trovaMet_ids", function(y, k) kmeans(y, k)$cluster, globalenv())
  on.exit(rm(list = c(".trovaMet_linkage", ".trovaMet_tree", ".trovaMet_ids"),
             envir = globalenv()), add = TRUE)
  tree <- get(".trovaMet_tree", globalenv())
  km <- get(".trovaMet_ids", globalenv())
  runs <- function() {
    list(stability = cluster_stability(x, k = 2, method = tree, B = 3, seed = 1),
         strength = prediction_strength(x, k = 2:3, method = km, M = 2, seed = 1),
         consensus = consensus_clustering(x, k = 2:3, B = 3, method = km, seed = 1),
         measures = stability_measures(x, k = 2, methods = list(t = tree, k = km), seed = 1),
         gap = gap_statistic(x, k = 1:3, B = 2, method = tree, seed = 1)[c("Tab", "k")])
  }
  expect_same_on_workers(runs)
})

test_that("\"dbscan\" and \"hdbscan\" give dbscan's labels, their noise left out of the indices", {
  x <- methods_data()
  expect_message(v <- cluster_validity(x, methods = "dbscan",
                                       method_args = list(dbscan = list(eps = 2, minPts = 4))),
                 "2 noise points left out")
  fit <- dbscan::dbscan(x, eps = 2, minPts = 4)$cluster
  kept <- fit > 0
  expect_identical(attr(v, "clusterings")$dbscan, replace(fit, !kept, NA_integer_))
  expect_identical(v$coverage, mean(kept))
  ref <- cluster_validity(x[kept, ], fit[kept])
  for (col in c("silhouette", "dunn", "calinski_harabasz", "davies_bouldin", "connectivity")) {
    expect_identical(v[[col]], ref[[col]], label = col)
  }
  # Without eps, the knee of the kNN distances (tested below): scored too.
  expect_message(plain <- cluster_validity(x, methods = "dbscan"), "noise point")
  expect_identical(plain$coverage, mean(kept))
  expect_false(anyNA(plain$silhouette))
  # Beside other methods: external indices over the clustered points,
  # those that cluster again (bios) or compare consecutive k NA.
  cl <- rep(1:3, c(30, 30, 2))
  w <- suppressMessages(cluster_validity(
    x, methods = c("hclust", "dbscan"), k = 2:3, classes = cl,
    indices = c("silhouette", "adjusted_rand", "bios", "kl"),
    method_args = list(dbscan = list(eps = 2, minPts = 4))))
  expect_identical(w$method, c("hclust", "hclust", "dbscan"))
  expect_identical(w$coverage, c(1, 1, mean(kept)))
  expect_identical(w$adjusted_rand[3], adjusted_rand_index(fit[kept], cl[kept]))
  expect_identical(is.na(w$bios), c(FALSE, FALSE, TRUE))
  expect_true(is.na(w$kl[3]))
  expect_identical(w[1:2, c("silhouette", "bios")],
                   cluster_validity(x, methods = "hclust", k = 2:3, classes = cl,
                                    indices = c("silhouette", "bios"))[, c("silhouette", "bios")])
  h <- suppressMessages(cluster_validity(x, methods = "hdbscan", indices = "silhouette",
                                         method_args = list(hdbscan = list(minPts = 6))))
  hd <- dbscan::hdbscan(x, minPts = 6)$cluster
  expect_identical(attr(h, "clusterings")$hdbscan,
                   replace(match(hd, unique(hd[hd > 0])), hd == 0, NA))
  # Without eps, the knee of the distances to the (minPts - 1)-th neighbour.
  d3 <- sort(dbscan::kNNdist(x, k = 4))
  at <- seq_along(d3)
  eps <- d3[which.max((at - 1) / (length(d3) - 1) - (d3 - d3[1]) / (d3[length(d3)] - d3[1]))]
  s <- cluster_stability(x, method = "dbscan", B = 2, seed = 1,
                         method_args = list(dbscan = list(minPts = 5)), noise = "cluster")
  # Under noise = "cluster" the noise points make one more cluster, the last.
  cl <- dbscan::dbscan(x, eps = eps, minPts = 5)$cluster
  expect_identical(s$labels, replace(cl, cl == 0, max(cl) + 1L))
})

test_that("\"mclust\" is mclust::Mclust(x, G = k), with its BIC and ICL as columns", {
  x <- methods_data()[1:60, ]
  # Mclust() calls mclustBIC() by name from its caller's frame.
  mclustBIC <- mclust::mclustBIC
  v <- cluster_validity(x, k = 2:3, methods = c("hclust", "mclust"))
  expect_true(all(c("bic", "icl") %in% names(v)))
  expect_true(all(is.na(v$bic[v$method == "hclust"])))
  for (k in 2:3) {
    fit <- mclust::Mclust(x, G = k, verbose = FALSE)
    row <- v$method == "mclust" & v$k == k
    expect_identical(attr(v, "clusterings")[[paste("mclust", k)]],
                     match(fit$classification, unique(fit$classification)))
    expect_identical(v$bic[row], fit$bic)
    expect_identical(v$icl[row], mclust::icl(fit))
  }
  catalogue <- trovaMet:::index_catalogue()
  expect_identical(catalogue$direction[match(c("bic", "icl"), catalogue$name)], c("max", "max"))
  # Given clusterings have no mixture.
  expect_error(cluster_validity(x, v, indices = "bic"), "made by `methods = \"mclust\"`")
})

test_that("\"leiden\" and \"louvain\" find k communities of the SNN graph, the same with a seed", {
  x <- methods_data()[1:60, ]
  truth <- rep(1:2, each = 30)
  for (m in c("leiden", "louvain")) {
    a <- cluster_validity(x, k = 2:3, methods = m, seed = 4, classes = truth,
                          indices = c("adjusted_rand"))
    b <- cluster_validity(x, k = 2:3, methods = m, seed = 4, classes = truth,
                          indices = c("adjusted_rand"))
    expect_identical(a, b)
    expect_identical(a$clusters, 2:3, label = m)
    expect_identical(a$adjusted_rand[1], 1, label = m)
    # At a resolution given, k is not a parameter: one clustering.
    r <- cluster_validity(x, methods = m, seed = 4, indices = "silhouette",
                          method_args = stats::setNames(list(list(resolution = 0.5)), m))
    expect_identical(r$clustering, m)
  }
})

test_that("noise in the resampling functions follows the one noise rule", {
  x <- methods_data()
  # -1 marks noise, as scikit-learn does.
  db <- function(y) {
    l <- dbscan::dbscan(y, eps = 2, minPts = 4)$cluster
    l[l == 0] <- -1L
    l
  }
  full <- dbscan::dbscan(x, eps = 2, minPts = 4)$cluster
  ex <- suppressMessages(cluster_stability(x, method = db, B = 3, seed = 1,
                                           noise_label = -1))
  expect_identical(ex$labels, full)
  as_cluster <- cluster_stability(x, method = db, B = 3, seed = 1, noise_label = -1,
                                  noise = "cluster")
  expect_identical(nrow(as_cluster$values), 3L)
  # Without noise_label, -1 is a cluster like any other.
  plain <- cluster_stability(x, method = db, B = 3, seed = 1)
  expect_identical(plain$values, as_cluster$values)
  # Jaccard over clustered points, by hand for one copy.
  expect_identical(trovaMet:::best_jaccard(c(1L, 1L, 2L, 0L), c(1L, 0L, 2L, 2L), 2L),
                   c(0.5, 0.5))
  # Consensus: noise points are clustered with no other point.
  km_noise <- function(y, k) {
    l <- rep(NA_integer_, nrow(y))
    on <- abs(y[, 1]) <= 20
    l[on] <- kmeans(y[on, ], k, nstart = 5)$cluster
    l
  }
  cc <- suppressMessages(consensus_clustering(x, k = 2, B = 4, method = km_noise, seed = 1))
  L <- cc$labels[[2]]
  expect_true(all(is.na(L[, 61:62])))
  expect_identical(unname(cc$clusterings[61:62, 1]), c(0L, 0L))
  expect_identical(dim(cc$item_consensus[[2]]), c(62L, 2L))
  ps <- suppressMessages(prediction_strength(x, k = 2, method = km_noise, M = 3, seed = 1))
  expect_true(all(ps$values == 1))
  # Stability measures over the observations clustered with and without
  # each column: here those of the two groups without the outliers.
  tree <- function(y, k) {
    l <- rep(NA_integer_, nrow(y))
    on <- abs(y[, 1]) <= 20
    l[on] <- cutree(hclust(dist(y[on, , drop = FALSE]), "average"), k)
    l
  }
  three <- cbind(x, x[, 1] + x[, 2])
  sm <- stability_measures(three, k = 2, methods = list(tree = tree))
  ref <- stability_measures(three[1:60, ], k = 2, methods = "hclust",
                            hclust_method = "average")
  expect_equal(unlist(sm[, -(1:2)]), unlist(ref[, -(1:2)]))
})

test_that("clusterers and their settings are checked", {
  x <- methods_data()
  expect_errors(list(
    list(quote(cluster_stability(x, k = 2, method = function(a, b, c) a)),
         "`method` must be a clusterer function(x, k), called with the data and the number of clusters, or function(x), which finds its own number, not function(a, b, c)."),
    list(quote(cluster_validity(x, methods = function() 1)),
         "`methods` must be a clusterer function(x, k), called with the data and the number of clusters, or function(x), which finds its own number, not function()."),
    list(quote(cluster_validity(x, methods = function(y, k) 1:3)),
         "`methods` failed on all the observations: `methods` must return one label per row of the data it is given (62), as a vector or as $cluster, $clustering or $classification, not an integer vector of length 3."),
    list(quote(cluster_stability(x, k = 2, method = list(a = "hclust", b = "pam"))),
         "`method` must be a single clusterer, not a list of 2."),
    list(quote(cluster_validity(x, methods = list(function(y, k) 1, function(y, k) 2))),
         "`methods` must name each of its functions, with names that differ from each other and from the built-in methods, not \"\"."),
    list(quote(prediction_strength(x, method = "dbscan")),
         "`method` \"dbscan\" finds its own number of clusters, where the prediction strength needs a clusterer into k clusters; give a function(x, k), or for \"leiden\" and \"louvain\" no `resolution`."),
    list(quote(stability_measures(x, methods = function(y) 1)),
         "`methods` \"function\" finds its own number of clusters, where the stability measures needs a clusterer into k clusters; give a function(x, k), or for \"leiden\" and \"louvain\" no `resolution`."),
    list(quote(cluster_validity(x, methods = "dbscan", method_args = list(dbscan = list(eps = 1, k = 2)))),
         "`method_args` [[\"dbscan\"]] must be a list of the settings \"eps\" and \"minPts\", not \"k\"."),
    list(quote(cluster_validity(x, methods = "hclust", method_args = list(dbscan = list(eps = 1)))),
         "`method_args` must be a list named by the built-in methods asked for, each a list of their settings, not \"dbscan\"."),
    list(quote(cluster_stability(x, k = 2, noise = "drop")),
         "`noise` must be one of \"exclude\", \"cluster\" and \"singletons\", not \"drop\"."),
    list(quote(cluster_stability(x)), "`k` must be given, not missing.")
  ))
  # A missing package is named by require_package(), as for "pam".
  e <- condition_of(trovaMet:::require_package("trovaMetNoSuchPackage", "methods",
                                               "\"dbscan\"", quote(f())))
  expect_identical(conditionMessage(e),
                   "`methods` \"dbscan\" needs the package trovaMetNoSuchPackage; install it or leave \"dbscan\" out.")
})
