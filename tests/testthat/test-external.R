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
    list(quote(normalized_mutual_info(c(1, NA), 1:2)),
         "`a` must not contain NA; element 2 is NA."),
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
