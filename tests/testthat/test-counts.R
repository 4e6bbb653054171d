# count_pairs(), the table behind contingency_table() and the external
# indices, against create_contingency_table() (the first routine), whose
# rows it gives for whole-number codes.

test_that("count_pairs() gives the first routine's rows, dense or sorted", {
  set.seed(32)
  cases <- list(
    list(integer(0), integer(0)),
    list(c(1L, 1L, 2L, 2L, 2L), c(1L, 2L, 2L, 2L, 1L)),
    list(c(3, 1, 2), c(5, 5, 5)),
    list(c(TRUE, FALSE, TRUE), c(2L, 2L, 1L)),
    list(sample(1:50, 1e4, replace = TRUE), sample(-5:44, 1e4, replace = TRUE)),
    # Codes far apart: the sorted pairs, whatever the budget.
    list(sample(c(-2147483647L, 5L, 2147483647L), 300, replace = TRUE),
         sample(c(1e9, -1e9, 3), 300, replace = TRUE)),
    # More cells than labels: the columns gathered row by row.
    list(sample(1:150, 400, replace = TRUE) * 1e7, sample(-80:80, 400, replace = TRUE))
  )
  for (case in cases) {
    ref <- trovaMet:::create_contingency_table(as.double(case[[1]]), as.double(case[[2]]))
    for (memory in c(1, 2^30)) {
      expect_identical(trovaMet:::count_pairs(case[[1]], case[[2]], memory), ref)
    }
  }
})

test_that("count_pairs() refuses what it cannot count", {
  cases <- list(
    list(quote(trovaMet:::count_pairs(1:3, 1:2)), "the labellings must have one length"),
    list(quote(trovaMet:::count_pairs(c(1, 2.5), 1:2)),
         "the codes must be whole numbers in the integer range"),
    list(quote(trovaMet:::count_pairs(c(1, NA), 1:2)),
         "the codes must be whole numbers in the integer range"),
    list(quote(trovaMet:::count_pairs(c("a", "b"), 1:2)),
         "the codes must be integer, logical or double"),
    list(quote(trovaMet:::count_pairs(1:2, 1:2, 0)),
         "the working memory must be a positive number")
  )
  for (case in cases) {
    expect_identical(conditionMessage(condition_of(eval(case[[1]]))), case[[2]])
  }
})

# The table the indices read, from codes renamed to 1, 2, ... in order of
# first appearance and tallied one by one.
ref_label_table <- function(a, b) {
  ca <- match(a, unique(a))
  cb <- match(b, unique(b))
  key <- (ca - 1) * max(cb) + cb
  k <- sort(unique(key))
  list(n = as.double(length(a)), cells = as.double(tabulate(match(key, k))),
       a = as.integer((k - 1) %/% max(cb) + 1), b = as.integer((k - 1) %% max(cb) + 1),
       rows = as.double(tabulate(ca)), cols = as.double(tabulate(cb)))
}

test_that("label_table() gives the literal tally on every path and any thread count", {
  set.seed(33)
  n <- 2e5
  cases <- list(
    dense = list(sample(c(7L, 3L, 5L), n, TRUE), sample(-3:40, n, TRUE)),
    sorted = list(sort(sample(30L, n, TRUE)), sample(12L, n, TRUE) + 0),
    far = list(sample(c(-2147483647L, 5L, 2147483647L), n, TRUE), sample(c(1e9, -1e9, 3), n, TRUE)),
    many = list(sample(5000L, n, TRUE) * 400000L, sample(3000L, n, TRUE)),
    logical = list(sample(c(TRUE, FALSE), 50, TRUE), sample(4L, 50, TRUE)),
    # Two chunks of 2^20 labels and more, counted on two threads.
    chunks = list(sample(c(9L, 2L, 4L), 2^21 + 5, TRUE), sample(6L, 2^21 + 5, TRUE) + 0)
  )
  for (nm in names(cases)) {
    a <- cases[[nm]][[1]]
    b <- cases[[nm]][[2]]
    ref <- ref_label_table(a, b)
    for (setting in list(c(2^30, 1), c(2^30, 4), c(1, 3))) {
      got <- trovaMet:::label_table(a, b, memory = setting[1], threads = as.integer(setting[2]))
      expect_identical(got[names(ref)], ref, label = paste(nm, setting[1], setting[2]))
    }
  }
})

test_that("label_table() refuses codes that are not whole, whatever their place", {
  a <- c(rep(1, 2e5), 2.5)
  expect_identical(conditionMessage(condition_of(trovaMet:::label_table(a, a))),
                   "the codes must be whole numbers in the integer range")
  expect_identical(conditionMessage(condition_of(trovaMet:::label_table(1:3, c(1, NaN, 3)))),
                   "the codes must be whole numbers in the integer range")
  # What as_label_codes() reads in place: whole numbers that as.integer() keeps.
  cases <- list(list(c(1, -0, 2147483647), TRUE), list(c(1, 2.5), FALSE),
                list(c(1, -2147483648), FALSE), list(c(1, 2^31), FALSE),
                list(c(NA, 1), FALSE), list(numeric(0), TRUE))
  for (case in cases) expect_identical(trovaMet:::whole_codes(case[[1]]), case[[2]])
})
