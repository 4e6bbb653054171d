# a = (1, 1, 2, 2, 3) against b = (1, 1, 2, 3, 3). By hand: the cells
# (1, 1) = 2, (2, 2) = (2, 3) = (3, 3) = 1 join 1 pair; each labelling
# joins 2 of the 10 pairs, 0.4 expected together, so
# ARI = (1 - 0.4) / (2 - 0.4) = 0.375. Both have the entropy H of sizes
# 2, 2, 1; MI = 4/5 log(5/2) + 1/5 log(5/4), NMI = MI / H, VI = 2 (H - MI).
small_a <- c(1, 1, 2, 2, 3)
small_b <- c(1, 1, 2, 3, 3)
small_h <- -(2 * 0.4 * log(0.4) + 0.2 * log(0.2))
small_mi <- 0.8 * log(2.5) + 0.2 * log(1.25)

test_that("worked examples and the conventions of the limit cases", {
  # (ARI, NMI, VI); the last rows are 0 / 0 cases, which count as perfect
  # agreement: one cluster each, all apart in both, a single observation.
  cases <- list(
    list(small_a, small_b, c(0.375, small_mi / small_h, 2 * (small_h - small_mi))),
    list(c(1, 1, 2, 2), c(1, 2, 1, 2), c(-0.5, 0, log(4))),   # independent
    list(c(1, 1, 2, 2), c("y", "y", "x", "x"), c(1, 1, 0)),
    list(c(1, 1, 1, 1), c(1, 1, 2, 2), c(0, 0, log(2))),
    list(c(1, 2, 3, 4), c(1, 1, 2, 2), c(0, 2 * log(2) / (log(4) + log(2)), log(2))),
    list(rep(7, 5), rep("a", 5), c(1, 1, 0)),
    list(1:5, 5:1, c(1, 1, 0)),
    list(3, 9, c(1, 1, 0))
  )
  for (case in cases) {
    got <- c(adjusted_rand_index(case[[1]], case[[2]]),
             normalized_mutual_info(case[[1]], case[[2]]),
             variation_of_information(case[[1]], case[[2]]))
    expect_equal(got, case[[3]], tolerance = 1e-14, label = deparse(case[1:2]))
  }
})

test_that("symmetric, and blind to the names of the labels", {
  set.seed(7)
  a <- sample(4, 300, replace = TRUE)
  b <- ifelse(runif(300) < 0.6, a, sample(6, 300, replace = TRUE))
  for (f in list(adjusted_rand_index, normalized_mutual_info, variation_of_information)) {
    expect_equal(f(a, b), f(b, a), tolerance = 1e-15)
    expect_identical(f(factor(letters[a]), -b), f(a, b))
    expect_identical(f(a, a), if (identical(f, variation_of_information)) 0 else 1)
  }
})

# Pairs of labellings from real data: clusterings of iris against the
# species, of faithful and USArrests against each other, and long random
# labellings whose pair counts overflow 32-bit integers.
real_pairs <- function() {
  set.seed(8)
  x <- scale(iris[, 1:4])
  long_a <- sample(30, 2e5, replace = TRUE)
  long_b <- ifelse(runif(2e5) < 0.3, long_a, sample(40, 2e5, replace = TRUE))
  u <- scale(USArrests)
  list(
    list(cutree(hclust(dist(x), "average"), 3), iris$Species),
    list(kmeans(x, centers = x[c(1, 51, 101), ])$cluster, iris$Species),
    list(cutree(hclust(dist(faithful)), 2), kmeans(faithful, faithful[c(1, 2), ])$cluster),
    list(cutree(hclust(dist(u), "average"), 5), cutree(hclust(dist(u), "ward.D2"), 4)),
    list(long_a, long_b)
  )
}

test_that("agrees with mclust on real data", {
  skip_if_not_installed("mclust")
  pairs <- real_pairs()
  expect_equal(vapply(pairs, function(p) adjusted_rand_index(p[[1]], p[[2]]), 0),
               vapply(pairs, function(p) mclust::adjustedRandIndex(p[[1]], p[[2]]), 0),
               tolerance = 1e-10)
})

test_that("agrees with scikit-learn on real data", {
  pairs <- real_pairs()
  ours <- t(vapply(pairs, function(p) {
    c(ari = adjusted_rand_index(p[[1]], p[[2]]), nmi = normalized_mutual_info(p[[1]], p[[2]]),
      vi = variation_of_information(p[[1]], p[[2]]))
  }, numeric(3)))
  py <- sklearn_scores(pairs)
  skip_if(is.null(py), "scikit-learn is not available to /usr/bin/python3")
  expect_equal(ours, py, tolerance = 1e-10)
})

