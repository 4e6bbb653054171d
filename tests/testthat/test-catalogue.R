# The catalogue as users reach it: internal_indices() for one clustering,
# cluster_validity(indices = ) for many. The families' values are tested
# against the peers in their own files; here, how they are put together.

x <- scale(iris[, 1:4])
l <- stats::cutree(stats::hclust(dist(x), "ward.D2"), 3)
# clusterCrit::getCriteriaNames(TRUE).
clusterCrit_names <- c(
  "Ball_Hall", "Banfeld_Raftery", "C_index", "Calinski_Harabasz", "Davies_Bouldin",
  "Det_Ratio", "Dunn", "Gamma", "G_plus", paste0("GDI", rep(1:5, each = 3), 1:3),
  "Ksq_DetW", "Log_Det_Ratio", "Log_SS_Ratio", "McClain_Rao", "PBM", "Point_Biserial",
  "Ray_Turi", "Ratkowsky_Lance", "Scott_Symons", "SD_Scat", "SD_Dis", "S_Dbw",
  "Silhouette", "Tau", "Trace_W", "Trace_WiB", "Wemmert_Gancarski", "Xie_Beni")

test_that("internal_indices() computes every internal index from the data, and those of the distances from a dist", {
  all_x <- internal_indices(l, x, threads = 1)
  expect_type(all_x, "double")
  expect_true(all(c("silhouette", "gamma", "trace_w", "ccc", "gdi43") %in% names(all_x)))
  expect_false(anyDuplicated(names(all_x)) > 0)
  # The same bits of distances as from x: the rank-based indices see the
  # same ties.
  all_d <- internal_indices(l, d = stats::as.dist(distance_matrix(x)), threads = 1)
  expect_false(any(c("trace_w", "ccc", "gdi43", "xie_beni") %in% names(all_d)))
  expect_true(all(names(all_d) %in% names(all_x)))
  expect_equal(all_d, all_x[names(all_d)], tolerance = 1e-12)
  # x for the coordinates, d for the distances: all of them.
  expect_named(internal_indices(l, x, d = dist(x), threads = 1), names(all_x))
})

test_that("an index with a function of its own gives the same bits in the catalogue", {
  got <- internal_indices(l, x, indices = c("silhouette", "dunn", "calinski_harabasz",
                                            "davies_bouldin"), threads = 2)
  expect_identical(got, c(silhouette = silhouette_width(l, x = x),
                          dunn = dunn_index(l, x = x),
                          calinski_harabasz = calinski_harabasz(l, x),
                          davies_bouldin = davies_bouldin(l, x)))
})

test_that("the groups name the indices of each peer, in the catalogue's order", {
  cc <- internal_indices(l, x, indices = "clustercrit", threads = 1)
  expect_setequal(names(cc), tolower(clusterCrit_names))
  nb <- internal_indices(l, x, indices = "nbclust", threads = 1)
  expect_true(all(c("ccc", "scott", "marriot", "trcovw", "friedman", "rubin", "gamma",
                    "tau", "ball_hall", "s_dbw") %in% names(nb)))
  expect_false(any(c("gdi11", "pbm") %in% names(nb)))
  # Names as asked, in the order asked.
  expect_named(internal_indices(l, x, indices = c("tau", "pbm")), c("tau", "pbm"))
})

test_that("undefined clusterings give NA for every index", {
  for (labels in list(rep(1, 150), seq_len(150))) {
    got <- internal_indices(labels, x, indices = c("gamma", "trace_w", "silhouette"))
    expect_identical(got, c(gamma = NA_real_, trace_w = NA_real_, silhouette = NA_real_))
  }
})

