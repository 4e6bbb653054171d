x <- scale(USArrests)
h <- hclust(dist(x), "average")
cuts <- cutree(h, k = 2:8)

# k-means as the driver runs it: R's default generator seeded with `seed`,
# also inside leave_one_out(), whose futures use L'Ecuyer-CMRG streams.
kmeans_seeded <- function(z, k, seed, nstart = 10) {
  set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
           sample.kind = "Rejection")
  kmeans(z, k, nstart = nstart, iter.max = 50)$cluster
}

test_that("cluster_validity() agrees with the indices one by one", {
  v <- cluster_validity(x, cuts)
  expect_s3_class(v, c("cluster_validity", "data.frame"))
  expect_identical(names(v), c("clustering", "clusters", "singletons", "silhouette",
                               "dunn", "calinski_harabasz", "davies_bouldin",
                               "connectivity"))
  expect_identical(v$clustering, as.character(2:8))
  expect_identical(v$clusters, 2:8)
  expect_identical(v$singletons, apply(cuts, 2, function(l) sum(table(l) == 1)),
                   ignore_attr = TRUE)
  d <- distance_matrix(x)
  one_by_one <- list(
    silhouette = function(l) silhouette_width(l, d), dunn = function(l) dunn_index(l, d),
    calinski_harabasz = function(l) calinski_harabasz(l, x),
    davies_bouldin = function(l) davies_bouldin(l, x),
    connectivity = function(l) connectivity(l, x))
  for (col in names(one_by_one)) {
    expect_identical(v[[col]], unname(apply(cuts, 2, one_by_one[[col]])), label = col)
  }
  expect_identical(cluster_validity(x, cuts, neighbours = 3)$connectivity,
                   unname(apply(cuts, 2, connectivity, x = x, neighbours = 3)))
  # The same table from every form of `clusterings`.
  lst <- lapply(2:8, function(k) cutree(h, k))
  names(lst) <- 2:8
  expect_identical(cluster_validity(x, lst), v)
  expect_identical(cluster_validity(x, as.data.frame(cuts)), v)
  expect_identical(cluster_validity(x, h, k = 2:8), v)
  one <- cluster_validity(x, cuts[, 3])
  expect_identical(one$silhouette, v$silhouette[3])
  expect_identical(cluster_validity(x, list(a = 1:50 %% 2, 1:50 %% 3))$clustering,
                   c("a", "2"))
  # From the distances alone, only the indices that need no data.
  for (dd in list(d, as.dist(d))) {
    expect_identical(cluster_validity(NULL, cuts, d = dd),
                     structure(v[c("clustering", "clusters", "singletons", "silhouette",
                                   "dunn")], n = 50L, clusterings = attr(v, "clusterings")))
  }
  # Chosen indices come in the table's order.
  expect_identical(names(cluster_validity(x, cuts, indices = c("connectivity", "dunn")))[-(1:3)],
                   c("dunn", "connectivity"))
})

test_that("clustering results are taken as their labels", {
  skip_if_not_installed("cluster")
  set.seed(9)
  km <- kmeans(x, 3)
  pm <- cluster::pam(x, 4)
  v <- cluster_validity(x, list(km = km, tree = h, pm), k = 2:3)
  expect_identical(v$clustering, c("km", "tree 2", "tree 3", "4"))
  expect_identical(v, cluster_validity(x, list(km = km$cluster, "tree 2" = cutree(h, 2),
                                                "tree 3" = cutree(h, 3), pm$clustering)))
  expect_identical(cluster_validity(x, km), cluster_validity(x, km$cluster))
  expect_identical(cluster_validity(x, cluster::agnes(x), k = 4),
                   cluster_validity(x, list("4" = cutree(as.hclust(cluster::agnes(x)), 4))))
})

test_that("one pass over the distances; a distance matrix only for trees and medoids", {
  skip_if_not_installed("cluster")
  seen <- new.env()
  seen$dist_mat <- seen$score_rows <- 0
  seen$threads <- list()
  ns <- asNamespace("trovaMet")
  counted <- c("dist_mat", "score_rows")
  suppressMessages({
    for (f in counted) {
      trace(f, bquote(assign(.(f), get(.(f), .(seen)) + 1, envir = .(seen))),
            where = ns, print = FALSE)
    }
    trace("distance_scores",
          bquote(assign("threads", c(get("threads", .(seen)), list(threads)), envir = .(seen))),
          where = ns, print = FALSE)
  })
  on.exit(suppressMessages(for (f in c(counted, "distance_scores")) untrace(f, where = ns)))
  cluster_validity(x, cuts)
  expect_identical(c(seen$dist_mat, seen$score_rows), c(0, 1))
  cluster_validity(x, k = 2:3, methods = c("hclust", "pam"), threads = 2)
  expect_identical(c(seen$dist_mat, seen$score_rows), c(1, 2))
  expect_identical(seen$threads, list(NULL, 2L))
})