test_that("pair counts stay exact up to 10^8 observations", {
  # Two labellings of 10^8 observations given by their table: 3 x 2 cells.
  # The exact value, from integer pair counts and rational arithmetic:
  # Python's fractions, when Debian's python3 is there.
  cells <- c(31234567, 1, 18765432, 20000000, 29999999, 1)
  counts <- list(n = 1e8, cells = cells, a = c(1, 1, 2, 2, 3, 3), b = c(1, 2, 1, 2, 1, 2),
                 rows = c(31234568, 38765432, 30000000), cols = c(81234566, 18765434))
  expect_identical(trovaMet:::pair_counts(1e8, 1e8, 1e8, 1e8)[["all"]], 4999999950000000)
  ari <- trovaMet:::ari_of_counts(counts)
  skip_if_not(file.exists("/usr/bin/python3"))
  script <- paste(
    "from fractions import Fraction as F",
    sprintf("cells, rows, cols, n = %s, %s, %s, 10**8",
            paste0("[", paste(format(cells, scientific = FALSE), collapse = ","), "]"),
            paste0("[", paste(format(counts$rows, scientific = FALSE), collapse = ","), "]"),
            paste0("[", paste(format(counts$cols, scientific = FALSE), collapse = ","), "]")),
    "p = lambda m: m * (m - 1) // 2",
    "t, ra, rb = sum(map(p, cells)), sum(map(p, rows)), sum(map(p, cols))",
    "e = F(ra * rb, p(n))",
    "print(repr(float((t - e) / (F(ra + rb, 2) - e))))", sep = "\n")
  exact <- as.numeric(system2("/usr/bin/python3", c("-c", shQuote(script)), stdout = TRUE))
  expect_equal(ari, exact, tolerance = 1e-12)
})

test_that("bad input stops with a message that names the argument", {
  errors <- list(
    list(quote(adjusted_rand_index(1:3, 1:2)),
         "`b` must have one label per observation (3), not 2."),
    list(quote(normalized_mutual_info(c(1, NA), 1:2, noise = NA)),
         "`noise` must be one of \"exclude\", \"cluster\" and \"singletons\", not NA."),
    list(quote(variation_of_information(1:2)), "`b` must be given, not missing."),
    list(quote(adjusted_rand_index(b = 1:2)), "`a` must be given, not missing."),
    list(quote(adjusted_rand_index(integer(0), integer(0))),
         "`a` must label at least 1 observation, not 0."),
    list(quote(normalized_mutual_info(list(1, 2), 1:2)),
         "`a` must be a vector of labels (numeric, integer, factor or character), not a list of length 2."),
    list(quote(variation_of_information(1:4, matrix(1:4, 2))),
         "`b` must be a vector of labels (numeric, integer, factor or character), not an integer matrix of 2 x 2.")
  )
  expect_errors(errors)
})

# external_indices(): every index of the catalogue from one table.

# Pair counts by looking at every pair, for small labellings.
ref_pairs <- function(a, b) {
  ja <- outer(a, a, "==")
  jb <- outer(b, b, "==")
  up <- upper.tri(ja)
  c(yy = sum(ja[up] & jb[up]), yn = sum(ja[up] & !jb[up]),
    ny = sum(!ja[up] & jb[up]), nn = sum(!ja[up] & !jb[up]))
}

# The expected mutual information as Vinh, Epps and Bailey (2010) write it:
# every cell, every count, the hypergeometric probability from dhyper().
ref_emi <- function(a, b) {
  n <- length(a)
  emi <- 0
  for (ai in as.vector(table(a))) {
    for (bj in as.vector(table(b))) {
      k <- max(1, ai + bj - n):min(ai, bj)
      emi <- emi + sum(dhyper(k, ai, n - ai, bj) * k / n * log(n * k / (ai * bj)))
    }
  }
  emi
}

ref_ami <- function(a, b, mean = max) {
  h <- function(x) { p <- table(x) / length(x); -sum(p * log(p)) }
  mi <- h(a) + h(b) - h(paste(a, b))
  emi <- ref_emi(a, b)
  (mi - emi) / (mean(h(a), h(b)) - emi)
}

