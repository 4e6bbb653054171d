# The BioS index of several clusterings at once, its steps on threads. The
# reference is BioSIndexCpp, one clustering at a time, and through it the
# literal loop of helper-reference.R.

codes_of <- function(l) match(l, unique(l))

# Classes of unequal sizes and two of a single member; clusterings with
# singletons; leave-one-out labellings of 1 to 6 labels, as the integer
# matrices sapply() builds. 61 items are not a multiple of the 8 steps of
# a block.
bios_fixture <- function(n = 61, m = 3, seed = 5) {
  set.seed(seed)
  classes <- sample(1:4, n, replace = TRUE, prob = c(4, 3, 2, 1))
  classes[c(3, n)] <- 5:6
  clusters <- lapply(seq_len(m), function(c) {
    l <- sample(seq_len(c + 1), n, replace = TRUE)
    l[sample(n, 2)] <- c + 2:3
    codes_of(l)
  })
  loo <- lapply(seq_len(n), function(i) {
    sapply(seq_len(m), function(c) codes_of(sample(sample(6, 1), n - 1, replace = TRUE)))
  })
  list(classes = codes_of(classes), clusters = clusters, loo = loo)
}

# BioSIndexCpp of each clustering, as bios_index() called it before.
bios_one_by_one <- function(f) {
  vapply(seq_along(f$clusters), function(c) {
    trovaMet:::BioSIndexCpp(as.double(f$clusters[[c]]), as.double(f$classes),
                            lapply(f$loo, function(l) as.double(as.matrix(l)[, c])))
  }, 0)
}

test_that("every thread count gives the bits of BioSIndexCpp", {
  f <- bios_fixture()
  ref <- bios_one_by_one(f)
  for (threads in c(1, 2, 7)) {
    expect_bits(trovaMet:::bios_scores(f$clusters, f$classes, f$loo, threads), ref)
  }
  # Labellings as lists of double vectors give the same, and so do labels
  # that are not small whole numbers (looked up by hashing).
  as_lists <- lapply(f$loo, function(l) lapply(seq_len(ncol(l)), function(c) l[, c] + 0))
  expect_bits(trovaMet:::bios_scores(f$clusters, f$classes, as_lists, 2), ref)
  odd <- lapply(f$loo, function(l) c(-3.5, 1e9, 7)[l[, 1] %% 3 + 1])
  f1 <- list(classes = f$classes, clusters = f$clusters[1], loo = odd)
  expect_bits(trovaMet:::bios_scores(f1$clusters, f1$classes, odd, 3), bios_one_by_one(f1))
})

test_that("the sums keep the bits of the literal loop", {
  # Large classes: long sums, whose last bits show the order of addition.
  set.seed(12)
  for (trial in 1:20) {
    n <- sample(20:60, 1)
    cls <- sample(sample(3, 1), n, replace = TRUE)
    cl <- sample(sample(2:9, 1), n, replace = TRUE)
    loo <- lapply(seq_len(n), function(i) sample(sample(2:7, 1), n - 1, replace = TRUE))
    ref <- ref_bios(cl, cls, loo, counted = TRUE)
    expect_bits(trovaMet:::BioSIndexCpp(cl, cls, loo), ref)
    expect_bits(trovaMet:::bios_scores(list(cl), cls, loo, 3), ref)
  }
  expect_identical(ref_bios(cl[1:15], cls[1:15], lapply(loo[1:15], `[`, 1:14), counted = TRUE),
                   ref_bios(cl[1:15], cls[1:15], lapply(loo[1:15], `[`, 1:14)))
  # Ten classes of 2 to 6 members: eight sums and more side by side.
  n <- 43
  cls <- codes_of(rep_len(1:10, n)[sample(n)])
  cl <- codes_of(sample(1:4, n, replace = TRUE))
  loo <- lapply(seq_len(n), function(i) codes_of(sample(1:3, n - 1, replace = TRUE)))
  expect_bits(trovaMet:::bios_scores(list(cl), cls, loo, 2),
              ref_bios(as.double(cl), as.double(cls), loo))
  # One class of 399 members in 370 clusters: too many rows of shares to
  # hold, summed straight from the table.
  n <- 400
  f <- list(classes = rep(1L, n), clusters = list(seq_len(n) %% 370L + 1L),
            loo = lapply(seq_len(n), function(i) rep_len(1:2, n - 1)))
  expect_bits(trovaMet:::bios_scores(f$clusters, f$classes, f$loo, 2), bios_one_by_one(f))
  # Hundreds of distinct labels: the sparse counts.
  set.seed(22)
  n <- 270
  f <- list(classes = rep(1:(n / 3), 3), clusters = list(sample(n)),
            loo = lapply(seq_len(n), function(i) sample(n - 1)))
  expect_bits(trovaMet:::bios_scores(f$clusters, f$classes, f$loo, 3), bios_one_by_one(f))
})

