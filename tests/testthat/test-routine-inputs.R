# Bad input that reaches the routines through .Call stops with an R error
# instead of reading out of bounds or allocating without limit.

test_that("the expected mutual information refuses sizes that are not n's parts", {
  emi <- function(rows, cols, n) trovaMet:::expected_mutual_info(rows, cols, n, threads = 2L)
  # Sizes above n or below 0 once indexed the log-factorial table outside it.
  cases <- list(list(9e15, numeric(0), 1), list(c(-1, 6), 5, 5), list(c(2, 3), c(1, 4), Inf),
                list(c(2, 3), c(1, 4), 6), list(2.5, 2.5, 5), list(c(NA, 5), 5, 5),
                list(5, 5, NA), list(5, 5, 0), list(c(2, 1e15), c(2, Inf), 2))
  for (case in cases) expect_error(do.call(emi, case), "whole", info = deparse(case))
  # Whole margins adding up to n keep their value (two equal halves, a
  # table whose EMI is the hypergeometric sum).
  expect_gt(emi(c(2, 2), c(2, 2), 4), 0)
})

test_that("the per-cluster routines refuse more clusters than points", {
  # Codes 1 .. G of n points have G <= n; a larger G only sized the tables
  # (n x G, p x p x G) to whatever number came, 2^31 - 1 included.
  cases <- list(
    quote(trovaMet:::consensus_pairs(matrix(1L, 2, 3), 1:3, 4L, 1L, FALSE)),
    quote(trovaMet:::consensus_pairs(matrix(1L, 2, 3), 1:3, .Machine$integer.max, 1L, FALSE)),
    quote(trovaMet:::scatter_pass(matrix(1, 3, 2), 1:3, 4L, rep(TRUE, 5), 1L)),
    quote(trovaMet:::scatter_pass(matrix(1, 3, 2), 1:3, .Machine$integer.max, rep(TRUE, 5), 1L)))
  for (case in cases) expect_error(eval(case), "G|cluster", info = deparse(case))
  expect_identical(dim(trovaMet:::consensus_pairs(matrix(1L, 2, 3), 1:3, 3L, 1L, FALSE)$item_sum),
                   c(3L, 3L))
  expect_identical(trovaMet:::scatter_pass(matrix(1, 3, 2), 1:3, 3L, rep(TRUE, 5), 1L)$size,
                   c(1, 1, 1))
})
