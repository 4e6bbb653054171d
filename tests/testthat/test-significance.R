# Two groups in many dimensions, the shape SigClust was made for: the
# background noise is small next to the first eigenvalues, so "soft",
# "hard" and "sample" differ.
two_groups <- function(n = 40, p = 60, seed = 3, kind = "Mersenne-Twister") {
  old <- RNGkind()
  on.exit(RNGkind(old[1], old[2], old[3]))
  RNGkind(kind, "Inversion", "Rejection")
  set.seed(seed)
  x <- matrix(rnorm(n * p), n)
  x[seq_len(n / 4), 1:5] <- x[seq_len(n / 4), 1:5] + 3
  x
}

sig <- function(x, ...) cluster_significance(x, ..., seed = 1, progress = FALSE)

test_that("the cluster index is within over total sums of squares, by hand", {
  # Within: 0.5 + 0.5; total about the mean 5.5: 30.25 + 20.25 + 20.25 + 30.25.
  x <- matrix(c(0, 1, 10, 11))
  s <- sig(x, labels = c("a", "a", "b", "b"), nsim = 5, nstart = 1)
  expect_identical(s$statistic, 1 / 101)
  expect_identical(s$labels, c(1L, 1L, 2L, 2L))
  # 2-means finds the same split, and relabelling changes nothing.
  expect_identical(sig(x, nsim = 5)$statistic, 1 / 101)
  expect_identical(sig(x, labels = factor(c(2, 2, 1, 1)), nsim = 5)$statistic, 1 / 101)
})

test_that("the background noise, the null eigenvalues and the index are sigclust's", {
  skip_if_not_installed("sigclust")
  icovest <- c(soft = 1, sample = 2, hard = 3)
  cases <- list(iris = scale(iris[, 1:4]), wide = two_groups(), tall = two_groups(80, 6))
  for (name in names(cases)) {
    x <- cases[[name]]
    labels <- rep(1:2, c(10, nrow(x) - 10))
    for (cov in names(icovest)) {
      s <- sig(x, labels = labels, nsim = 2, covariance = cov, nstart = 1)
      ref <- sigclust::sigclust(x, 2, labflag = 1, label = labels, icovest = icovest[[cov]])
      info <- paste(name, cov)
      expect_identical(s$background_sd^2, ref@simbackvar, info = info)
      expect_identical(s$statistic, ref@xcindex, info = info)
      expect_equal(s$eigenvalues, ref@veigval, tolerance = 1e-10, info = info)
      expect_equal(s$null_eigenvalues, ref@vsimeigval, tolerance = 1e-10, info = info)
    }
  }
})

test_that("Huang et al.'s shift keeps the total power, and thresholds are floors", {
  x <- two_groups()
  s <- lapply(c(soft = "soft", hard = "hard", sample = "sample"), function(cov) {
    sig(x, nsim = 2, covariance = cov)
  })
  b <- s$soft$background_sd^2
  ev <- s$soft$eigenvalues
  tau <- trovaMet:::soft_shift(ev, b)
  expect_equal(sum(pmax(ev - tau, b)), sum(ev), tolerance = 1e-12)
  expect_true(all(s$hard$null_eigenvalues >= b) && all(s$soft$null_eigenvalues >= b))
  expect_identical(s$hard$null_eigenvalues, pmax(ev, b))
  expect_identical(s$sample$null_eigenvalues, pmax(ev, 0))
  # Soft lowers the top eigenvalues; nothing to shift when none is below sigma_b^2.
  expect_true(s$soft$null_eigenvalues[1] < s$hard$null_eigenvalues[1])
  # These data take the branch of sigclust 1.1.0's .sigclustcovest() where
  # even tau = lambda_1 - sigma_b^2 keeps too much power; its tau comes
  # back a vector there (power2shift / vpowershifted, not its first
  # element), which sigclust recycles: the shift is its first element.
  y <- two_groups(kind = "L'Ecuyer-CMRG")
  by <- mad(y)^2
  ey <- trovaMet:::sample_eigenvalues(y)
  if (requireNamespace("sigclust", quietly = TRUE)) {
    ref <- suppressWarnings(sigclust:::.sigclustcovest(ey, by)$tau)
    expect_gt(length(ref), 1)
    expect_equal(trovaMet:::soft_shift(ey, by), ref[1], tolerance = 1e-12)
  }
  expect_identical(trovaMet:::soft_shift(c(5, 3, 2), 1), 0)
  expect_identical(trovaMet:::soft_shift(c(0.5, 0.2), 1), 0)
})

