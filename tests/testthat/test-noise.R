# Noise points (NA, dbscan's 0, `noise_label =`) and the clustering
# results taken wherever labels are.

# Two groups of 6 and 5 points in the plane and 3 points between them,
# the noise: labelled NA, -1 (scikit-learn's mark) or 0 (dbscan's).
noise_x <- rbind(cbind(c(0, 1, 0, 1, 0.5, 0.2), c(0, 0, 1, 1, 0.5, 0.8)),
                 cbind(c(5, 6, 5, 6, 5.5), c(5, 5, 6, 6, 5.4)),
                 cbind(c(2.5, 3, 3.5), c(2.8, 2.2, 3.1)))
noise_l <- c(rep("a", 6), rep("b", 5), NA, NA, NA)
noise_keep <- 1:11
noise_d <- as.matrix(dist(noise_x))

# The labels as the rules read them, made by hand: noise one more label,
# or each noise point a label of its own.
as_one_cluster <- replace(noise_l, 12:14, "noise")
as_singletons <- replace(noise_l, 12:14, c("n1", "n2", "n3"))

quiet <- function(expr) suppressMessages(expr)

test_that("dbscan's noise is left out by default, with the coverage and a message", {
  skip_if_not_installed("dbscan")
  x <- scale(iris[, 1:4])
  db <- dbscan::dbscan(x, eps = 0.5, minPts = 5)
  kept <- db$cluster != 0
  expect_equal(sum(!kept), 34)
  expect_message(s <- silhouette_width(db, x = x),
                 "34 noise points left out: the indices are over the 116 clustered points")
  # Exactly the silhouette of the clustered points alone.
  expect_identical(as.vector(s), silhouette_width(db$cluster[kept], x = x[kept, ]))
  expect_equal(as.vector(s), 0.6558885, tolerance = 1e-6)
  expect_identical(attr(s, "coverage"), 116 / 150)
  # Noise as one more cluster is what the label 0 scored as a label.
  old <- silhouette_width(unclass(db$cluster), x = x)
  expect_equal(old, 0.3565165, tolerance = 1e-6)
  expect_identical(quiet(silhouette_width(db, x = x, noise = "cluster")), old)
  # NA marks noise in plain labels, where it was refused.
  expect_identical(quiet(silhouette_width(replace(db$cluster, !kept, NA), x = x)), s)
})

test_that("the three rules equal the indices of labels subset or relabelled by hand", {
  d <- noise_d
  x <- noise_x
  by_hand <- list(
    silhouette_d = function(l, rows, ...) silhouette_width(l, d[rows, rows], ...),
    silhouette_dist = function(l, rows, ...) silhouette_width(l, as.dist(d[rows, rows]), ...),
    silhouette_x = function(l, rows, ...) silhouette_width(l, x = x[rows, ], ...),
    dunn = function(l, rows, ...) dunn_index(l, x = x[rows, ], ...),
    calinski_harabasz = function(l, rows, ...) calinski_harabasz(l, x[rows, ], ...),
    davies_bouldin = function(l, rows, ...) davies_bouldin(l, x[rows, ], ...),
    connectivity = function(l, rows, ...) connectivity(l, x[rows, ], neighbours = 3, ...),
    internal = function(l, rows, ...) {
      internal_indices(l, x[rows, ], indices = c("gamma", "trace_w", "c_index"), ...)
    })
  all_rows <- seq_len(nrow(x))
  for (f in names(by_hand)) {
    index <- by_hand[[f]]
    excluded <- quiet(index(noise_l, all_rows))
    expect_identical(unname(attr(excluded, "coverage")), 11 / 14, info = f)
    attr(excluded, "coverage") <- NULL
    expect_identical(excluded, index(noise_l[noise_keep], noise_keep), info = f)
    expect_identical(quiet(index(noise_l, all_rows, noise = "cluster")),
                     index(as_one_cluster, all_rows), info = f)
    expect_identical(quiet(index(noise_l, all_rows, noise = "singletons")),
                     index(as_singletons, all_rows), info = f)
    # scikit-learn's -1 is noise when named so, else a label like any other.
    sk <- replace(match(noise_l, c("a", "b")), 12:14, -1)
    expect_identical(quiet(index(sk, all_rows, noise_label = -1)),
                     quiet(index(noise_l, all_rows)), info = f)
    expect_identical(index(sk, all_rows), index(as_one_cluster, all_rows), info = f)
  }
  # The clustered points' silhouette, by the plain reference.
  expect_equal(as.vector(quiet(silhouette_width(noise_l, noise_d))),
               ref_silhouette(match(noise_l[noise_keep], c("a", "b")),
                              noise_d[noise_keep, noise_keep]))
})