test_that("clusterings made by `methods` are the usual calls, repeatable by seed", {
  skip_if_not_installed("cluster")
  d <- distance_matrix(x)
  by_hand <- function(seed, nstart = 10) {
    tree <- hclust(as.dist(d), "ward.D2")
    out <- list()
    for (k in 2:4) out[[paste("hclust", k)]] <- cutree(tree, k)
    for (k in 2:4) out[[paste("kmeans", k)]] <- kmeans_seeded(x, k, seed, nstart)
    for (k in 2:4) {
      out[[paste("pam", k)]] <- cluster::pam(as.dist(d), k, diss = TRUE, cluster.only = TRUE)
    }
    out
  }
  v <- cluster_validity(x, k = 4:2, hclust_method = "ward.D2", seed = 11)
  expect_identical(v, cluster_validity(x, by_hand(11)))
  expect_identical(cluster_validity(x, k = 2:4, methods = "kmeans", seed = 11, nstart = 1),
                   cluster_validity(x, by_hand(11, nstart = 1)[4:6]))
  # Without a seed one is drawn from R's generator: set.seed() repeats it.
  set.seed(12)
  a <- cluster_validity(x, k = 2:5, methods = "kmeans", nstart = 1)
  set.seed(12)
  expect_identical(cluster_validity(x, k = 2:5, methods = "kmeans", nstart = 1), a)
  # A given seed leaves the user's random stream alone.
  set.seed(13)
  cluster_validity(x, k = 2:3, methods = "kmeans", seed = 1)
  after <- runif(1)
  set.seed(13)
  expect_identical(runif(1), after)
  # Distances given instead of data: trees and medoids use them.
  dd <- dist(x, "manhattan")
  expect_identical(cluster_validity(NULL, d = dd, k = 2:3, methods = c("hclust", "pam")),
                   cluster_validity(NULL, list(
                     "hclust 2" = cutree(hclust(dd, "ward.D2"), 2),
                     "hclust 3" = cutree(hclust(dd, "ward.D2"), 3),
                     "pam 2" = cluster::pam(dd, 2, cluster.only = TRUE),
                     "pam 3" = cluster::pam(dd, 3, cluster.only = TRUE)), d = dd))
})

test_that("external indices and the BioS index of the clusterings made here", {
  y <- x[1:24, ]
  classes <- cutree(hclust(dist(y), "complete"), 3)
  v <- cluster_validity(y, k = 2:3, methods = c("hclust", "kmeans"), classes = classes,
                        seed = 5)
  expect_identical(names(v)[-(1:8)], c("adjusted_rand", "nmi", "bios"))
  made <- list(
    function(z) cutree(hclust(as.dist(distance_matrix(z)), "ward.D2"), 2),
    function(z) cutree(hclust(as.dist(distance_matrix(z)), "ward.D2"), 3),
    function(z) kmeans_seeded(z, 2, 5), function(z) kmeans_seeded(z, 3, 5))
  for (j in seq_along(made)) {
    lab <- made[[j]](y)
    expect_identical(v$adjusted_rand[j], adjusted_rand_index(lab, classes))
    expect_identical(v$nmi[j], normalized_mutual_info(lab, classes))
    expect_identical(v$bios[j], bios_index(lab, classes, leave_one_out(y, made[[j]])))
  }
  # Given clusterings: the external indices, and BioS only with cluster_fun.
  w <- cluster_validity(y, cutree(hclust(dist(y)), 2:3), classes = classes)
  expect_identical(names(w)[-(1:8)], c("adjusted_rand", "nmi"))
})

test_that("leave_one_out() and the BioS column with a cluster_fun", {
  f <- function(y) cutree(hclust(dist(y), "average"), k = 3)
  loo <- leave_one_out(x, f)
  expect_length(loo, nrow(x))
  expect_identical(loo[[7]], f(x[-7, ]))
  g <- function(y) cutree(hclust(dist(y), "average"), k = 2:4)
  classes <- cutree(hclust(dist(x), "complete"), 3)
  v <- cluster_validity(x, g(x), classes = classes, cluster_fun = g, indices = "bios")
  for (j in 1:3) {
    loo_j <- lapply(leave_one_out(x, g), function(m) m[, j])
    expect_identical(v$bios[j], bios_index(g(x)[, j], classes, loo_j))
  }
  # Without `clusterings`, cluster_fun(x) supplies them.
  expect_identical(cluster_validity(x, classes = classes, cluster_fun = g, indices = "bios"), v)
})

