scatter_indices <- trovaMet:::scatter_indices
consecutive_indices <- trovaMet:::consecutive_indices
scatter_names <- trovaMet:::scatter_index_names
clustercrit_names <- scatter_names[trovaMet:::scatter_index_info$clustercrit]

scatter_data <- list(iris = scale(iris[, 1:4]), USArrests = scale(USArrests),
                     faithful = as.matrix(faithful))
if (requireNamespace("cluster", quietly = TRUE)) {
  scatter_data$ruspini <- as.matrix(cluster::ruspini) + 0
}

# Ward trees cut at 2..6 and k-means clusterings into 2..6 of each data set,
# and a single-linkage tree cut at 4, whose small clusters and singletons
# leave scatter matrices singular and within sums 0.
scatter_clusterings <- function(x) {
  h <- stats::hclust(stats::dist(x), "ward.D2")
  set.seed(7)
  c(lapply(2:6, function(k) stats::cutree(h, k)),
    lapply(2:6, function(k) stats::kmeans(x, k, nstart = 2)$cluster),
    list(stats::cutree(stats::hclust(stats::dist(x), "single"), 4)))
}

test_that("worked example on a line", {
  # The points 0, 10, 11, 1 in clusters {0, 1} and {10, 11}: centroids 0.5
  # and 10.5 about the mean 5.5. By hand: W_k = 0.5 each, WG = 1, T = 101,
  # BG = 100; distances to the own centroid all 0.5, to the mean 5.5, 4.5,
  # 5.5, 4.5 (E_T = 20); the centroids 10 apart; R = 0.5 / 10.5 for 0 and
  # 11, 0.5 / 9.5 for 1 and 10. sigma = sqrt(0.25 + 0.25) / 2 < 0.5: no
  # point is that near a centroid, which leaves S_Dbw 0 / 0.
  x <- matrix(c(0, 10, 11, 1))
  expect_warning(got <- scatter_indices(c(1L, 2L, 2L, 1L), x), "^s_dbw is NA")
  r <- 0.5 / 10.5 + 0.5 / 9.5
  want <- c(ball_hall = 0.25, banfeld_raftery = 4 * log(0.25), calinski_harabasz = 200,
            davies_bouldin = 0.1, det_ratio = 101, ksq_detw = 4, log_det_ratio = 4 * log(101),
            log_ss_ratio = log(100), pbm = (20 / 2 * 10 / 2)^2,
            ratkowsky_lance = sqrt(100 / 101 / 2), ray_turi = 0.25 / 100,
            scott_symons = 4 * log(0.25), trace_w = 1, trace_wib = 100,
            wemmert_gancarski = (4 - 2 * r) / 4, rubin = (0 + 100 + 121 + 1) / 1,
            marriot = 4, s_dbw = NA)
  expect_equal(got[names(want)], want, tolerance = 1e-14)
})

test_that("the scatter indices agree with clusterCrit", {
  skip_if_not_installed("clusterCrit")
  skip_if_not_installed("cluster")  # for scatter_data$ruspini
  crit <- c("Ball_Hall", "Banfeld_Raftery", "Calinski_Harabasz", "Davies_Bouldin",
            "Det_Ratio", "Ksq_DetW", "Log_SS_Ratio", "PBM", "Ratkowsky_Lance", "Ray_Turi",
            "Scott_Symons", "SD_Scat", "SD_Dis", "S_Dbw", "Trace_W", "Trace_WiB",
            "Wemmert_Gancarski")
  for (nm in names(scatter_data)) {
    x <- scatter_data[[nm]]
    for (lab in scatter_clusterings(x)) {
      G <- max(lab)
      ours <- suppressWarnings(scatter_indices(match(lab, unique(lab)), x))
      peer <- unlist(clusterCrit::intCriteria(x, as.integer(lab), crit))
      label <- sprintf("%s, %d clusters", nm, G)
      exact <- c("ball_hall", "banfeld_raftery", "calinski_harabasz", "davies_bouldin",
                 "log_ss_ratio", "pbm", "ratkowsky_lance", "ray_turi", "sd_scat", "sd_dis",
                 "trace_w", "trace_wib", "wemmert_gancarski")
      expect_equal(ours[exact], peer[exact], tolerance = 1e-9, label = label)
      # clusterCrit's determinant of T may come with the wrong sign.
      expect_equal(ours[c("det_ratio", "ksq_detw")], abs(peer[c("det_ratio", "ksq_detw")]),
                   tolerance = 1e-9, label = label)
      expect_equal(ours[["log_det_ratio"]], nrow(x) * log(abs(peer[["det_ratio"]])),
                   tolerance = 1e-9, label = label)
      # clusterCrit works these two in single precision, and sums the
      # density ratios of S_Dbw over the pairs where the definition takes
      # their mean; it gives NaN for Scott-Symons where a determinant of
      # its comes out negative, and a number where a cluster of at most p
      # points has a singular scatter matrix (NA here).
      if (!is.nan(peer[["scott_symons"]]) && min(tabulate(lab)) > ncol(x)) {
        expect_equal(ours[["scott_symons"]], peer[["scott_symons"]], tolerance = 1e-6,
                     label = label)
      }
      expect_equal(ours[["s_dbw"]] - ours[["sd_scat"]],
                   (peer[["s_dbw"]] - peer[["sd_scat"]]) / choose(G, 2),
                   tolerance = 1e-6, label = label)
      # The exported functions give the catalogue's bits.
      expect_identical(calinski_harabasz(lab, x), ours[["calinski_harabasz"]])
      expect_identical(davies_bouldin(lab, x), ours[["davies_bouldin"]])
    }
  }
})

