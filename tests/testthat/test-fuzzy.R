# The fuzzy indices against their formulas written out as loops, on small
# fixtures, and against cluster::fanny() and e1071::fclustIndex().

ref_pc <- function(u) {
  s <- 0
  for (j in seq_len(nrow(u))) for (i in seq_len(ncol(u))) s <- s + u[j, i]^2
  s / nrow(u)
}

ref_pe <- function(u) {
  s <- 0
  for (j in seq_len(nrow(u))) {
    for (i in seq_len(ncol(u))) if (u[j, i] > 0) s <- s + u[j, i] * log(u[j, i])
  }
  -s / nrow(u)
}

ref_mpc <- function(u) {
  k <- ncol(u)
  1 - k / (k - 1) * (1 - ref_pc(u))
}

# Rousseeuw's width of every object from a distance matrix: 0 alone in
# its cluster.
ref_widths <- function(labels, D) {
  n <- length(labels)
  s <- numeric(n)
  for (j in seq_len(n)) {
    own <- setdiff(which(labels == labels[j]), j)
    if (!length(own)) next
    a <- mean(D[j, own])
    b <- Inf
    for (g in setdiff(unique(labels), labels[j])) b <- min(b, mean(D[j, labels == g]))
    s[j] <- (b - a) / max(a, b)
  }
  s
}

# Campello and Hruschka: weights from the two largest memberships, the
# crisp clustering by the first largest.
ref_fs <- function(u, D, alpha) {
  labels <- apply(u, 1, which.max)
  s <- ref_widths(labels, D)
  num <- 0
  den <- 0
  for (j in seq_len(nrow(u))) {
    top <- sort(u[j, ], decreasing = TRUE)
    w <- (top[1] - top[2])^alpha
    num <- num + w * s[j]
    den <- den + w
  }
  num / den
}

ref_xb <- function(u, x, m, v = NULL) {
  n <- nrow(u)
  k <- ncol(u)
  if (is.null(v)) {
    v <- matrix(0, k, ncol(x))
    for (i in seq_len(k)) {
      for (j in seq_len(n)) v[i, ] <- v[i, ] + u[j, i]^m * x[j, ]
      v[i, ] <- v[i, ] / sum(u[, i]^m)
    }
  }
  num <- 0
  for (i in seq_len(k)) for (j in seq_len(n)) num <- num + u[j, i]^m * sum((x[j, ] - v[i, ])^2)
  sep <- Inf
  for (i in 1:(k - 1)) for (l in (i + 1):k) sep <- min(sep, sum((v[i, ] - v[l, ])^2))
  num / (n * sep)
}

# Ten points in two dimensions, and memberships of three clusters drawn at
# random: the expected values are the loops above.
fx <- cbind(c(0, 0.5, 1, 4, 4.5, 5.2, 9, 9.4, 10, 5),
            c(0, 1, 0.2, 4, 5, 4.1, 0, 1, 0.4, 2))
set.seed(7)
raw <- matrix(runif(30), 10)
fu <- raw / rowSums(raw)
# The same with a zero membership and a tie of the two largest.
fu_tied <- fu
fu_tied[2, ] <- c(0.4, 0.4, 0.2)
fu_tied[5, ] <- c(0, 0.3, 0.7)
fd <- as.matrix(dist(fx))

test_that("each index is its formula, for memberships, exponents and fuzzifiers", {
  cases <- list(
    list(u = fu, alpha = 1, m = 2),
    list(u = fu, alpha = 2, m = 1.5),
    list(u = fu_tied, alpha = 1, m = 2),
    list(u = fu_tied, alpha = 0, m = 1),
    list(u = fu_tied, alpha = 0.5, m = 3),
    list(u = fu[, c(1, 3)] / rowSums(fu[, c(1, 3)]), alpha = 1, m = 2))
  for (case in cases) {
    u <- case$u
    want <- c(partition_coefficient = ref_pc(u), partition_entropy = ref_pe(u),
              modified_partition_coefficient = ref_mpc(u),
              fuzzy_silhouette = ref_fs(u, fd, case$alpha),
              fuzzy_xie_beni = ref_xb(u, fx, case$m))
    got <- fuzzy_indices(u, fx, alpha = case$alpha, m = case$m, threads = 1)
    expect_equal(got, want, tolerance = 1e-12)
    # The silhouette from distances given, the same up to their rounding.
    expect_equal(fuzzy_indices(u, d = dist(fx), indices = "fuzzy_silhouette",
                               alpha = case$alpha),
                 want["fuzzy_silhouette"], tolerance = 1e-12)
  }
  # Centres given are used as they are.
  v <- rbind(c(1, 1), c(5, 4), c(9, 0.5))
  expect_equal(fuzzy_indices(fu, fx, indices = "fuzzy_xie_beni", centres = v),
               c(fuzzy_xie_beni = ref_xb(fu, fx, 2, v)), tolerance = 1e-12)
})