test_that("a single cluster or all singletons get NA, which summary() skips", {
  classes <- cuts[, "3"]
  v <- cluster_validity(x, list(one = rep(1, 50), apart = 1:50, three = cuts[, "3"]),
                        classes = classes, cluster_fun = function(y) list(
                          rep(1, nrow(y)), seq_len(nrow(y)), cutree(hclust(dist(y), "average"), 3)))
  undefined <- c("silhouette", "dunn", "calinski_harabasz", "davies_bouldin",
                 "connectivity", "bios")
  for (col in undefined) expect_identical(v[[col]][1:2], c(NA_real_, NA_real_), label = col)
  expect_false(anyNA(v[3, ]))
  # The external indices still compare the labellings.
  expect_identical(v$adjusted_rand[1:2], c(0, 0))
  expect_identical(v$nmi[1], 0)
  s <- summary(v)
  expect_identical(s$clustering, rep("three", 8))
  expect_output(print(v), "NA: no index is defined for a single cluster", fixed = TRUE)
  # Nothing defined at all: no preferred clustering.
  s <- summary(cluster_validity(x, list(apart = 1:50)))
  expect_identical(s$clustering, rep(NA_character_, 5))
  expect_output(print(cluster_validity(x, 1:50)), "Best by silhouette: none;")
})

test_that("summary(), print() and plot() follow each index's direction", {
  v <- cluster_validity(x, cuts)
  s <- summary(v)
  expect_identical(s$index, names(v)[-(1:3)])
  expect_identical(s$better, c("higher", "higher", "higher", "lower", "lower"))
  pick <- function(col, f) v$clustering[f(v[[col]])]
  expect_identical(s$clustering, c(pick("silhouette", which.max), pick("dunn", which.max),
                                   pick("calinski_harabasz", which.max),
                                   pick("davies_bouldin", which.min),
                                   pick("connectivity", which.min)))
  expect_output(print(v), "Cluster validity of 7 clusterings of 50 observations")
  printed <- gsub("[[:space:]]+", " ", paste(utils::capture.output(print(v)), collapse = " "))
  expect_match(printed, sprintf("Best by silhouette: %s; dunn: %s; calinski_harabasz: %s; davies_bouldin (lowest): %s; connectivity (lowest): %s",
                                s$clustering[1], s$clustering[2], s$clustering[3],
                                s$clustering[4], s$clustering[5]), fixed = TRUE)
  expect_output(print(s), "preferred by each index")
  # The plot marks the same clusterings.
  marked <- new.env()
  marked$text <- character(0)
  suppressMessages(trace("mtext", bquote(assign("text", c(get("text", .(marked)), text),
                                                 envir = .(marked))),
                         where = asNamespace("graphics"), print = FALSE))
  on.exit(suppressMessages(untrace("mtext", where = asNamespace("graphics"))))
  path <- tempfile(fileext = ".png")
  grDevices::png(path, width = 1200, height = 600)
  expect_identical(plot(v), v)
  grDevices::dev.off()
  expect_identical(marked$text, paste("best:", s$clustering))
  expect_gt(file.size(path), 1000)
})