test_that("NbClust's indices agree with its All.index", {
  skip_if_not_installed("NbClust")
  skip_if_not_installed("cluster")
  scatter_cols <- c(ccc = "CCC", scott = "Scott", marriot = "Marriot", trcovw = "TrCovW",
                    friedman = "Friedman", rubin = "Rubin", trace_w = "TraceW",
                    calinski_harabasz = "CH")
  consecutive_cols <- c(kl = "KL", hartigan = "Hartigan", duda = "Duda",
                        pseudot2 = "Pseudot2", beale = "Beale", sdindex = "SDindex")
  runs <- list(list("iris", "ward.D2"), list("USArrests", "ward.D2"),
               list("faithful", "ward.D2"), list("ruspini", "ward.D2"),
               list("USArrests", "kmeans"))
  for (run in runs) {
    x <- scatter_data[[run[[1]]]]
    # NbClust prints its votes and draws its plots: to nowhere.
    res <- local({
      grDevices::pdf(NULL)
      on.exit(grDevices::dev.off())
      out <- NULL
      capture.output(out <- suppressWarnings(NbClust::NbClust(
        x, distance = "euclidean", min.nc = 2, max.nc = 6, method = run[[2]], index = "all")))
      out
    })
    # NbClust's own clusterings: cutree() of its Ward tree, or kmeans()
    # after set.seed(1) for each k, with its codes.
    codes <- if (run[[2]] == "kmeans") {
      c(list(rep(1L, nrow(x))), lapply(2:7, function(k) {
        set.seed(1)
        stats::kmeans(x, k)$cluster
      }))
    } else {
      h <- stats::hclust(stats::dist(x), "ward.D2")
      lapply(1:7, function(k) stats::cutree(h, k))
    }
    label <- paste(run, collapse = ", ")
    ours <- t(vapply(codes[2:6], function(l) {
      scatter_indices(as.integer(l), x, names(scatter_cols))
    }, numeric(length(scatter_cols))))
    expect_equal(round(ours, 4), unname(res$All.index[, scatter_cols]), ignore_attr = TRUE,
                 tolerance = 1e-12, label = label)
    con <- consecutive_indices(x, codes, 1:7, alpha_k = 6)
    expect_equal(round(con[2:6, names(consecutive_cols)], 4),
                 res$All.index[, consecutive_cols], ignore_attr = TRUE, tolerance = 1e-12,
                 label = label)
    expect_equal(round(attr(con, "critical")[2:6, ], 4), res$All.CriticalValues[, 1:3],
                 ignore_attr = TRUE, tolerance = 1e-12, label = label)
  }
})

test_that("neighbours missing from ks leave NA", {
  x <- scale(USArrests)
  h <- stats::hclust(stats::dist(x), "ward.D2")
  con <- consecutive_indices(x, lapply(2:4, function(k) stats::cutree(h, k)), 2:4)
  expect_identical(dimnames(con), list(c("2", "3", "4"), trovaMet:::consecutive_index_names))
  na <- is.na(con)
  expect_identical(na[, "kl"], c(`2` = TRUE, `3` = FALSE, `4` = TRUE))
  expect_identical(unname(na[, c("hartigan", "duda", "pseudot2", "beale")]),
                   matrix(rep(c(FALSE, FALSE, TRUE), 4), 3))
  expect_false(any(na[, "sdindex"]))
  expect_identical(unname(is.na(attr(con, "critical")[, 1])), c(FALSE, FALSE, TRUE))
})