test_that("the simulated indices are sigclust's in distribution", {
  skip_if_not_installed("sigclust")
  x <- two_groups(60, 8)
  labels <- rep(1:2, c(15, 45))
  nsim <- 300
  for (cov in c("soft", "sample")) {
    s <- sig(x, labels = labels, nsim = nsim, covariance = cov, nstart = 1)
    set.seed(2)
    ref <- sigclust::sigclust(x, nsim, labflag = 1, label = labels,
                              icovest = c(soft = 1, sample = 2)[[cov]])
    # Means of 300 draws each: 4 standard errors of their difference is a
    # margin a correct pair passes with probability 0.99994 (seeds fixed).
    se <- sqrt(var(s$simulated) / nsim + var(ref@simcindex) / nsim)
    expect_lt(abs(mean(s$simulated) - mean(ref@simcindex)), 4 * se)
    expect_lt(abs(sd(s$simulated) / sd(ref@simcindex) - 1), 0.25)
    expect_identical(s$p_value, mean(s$simulated <= s$statistic))
    expect_identical(s$p_normal, pnorm(s$statistic, mean(s$simulated), sd(s$simulated)))
  }
})

test_that("SigClust reads two groups as significant and one Gaussian as not", {
  set.seed(4)
  one <- matrix(rnorm(300), 100)
  s1 <- sig(one, nsim = 100)
  s2 <- sig(scale(iris[, 1:4]), nsim = 100)
  expect_gt(s1$p_value, 0.05)
  expect_identical(s2$p_value, 0)
  expect_output(print(s1), "not significant at the 0.05 level")
  expect_output(print(s2), "significant at the 0.05 level: one Gaussian splits this well in 0 of 100")
  expect_output(print(s2), "< 0.01 \\(empirical\\)")
  expect_identical(as.data.frame(s2)[, c("test", "split", "p_value", "nsim")],
                   data.frame(test = "sigclust", split = "2-means", p_value = 0, nsim = 100L))
})

# pvclust's hc2split(), literally: each branch as the sorted set of its
# members, for a brute-force comparison of trees.
member_sets <- function(tree) {
  merge <- tree$merge
  sets <- list()
  for (i in seq_len(nrow(merge))) {
    sets[[i]] <- sort(unlist(lapply(merge[i, ], function(a) {
      if (a < 0) -a else sets[[a]]
    })))
  }
  vapply(sets, paste, "", collapse = ",")
}

test_that("branches are matched as sets of members are", {
  set.seed(5)
  weights <- matrix(floor(runif(60) * 2^32), 30, 2)
  x <- matrix(rnorm(30 * 4), 30)
  a <- hclust(dist(x), "average")
  keys <- trovaMet:::branch_keys(a$merge, weights)
  expect_identical(keys$size, as.double(lengths(strsplit(member_sets(a), ","))))
  for (b in 1:6) {
    y <- x[, sample(4, replace = TRUE), drop = FALSE]
    tree <- hclust(dist(y), c("average", "complete", "single")[b %% 3 + 1])
    want <- which(member_sets(a) %in% member_sets(tree))
    expect_identical(sort(trovaMet:::matched_branches(tree, keys, weights)), want)
  }
  # A tree matches itself whole.
  expect_identical(sort(trovaMet:::matched_branches(a, keys, weights)), seq_len(29))
})

