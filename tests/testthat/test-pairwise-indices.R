# The pairwise family through trovaMet:::pairwise_indices() (until the
# exported internal_indices() takes it over), against clusterCrit, NbClust
# and plain counts over every pair of distances.

pairwise_fixtures <- function() {
  us <- scale(USArrests)
  ruspini <- as.matrix(cluster::ruspini) + 0  # doubles, as the checks make them
  list(
    iris = list(x = as.matrix(iris[, 1:4]), cl = as.integer(iris$Species)),
    usarrests = list(x = us, cl = cutree(hclust(dist(us), "average"), 4)),
    faithful = list(x = as.matrix(faithful),
                    cl = cutree(hclust(dist(faithful), "ward.D2"), 3)),
    ruspini = list(x = ruspini, cl = cutree(hclust(dist(ruspini), "complete"), 4)))
}

# The pair counts and sums the definitions ask for, literally: every
# (within, between) pair of distances compared, every distance sorted.
brute_pairs <- function(d, cl) {
  d <- as.matrix(d)
  lower <- lower.tri(d)
  same <- outer(cl, cl, "==")[lower]
  v <- d[lower]
  w <- v[same]
  b <- sort(v[!same])
  below <- findInterval(w, b, left.open = TRUE)  # between distances < w
  upto <- findInterval(w, b)                     # between distances <= w
  s <- sort(v)
  nw <- length(w)
  list(s_plus = sum(length(b) - upto), s_minus = sum(below),
       s_min = sum(s[seq_len(nw)]), s_max = sum(rev(s)[seq_len(nw)]),
       nw = as.double(nw), nb = as.double(length(b)), nt = as.double(length(v)),
       sw = sum(w))
}

order_counts <- function(cl, x = NULL, d = NULL, threads = 2L) {
  trovaMet:::pairwise_pass(as.integer(cl), x, d, TRUE, threads, FALSE)
}

test_that("the indices equal clusterCrit's where clusterCrit follows the definitions", {
  skip_if_not_installed("clusterCrit")
  skip_if_not_installed("cluster")
  # clusterCrit's names; silhouette, gamma, g_plus and tau depart (below),
  # and its mean within-cluster distance Delta_2 is half the definition.
  ours <- setdiff(trovaMet:::pairwise_index_names,
                  c("silhouette", "gamma", "g_plus", "tau", "point_biserial"))
  theirs <- sub("^Gdi", "GDI", gsub("(^|_)([a-z])", "\\1\\U\\2", ours, perl = TRUE))
  halved <- ifelse(grepl("^gdi[1-5]2$", ours), 2, 1)
  for (f in pairwise_fixtures()) {
    got <- trovaMet:::pairwise_indices(f$cl, x = f$x, which = ours, threads = 2L)
    want <- unlist(clusterCrit::intCriteria(f$x, as.integer(f$cl), theirs))
    expect_equal(unname(got), unname(want) / halved, tolerance = 1e-9)
    # clusterCrit's point-biserial is up to ~1e-7 off the same formula in R.
    pb <- trovaMet:::pairwise_indices(f$cl, x = f$x, which = "point_biserial")
    expect_equal(pb, c(point_biserial = clusterCrit::intCriteria(
      f$x, as.integer(f$cl), "Point_biserial")[[1]]), tolerance = 1e-7)
  }
})

test_that("the counting indices follow their definitions where clusterCrit overflows", {
  skip_if_not_installed("cluster")
  for (f in c(pairwise_fixtures(), list(iris30 = list(x = as.matrix(iris[1:30 * 5, 1:4]),
                                                      cl = as.integer(iris$Species[1:30 * 5]))))) {
    d <- dist(f$x)
    b <- brute_pairs(d, f$cl)
    nt <- b$nt
    want <- c(gamma = (b$s_plus - b$s_minus) / (b$s_plus + b$s_minus),
              g_plus = 2 * b$s_minus / (nt * (nt - 1)),
              tau = (b$s_plus - b$s_minus) / sqrt(b$nw * b$nb * nt * (nt - 1) / 2),
              c_index = (b$sw - b$s_min) / (b$s_max - b$s_min),
              point_biserial = (b$sw / b$nw - (sum(d) - b$sw) / b$nb) * sqrt(b$nw * b$nb) / nt)
    got <- trovaMet:::pairwise_indices(f$cl, d = d, which = names(want), threads = 2L)
    expect_equal(got, want, tolerance = 1e-12)
    expect_true(all(abs(got[c("gamma", "tau")]) <= 1))
  }
})

