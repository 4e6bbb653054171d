# create_contingency_table, the first routines' table (src/legacy_indices.cpp).
ct <- function(a, b) trovaMet:::create_contingency_table(a, b)
rows <- function(...) matrix(c(...), ncol = 3, byrow = TRUE)

test_that("worked examples: counts, truncation, order, NA", {
  cases <- list(
    list(numeric(0), 1:3, matrix(0, 0, 3)),
    list(c(1, 1, 2, 2, 2), c(1, 2, 2, 2, 1), rows(1, 1, 1, 1, 2, 1, 2, 1, 1, 2, 2, 2)),
    list(c(2.9, 2.1, -0.5), c(1, 1, 1), rows(0, 1, 1, 2, 1, 2)),
    list(c(-2.9, 3e9, -3e9), c(1, 1, 1), rows(-2147483648, 1, 2, -2, 1, 1)),
    list(c(3, 1, 2), c(5, 5, 5), rows(1, 5, 1, 2, 5, 1, 3, 5, 1)),
    list(c(1, 1), c(9, 4), rows(1, 4, 1, 1, 9, 1)),
    list(c(NA, 1), c(1, 1), rows(-2147483648, 1, 1, 1, 1, 1)),
    list(c(1, 1), c(1, NA), rows(1, -2147483648, 1, 1, 1, 1)),
    list(c(1, 2), c(7, 8, 9), rows(1, 7, 1, 2, 8, 1))   # extra elements ignored
  )
  for (case in cases) expect_identical(ct(case[[1]], case[[2]]), case[[3]])
})

test_that("a shorter second labelling warns, then stops", {
  expect_warning(e <- condition_of(ct(1:3, 1)),
                 "subscript out of bounds (index 1 >= vector size 1)", fixed = TRUE)
  expect_match(conditionMessage(e), "has 1 elements, fewer than the 3 of the first")
  old <- options(warn = 2)
  on.exit(options(old))
  e <- condition_of(ct(1:3, 1))
  expect_match(conditionMessage(e), "subscript out of bounds", fixed = TRUE)
  expect_identical(ct(1, 1), rows(1, 1, 1))
})

test_that("agrees with base::table and with the literal tally", {
  set.seed(31)
  a <- sample(1:50, 1e4, replace = TRUE)
  b <- sample(-5:44, 1e4, replace = TRUE)
  tab <- ct(a, b)
  ref <- as.data.frame(table(a = a, b = b))
  ref <- ref[ref$Freq > 0, ]
  ref <- ref[order(as.integer(as.character(ref$a)), as.integer(as.character(ref$b))), ]
  expect_identical(tab, unname(cbind(as.double(as.character(ref$a)),
                                     as.double(as.character(ref$b)),
                                     as.double(ref$Freq))))
  # Dense grid with negative and fractional labels and ties.
  a <- sample(c(-2.5, -1, 0, -0, 1.9, 3), 500, replace = TRUE)
  b <- sample(c(-7, 4.4, 0.2), 500, replace = TRUE)
  expect_identical(ct(a, b), ref_contingency(a, b))
  # Sparse labels far apart, with NA and fractions: the ordered-map path.
  a <- sample(c(-2e9, 5, 2e9, NA, 1.5, 7e9), 300, replace = TRUE)
  b <- sample(c(1e9, -1e9, 3, NA, -0.5), 300, replace = TRUE)
  expect_identical(ct(a, b), ref_contingency(a, b))
})