test_that("bios_index() and cluster_validity() give the same bits on threads", {
  f <- bios_fixture(m = 1)
  loo <- lapply(f$loo, as.vector)
  ref <- bios_one_by_one(f)
  for (threads in c(1, 2, 7)) {
    expect_bits(bios_index(f$clusters[[1]], f$classes, loo, threads = threads), ref)
  }
  x <- scale(USArrests)
  g <- function(y) cutree(hclust(dist(y), "average"), k = 2:5)
  classes <- cutree(hclust(dist(x), "complete"), 3)
  loo <- leave_one_out(x, g)
  ref <- vapply(1:4, function(j) {
    trovaMet:::BioSIndexCpp(as.double(g(x)[, j]), as.double(classes),
                            lapply(loo, function(l) as.double(l[, j])))
  }, 0)
  for (threads in c(1, 2, 7)) {
    v <- cluster_validity(x, g(x), classes = classes, cluster_fun = g, indices = "bios",
                          threads = threads)
    expect_bits(v$bios, ref)
  }
})

test_that("a threaded call works inside a forked worker", {
  skip_on_os("windows")
  f <- bios_fixture()
  ref <- bios_one_by_one(f)
  got <- parallel::mclapply(1:2, function(i) {
    trovaMet:::bios_scores(f$clusters, f$classes, f$loo, threads = 3)
  }, mc.cores = 2)
  expect_identical(got, list(ref, ref))
})

test_that("bad arguments stop with messages", {
  f <- bios_fixture(n = 9, m = 2)
  bad <- f$loo
  bad[[4]] <- bad[[4]][-1, ]
  na <- f$loo
  na[[2]][3, 1] <- NA
  errors <- list(
    list(quote(bios_index(1:4, 1:4, list(1:3, 1:3, 1:3, 1:3), threads = 0)),
         "`threads` must be a single whole number of at least 1, not 0."),
    list(quote(trovaMet:::bios_scores(f$clusters, f$classes, bad)),
         "`cluster_fun` must return 2 clusterings of 8 labels on the data without observation 4."),
    list(quote(trovaMet:::bios_scores(f$clusters, f$classes, na)),
         "`cluster_fun(x)` must not contain NA; element 3 is NA.")
  )
  expect_errors(errors, check_call = FALSE)
  # The routine itself takes lists of integer or double labels, no NA.
  routine <- function(...) trovaMet:::bios_indices(..., threads = 2, progress = FALSE)
  loo <- lapply(f$loo, as.vector)
  cases <- list(
    list(quote(routine(f$clusters, f$classes, f$loo[-1])), "the labellings must be one per item"),
    list(quote(routine(f$clusters, f$classes, lapply(loo, as.character))),
         "the labellings must be integer or double vectors of 16 labels"),
    list(quote(routine(f$clusters, c(f$classes[-1], NA), loo)), "the classes must not hold NA"),
    list(quote(routine(f$clusters[[1]], f$classes, loo)),
         "the clusterings and the labellings must be lists"),
    list(quote(routine(list(1:3), f$classes, loo)),
         "the clusterings must be integer or double vectors of 9 labels")
  )
  for (case in cases) expect_identical(conditionMessage(condition_of(eval(case[[1]]))), case[[2]])
})

test_that("bios_index() checks the shape of the leave-one-out list", {
  cl <- c(1, 1, 2, 2)
  loo <- list(c(1, 2, 2), c(1, 2, 2), c(1, 1, 2), c(1, 1, 2))
  expect_identical(bios_index(cl, cl, loo), 0.5)
  expect_identical(bios_index(c("a", "a", "b", "b"), factor(cl), loo), 0.5)
})