test_that("the peers depart where the help page says, by the figures it quotes", {
  skip_if_not_installed("clusterCrit")
  skip_if_not_installed("NbClust")
  skip_if_not_installed("cluster")
  # clusterCrit's Gamma on eight points without ties: s+ = 106, s- = 86.
  set.seed(1)
  x <- matrix(runif(16), 8)
  cl <- rep(1:2, 4)
  expect_equal(internal_indices(cl, x, indices = "gamma")[[1]], 20 / 192, tolerance = 1e-15)
  expect_equal(clusterCrit::intCriteria(x, cl, "Gamma")[[1]], -0.3125, tolerance = 1e-12)
  # NbClust on Ward's 3 clusters of seven points, the last alone: its
  # silhouette scores the singleton 1, its C-index takes d_max = 1.
  nb <- function(y, index) {
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    utils::capture.output(r <- suppressWarnings(NbClust::NbClust(
      y, distance = "euclidean", min.nc = 2, max.nc = 4, method = "ward.D2", index = index)))
    r$All.index[["3"]]
  }
  l <- c(1L, 1L, 1L, 2L, 2L, 2L, 3L)
  ward3 <- function(y) as.vector(stats::cutree(stats::hclust(dist(y), "ward.D2"), 3))
  corner <- rbind(c(0, 0), c(0.1, 0), c(0, 0.1))
  y <- rbind(corner, corner + 5, c(10, 0))
  expect_identical(ward3(y), l)
  s <- silhouette_width(l, x = y)
  expect_equal(s, mean(cluster::silhouette(l, dist(y))[, 3]), tolerance = 1e-15)
  expect_equal(nb(y, "silhouette"), round((7 * s + 1) / 7, 4))
  y <- rbind(corner, corner + 0.5, c(0.9, 0))
  expect_identical(ward3(y), l)
  within <- dist(y)[as.vector(dist(l) == 0)]
  c_nb <- function(dmax) {
    (sum(within) - length(within) * min(within)) / (length(within) * (dmax - min(within)))
  }
  expect_equal(nb(y, "cindex"), round(c_nb(1), 4))
  expect_false(isTRUE(all.equal(nb(y, "cindex"), round(c_nb(max(within)), 4))))
})

test_that("the generalised Dunn indices follow Bezdek and Pal, also on clusters of one repeated point", {
  set.seed(3)
  x <- matrix(rnorm(40), 20)
  cl <- rep(1:2, 10)
  d <- as.matrix(dist(x))
  mean_within <- vapply(1:2, function(k) mean(as.dist(d[cl == k, cl == k])), 0)
  expect_equal(internal_indices(cl, x, indices = "gdi12")[[1]],
               min(d[cl == 1, cl == 2]) / max(mean_within), tolerance = 1e-14)
  # Two clusters of one repeated point: 0.1 * 3 / 3 is not 0.1, and a
  # centroid off by an ulp leaves them a spread where there is none.
  z <- rbind(matrix(0.1, 3, 2), matrix(0.3, 3, 2), matrix(c(1, 2, 4, 3, 7, 5), 3))
  h <- rep(1:3, each = 3)
  expect_identical(internal_indices(h, z, indices = c("gdi51", "gdi53")),
                   c(gdi51 = 0, gdi53 = 0))
})

test_that("s+, s- and the C-index sums are exact, with ties, in any budget and thread count", {
  set.seed(7)
  # Points on a small grid: most distances are equal to many others.
  grid <- matrix(sample(0:3, 240, replace = TRUE), 120)
  cases <- list(
    grid = list(d = dist(grid), cl = sample(1:4, 120, replace = TRUE)),
    # Zeros (duplicated points) among the distances, within and between.
    zeros = list(d = dist(rbind(grid[1:40, ], grid[1:20, ])), cl = rep(1:3, 20)),
    # Every distance the same: all pairs tie.
    equal = list(d = as.dist(matrix(2, 30, 30)), cl = rep(1:2, 15)),
    iris = list(d = dist(iris[, 1:4]), cl = as.integer(iris$Species)))
  for (name in names(cases)) {
    cs <- cases[[name]]
    b <- brute_pairs(cs$d, cs$cl)
    want <- c(format(b$s_plus, scientific = FALSE), format(b$s_minus, scientific = FALSE))
    runs <- list()
    # A budget of a few hundred bytes gathers a few bins per pass and
    # refines the bins too large for it.
    for (memory in c(64, 1e-4)) {
      withr::local_options(trovaMet.working_memory = memory)
      for (threads in c(1L, 3L)) {
        r <- order_counts(cs$cl, d = cs$d, threads = threads)
        expect_identical(r$counts, want, label = name)
        expect_equal(c(r$s_min, r$s_max), c(b$s_min, b$s_max), tolerance = 1e-13,
                     label = name)
        runs[[length(runs) + 1]] <- r[c("sum", "lo", "hi", "s_min", "s_max")]
      }
    }
    for (r in runs[-1]) expect_identical(r, runs[[1]], label = name)
  }
})