test_that("the bits do not depend on the number of threads", {
  # Several blocks of rows, so that the threads share the sums.
  set.seed(3)
  x <- matrix(rnorm(30000), ncol = 3)
  lab <- sample(5L, nrow(x), replace = TRUE)
  one <- scatter_indices(lab, x, threads = 1)
  expect_identical(scatter_indices(lab, x, threads = 4), one)
  expect_identical(scatter_indices(lab, x, threads = 7), one)
  expect_false(anyNA(one))
  # Nor on the working memory: with too little for a table of the pairs of
  # clusters, S_Dbw's densities go a cluster at a time instead of a pair.
  old <- options(trovaMet.working_memory = 1e-6)
  small <- scatter_indices(lab, x, threads = 4)
  options(old)
  expect_identical(small, one)
})

test_that("undefined and singular cases give NA", {
  x <- scale(iris[, 1:4])
  cases <- list(list(rep(1L, 150), "one cluster"), list(1:150, "all singletons"))
  for (case in cases) {
    expect_identical(scatter_indices(case[[1]], x),
                     stats::setNames(rep(NA_real_, length(scatter_names)), scatter_names),
                     label = case[[2]])
  }
  # A constant column leaves WG and each W_k singular, also where the
  # rounding of the centroids leaves it a spread of 1e-16 (0.1 is not a
  # binary number), which scaling the columns to unit spread must not
  # take for data; so do collinear columns. Clusters of 2 points in 4
  # dimensions leave each W_k singular.
  lab <- rep(1:3, each = 50)
  singular <- list(constant = cbind(x[, 1:3], 1), rounded = cbind(x[, 1:3], 0.1),
                   collinear = cbind(x[, 1:3], 3 * x[, 1] + 0.7),
                   shifted = cbind(x[, 1:3], x[, 1] - x[, 2] + 1e6))
  for (case in names(singular)) {
    for (index in c("det_ratio", "log_det_ratio", "ksq_detw", "trace_wib", "scott",
                    "marriot", "friedman", "scott_symons")) {
      expect_warning(got <- scatter_indices(lab, singular[[case]], index),
                     paste0("^", index, " is NA"), label = case)
      expect_identical(got, stats::setNames(NA_real_, index), label = case)
    }
  }
  expect_warning(got <- scatter_indices(rep(1:75, 2), x, "scott_symons"),
                 "scott_symons is NA: the scatter matrix of a cluster is singular")
  expect_identical(got[[1]], NA_real_)
  # In 12 dimensions no point lies within sigma of the centroids: S_Dbw's
  # density ratio is 0 / 0, NA as for a singular matrix, and said.
  set.seed(2)
  x12 <- matrix(stats::rnorm(400 * 12), 400)
  expect_warning(got <- scatter_indices(rep(1:3, length.out = 400), x12, c("s_dbw", "sd_scat")),
                 "^s_dbw is NA: no point lies within sigma of the centroids of a pair of clusters")
  expect_identical(got[["s_dbw"]], NA_real_)
  expect_false(is.na(got[["sd_scat"]]))
  expect_identical(scatter_indices(lab, x, character(0)), stats::setNames(numeric(0), character(0)))
})

test_that("the determinant indices do not depend on the units of the columns", {
  # The data with column j times c_j against the data: det_ratio,
  # log_det_ratio, trace_wib, scott and friedman stay (to 1e-10), ksq_detw
  # and marriot are times det(C)^2 and scott_symons plus n log det(C)^2;
  # det_ratio is exp(log_det_ratio / n). Compared in logs, where a value
  # beyond the doubles is Inf (or under them, 0). Columns in other units
  # once left WG "singular", and det(T) / det(WG) came out Inf / Inf.
  set.seed(1)
  mixed <- cbind(income = stats::rnorm(300, 5e4, 2e4), rate = stats::rnorm(300, 2e-4, 1e-4),
                 age = stats::rnorm(300, 40, 10))
  mixed_lab <- stats::kmeans(scale(mixed), 3, nstart = 10)$cluster
  wide <- matrix(stats::rnorm(500 * 30), 500)
  # 30 clusters of 40 in 30 dimensions, centres 1e6 apart: det_ratio about
  # e^772, beyond the doubles.
  apart <- matrix(stats::rnorm(30 * 30, sd = 1e6), 30)[rep(1:30, each = 40), ] +
    matrix(stats::rnorm(1200 * 30), 1200)
  iris_x <- as.matrix(iris[, 1:4])
  cases <- list(
    list("mixed units", mixed, mixed_lab, 1 / apply(mixed, 2, stats::sd)),
    list("iris * 1e-150", iris_x, iris$Species, rep(1e-150, 4)),
    list("iris * 1e150", iris_x, iris$Species, rep(1e150, 4)),
    list("30 columns * 1e5", wide, rep(1:4, length.out = 500), rep(1e5, 30)),
    list("30 columns * 1e-150", wide, rep(1:4, length.out = 500), rep(1e-150, 30)),
    list("far apart * 1e5", apart, rep(1:30, each = 40), rep(1e5, 30)))
  free <- c("det_ratio", "log_det_ratio", "trace_wib", "scott", "friedman")
  in_logs <- function(got, log_want, label) {
    if (log_want > log(.Machine$double.xmax)) {
      expect_identical(got, Inf, label = label)
    } else if (log_want < log(.Machine$double.xmin)) {
      expect_lt(got, .Machine$double.xmin, label = label)
    } else {
      expect_equal(log(got), log_want, tolerance = 1e-10, label = label)
    }
  }
  for (case in cases) {
    x <- case[[2]]
    lab <- match(case[[3]], unique(case[[3]]))
    c_j <- case[[4]]
    base <- scatter_indices(lab, x, c(free, "ksq_detw", "marriot", "scott_symons"))
    got <- scatter_indices(lab, sweep(x, 2, c_j, "*"), names(base))
    expect_false(anyNA(c(base, got)), label = case[[1]])
    expect_equal(got[free], base[free], tolerance = 1e-10, label = case[[1]])
    shift <- 2 * sum(log(c_j))
    expect_equal(got[["scott_symons"]] - nrow(x) * shift, base[["scott_symons"]],
                 tolerance = 1e-10, label = case[[1]])
    for (nm in c("ksq_detw", "marriot")) {
      in_logs(got[[nm]], log(base[[nm]]) + shift, paste(nm, case[[1]]))
    }
    in_logs(got[["det_ratio"]], got[["log_det_ratio"]] / nrow(x), paste("det_ratio", case[[1]]))
  }
})