# Labellings of the catalogue's data sets: clusterings against the classes
# or against each other, with their sizes below the counts where
# clusterCrit overflows (see the help page).
catalogue_pairs <- function() {
  x <- scale(iris[, 1:4])
  u <- scale(USArrests)
  r <- cluster::ruspini
  f <- faithful[1:250, ]
  list(
    iris = list(iris$Species, cutree(hclust(dist(x), "average"), 4)),
    usarrests = list(cutree(hclust(dist(u), "average"), 5), cutree(hclust(dist(u), "ward.D2"), 3)),
    ruspini = list(cutree(hclust(dist(r), "single"), 4), kmeans(r, r[c(1, 21, 44, 61), ])$cluster),
    faithful = list(cutree(hclust(dist(f)), 2), cutree(hclust(dist(f), "ward.D2"), 3))
  )
}

test_that("pair counts are exact, whatever the size", {
  set.seed(11)
  a <- sample(5, 300, replace = TRUE)
  b <- ifelse(runif(300) < 0.4, a, sample(7, 300, replace = TRUE))
  p <- trovaMet:::counts_of_codes(a, b)$pairs
  expect_identical(p[c("yy", "yn", "ny", "nn")], ref_pairs(a, b) + 0)
  # Tables of 5e9 and 10^10 observations, past 2^53 and 2^64 pairs: the
  # exact counts from Python's integers. The 2 x 2 tables have the cells
  # 0.4 n - 1, 1, 0.3 n + 1 and 0.3 n - 1 (rows 0.4 n and 0.6 n, columns
  # 0.7 n and 0.3 n). yy nn - yn ny is exact up to about 6e9.
  skip_if_not(file.exists("/usr/bin/python3"))
  for (n in c(5e9, 1e10)) {
    p <- trovaMet:::pair_counts(n, c(0.4, 0.6) * n, c(0.7, 0.3) * n,
                                c(0.4 * n - 1, 1, 0.3 * n + 1, 0.3 * n - 1))
    script <- paste(
      sprintf("n = %s", format(n, scientific = FALSE)),
      "p = lambda m: m * (m - 1) // 2",
      "cells, rows, cols = [4*n//10 - 1, 3*n//10 + 1, 1, 3*n//10 - 1], [4*n//10, 6*n//10], [7*n//10, 3*n//10]",
      "yy, a, b, t = sum(map(p, cells)), sum(map(p, rows)), sum(map(p, cols)), p(n)",
      "yn, ny, nn = a - yy, b - yy, t - a - b + yy",
      "print(*[repr(float(v)) for v in (yy, yn, ny, nn, a, b, t, yy * nn - yn * ny)])", sep = "\n")
    exact <- as.numeric(strsplit(system2("/usr/bin/python3", c("-c", shQuote(script)),
                                         stdout = TRUE), " ")[[1]])
    keep <- if (n < 6e9) 1:8 else 1:7
    expect_identical(unname(p)[keep], exact[keep])
  }
})

test_that("agrees with clusterCrit on the catalogue's data, to its precision", {
  skip_if_not_installed("clusterCrit")
  crit <- trovaMet:::external_index_names[1:14]
  # clusterCrit keeps these three in double precision, the rest in single.
  double <- c("rogers_tanimoto", "sokal_sneath1", "sokal_sneath2")
  for (nm in names(catalogue_pairs())) {
    p <- catalogue_pairs()[[nm]]
    ours <- external_indices(p[[1]], p[[2]], crit)
    theirs <- unlist(clusterCrit::extCriteria(as.integer(factor(p[[1]])),
                                              as.integer(factor(p[[2]])), "all"))
    expect_identical(names(theirs), crit)
    # Its phi overflows from about 400 observations on.
    keep <- if (length(p[[1]]) > 300) setdiff(crit, "phi") else crit
    expect_equal(ours[double], theirs[double], tolerance = 1e-10, label = nm)
    expect_equal(ours[keep], theirs[keep], tolerance = 1e-6, label = nm)
  }
})