test_that("crisp memberships score 1, 0 and 1, and their fuzzy silhouette is the silhouette width", {
  labels <- c(1, 1, 1, 2, 2, 2, 3, 3, 3, 2)
  u <- diag(3)[labels, ]
  got <- fuzzy_indices(u, fx, threads = 2)
  expect_identical(got[1:3], c(partition_coefficient = 1, partition_entropy = 0,
                               modified_partition_coefficient = 1))
  # Every weight is 1: the mean of the widths, to the bit.
  expect_identical(got[["fuzzy_silhouette"]], silhouette_width(labels, x = fx))
  expect_identical(fuzzy_indices(u, d = dist(fx), indices = "fuzzy_silhouette")[[1]],
                   silhouette_width(labels, dist(fx)))
  # Whatever alpha is.
  expect_identical(fuzzy_indices(u, fx, indices = "fuzzy_silhouette", alpha = 3)[[1]],
                   silhouette_width(labels, x = fx))
  expect_equal(got[["fuzzy_xie_beni"]], ref_xb(u, fx, 2), tolerance = 1e-12)
  # Logical memberships are crisp ones.
  expect_identical(fuzzy_indices(u == 1, fx), got)
})

test_that("uniform memberships score 1/k, log k and 0; the fuzzy silhouette of one cluster is NA, of no weight NaN", {
  for (k in c(2, 3, 5)) {
    got <- fuzzy_indices(matrix(1 / k, 12, k), fx[c(1:10, 1:2), ])
    expect_equal(got[1:3], c(partition_coefficient = 1 / k, partition_entropy = log(k),
                             modified_partition_coefficient = 0), tolerance = 1e-12)
    # Every object goes to the first cluster, and the centres coincide.
    expect_identical(got[["fuzzy_silhouette"]], NA_real_)
    expect_identical(got[["fuzzy_xie_beni"]], Inf)
  }
  # Every object torn between two clusters (the first of them its crisp
  # one, so two crisp clusters): no weight at all, 0 / 0.
  u <- rbind(c(0.5, 0.5, 0), c(0.5, 0, 0.5), c(0, 0.5, 0.5))[c(1, 1, 2, 2, 3, 3, 1, 2, 3, 1), ]
  expect_true(is.nan(fuzzy_indices(u, fx, indices = "fuzzy_silhouette")[[1]]))
})

test_that("the indices do not depend on the order of the clusters, of the objects or on threads", {
  base <- fuzzy_indices(fu, fx, threads = 1)
  expect_equal(fuzzy_indices(fu[, c(3, 1, 2)], fx, threads = 1), base, tolerance = 1e-12)
  o <- c(10, 3, 7, 1, 2, 9, 4, 8, 5, 6)
  expect_equal(fuzzy_indices(fu[o, ], fx[o, ], threads = 1), base, tolerance = 1e-12)
  expect_identical(fuzzy_indices(fu, fx, threads = 3), base)
  # Which indices, in the order asked; "all" takes what the arguments allow.
  expect_named(fuzzy_indices(fu, fx, indices = c("fuzzy_xie_beni", "partition_entropy")),
               c("fuzzy_xie_beni", "partition_entropy"))
  expect_named(fuzzy_indices(fu), names(base)[1:3])
  expect_named(fuzzy_indices(fu, d = dist(fx)), names(base)[1:4])
  expect_identical(fuzzy_indices(as.data.frame(fu), fx, threads = 1), base)
})

test_that("fanny()'s coefficients are the partition coefficient and its modified form", {
  skip_if_not_installed("cluster")
  x <- scale(iris[, 1:4])
  for (r in c(2, 1.5)) {
    f <- cluster::fanny(x, 3, memb.exp = r)
    got <- fuzzy_indices(f, x)
    expect_equal(unname(got[c("partition_coefficient", "modified_partition_coefficient")]),
                 unname(f$coeff), tolerance = 1e-12)
    # The object's fuzzifier, unless one is given.
    expect_identical(got, fuzzy_indices(f$membership, x, m = r))
    expect_identical(fuzzy_indices(f, x, m = 2), fuzzy_indices(f$membership, x))
  }
})

test_that("e1071's partition coefficient and entropy agree, and its Xie-Beni index is divided by n once more", {
  skip_if_not_installed("e1071")
  x <- scale(iris[, 1:4])
  set.seed(3)
  cm <- e1071::cmeans(x, 3, m = 1.7)
  peer <- e1071::fclustIndex(cm, x, "all")
  got <- fuzzy_indices(cm, x)
  expect_equal(unname(got[c("partition_coefficient", "partition_entropy")]),
               unname(peer[c("pc", "pe")]), tolerance = 1e-12)
  # cmeans()'s within error is weighted by 1 / n already.
  expect_equal(got[["fuzzy_xie_beni"]], peer[["xb"]] * nrow(x), tolerance = 1e-10)
  expect_equal(got[["fuzzy_xie_beni"]], unname(ref_xb(cm$membership, x, 1.7, cm$centers)),
               tolerance = 1e-12)
  # The object's centres and fuzzifier, unless others are given.
  expect_identical(got, fuzzy_indices(cm$membership, x, m = 1.7, centres = cm$centers))
  expect_identical(fuzzy_indices(cm, x, m = 2, centres = NULL)[["fuzzy_xie_beni"]],
                   fuzzy_indices(cm$membership, x, m = 2, centres = cm$centers)[["fuzzy_xie_beni"]])
  # cmeans()'s own default fuzzifier when its call names none.
  set.seed(3)
  cm_default <- e1071::cmeans(x, 3)
  expect_identical(fuzzy_indices(cm_default, x, indices = "fuzzy_xie_beni"),
                   fuzzy_indices(cm_default, x, indices = "fuzzy_xie_beni", m = 2))
  # A fuzzifier the result does not keep must be given.
  mm <- 1.7
  set.seed(3)
  cm2 <- e1071::cmeans(x, 3, m = mm)
  expect_errors(list(
    list(quote(fuzzy_indices(cm2, x)),
         "`m` must be given for this cmeans() result; its call gives the fuzzifier as `mm`, which the result does not keep.")))
  expect_identical(fuzzy_indices(cm2, x, m = mm), got)
  expect_identical(fuzzy_indices(cm2)[1:3], got[1:3])
})