test_that("counts beyond a double's integers are kept whole", {
  # Two clusters of 10,000 points on a line, 99 apart: every within
  # distance is below every between one, so s+ = N_W N_B = 99,990,000 x
  # 10^8, past 2^53, and s- = 0.
  n <- 10000
  x <- cbind(c(seq(0, 1, length.out = n), 100 + seq(0, 1, length.out = n)))
  r <- order_counts(rep(1:2, each = n), x = x)
  expect_identical(r$counts, c(paste0(2 * choose(n, 2), "00000000"), "0"))
})

test_that("silhouette and dunn are the bits of silhouette_width() and dunn_index()", {
  f <- pairwise_fixtures()$usarrests
  for (src in list(list(x = f$x), list(d = dist(f$x)), list(d = as.matrix(dist(f$x))))) {
    got <- do.call(trovaMet:::pairwise_indices,
                   c(list(f$cl, which = c("dunn", "silhouette", "gdi11")), src))
    expect_identical(got[["silhouette"]], do.call(silhouette_width, c(list(f$cl), src)))
    expect_identical(got[["dunn"]], do.call(dunn_index, c(list(f$cl), src)))
    expect_equal(got[["gdi11"]], got[["dunn"]], tolerance = 1e-15)
  }
})

test_that("the indices are the same from the data, a dist or a matrix, for any threads", {
  f <- pairwise_fixtures()$faithful
  from_x <- trovaMet:::pairwise_indices(f$cl, x = f$x, threads = 1L)
  expect_identical(trovaMet:::pairwise_indices(f$cl, x = f$x, threads = 4L), from_x)
  d <- dist(f$x)
  expect_equal(trovaMet:::pairwise_indices(f$cl, x = f$x, d = d), from_x, tolerance = 1e-12)
  expect_equal(trovaMet:::pairwise_indices(f$cl, x = f$x, d = as.matrix(d)), from_x,
               tolerance = 1e-12)
  expect_identical(names(from_x), trovaMet:::pairwise_index_names)
  expect_identical(trovaMet:::pairwise_index_info$name, trovaMet:::pairwise_index_names)
})

test_that("undefined clusterings give NA", {
  x <- as.matrix(iris[1:10, 1:4])
  for (cl in list(rep(1L, 10), 1:10)) {
    got <- trovaMet:::pairwise_indices(cl, x = x)
    expect_true(all(is.na(got)))
    expect_identical(names(got), trovaMet:::pairwise_index_names)
  }
})

test_that("frey equals NbClust's Frey index", {
  skip_if_not_installed("NbClust")
  x <- scale(USArrests)
  r <- suppressWarnings(NbClust::NbClust(x, distance = "euclidean", min.nc = 2, max.nc = 6,
                                         method = "ward.D2", index = "frey"))
  ks <- 2:7
  tree <- hclust(dist(x), "ward.D2")
  codes <- lapply(ks, function(k) as.integer(cutree(tree, k)))
  got <- trovaMet:::frey_indices(codes, ks, x = x)
  # NbClust rounds to 4 decimals; the last k has no next clustering.
  expect_equal(unname(got[1:5]), unname(r$All.index), tolerance = 1e-4)
  expect_true(is.na(got[["7"]]))
  expect_equal(trovaMet:::frey_indices(codes, ks, d = dist(x)), got, tolerance = 1e-12)
})

test_that("with distances alone the indices that need coordinates are NA", {
  x <- as.matrix(iris[, 1:4])
  got <- trovaMet:::pairwise_indices(as.integer(iris$Species), d = dist(x))
  needs_x <- trovaMet:::pairwise_index_info$needs_x
  expect_identical(is.na(got), stats::setNames(needs_x, trovaMet:::pairwise_index_names))
})