test_that("the scale-free indices do not depend on the scale of the data", {
  # sd_scat and s_dbw square the variances, subnormal at 1e-80 and beyond
  # the doubles at 1e80; ccc multiplies p singular values, which leave the
  # doubles at 1e-150 and 1e150.
  set.seed(1)
  two <- matrix(stats::rnorm(40), 20)
  set.seed(2)
  four <- matrix(stats::rnorm(120), 30)
  cases <- list(list(two, rep(1:2, 10), c("sd_scat", "s_dbw")),
                list(four, rep(1:3, 10), c("sd_scat", "ccc")))
  for (case in cases) {
    base <- scatter_indices(case[[2]], case[[1]], case[[3]])
    for (c in c(1e-150, 1e-80, 1e80, 1e150)) {
      expect_equal(scatter_indices(case[[2]], case[[1]] * c, case[[3]]), base,
                   tolerance = 1e-12, label = sprintf("%d columns * %g", ncol(case[[1]]), c))
    }
  }
})

test_that("ccc counts the roots beyond the rank as 1, whatever the rounding leaves of them", {
  # A zero column gives an eigenvalue of exactly 0, counted as 1; the same
  # data rotated have the same eigenvalues, but rounding leaves the null
  # one of the order of 1e-15, above or below 0 (with the seeds below, both).
  set.seed(3)
  x <- cbind(matrix(stats::rnorm(60 * 3), 60) + rep(c(0, 3, 6), each = 20), 0)
  lab <- rep(1:3, each = 20)
  base <- scatter_indices(lab, x, "ccc")
  for (seed in c(1, 2, 5)) {
    set.seed(seed)
    rotation <- qr.Q(qr(matrix(stats::rnorm(16), 4)))
    expect_equal(scatter_indices(lab, x %*% rotation, "ccc"), base, tolerance = 1e-12,
                 label = paste("rotation", seed))
  }
})

test_that("a cluster of one repeated point has that point for centroid and no spread", {
  # Three 0.1s sum to 0.30000000000000004: their mean, rounded, is not
  # 0.1, and the cluster would have a spread of about 1e-33. By the
  # definitions: tr(W_3) = 0, so n_3 log(0) = -Inf; two clusters of
  # repeated points, W = 0; a constant column of 0.1, BG_jj = T_jj = 0.
  set.seed(1)
  y <- rbind(matrix(stats::rnorm(10), 5), matrix(0.1, 3, 2))
  pairs <- matrix(rep(c(0.1, 0.7), each = 6), 6)
  cases <- list(list(c(1, 1, 1, 2, 2, 3, 3, 3), y, "banfeld_raftery", -Inf),
                list(rep(1:2, each = 3), pairs, "trace_w", 0),
                list(rep(1:2, each = 3), pairs, "ball_hall", 0),
                list(rep(1:2, each = 3), pairs, "banfeld_raftery", -Inf),
                list(c(1, 1, 1, 2, 2, 3, 3, 3), cbind(y, 0.1), "ratkowsky_lance", NaN))
  for (case in cases) {
    expect_identical(scatter_indices(as.integer(case[[1]]), case[[2]], case[[3]])[[1]], case[[4]],
                     label = paste(case[[3]], "of", nrow(case[[2]]), "points"))
  }
})