test_that("the rows of the clustered points keep the distances of all the data", {
  # Gower's ranges are those of every row, so `x` and `d` agree.
  x <- data.frame(u = noise_x[, 1], v = factor(rep(c("p", "q"), 7)))
  g <- distance_matrix(x, "gower")
  expect_equal(quiet(silhouette_width(noise_l, x = x, metric = "gower")),
               quiet(silhouette_width(noise_l, g)))
  expect_identical(quiet(silhouette_width(noise_l, g)),
                   quiet(silhouette_width(noise_l, as.matrix(g))))
  s <- quiet(silhouettes(noise_l, noise_d))
  expect_identical(rownames(s), as.character(noise_keep))
  expect_identical(attr(s, "coverage"), 11 / 14)
  expect_equal(mean(s[, "sil_width"]), as.vector(quiet(silhouette_width(noise_l, noise_d))))
})

test_that("external indices leave out the points that are noise in either labelling", {
  a <- c(1, 1, 2, 2, 3, 3, 3, NA, 1, 2)
  b <- c("x", "x", "y", "y", "y", NA, "z", "z", "x", "x")
  both <- !is.na(a) & !is.na(b)
  fns <- list(ari = adjusted_rand_index, nmi = normalized_mutual_info,
              ami = adjusted_mutual_info, vi = variation_of_information,
              all = external_indices)
  for (f in names(fns)) {
    got <- quiet(fns[[f]](a, b))
    expect_identical(attr(got, "coverage"), 0.8, info = f)
    attr(got, "coverage") <- NULL
    expect_identical(got, fns[[f]](a[both], b[both]), info = f)
    # Each labelling's noise its own cluster, or one each.
    expect_identical(quiet(fns[[f]](a, b, noise = "cluster")),
                     fns[[f]](replace(a, is.na(a), 0), replace(b, is.na(b), "-")), info = f)
    expect_identical(quiet(fns[[f]](a, b, noise = "singletons")),
                     fns[[f]](replace(a, is.na(a), 10), replace(b, is.na(b), "n")), info = f)
  }
  expect_message(adjusted_rand_index(a, b), "2 noise points left out")
  expect_identical(quiet(adjusted_rand_index(c(-1, 1, 2, 2), c(1, 1, 2, -1), noise_label = -1)),
                   structure(1, coverage = 0.5))
  expect_identical(quiet(adjusted_rand_index(c(NA, 1), c(1, NA))), structure(NA_real_, coverage = 0))
})

test_that("bios_index() takes the rule: the clustered points alone, or the noise relabelled", {
  x <- noise_x
  km <- function(y) kmeans(y, centers = y[c(1, nrow(y)), , drop = FALSE])$cluster
  loo <- leave_one_out(x, km)
  classes <- rep(1:2, 7)
  excluded <- quiet(bios_index(noise_l, classes, loo))
  expect_identical(attr(excluded, "coverage"), 11 / 14)
  # By hand: observation i's labelling of the others cut to the kept ones.
  cut <- lapply(noise_keep, function(i) loo[[i]][setdiff(noise_keep, i) - (setdiff(noise_keep, i) > i)])
  by_hand <- bios_index(noise_l[noise_keep], classes[noise_keep], cut)
  expect_identical(as.vector(excluded), by_hand)
  expect_equal(by_hand, ref_bios(match(noise_l[noise_keep], c("a", "b")), classes[noise_keep], cut))
  # Under the other rules the leave-one-out labellings read NA as noise too.
  with_na <- lapply(loo, function(l) replace(l, 1, NA))
  expect_identical(quiet(bios_index(noise_l, classes, with_na, noise = "cluster")),
                   bios_index(as_one_cluster, classes, lapply(with_na, function(l) {
                     replace(l, is.na(l), 99)
                   })))
})