test_that("internal_indices() names what is wrong with its arguments", {
  cases <- list(
    list(quote(internal_indices(l)), "`x` and `d` cannot both be NULL"),
    list(quote(internal_indices(l, d = dist(x), indices = "trace_w")),
         "`indices` names indices that need the data `x`, not distances alone, not \"trace_w\""),
    list(quote(internal_indices(l, x, indices = "hubert_gamma")),
         "`indices` must name indices of the catalogue.*not \"hubert_gamma\".*by family"),
    list(quote(cluster_validity(x, l, indices = c("dunn", "gap"))),
         "`indices` must name indices of the catalogue.*not \"gap\"; the valid names, by family: from the distances: silhouette, dunn, .*comparing with `classes`: adjusted_rand"),
    list(quote(internal_indices(l, x, indices = "adjusted_rand")),
         "`indices` must name indices of the catalogue"),
    list(quote(internal_indices(l[-1], x)), "`labels` must have one label per row of `x` \\(150\\)"),
    list(quote(internal_indices(l, x, indices = character(0))), "`indices` must be a character vector"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]])
})

# NbClust's result on its Ward clusterings of y, k = 2..max_nc, with its
# printing and plots sent nowhere. Its "all" set: "alllong" adds Gap,
# Gamma, Gplus and Tau, which these tests do not compare, at 12 times the cost.
nbclust_ward <- function(y, max_nc) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  utils::capture.output(nb <- suppressWarnings(NbClust::NbClust(
    y, distance = "euclidean", min.nc = 2, max.nc = max_nc, method = "ward.D2",
    index = "all")))
  nb
}

test_that("cluster_validity(indices = \"all\") makes the clusterings next to the range for the consecutive indices, as NbClust", {
  skip_if_not_installed("NbClust")
  y <- as.matrix(scale(USArrests))
  v <- without_s_dbw_warnings(cluster_validity(y, k = 2:6, methods = "hclust",
                                               hclust_method = "ward.D2",
                                               indices = "nbclust", threads = 1))
  expect_identical(v$k, 2:6)
  nb <- nbclust_ward(y, 6)
  ours <- c(kl = "KL", hartigan = "Hartigan", duda = "Duda", pseudot2 = "Pseudot2",
            beale = "Beale", frey = "Frey", ccc = "CCC", marriot = "Marriot",
            calinski_harabasz = "CH", silhouette = "Silhouette", sdindex = "SDindex")
  for (name in names(ours)) {
    expect_equal(round(v[[name]], 4), unname(nb$All.index[, ours[[name]]]),
                 tolerance = 1e-4, label = name)
  }
  crit <- attr(v, "critical")
  expect_identical(crit$clustering, v$clustering)
  expect_equal(round(crit$duda, 4), unname(nb$All.CriticalValues[, "CritValue_Duda"]),
               tolerance = 1e-4)
})

test_that("a wide table prints eight indices and names the others", {
  v <- cluster_validity(x, k = 2:4, methods = "hclust", indices = "all", threads = 1)
  expect_gt(ncol(v), 50)
  out <- capture.output(print(v))
  expect_true(any(grepl("more indices not shown", out)))
  expect_false(any(grepl("gdi53", out)))
  expect_true(any(grepl("gdi53", capture.output(print(v, indices = "all")))))
  expect_error(print(v, indices = "nope"), "`indices` must name columns of the table")
  # summary() knows each index's direction.
  s <- summary(v)
  expect_identical(s$better[s$index == "davies_bouldin"], "lower")
  expect_identical(s$better[s$index == "gamma"], "higher")
  expect_identical(s$better[s$index == "point_biserial"], "lower")
})

test_that("the stability measures come into the table when named, as stability_measures() gives them", {
  y <- as.matrix(scale(USArrests))
  v <- cluster_validity(y, k = 2:4, methods = c("hclust", "kmeans"), seed = 3,
                        indices = c("silhouette", "apn", "fom"), threads = 1)
  s <- stability_measures(y, 2:4, methods = c("hclust", "kmeans"), seed = 3, threads = 1)
  s <- as.data.frame(s)
  expect_identical(v$apn, s$apn[match(paste(v$method, v$k), paste(s$method, s$k))])
  expect_identical(v$fom, s$fom[match(paste(v$method, v$k), paste(s$method, s$k))])
  expect_false("apn" %in% names(cluster_validity(y, k = 2:3, methods = "hclust",
                                                 indices = "all", threads = 1)))
  expect_error(cluster_validity(y, cutree(hclust(dist(y)), 2:3), indices = "apn"),
               "`indices` names \"apn\", which needs clusterings made from `methods`")
})

