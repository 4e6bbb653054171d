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
  expect_identical(names(v), c("clustering", "method", "k", "clusters", "singletons",
                               "silhouette", "dunn", "calinski_harabasz",
                               "davies_bouldin", "connectivity"))
  expect_identical(v$clustering, as.character(2:8))
  expect_identical(v$method, rep("clustering", 7))
  expect_identical(v$k, 2:8)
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
                     structure(v[c("clustering", "method", "k", "clusters", "singletons",
                                   "silhouette", "dunn")], n = 50L,
                               clusterings = attr(v, "clusterings")))
  }
  # Chosen indices come in the table's order.
  expect_identical(names(cluster_validity(x, cuts, indices = c("connectivity", "dunn")))[-(1:5)],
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

test_that("method and k say what made each clustering, so nothing parses a name", {
  set.seed(3)
  given <- list(km2 = kmeans(x, 2)$cluster, km3 = kmeans(x, 3)$cluster,
                "hc 3" = cutree(h, 3), tree = h)
  v <- cluster_validity(x, given, k = c(2, 4))
  expect_identical(v$clustering, c("km2", "km3", "hc 3", "tree 2", "tree 4"))
  expect_identical(v$method, c("km", "km", "hc", "tree", "tree"))
  expect_identical(v$k, c(2L, 3L, 3L, 2L, 4L))
  made <- cluster_validity(x, k = 2:3, methods = c("kmeans", "hclust"), seed = 1)
  expect_identical(made$method, rep(c("hclust", "kmeans"), each = 2))
  expect_identical(made$k, c(2L, 3L, 2L, 3L))
})

test_that("rows and columns taken from the table print", {
  v <- cluster_validity(x, cuts[, 1:4], classes = cuts[, 3])
  subsets <- list(v[, c("clustering", "silhouette")], v[-3], v["silhouette"], v[1:2, ],
                  v[v$clusters > 3, ], v[, c("clustering", "clusters", "nmi")])
  for (s in subsets) expect_no_error(utils::capture.output(print(s)))
  # Kept tables keep their clusterings; other subsets are data frames.
  expect_s3_class(v[1:2, ], "cluster_validity")
  expect_identical(attr(v[2:3, ], "clusterings"), attr(v, "clusterings")[2:3])
  expect_output(print(v[1:2, ]), "Cluster validity of 2 clusterings of 50 observations")
  expect_identical(class(v["silhouette"]), "data.frame")
  expect_null(attr(v["silhouette"], "clusterings"))
  expect_identical(summary(v[, c("clustering", "clusters", "nmi")])$index, "nmi")
  expect_identical(v[, "dunn"], v$dunn)
})

test_that("trees and medoids use the distances of the data on any number of threads", {
  skip_if_not_installed("cluster")
  d <- distance_matrix(x)
  by_hand <- list()
  for (k in 2:3) by_hand[[paste("hclust", k)]] <- cutree(hclust(as.dist(d), "ward.D2"), k)
  for (k in 2:3) {
    by_hand[[paste("pam", k)]] <- cluster::pam(as.dist(d), k, diss = TRUE, cluster.only = TRUE)
  }
  expected <- cluster_validity(x, by_hand)
  for (threads in list(NULL, 1, 3)) {
    expect_identical(cluster_validity(x, k = 2:3, methods = c("hclust", "pam"),
                                      threads = threads), expected)
  }
  # The leave-one-out trees use the distances among the other observations.
  y <- x[1:12, ]
  classes <- rep(1:3, 4)
  v <- cluster_validity(y, k = 3, methods = "hclust", classes = classes,
                        indices = "bios", progress = FALSE)
  tree3 <- function(z) cutree(hclust(dist(z), "ward.D2"), 3)
  expect_identical(v$bios, bios_index(tree3(y), classes, leave_one_out(y, tree3)))
  # Progress reaches the re-clusterings, one step per observation.
  expect_equal(steps_of(suppressMessages(cluster_validity(
    y, k = 3, methods = "hclust", classes = classes, indices = "bios", progress = TRUE))),
    nrow(y))
})

test_that("distances too large for the memory stop before they are computed", {
  # 10^6 observations: 5 * 10^11 distances, 12 TB with hclust's copies.
  # PAM runs as CLARA from the data there; average linkage needs them.
  big <- matrix(0, 1e6, 1)
  e <- condition_of(suppressMessages(cluster_validity(
    big, methods = c("hclust", "kmeans", "pam"), k = 2, hclust_method = "average")))
  expect_match(conditionMessage(e), paste0(
    "^`methods` \"hclust\" needs the distances of every pair of ",
    "observations, too many for the memory available; the 499,999,500,000 ",
    "distances and the clustering's two copies of them would need 11175.9 GiB and .* GiB ",
    "are available; use `hclust_method =` \"ward.D2\", \"centroid\", \"median\", ",
    "\"single\", which build the tree from the data, `methods = \"kmeans\"`, or give ",
    "`clusterings` made elsewhere[.]$"))
  expect_identical(conditionCall(e),
                   quote(cluster_validity(big, methods = c("hclust", "kmeans", "pam"), k = 2,
                                          hclust_method = "average")))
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
  # `x` may be left out beside `d`, which may also be a square matrix.
  by_dist <- cluster_validity(NULL, d = dd, k = 2:3, methods = c("hclust", "pam"))
  expect_identical(cluster_validity(d = dd, k = 2:3, methods = c("hclust", "pam")), by_dist)
  expect_identical(cluster_validity(d = as.matrix(dd), k = 2:3, methods = c("hclust", "pam")),
                   by_dist)
})

test_that("external indices and the BioS index of the clusterings made here", {
  y <- x[1:24, ]
  classes <- cutree(hclust(dist(y), "complete"), 3)
  v <- cluster_validity(y, k = 2:3, methods = c("hclust", "kmeans"), classes = classes,
                        seed = 5)
  expect_identical(names(v)[-(1:10)], c("adjusted_rand", "nmi", "bios"))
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
  expect_identical(names(w)[-(1:10)], c("adjusted_rand", "nmi"))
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
  expect_identical(s$index, names(v)[-(1:5)])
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

test_that("a failing clustering names the user's call and what was being clustered", {
  boom <- function(y) stop("boom")
  classes <- rep(1:2, 25)
  # Four rows, three of them distinct: k-means into 3 clusters works on all
  # of them and fails without the first (kmeans()'s own message).
  four <- matrix(c(0, 1, 2, 2))
  errors <- list(
    list(quote(cluster_validity(x, cluster_fun = boom, classes = classes)),
         "`cluster_fun` failed on the data `x`: boom."),
    list(quote(cluster_validity(x, cuts[, 1], cluster_fun = boom, classes = classes)),
         "`cluster_fun` failed on the data without observation 1: boom."),
    list(quote(cluster_validity(four, k = 3, methods = "kmeans", classes = c(1, 1, 2, 2))),
         "`methods` failed on the data without observation 1: more cluster centers than distinct data points."),
    list(quote(cluster_validity(matrix(c(0, 0, 1, 1)), k = 3, methods = "kmeans")),
         "`methods` failed on all the observations: more cluster centers than distinct data points.")
  )
  suppressMessages(expect_errors(errors))
})

test_that("the BioS index says what it costs, and is asked for above 200 observations", {
  y <- x[1:8, ]
  classes <- rep(1:2, each = 4)
  fast <- function(z) cutree(hclust(dist(z)), 2)
  slow <- function(z) {
    Sys.sleep(0.4)
    fast(z)
  }
  said <- testthat::capture_messages(
    v <- cluster_validity(y, fast(y), classes = classes, cluster_fun = slow))
  expect_identical(said[1], paste(
    "The BioS index clusters the data 8 times more, once without each observation;",
    "`indices =` without \"bios\" leaves it out.\n"))
  # After three re-clusterings of 0.4 s, 2 s left: about 3 s for the eight.
  expect_length(said, 2)
  expect_match(said[2], paste0("^The BioS index will take about [0-9]+ s in all ",
                               "\\(3 of 8 re-clusterings in [0-9]+ s\\)[.]\n$"))
  expect_identical(v$bios, bios_index(fast(y), classes, leave_one_out(y, fast)))
  # No estimate when little is left.
  expect_length(testthat::capture_messages(
    cluster_validity(y, fast(y), classes = classes, cluster_fun = fast)), 1)
  expect_silent(suppressMessages(cluster_validity(y, k = 2, methods = "hclust",
                                                  classes = classes)))
  # Above 200 observations it is left out unless `indices` names it.
  z <- rbind(x, x + 0.1, x + 0.2, x + 0.3, x[1, ] + 0.4)
  classes <- rep(1:3, length.out = nrow(z))
  said <- testthat::capture_messages(
    w <- cluster_validity(z, k = 2, methods = "kmeans", classes = classes, seed = 1))
  expect_identical(said, paste0(
    "The BioS index is left out by default above 200 observations: it would cluster ",
    "the data 201 times more. Ask for it with `indices = c(\"silhouette\", \"dunn\", ",
    "\"calinski_harabasz\", \"davies_bouldin\", \"connectivity\", \"adjusted_rand\", ",
    "\"nmi\", \"bios\")`.\n"))
  expect_false("bios" %in% names(w))
  asked <- suppressMessages(cluster_validity(z, k = 2, methods = "kmeans", classes = classes,
                                             seed = 1, indices = c("nmi", "bios")))
  expect_identical(names(asked)[-(1:5)], c("nmi", "bios"))
})

test_that("plot() takes a title, colours and line widths, and fits the device", {
  v <- cluster_validity(x, k = 2:4, methods = c("hclust", "kmeans"), seed = 1,
                        classes = cuts[, 2], indices = c("silhouette", "dunn",
                                                          "calinski_harabasz",
                                                          "davies_bouldin", "nmi"))
  seen <- new.env()
  seen$lines <- list()
  seen$titles <- list()
  record <- function(f, what) {
    trace(f, bquote(assign(.(what), c(get(.(what), .(seen)), list(c(as.list(environment()), list(...)))),
                           envir = .(seen))), where = asNamespace("graphics"), print = FALSE)
  }
  suppressMessages({
    record("lines", "lines")
    record("title", "titles")
  })
  on.exit(suppressMessages(for (f in c("lines", "title")) {
    untrace(f, where = asNamespace("graphics"))
  }))
  path <- tempfile(fileext = ".png")
  grDevices::png(path)  # R's default 480 x 480
  plot(v, main = "my title", col = "black", lwd = c(1, 3), pch = 2)
  fits <- vapply(seen$titles, function(a) {
    if (is.null(a$cex.main)) return(NA)
    lines <- strsplit(a$main, "\n")[[1]]
    max(graphics::strwidth(lines, "figure", cex = a$cex.main))
  }, 0)
  grDevices::dev.off()
  # Two methods on five panels: black lines, widths 1 and 3.
  expect_identical(vapply(seen$lines, function(a) a$col, ""), rep("black", 10))
  expect_identical(vapply(seen$lines, function(a) a$lwd, 0), rep(c(1, 3), 5))
  # The user's title once, over all panels; panel titles within their panels.
  mains <- vapply(seen$titles, function(a) if (is.null(a$main)) "" else a$main, "")
  expect_identical(sum(mains == "my title"), 1L)
  expect_true(isTRUE(seen$titles[[which(mains == "my title")]]$outer))
  expect_true(all(fits[!is.na(fits)] <= 1))
  expect_identical(sum(!is.na(fits)), 5L)
  # Lines follow the method column, not the clusterings' names.
  v$method <- rep(c("one", "two", "three"), each = 2)
  seen$lines <- list()
  grDevices::png(path)
  plot(v[, c("clustering", "method", "clusters", "silhouette")])
  grDevices::dev.off()
  expect_length(seen$lines, 3)
})

test_that("bad input stops with a message that names the argument", {
  f <- function(y) cutree(hclust(dist(y)), 2)
  errors <- list(
    list(quote(cluster_validity(x, cuts[-1, ])),
         "`clusterings[[\"2\"]]` must have one label per observation (50), not 49."),
    list(quote(cluster_validity(x, c(NA, cuts[-1, 1]), noise = 1)),
         "`noise` must be one of \"exclude\", \"cluster\" and \"singletons\", not 1."),
    list(quote(cluster_validity(NULL, cuts, d = dist(x[-1, ]))),
         "`clusterings[[\"2\"]]` must have one label per observation (49), not 50."),
    list(quote(cluster_validity(x, cuts, d = dist(x[-1, ]))),
         "`d` must have one row and column per label (50), not 49."),
    list(quote(cluster_validity(d = dist(x))),
         "`methods` \"kmeans\" needs the data `x`, not distances alone."),
    list(quote(cluster_validity(dist(x), cuts)),
         "`x` must be a numeric matrix or a data frame of numeric columns, not a `dist` object of size 50; give distances as `d =`."),
    list(quote(cluster_validity(NULL, cuts)),
         "`x` and `d` cannot both be NULL: give the data or the distances."),
    list(quote(cluster_validity(NULL, d = dist(x), cluster_fun = f)),
         "`cluster_fun` needs the data `x` to make the clusterings."),
    list(quote(cluster_validity(iris, 1:150 %% 3)),
         "`metric` must be \"gower\" for data with factor columns, not \"euclidean\"; column `Species` of `x` is a factor."),
    list(quote(cluster_validity(x, list())),
         "`clusterings` must be at least one clustering, not a list of length 0."),
    list(quote(cluster_validity(x, function(y) 1)),
         "`clusterings` must be a list of label vectors, a matrix or data frame of them, one label vector or a clustering result, not an object of class function."),
    list(quote(cluster_validity(x, cuts[, 1], classes = c(1:49, NA), cluster_fun = f)),
         "`classes` must not contain NA; element 50 is NA."),
    list(quote(cluster_validity(x, cuts, classes = 1:50 %% 2, cluster_fun = f)),
         "`cluster_fun` must return 7 clusterings of 49 labels on the data without observation 1."),
    list(quote(cluster_validity(x, cuts, indices = 1)),
         "`indices` must be a character vector of index names, \"all\", \"clustercrit\" or \"nbclust\", not 1."),
    list(quote(cluster_validity(x, cuts, indices = mean)),
         "`indices` must be a character vector of index names, \"all\", \"clustercrit\" or \"nbclust\", not an object of class function."),
    list(quote(cluster_validity(NULL, cuts, d = dist(x), indices = "connectivity")),
         "`indices` names \"connectivity\", which needs the data `x`."),
    list(quote(cluster_validity(x, cuts, indices = "nmi")),
         "`indices` names \"nmi\", which needs `classes`."),
    list(quote(cluster_validity(x, cuts, classes = cuts[, 2], indices = "bios")),
         "`indices` names \"bios\", which needs `x` and `cluster_fun`, or clusterings made from `methods`."),
    list(quote(cluster_validity(x, methods = c("hclust", "ward"))),
         "`methods` must be one or more of \"hclust\", \"kmeans\", \"pam\", \"dbscan\", \"hdbscan\", \"mclust\", \"leiden\" and \"louvain\", or a clusterer function(x, k) or function(x), or a named list of them, not \"ward\"."),
    list(quote(cluster_validity(x, methods = character(0))),
         "`methods` must be one or more of \"hclust\", \"kmeans\", \"pam\", \"dbscan\", \"hdbscan\", \"mclust\", \"leiden\" and \"louvain\", or a clusterer function(x, k) or function(x), or a named list of them, not a character vector of length 0."),
    # A function given as `methods` is the user's clusterer: its failure names it.
    list(quote(cluster_validity(replace(x, 1, NA), methods = kmeans)),
         "`methods` failed on all the observations: NA/NaN/Inf in foreign function call (arg 1)."),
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
