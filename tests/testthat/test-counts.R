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
         sample(c(1e9, -1e9, 3), 300, replace = TRUE))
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