test_that("the fit of the z-values is pvclust's msfit()", {
  skip_if_not_installed("pvclust")
  r <- seq(0.5, 1.4, by = 0.1)
  cases <- list(rising = seq(0.2, 0.9, length.out = 10),
                falling = seq(0.95, 0.3, length.out = 10),
                some_ones = c(0.9, 0.95, 0.99, 1, 1, 1, 1, 1, 1, 1),
                mostly_zero = c(0.01, 0.005, 0, 0, 0, 0, 0, 0, 0, 0),
                all_one = rep(1, 10))
  for (name in names(cases)) {
    bp <- cases[[name]]
    ours <- trovaMet:::ms_fit(bp, r, 100)
    ref <- pvclust:::msfit(bp, r, 100)
    expect_equal(unname(c(ours$au, ours$bp, ours$si)), unname(ref$p[c("au", "bp", "si")]),
                 tolerance = 1e-12, info = name)
    expect_equal(unname(c(ours$se_au, ours$se_bp, ours$se_si)),
                 unname(ref$se[c("au", "bp", "si")]), tolerance = 1e-12, info = name)
    expect_equal(ours$pchi, ref$pchi, tolerance = 1e-12, info = name)
  }
  # Shares left at one scale alone (few columns round r p alike) cannot
  # fit two coefficients, where pvclust's solve() stops: read as too few.
  one <- trovaMet:::ms_fit(c(0.4, 0.6, 0.7, 1, 1), c(1, 1, 1, 1.5, 1.5), 20)
  expect_identical(c(one$au, one$bp, one$se_au), c(1, 1, 0))
})

test_that("AU and BP are pvclust's within Monte Carlo error, on its example", {
  skip_if_not_installed("pvclust")
  data(lung, package = "pvclust", envir = environment())
  d <- lung[1:120, 1:16]
  nboot <- 100
  m <- cluster_significance(t(d), "multiscale", nboot = nboot, seed = 1, progress = FALSE)
  pv <- pvclust::pvclust(d, nboot = nboot, iseed = 2, quiet = TRUE)
  expect_identical(m$hclust$merge, pv$hclust$merge)
  expect_equal(m$hclust$height, pv$hclust$height, tolerance = 1e-14)
  expect_identical(m$hclust$labels, colnames(d))
  # Two independent estimates, each with its standard error: 4 of the
  # combined ones, plus 0.02 for branches whose shares near 0 or 1 leave
  # the fit with a standard error of 0.
  e <- m$edges
  for (v in c("au", "bp")) {
    se <- sqrt(e[[paste0("se_", v)]]^2 + pv$edges[[paste0("se.", v)]]^2)
    expect_true(all(abs(e[[v]] - pv$edges[[v]]) <= 4 * se + 0.02), info = v)
  }
  # The counts per scale are those of resamples of round(r p) columns.
  expect_equal(m$r, pv$r, tolerance = 1e-15)
  expect_identical(e$size, as.double(lengths(strsplit(member_sets(pv$hclust), ","))))
})

test_that("Ward's tree from the data has the branches of stats::hclust()'s", {
  set.seed(6)
  x <- matrix(rnorm(40 * 5), 40)
  m <- sig(x, test = "multiscale", hclust_method = "ward.D2", distance = "euclidean",
           nboot = 5)
  expect_true(m$from_data)
  expect_setequal(member_sets(m$hclust), member_sets(hclust(dist(x), "ward.D2")))
  expect_equal(sort(m$hclust$height), sort(hclust(dist(x), "ward.D2")$height),
               tolerance = 1e-12)
  # Centroid trees come from the data past the limit only.
  old <- options(trovaMet.direct_max = 30)
  on.exit(options(old))
  m <- sig(x, test = "multiscale", hclust_method = "centroid", distance = "euclidean",
           nboot = 2)
  expect_true(m$from_data)
  expect_false(sig(x[1:30, ], test = "multiscale", hclust_method = "centroid",
                   distance = "euclidean", nboot = 2)$from_data)
})

test_that("a scale whose every resample has undefined distances holds no branch", {
  # Two columns: at r = 0.5 each resample is one column, every row constant,
  # no correlation defined.
  set.seed(7)
  x <- matrix(rnorm(12 * 2), 12)
  expect_warning(m <- sig(x, test = "multiscale", nboot = 2, distance = "correlation"),
                 "resamples had rows of undefined correlation distance")
  expect_identical(unname(m$shares[, 1]), rep(0, 11))
  expect_true(all(m$edges$au >= 0 & m$edges$au <= 1))
})

test_that("both tests give the same numbers under every plan", {
  skip_if_not_installed("future")
  skip_on_cran()  # starts workers
  x <- two_groups(30, 10)
  expect_same_on_workers(function() {
    s <- sig(x, nsim = 8)
    m <- sig(x, test = "multiscale", nboot = 4, distance = "euclidean")
    list(sims = s$simulated, edges = m$edges, shares = m$shares)
  })
})