test_that("a call with noise says so once, and a call without it says nothing", {
  count <- 0
  withCallingHandlers(internal_indices(noise_l, noise_x), message = function(m) {
    count <<- count + 1
    invokeRestart("muffleMessage")
  })
  expect_identical(count, 1)
  expect_silent(v <- silhouette_width(noise_l[noise_keep], noise_d[noise_keep, noise_keep]))
  expect_null(attributes(v))
  expect_message(silhouette_width(noise_l, noise_d, noise = "singletons"),
                 "3 noise points scored as one cluster each")
})

test_that("cluster_validity() scores each clustering over its clustered points", {
  clean <- list(two = c(rep(1, 7), rep(2, 7)), three = rep(1:3, length.out = 14))
  v0 <- cluster_validity(noise_x, clean)
  expect_message(v <- cluster_validity(noise_x, c(clean, list(noisy = noise_l)),
                                       classes = rep(1:2, 7)),
                 "Noise points in 1 of 3 clusterings")
  expect_identical(v$coverage, c(1, 1, 11 / 14))
  for (col in c("silhouette", "dunn", "calinski_harabasz", "davies_bouldin")) {
    expect_identical(v[[col]][1:2], v0[[col]], info = col)
  }
  expect_identical(v$silhouette[3], as.vector(quiet(silhouette_width(noise_l, x = noise_x))))
  expect_identical(v$adjusted_rand[3],
                   adjusted_rand_index(rep(1:2, 7)[noise_keep], noise_l[noise_keep]))
  expect_identical(attr(v, "clusterings")$noisy, c(rep(1L, 6), rep(2L, 5), rep(NA, 3)))
  # BioS clusters every point again: not with points left out.
  expect_message(vb <- cluster_validity(noise_x, cluster_fun = function(y) {
    list(noisy = noise_l, two = clean$two)
  }, classes = rep(1:2, 7), indices = c("silhouette", "bios")),
  "The BioS index is NA when noise points are left out")
  expect_identical(vb$bios, c(NA_real_, NA_real_))
  expect_identical(vb$silhouette[2], v0$silhouette[1])
  # Noise as one more cluster: BioS reads the re-clusterings by that rule.
  remade <- function(y) list(noisy = replace(kmeans(y, y[c(1, nrow(y)), ])$cluster, 1, NA))
  vn <- quiet(cluster_validity(noise_x, cluster_fun = remade, classes = rep(1:2, 7),
                               indices = "bios", noise = "cluster"))
  by_hand <- quiet(cluster_validity(noise_x, cluster_fun = function(y) {
    lapply(remade(y), function(l) replace(l, is.na(l), 99))
  }, classes = rep(1:2, 7), indices = "bios"))
  expect_identical(vn$bios, by_hand$bios)
  # A clustering of noise alone has nothing to score.
  none <- quiet(cluster_validity(noise_x, list(a = clean$two, none = rep(NA, 14)),
                                 classes = rep(1:2, 7)))
  expect_identical(none$coverage, c(1, 0))
  expect_true(all(is.na(unlist(none[2, c("silhouette", "adjusted_rand", "nmi")]))))
  vc <- quiet(cluster_validity(noise_x, list(noisy = noise_l), noise = "cluster"))
  expect_identical(vc$silhouette, silhouette_width(as_one_cluster, x = noise_x))
  # The elbow's sums of squares are those of the clustered points.
  expect_no_error(choose_k(v, noise_x))
})