test_that("Mclust() and fclust results give their memberships", {
  skip_if_not_installed("mclust")
  x <- scale(iris[, 1:4])
  # Mclust() looks its helpers up where it is called from.
  g <- eval(quote(Mclust(x, G = 3, modelNames = "VVV", verbose = FALSE)),
            list2env(list(x = x), parent = asNamespace("mclust")))
  expect_identical(fuzzy_indices(g, x, alpha = 2), fuzzy_indices(g$z, x, alpha = 2))
  # The fclust package's results as its FKM() makes them.
  v <- rbind(c(1, 1), c(5, 4), c(9, 0.5))
  fk <- structure(list(U = fu, H = v, m = 1.5), class = "fclust")
  expect_identical(fuzzy_indices(fk, fx), fuzzy_indices(fu, fx, m = 1.5, centres = v))
})

test_that("fuzzy_indices() names what is wrong with its arguments", {
  bad_sum <- fu
  bad_sum[4, 1] <- bad_sum[4, 1] + 0.01
  neg <- fu
  neg[3, 2] <- -0.1
  with_na <- fu
  with_na[6, 3] <- NA
  errors <- list(
    list(quote(fuzzy_indices()), "`membership` must be given, not missing."),
    list(quote(fuzzy_indices(1:3)),
         "`membership` must be a membership matrix (one row per object, one column per cluster) or a fanny, Mclust or cmeans result, not an integer vector of length 3."),
    list(quote(fuzzy_indices(matrix(1, 4, 1))),
         "`membership` must have at least 2 columns, one per cluster, not 1."),
    list(quote(fuzzy_indices(matrix(0, 0, 2))), "`membership` must have at least 1 row, not 0."),
    list(quote(fuzzy_indices(matrix("a", 2, 2))),
         "`membership` must be a numeric matrix or a data frame of numeric columns, not a character matrix of 2 x 2."),
    list(quote(fuzzy_indices(with_na)), "`membership` must not contain NA; entry [6, 3] is NA."),
    list(quote(fuzzy_indices(neg)),
         "`membership` must hold non-negative memberships; entry [3, 2] is -0.1."),
    list(quote(fuzzy_indices(bad_sum)),
         "`membership` must have rows that sum to 1 (within 1e-06); row 4 sums to 1.01; divide each row by its sum if it is a share."),
    list(quote(fuzzy_indices(fu, indices = "xie_beni")),
         "`indices` must be \"all\" or names of \"partition_coefficient\", \"partition_entropy\", \"modified_partition_coefficient\", \"fuzzy_silhouette\", \"fuzzy_xie_beni\", not \"xie_beni\"."),
    list(quote(fuzzy_indices(fu, indices = "fuzzy_silhouette")),
         "`indices` names \"fuzzy_silhouette\", which needs the data `x` or the distances `d`."),
    list(quote(fuzzy_indices(fu, d = dist(fx), indices = "fuzzy_xie_beni")),
         "`indices` names \"fuzzy_xie_beni\", which needs the data `x`."),
    list(quote(fuzzy_indices(fu, fx[-1, ])),
         "`x` must have one row per row of `membership` (10), not 9."),
    list(quote(fuzzy_indices(fu, d = dist(fx[-1, ]))),
         "`d` must have one row and column per row of `membership` (10), not 9."),
    list(quote(fuzzy_indices(fu, dist(fx))),
         "`x` must be a numeric matrix or a data frame of numeric columns, not a `dist` object of size 10; give distances as `d =`."),
    list(quote(fuzzy_indices(fu, threads = 0)),
         "`threads` must be a single whole number of at least 1, not 0."),
    list(quote(fuzzy_indices(fu, alpha = -1)),
         "`alpha` must be a single finite number of at least 0, not -1."),
    list(quote(fuzzy_indices(fu, fx, m = 0.5)),
         "`m` must be a single finite number of at least 1, not 0.5."),
    list(quote(fuzzy_indices(fu, fx, centres = diag(2))),
         "`centres` must have one row per cluster (3) and one column per column of `x` (2), not a double matrix of 2 x 2.")
  )
  expect_errors(errors)
})
