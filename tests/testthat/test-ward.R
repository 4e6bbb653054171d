# Ward's tree from the data (R/ward.R) against stats::hclust(), fastcluster
# and a literal greedy Ward on tiny data.

ward <- function(x, ...) trovaMet:::ward_tree(x, ...)

# Each branch's members, as "1,4,7", in the order of the merges.
members <- function(tree) {
  vapply(seq_len(nrow(tree$merge)), function(b) {
    paste(trovaMet:::branch_members(tree$merge, b), collapse = ",")
  }, "")
}
sets_of <- function(tree) sort(members(tree))
# The heights in the order of sets_of(), so that trees compare whatever
# their merges' order among equal heights.
branches <- function(tree) tree$height[order(members(tree))]

# Ward's method as defined: merge the pair whose union raises the within
# sum of squares least; the height is sqrt(2 * rise), hclust's "ward.D2".
literal_ward <- function(x) {
  ess <- function(g) sum(scale(x[g, , drop = FALSE], scale = FALSE)^2)
  groups <- as.list(seq_len(nrow(x)))
  sets <- character()
  heights <- numeric()
  while (length(groups) > 1) {
    pairs <- utils::combn(length(groups), 2)
    rise <- apply(pairs, 2, function(ij) {
      ess(c(groups[[ij[1]]], groups[[ij[2]]])) - ess(groups[[ij[1]]]) - ess(groups[[ij[2]]])
    })
    best <- pairs[, which.min(rise)]
    merged <- sort(c(groups[[best[1]]], groups[[best[2]]]))
    sets <- c(sets, paste(merged, collapse = ","))
    heights <- c(heights, sqrt(2 * min(rise)))
    groups <- c(groups[-best], list(merged))
  }
  list(sets = sort(sets), heights = heights[order(sets)])
}

test_that("the tree is stats::hclust()'s and fastcluster's on a table of cases", {
  set.seed(11)
  blobs <- rbind(matrix(rnorm(40, 0), 20), matrix(rnorm(40, 6), 20), matrix(rnorm(40, -6), 20))
  cases <- list(
    gaussian = matrix(rnorm(60 * 4), 60),
    clustered = blobs,
    two_rows = matrix(c(0, 3, 1, 5), 2),
    three_rows = matrix(c(0, 1, 5, 0, 2, 2), 3),
    one_column = matrix(rnorm(25)),
    many_columns = matrix(rnorm(12 * 200), 12),
    integers = matrix(sample(1000, 30 * 3), 30))
  for (name in names(cases)) {
    x <- cases[[name]]
    ours <- ward(x)
    expect_s3_class(ours, "hclust")
    ref <- stats::hclust(stats::dist(x), "ward.D2")
    expect_identical(sets_of(ours), sets_of(ref), info = name)
    expect_equal(branches(ours), branches(ref), tolerance = 1e-10, info = name)
    expect_false(is.unsorted(ours$height), info = name)
    # Distinct heights: the same merges, in the same order, as hclust.
    expect_identical(ours$merge, ref$merge, info = name)
    expect_identical(ours$order, ref$order, info = name)
    skip_if_not_installed("fastcluster")
    vec <- fastcluster::hclust.vector(x, "ward")
    expect_identical(ours$merge, vec$merge, info = name)
    expect_equal(ours$height, vec$height, tolerance = 1e-10, info = name)
  }
})

test_that("the tree is the literal greedy Ward on tiny data", {
  set.seed(12)
  for (n in c(3, 5, 9)) {
    x <- matrix(rnorm(n * 3), n)
    lit <- literal_ward(x)
    ours <- ward(x)
    expect_identical(sets_of(ours), lit$sets, info = n)
    expect_equal(branches(ours), lit$heights, tolerance = 1e-10, info = n)
  }
})

test_that("column weights are columns drawn that many times", {
  set.seed(13)
  x <- matrix(rnorm(50 * 4), 50)
  w <- c(2, 1, 3, 1)
  dup <- x[, rep(1:4, w)]
  ours <- ward(x, w)
  ref <- ward(dup)
  expect_identical(ours$merge, ref$merge)
  expect_equal(ours$height, ref$height, tolerance = 1e-10)
  expect_equal(ours$height, stats::hclust(stats::dist(dup), "ward.D2")$height,
               tolerance = 1e-10)
  # Weights of one leave the data as they are, to the bit.
  expect_identical(ward(x, rep(1, 4))[c("merge", "height", "order")],
                   ward(x)[c("merge", "height", "order")])
})

test_that("every thread count gives the same tree, to the bit", {
  # Large enough that the nearest-neighbour searches run on the threads.
  set.seed(14)
  x <- matrix(rnorm(300 * 4000), 300)
  x[1:60, 1:10] <- x[1:60, 1:10] + 2
  one <- ward(x, threads = 1)
  three <- ward(x, threads = 3)
  expect_identical(three[c("merge", "height", "order")], one[c("merge", "height", "order")])
})

test_that("duplicate rows merge at height 0, in one order every time", {
  set.seed(15)
  base <- matrix(rnorm(20 * 3), 20)
  x <- base[c(1:20, 1:20, 1:5), ]
  ours <- ward(x)
  expect_identical(ours$height[1:25], numeric(25))
  expect_true(all(ours$height[26:44] > 0))
  for (threads in c(1, 3)) {
    expect_identical(ward(x, threads = threads)[c("merge", "height", "order")],
                     ours[c("merge", "height", "order")])
  }
  # Above the zeros, the branches and heights are those of hclust's tree.
  ref <- stats::hclust(stats::dist(x), "ward.D2")
  expect_equal(ours$height, ref$height, tolerance = 1e-10)
  expect_identical(sort(ours$order), seq_len(45))
  up <- function(tree) utils::tail(sets_of(tree)[order(branches(tree))], 19)
  expect_identical(sort(up(ours)), sort(up(ref)))
})

test_that("the multiscale bootstrap of Ward's tree is the same under every plan", {
  skip_if_not_installed("future")
  skip_on_cran()  # starts workers
  set.seed(16)
  x <- matrix(rnorm(30 * 8), 30)
  x[1:10, 1:3] <- x[1:10, 1:3] + 3
  expect_same_on_workers(function() {
    m <- cluster_significance(x, "multiscale", hclust_method = "ward.D2",
                              distance = "euclidean", nboot = 4, seed = 1, progress = FALSE)
    list(edges = m$edges, shares = m$shares, merge = m$hclust$merge)
  })
})
