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