test_that("clustering results are taken wherever labels are", {
  x <- scale(iris[, 1:4])
  d <- dist(x)
  l <- cutree(hclust(d, "average"), 3)
  index <- function(fit) quiet(silhouette_width(fit, d))
  expect_identical(index(kmeans(x, x[c(1, 51, 101), ])),
                   silhouette_width(kmeans(x, x[c(1, 51, 101), ])$cluster, d))
  skip_if_not_installed("cluster")
  for (fit in list(cluster::pam(x, 3), cluster::clara(x, 3), cluster::fanny(x, 2))) {
    expect_identical(index(fit), silhouette_width(fit$clustering, d))
  }
  # Cell identities: a factor with names, as SeuratObject::Idents() gives.
  idents <- stats::setNames(factor(l), paste0("cell", seq_along(l)))
  expect_identical(index(idents), silhouette_width(l, d))
  expect_identical(adjusted_rand_index(idents, l), 1)
  h <- hclust(d, "average")
  v <- cluster_validity(x, list(tree = as.dendrogram(h)), k = 3)
  expect_identical(v$silhouette, silhouette_width(l, d))
})

test_that("results of mclust, dbscan and igraph are read by their class", {
  x <- scale(iris[, 1:4])
  skip_if_not_installed("mclust")
  mclustBIC <- mclust::mclustBIC
  m <- mclust::Mclust(x, G = 3, verbose = FALSE)
  expect_identical(silhouette_width(m, x = x), silhouette_width(m$classification, x = x))
  skip_if_not_installed("dbscan")
  h <- dbscan::hdbscan(x, minPts = 5)
  expect_identical(quiet(calinski_harabasz(h, x)),
                   quiet(calinski_harabasz(replace(h$cluster, h$cluster == 0, NA), x)))
  o <- dbscan::optics(x, minPts = 5)
  e <- dbscan::extractDBSCAN(o, eps_cl = 0.5)
  expect_identical(quiet(dunn_index(e, x = x)),
                   quiet(dunn_index(replace(e$cluster, e$cluster == 0, NA), x = x)))
  expect_error(dunn_index(o, x = x),
               "`labels` must hold the clusters of its OPTICS ordering, not an object of class `optics` without `cluster`; extract them first",
               fixed = TRUE)
  # A label 0 stays a cluster in plain labels.
  expect_silent(silhouette_width(c(0, 0, 1, 1), dist(1:4)))
  skip_if_not_installed("igraph")
  g <- igraph::make_graph("Zachary")
  cm <- igraph::cluster_walktrap(g)
  gd <- igraph::distances(g)
  expect_identical(silhouette_width(cm, gd),
                   silhouette_width(as.vector(igraph::membership(cm)), gd))
  v <- cluster_validity(d = gd, clusterings = list(walktrap = cm))
  expect_identical(v$silhouette, silhouette_width(cm, gd))
})

test_that("other objects, and bad noise arguments, are refused by name", {
  foo <- structure(list(cluster = 1:4), class = "foo")
  d <- dist(1:4)
  cases <- list(
    list(quote(silhouette_width(foo, d)),
         "`labels` must be labels or a clustering result, not an object of class `foo`."),
    list(quote(adjusted_rand_index(1:4, foo)),
         "`b` must be labels or a clustering result, not an object of class `foo`."),
    list(quote(cluster_validity(d = d, clusterings = foo)),
         "`clusterings` must be labels or a clustering result, not an object of class `foo`."),
    list(quote(cluster_validity(d = d, clusterings = list(1:4, foo))),
         "`clusterings[[2]]` must be labels or a clustering result, not an object of class `foo`."),
    list(quote(silhouette_width(c(1, 1, 2, 2), d, noise = "drop")),
         "`noise` must be one of \"exclude\", \"cluster\" and \"singletons\", not \"drop\"."),
    list(quote(dunn_index(c(1, 1, 2, 2), d, noise_label = list(0))),
         "`noise_label` must be NULL or one or more label values, not a list of length 1."))
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
  }
})