test_that("the print reads the branches with AU >= 0.95, and both plots draw", {
  x <- scale(iris[, 1:4])[c(1:8, 51:58, 101:108), ]
  m <- sig(x, test = "multiscale", hclust_method = "ward.D2", distance = "euclidean",
           nboot = 20)
  expect_output(print(m), "Multiscale bootstrap of the 23 branches of the Ward tree")
  strong <- sum(m$edges$au >= 0.95 & m$edges$size < 24)
  expect_output(print(m), sprintf("%d branch", strong))
  expect_identical(summary(m), m$edges)
  expect_identical(dim(m$shares), c(23L, 10L))
  pdf(NULL)
  on.exit(dev.off())
  expect_identical(plot(m), m)
  s <- sig(x, nsim = 10)
  expect_identical(plot(s), s)
})

test_that("wrong arguments stop with messages that name them", {
  x <- scale(iris[, 1:4])
  old <- options(trovaMet.direct_max = 50)
  on.exit(options(old))
  expect_errors(list(
    list(quote(cluster_significance(x, labels = rep(1:3, 50), nsim = 5)),
         "`labels` must hold exactly two clusters for SigClust, not 3 clusters."),
    list(quote(cluster_significance(x, labels = rep(1, 150), nsim = 5)),
         "`labels` must hold exactly two clusters for SigClust, not 1 cluster."),
    list(quote(cluster_significance(x, labels = 1:2, nsim = 5)),
         "`labels` must have one label per observation (150), not 2."),
    list(quote(cluster_significance(x[1:2, ], nsim = 5)),
         "`x` must have at least 3 observations for SigClust, not 2."),
    list(quote(cluster_significance(x, nsim = 1)),
         "`nsim` must be a single whole number of at least 2, not 1."),
    list(quote(cluster_significance(x, covariance = "diagonal")),
         "`covariance` must be one of \"soft\", \"hard\", \"sample\", not \"diagonal\"."),
    list(quote(cluster_significance(x, test = "pvclust")),
         "`test` must be one of \"sigclust\", \"multiscale\", not \"pvclust\"."),
    list(quote(cluster_significance(matrix(1, 5, 2), nsim = 5)),
         "`x` must have rows that are not all equal: their total sum of squares is 0."),
    list(quote(cluster_significance(x, "multiscale", labels = rep(1:2, 75))),
         "`labels` is for `test = \"sigclust\"`; the multiscale bootstrap tests every branch of the tree."),
    list(quote(cluster_significance(x, "multiscale", r = c(1, 2))),
         "`r` must be at least 3 positive numbers, the scales, not a double vector of length 2."),
    list(quote(cluster_significance(x, "multiscale", r = c(0.1, 1, 2))),
         "`r` must give each resample at least 1 of the 4 columns, not 0.1."),
    list(quote(cluster_significance(x, "multiscale", distance = "cosine")),
         paste0("`distance` must be one of \"correlation\", \"abscor\", \"uncentered\", ",
                "\"euclidean\", \"maximum\", \"manhattan\", \"canberra\", \"binary\", not \"cosine\".")),
    list(quote(cluster_significance(x[, 1, drop = FALSE], "multiscale")),
         "`x` must have at least 2 columns to resample, not 1."),
    list(quote(cluster_significance(replace(x, 3, NA), "multiscale", hclust_method = "ward.D2",
                                    distance = "euclidean")),
         "`x` must not contain NA for the Ward tree built from the data; row 3, column 1 is NA."),
    list(quote(cluster_significance(replace(x, 3, NA), nsim = 5)),
         "`x` must hold finite values only; row 3, column 1 is NA."),
    list(quote(cluster_significance(x, "multiscale", nboot = 0)),
         "`nboot` must be a single whole number of at least 1, not 0."),
    list(quote(cluster_significance(x, "multiscale")),
         paste0("`hclust_method` \"average\" with the correlation distance needs the distances ",
                "of every pair of the 150 observations for each resample, past the limit of 50 ",
                "observations (`options(trovaMet.direct_max =)`) or the memory available; use ",
                "`distance = \"euclidean\"` with `hclust_method =` \"ward.D2\", \"single\", ",
                "\"centroid\" or \"median\", whose trees are built from the data."))
  ))
})