test_that("the adjusted mutual information agrees with its definition, aricode and scikit-learn", {
  pairs <- c(catalogue_pairs(), list(small = list(small_a, small_b)))
  ours <- vapply(pairs, function(p) external_indices(p[[1]], p[[2]], "adjusted_mutual_info"), 0)
  expect_equal(ours, vapply(pairs, function(p) ref_ami(p[[1]], p[[2]]), 0), tolerance = 1e-12)
  # Rows summed in row order: the same bits on any number of threads.
  emi <- function(threads) {
    trovaMet:::expected_mutual_info(c(40, 25, 35, 900), c(500, 2, 498), 1000, threads)
  }
  expect_identical(emi(1L), emi(3L))
  expect_equal(emi(1L), ref_emi(rep(1:4, c(40, 25, 35, 900)), rep(1:3, c(500, 2, 498))),
               tolerance = 1e-12)
  skip_if_not_installed("aricode")
  expect_equal(ours, vapply(pairs, function(p) aricode::AMI(p[[1]], p[[2]]), 0), tolerance = 1e-10)
})

# The means of the entropies by normalisation, with aricode's name of each.
entropy_means <- list(
  arithmetic = list(function(x, y) (x + y) / 2, "sum"),
  geometric = list(function(x, y) sqrt(x * y), "sqrt"),
  max = list(max, "max"),
  min = list(min, "min"))

test_that("every normalisation agrees with its definition and aricode", {
  pairs <- c(catalogue_pairs(), list(small = list(small_a, small_b)))
  for (nm in names(entropy_means)) {
    ours <- vapply(pairs, function(p) adjusted_mutual_info(p[[1]], p[[2]], nm), 0)
    ref <- vapply(pairs, function(p) ref_ami(p[[1]], p[[2]], entropy_means[[nm]][[1]]), 0)
    expect_equal(ours, ref, tolerance = 1e-12, label = nm)
    # aricode's names are the same normalisations, to the bit.
    for (f in list(normalized_mutual_info, adjusted_mutual_info)) {
      expect_identical(f(small_a, small_b, entropy_means[[nm]][[2]]), f(small_a, small_b, nm))
    }
  }
  # The defaults are those of before and of external_indices().
  for (p in pairs) {
    expect_identical(c(nmi = normalized_mutual_info(p[[1]], p[[2]], "arithmetic"),
                       adjusted_mutual_info = adjusted_mutual_info(p[[1]], p[[2]])),
                     external_indices(p[[1]], p[[2]], c("nmi", "adjusted_mutual_info")))
  }
  skip_if_not_installed("aricode")
  variants <- c(vapply(entropy_means, `[[`, "", 2), joint = "joint")
  for (nm in names(variants)) {
    ours <- vapply(pairs, function(p) normalized_mutual_info(p[[1]], p[[2]], nm), 0)
    theirs <- vapply(pairs, function(p) aricode::NMI(p[[1]], p[[2]], variants[[nm]]), 0)
    expect_equal(ours, theirs, tolerance = 1e-12, label = nm)
  }
  ami <- vapply(pairs, function(p) adjusted_mutual_info(p[[1]], p[[2]]), 0)
  expect_equal(ami, vapply(pairs, function(p) aricode::AMI(p[[1]], p[[2]]), 0), tolerance = 1e-10)
})

test_that("the limit cases of every normalisation", {
  # (a, b, NMI by normalisation, AMI the same under each). One cluster
  # each, or all apart in both, agree perfectly; one cluster against more
  # shares nothing; all apart against fewer clusters shares all of the
  # coarser entropy, log(2) here, which is also what chance gives.
  all5 <- c("arithmetic", "geometric", "max", "min", "joint")
  h4 <- log(4)
  cases <- list(
    list(rep(1, 6), rep("a", 6), rep(1, 5), 1),
    list(1:6, 6:1, rep(1, 5), 1),
    list(3, 9, rep(1, 5), 1),
    list(small_a, small_a, rep(1, 5), 1),
    list(rep(1, 4), c(1, 1, 2, 2), rep(0, 5), 0),
    list(rep(1, 4), 1:4, rep(0, 5), 0),
    list(1:4, c(1, 1, 2, 2), log(2) / c((h4 + log(2)) / 2, sqrt(h4 * log(2)), h4, log(2), h4), 0)
  )
  for (case in cases) {
    nmi <- vapply(all5, function(nm) normalized_mutual_info(case[[1]], case[[2]], nm), 0)
    ami <- vapply(all5[-5], function(nm) adjusted_mutual_info(case[[1]], case[[2]], nm), 0)
    expect_equal(unname(nmi), case[[3]], tolerance = 1e-14, label = deparse(case[1:2]))
    expect_identical(unname(ami), rep(case[[4]], 4), label = deparse(case[1:2]))
  }
  # A labelling shares exactly its entropy with itself.
  expect_identical(vapply(all5, function(nm) normalized_mutual_info(small_a, small_a, nm), 0),
                   stats::setNames(rep(1, 5), all5))
})