test_that("bad input stops with a message that names the argument", {
  f <- function(y) cutree(hclust(dist(y)), 2)
  errors <- list(
    list(quote(cluster_validity(x, cuts[-1, ])),
         "`clusterings[[\"2\"]]` must have one label per observation (50), not 49."),
    list(quote(cluster_validity(x, c(NA, cuts[-1, 1]))),
         "`clusterings[[\"1\"]]` must not contain NA; element 1 is NA."),
    list(quote(cluster_validity(NULL, cuts, d = dist(x[-1, ]))),
         "`clusterings[[\"2\"]]` must have one label per observation (49), not 50."),
    list(quote(cluster_validity(x, cuts, d = dist(x[-1, ]))),
         "`d` must have one row and column per label (50), not 49."),
    list(quote(cluster_validity(d = dist(x))), "`x` must be given, not missing."),
    list(quote(cluster_validity(dist(x), cuts)),
         "`x` must be a numeric matrix or a data frame of numeric columns, not a `dist` object of size 50; give distances as `d =`."),
    list(quote(cluster_validity(NULL, cuts)),
         "`x` and `d` cannot both be NULL: give the data or the distances."),
    list(quote(cluster_validity(NULL, d = dist(x), cluster_fun = f)),
         "`cluster_fun` needs the data `x` to make the clusterings."),
    list(quote(cluster_validity(iris, 1:150 %% 3)),
         "`x` must have numeric columns only; column `Species` is factor."),
    list(quote(cluster_validity(x, list())),
         "`clusterings` must be at least one clustering, not a list of length 0."),
    list(quote(cluster_validity(x, function(y) 1)),
         "`clusterings` must be a list of label vectors, a matrix or data frame of them, one label vector or a clustering result, not an object of class function."),
    list(quote(cluster_validity(x, cuts[, 1], classes = c(1:49, NA), cluster_fun = f)),
         "`classes` must not contain NA; element 50 is NA."),
    list(quote(cluster_validity(x, cuts, classes = 1:50 %% 2, cluster_fun = f)),
         "`cluster_fun` must return 7 clusterings of 49 labels on the data without observation 1."),
    list(quote(cluster_validity(x, cuts, indices = c("dunn", "gap"))),
         "`indices` must name indices among \"silhouette\", \"dunn\", \"calinski_harabasz\", \"davies_bouldin\", \"connectivity\", \"adjusted_rand\", \"nmi\", \"bios\", not \"gap\"."),
    list(quote(cluster_validity(x, cuts, indices = 1)),
         "`indices` must name indices among \"silhouette\", \"dunn\", \"calinski_harabasz\", \"davies_bouldin\", \"connectivity\", \"adjusted_rand\", \"nmi\", \"bios\", not 1."),
    list(quote(cluster_validity(NULL, cuts, d = dist(x), indices = "connectivity")),
         "`indices` names \"connectivity\", which needs the data `x`."),
    list(quote(cluster_validity(x, cuts, indices = "nmi")),
         "`indices` names \"nmi\", which needs `classes`."),
    list(quote(cluster_validity(x, cuts, classes = cuts[, 2], indices = "bios")),
         "`indices` names \"bios\", which needs `x` and `cluster_fun`, or clusterings made from `methods`."),
    list(quote(cluster_validity(x, methods = c("hclust", "dbscan"))),
         "`methods` must be one or more of \"hclust\", \"kmeans\" and \"pam\", not \"dbscan\"."),
    list(quote(cluster_validity(x, methods = character(0))),
         "`methods` must be one or more of \"hclust\", \"kmeans\" and \"pam\", not a character vector of length 0."),
    list(quote(cluster_validity(NULL, d = dist(x), methods = "kmeans")),
         "`methods` \"kmeans\" needs the data `x`, not distances alone."),
    list(quote(cluster_validity(x, k = 1:3)),
         "`k` must be whole numbers from 2 to 49, the number of observations less 1, not 1."),
    list(quote(cluster_validity(x, k = c(2, 50))),
         "`k` must be whole numbers from 2 to 49, the number of observations less 1, not 50."),
    list(quote(cluster_validity(x, k = "3")),
         "`k` must be whole numbers from 2 to 49, the number of observations less 1, not \"3\"."),
    list(quote(cluster_validity(x, h, k = 2.5)),
         "`k` must be whole numbers from 2 to 49, the number of observations less 1, not 2.5."),
    list(quote(cluster_validity(x[1:2, ], methods = "hclust")),
         "`x` must have at least 3 observations to be clustered, not 2."),
    list(quote(cluster_validity(x, methods = "hclust", hclust_method = "ward")),
         "`hclust_method` must be one of \"ward.D\", \"ward.D2\", \"single\", \"complete\", \"average\", \"mcquitty\", \"median\", \"centroid\", not \"ward\"."),
    list(quote(cluster_validity(x, methods = "kmeans", nstart = 0)),
         "`nstart` must be a single whole number of at least 1, not 0."),
    list(quote(cluster_validity(x, methods = "kmeans", seed = -1)),
         "`seed` must be a single whole number of at least 0, not -1."),
    list(quote(cluster_validity(x, cuts, neighbours = NA)),
         "`neighbours` must be a single whole number of at least 1, not NA."),
    list(quote(leave_one_out(x, "kmeans")),
         "`cluster_fun` must be a function, not \"kmeans\"."),
    list(quote(leave_one_out(x[1, , drop = FALSE], f)),
         "`x` must have at least 2 rows, not 1.")
  )
  expect_errors(errors)
})

test_that("a missing package for a method is named", {
  e <- condition_of(trovaMet:::require_package("notInstalledAnywhere", "methods",
                                               "\"pam\"", quote(f())))
  expect_identical(conditionMessage(e),
                   "`methods` \"pam\" needs the package notInstalledAnywhere; install it or leave \"pam\" out.")
})