test_that("the indices of the distances take a metric, those of centroids stay Euclidean", {
  y <- as.matrix(scale(USArrests))
  g <- stats::cutree(stats::hclust(dist(y, "manhattan"), "average"), 4)
  # Average linkage leaves small clusters, whose scatter is singular.
  man <- suppressWarnings(internal_indices(g, y, metric = "manhattan", threads = 2))
  from_d <- internal_indices(g, d = dist(y, "manhattan"), threads = 1)
  # dist()'s Manhattan distances have the bits of the kernel's.
  expect_identical(man[names(from_d)], from_d)
  expect_identical(man[["trace_w"]], internal_indices(g, y, indices = "trace_w")[[1]])
  # Gower's data have no centroids: left out, refused by name.
  f <- data.frame(a = y[, 1], b = factor(y[, 2] > 0))
  gow <- internal_indices(g, f, metric = "gower", threads = 1)
  expect_false(any(c("trace_w", "gdi13", "xie_beni") %in% names(gow)))
  expect_equal(gow[["silhouette"]], silhouette_width(g, x = f, metric = "gower"))
  expect_error(internal_indices(g, f, metric = "gower", indices = "trace_w"),
               "`indices` names indices that need numeric data `x` without NA")
})

test_that("choose_k() on the catalogue's table chooses NbClust's Best.nc for NbClust's indices", {
  skip_if_not_installed("NbClust")
  map <- c(calinski_harabasz = "CH", silhouette = "Silhouette", dunn = "Dunn", kl = "KL",
           hartigan = "Hartigan", ccc = "CCC", scott = "Scott", marriot = "Marriot",
           trcovw = "TrCovW", friedman = "Friedman", rubin = "Rubin", duda = "Duda",
           pseudot2 = "PseudoT2", beale = "Beale", sdindex = "SDindex",
           point_biserial = "PtBiserial")
  # Not frey: NbClust's rule takes the k before the first index below 1,
  # ours Milligan and Cooper's (test-choose-k.R).
  for (y in list(as.matrix(scale(USArrests)), as.matrix(scale(iris[, 1:4])))) {
    v <- without_s_dbw_warnings(cluster_validity(y, k = 2:8, methods = "hclust",
                                                 hclust_method = "ward.D2",
                                                 indices = "nbclust", threads = 2))
    chosen <- as.data.frame(choose_k(v))
    nb <- nbclust_ward(y, 8)
    for (index in names(map)) {
      expect_equal(chosen$k[chosen$index == index], nb$Best.nc[1, map[[index]]],
                   ignore_attr = TRUE, label = index)
    }
  }
})

test_that("data whose squares overflow the scatter matrices are refused, naming `x`", {
  # 2.2e160 squared is beyond the largest double: eigen() once stopped on
  # the scatter about the origin.
  set.seed(1)
  x <- matrix(rnorm(40), 20) * 1e160
  l <- rep(1:2, 10)
  message <- paste("`x` is too large for scatter matrices: the sum of its squares overflows;",
                   "its largest value in size is 2.2147e+160; rescale `x`, as scale() does.")
  expect_errors(list(
    list(quote(internal_indices(l, x, progress = FALSE)), message),
    list(quote(internal_indices(l, x, indices = "ccc", progress = FALSE)), message),
    list(quote(cluster_validity(x, k = 2:3, methods = "kmeans", seed = 1)), message)))
  # Indices of the distances alone take them.
  expect_length(internal_indices(l, x, indices = c("silhouette", "dunn"), progress = FALSE), 2)
})