test_that("a bad normalisation stops with the choices", {
  choices <- "\"arithmetic\", \"geometric\", \"max\", \"min\", \"sqrt\", \"sum\""
  errors <- list(
    list(quote(normalized_mutual_info(1:3, 1:3, "mean")),
         paste0("`normalization` must be one of ", choices, ", \"joint\", not \"mean\".")),
    list(quote(normalized_mutual_info(1:3, 1:3, c("max", "min"))),
         paste0("`normalization` must be one of ", choices,
                ", \"joint\", not a character vector of length 2.")),
    list(quote(adjusted_mutual_info(1:3, 1:3, NA)),
         paste0("`normalization` must be one of ", choices, ", not NA.")),
    list(quote(adjusted_mutual_info(1:3, 1:3, "joint")),
         paste0("`normalization` must be one of ", choices, ", not \"joint\"; the joint ",
                "entropy varies with the labellings drawn, so no correction for chance divides by it.")),
    list(quote(adjusted_mutual_info(1:3)), "`b` must be given, not missing.")
  )
  expect_errors(errors)
})

# scikit-learn's homogeneity, completeness, V-measure and (max-normalised)
# adjusted mutual information of pairs of labellings, or NULL.
sklearn_information <- function(pairs) {
  sklearn_pairs(pairs, "homogeneity_completeness_v_measure, adjusted_mutual_info_score",
                c("h = homogeneity_completeness_v_measure(a, b)",
                  "ami = adjusted_mutual_info_score(a, b, average_method='max')",
                  "print(*[repr(float(v)) for v in (*h, ami)])"),
                c("homogeneity", "completeness", "v_measure", "adjusted_mutual_info"))
}

# scikit-learn's normalized and adjusted mutual information of pairs of
# labellings under each of its average methods, or NULL.
sklearn_normalizations <- function(pairs) {
  methods <- names(entropy_means)
  sklearn_pairs(pairs, "normalized_mutual_info_score, adjusted_mutual_info_score",
                paste0("print(*[repr(float(f(a, b, average_method=m))) for f in ",
                       "(normalized_mutual_info_score, adjusted_mutual_info_score) for m in (",
                       paste0("'", methods, "'", collapse = ", "), ")])"),
                c(paste0("nmi_", methods), paste0("ami_", methods)))
}

test_that("every normalisation agrees with scikit-learn", {
  pairs <- c(catalogue_pairs(), list(small = list(small_a, small_b),
                                     one = list(rep(1, 20), rep("a", 20)),
                                     alike = list(rep(1:4, 5), rep(1:4, 5))))
  py <- sklearn_normalizations(pairs)
  skip_if(is.null(py), "scikit-learn is not available to /usr/bin/python3")
  ours <- t(vapply(pairs, function(p) {
    c(vapply(names(entropy_means), function(m) normalized_mutual_info(p[[1]], p[[2]], m), 0),
      vapply(names(entropy_means), function(m) adjusted_mutual_info(p[[1]], p[[2]], m), 0))
  }, numeric(8)))
  dimnames(ours) <- dimnames(py)
  expect_equal(ours, py, tolerance = 1e-10)
})

test_that("homogeneity, completeness and V-measure agree with scikit-learn", {
  set.seed(12)
  long <- sample(6, 3000, replace = TRUE)
  pairs <- c(catalogue_pairs(), list(
    long = list(long, ifelse(runif(3000) < 0.5, long, sample(9, 3000, replace = TRUE))),
    one = list(rep(1, 20), rep(1:4, 5)), apart = list(1:20, rep(1:4, 5))))
  py <- sklearn_information(pairs)
  skip_if(is.null(py), "scikit-learn is not available to /usr/bin/python3")
  ours <- t(vapply(pairs, function(p) external_indices(p[[1]], p[[2]], colnames(py)), numeric(4)))
  expect_equal(ours, py, tolerance = 1e-10)
})

test_that("the catalogue gives the bits of the functions of its own", {
  set.seed(13)
  a <- sample(8, 5000, replace = TRUE)
  b <- ifelse(runif(5000) < 0.3, a, sample(5, 5000, replace = TRUE))
  for (p in c(catalogue_pairs(), list(list(a, b), list(small_a, small_b)))) {
    got <- external_indices(p[[1]], p[[2]])
    expect_identical(names(got), trovaMet:::external_index_names)
    expect_identical(got[c("adjusted_rand", "nmi", "variation_of_information")],
                     c(adjusted_rand = adjusted_rand_index(p[[1]], p[[2]]),
                       nmi = normalized_mutual_info(p[[1]], p[[2]]),
                       variation_of_information = variation_of_information(p[[1]], p[[2]])))
    # Renamed labels, as factors or characters, and the codes within:
    # the same bits.
    expect_identical(external_indices(paste0("k", p[[1]]), -as.integer(factor(p[[2]]))), got)
    expect_identical(trovaMet:::external_scores(as.integer(factor(p[[1]])),
                                                as.integer(factor(p[[2]])),
                                                trovaMet:::external_index_names), got)
  }
  # Asked by name: those, in the order asked.
  expect_identical(external_indices(a, b, c("v_measure", "jaccard")),
                   external_indices(a, b)[c("v_measure", "jaccard")])
})

test_that("limit cases: NA where a formula is 0 / 0, the conventions elsewhere", {
  # By hand: a = (1, 1, 2, 2), b = (1, 2, 1, 2) join two pairs each and no
  # pair in common: yy = 0, yn = ny = 2, nn = 2 of 6; hubert = (0 - 4) / 8.
  got <- external_indices(c(1, 1, 2, 2), c(1, 2, 1, 2))
  expect_equal(got[c("jaccard", "rand", "mcnemar", "hubert", "precision")],
               c(jaccard = 0, rand = 1 / 3, mcnemar = 0, hubert = -0.5, precision = 0))
  cases <- list(
    # All apart in both: no pair joined; the information indices agree.
    list(1:5, 5:1, c(jaccard = NA, rand = 1, hubert = NA, adjusted_rand = 1,
                     adjusted_mutual_info = 1, homogeneity = 1, v_measure = 1)),
    # One cluster each: every pair joined by both.
    list(rep(1, 4), rep("a", 4), c(jaccard = 1, rand = 1, hubert = NA, mcnemar = NA,
                                   adjusted_rand = 1, adjusted_mutual_info = 1,
                                   homogeneity = 1, completeness = 1)),
    # One cluster against two: nothing shared.
    list(rep(1, 4), c(1, 1, 2, 2), c(rand = 1 / 3, adjusted_mutual_info = 0,
                                     homogeneity = 1, completeness = 0, v_measure = 0)),
    # A single observation: no pairs at all.
    list(3, 9, c(rand = NA, jaccard = NA, adjusted_rand = 1, nmi = 1,
                 variation_of_information = 0, adjusted_mutual_info = 1))
  )
  for (case in cases) {
    expect_equal(external_indices(case[[1]], case[[2]])[names(case[[3]])], case[[3]],
                 label = deparse(case[1:2]))
  }
})

test_that("the index information lists every index once, with its direction", {
  info <- trovaMet:::external_index_info
  expect_identical(info$name, trovaMet:::external_index_names)
  expect_true(all(info$direction %in% c("max", "min", "rule")))
  expect_identical(info$name[info$clustercrit],
                   tolower(if (requireNamespace("clusterCrit", quietly = TRUE)) {
                     clusterCrit::getCriteriaNames(FALSE)
                   } else info$name[1:14]))
})

test_that("bad index names stop with the valid names", {
  valid <- paste("the pair-count indices are",
                 paste0("\"", trovaMet:::external_index_names[1:14], "\"", collapse = ", "),
                 "and the others",
                 paste0("\"", trovaMet:::external_index_names[-(1:14)], "\"", collapse = ", "))
  errors <- list(
    list(quote(external_indices(1:3, 1:3, "ari")),
         paste0("`indices` must be \"all\" or names of external indices, not \"ari\"; ", valid, ".")),
    list(quote(external_indices(1:3, 1:3, c("rand", NA))),
         paste0("`indices` must be \"all\" or names of external indices, not a character vector of length 2; ",
                valid, ".")),
    list(quote(external_indices(1:3, 1:3, 1)),
         paste0("`indices` must be \"all\" or names of external indices, not 1; ", valid, ".")),
    list(quote(external_indices(1:3, 1:2)),
         "`b` must have one label per observation (3), not 2."),
    list(quote(external_indices(b = 1:3)), "`a` must be given, not missing.")
  )
  expect_errors(errors)
})
