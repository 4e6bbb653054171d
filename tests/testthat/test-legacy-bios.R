# BioSIndexCpp, the first routines' BioS index (src/legacy_indices.cpp).
bios <- function(cl, cls, loo) trovaMet:::BioSIndexCpp(cl, cls, loo)

test_that("worked examples", {
  # steps 0 and 2 score 1, step 1 scores 0 (by hand)
  expect_identical(bios(c(1, 1, 2), c(1, 1, 1), list(c(1, 1), c(1, 2), c(1, 1))),
                   2 / 3)
  # one class of each step has a single member: adds 0, counts in K = 2
  expect_identical(bios(c(1, 1, 2, 2), c(1, 1, 2, 2),
                        list(c(1, 2, 2), c(1, 2, 2), c(1, 1, 2), c(1, 1, 2))),
                   0.5)
})

test_that("edge cases", {
  loo3 <- list(c(1, 1), c(1, 2), c(1, 1))
  cases <- list(
    list(numeric(0), "anything", NULL, NaN),            # nothing is read
    list(5, 1, list(numeric(0)), NaN),                  # no class left: 0/0
    list(c(1, 2, 3), c(1, 2, 3), loo3, 0),              # single-member classes
    list(c(1, 1, 2), c(1, 1, 2), loo3, 1 / 3),          # class 2 empties in step 2
    list(c(1, 1, 2), c(1, 1, 1, 7), loo3, 1 / 3),       # extra class counts in K
    list(c(1, -0, 0), c(1, 1, 1), list(c(0, 0), c(1, 0), c(1, -0)), 1 / 3)
  )
  for (case in cases) {
    expect_same(bios(case[[1]], if (is.character(case[[2]])) numeric(0) else case[[2]],
                     case[[3]]), case[[4]])
  }
})

test_that("NaN labels: console lines, NaN and zero shares", {
  loo3 <- list(c(1, 1), c(1, 2), c(1, 1))
  # A NaN cluster label poisons the result, one line per pair it leads.
  out <- console_of(bios(c(1, NA, 2), c(1, 1, 1), loo3))
  expect_true(is.na(out$value))
  expect_identical(out$lines, rep(nan_find_line, 2))
  # A NaN leave-one-out label makes the pairs it closes add 0.
  out <- console_of(bios(c(1, 1, 1), c(1, 1, 1), list(c(1, 1), c(NA, 1), c(1, 1))))
  expect_identical(out$value, (1 + 0.5 / 2 + 1) / 3)
  expect_identical(out$lines, nan_find_line)
  # A class vector of two, one NaN: the step left with the NaN adds 0.
  out <- console_of(bios(c(1, 1), c(NA, 3), list(5, 6)))
  expect_identical(out$value, 0)
  expect_identical(out$lines, nan_find_line)
})

test_that("failures carry Armadillo's messages, after earlier warnings", {
  loo3 <- list(c(1, 1), c(1, 2), c(1, 1))
  cases <- list(
    list(quote(bios(c(1, 1, 2), c(1, 1), loo3)),
         "Col::shed_row(): index out of bounds", "std::out_of_range"),
    list(quote(bios(c(1, 1, 2), c(1, NA, 1), loo3)),
         "unique(): detected NaN", "std::logic_error"),
    list(quote(bios(c(1, 1, 2), c(1, 1, 2, 2), loo3)),
         "Mat::operator(): index out of bounds", "std::out_of_range"),
    list(quote(bios(c(1, 1, 2), c(1, 1, 1), list(1, c(1, 2), c(1, 1)))),
         "Mat::operator(): index out of bounds", "std::out_of_range"),
    list(quote(bios(c(1, 1, 2), c(1, 1, 1), list(c(1, 1), "a", c(1, 1)))),
         "Not compatible with requested type: [type=character; target=double].",
         "Rcpp::not_compatible")
  )
  for (case in cases) expect_cpp_error(eval(case[[1]]), case[[2]], case[[3]])
  # The P lookup of a pair is tested before its L lookup, and console lines
  # written before a failure stay written.
  out <- console_of(condition_of(
    bios(c(NA, 1, 1, 2), c(1, 1, 1, 1), list(c(1, 1, 1), c(1, 1), c(1, 1, 1), 1))))
  expect_identical(conditionMessage(out$value), "Mat::operator(): index out of bounds")
  expect_length(out$lines, 2)
})

test_that("a short list warns, then stops without reading past its end", {
  expect_warning(
    e <- condition_of(bios(c(1, 1, 2), c(1, 1, 1), list(c(1, 1), c(1, 2)))),
    "subscript out of bounds (index 2 >= vector size 2)", fixed = TRUE)
  expect_match(conditionMessage(e), "has 2 elements, fewer than the 3 items")
  # Extra elements are never read.
  expect_identical(bios(c(1, 1, 2), c(1, 1, 1),
                        list(c(1, 1), c(1, 2), c(1, 1), "never read")), 2 / 3)
})

test_that("with warn = 2 the warning ends the call as an R error", {
  old <- options(warn = 2)
  on.exit(options(old))
  e <- condition_of(bios(c(1, 1, 2), c(1, 1, 1), list(c(1, 1))))
  expect_match(conditionMessage(e), "subscript out of bounds (index 1 >= vector size 1)",
               fixed = TRUE)
  expect_false(inherits(e, "C++Error"))
  # The session is intact and the next call works.
  expect_identical(bios(c(1, 1, 2), c(1, 1, 1), list(c(1, 1), c(1, 2), c(1, 1))), 2 / 3)
})

test_that("agrees bit for bit with the literal computation", {
  set.seed(21)
  for (trial in 1:25) {
    n <- sample(c(2:15, 30), 1)
    cl <- sample(c(1:3, -1, 2.5, 0, Inf), n, replace = TRUE)
    cls <- sample(c(1:3, 0.5, -Inf), n, replace = TRUE)
    cls[sample(n, 1)] <- 9                       # a class that empties in one step
    loo <- lapply(seq_len(n), function(i) sample(c(1:3, 1.5, -0, Inf), n - 1, replace = TRUE))
    if (trial %% 4 == 0) cl[sample(n, 1)] <- NA
    if (trial %% 5 == 0) loo[[sample(n, 1)]][sample(n - 1, 1)] <- NA
    out <- console_of(bios(cl, cls, loo))
    expect_bits(out$value, suppressWarnings(ref_bios(cl, cls, loo)))
  }
})

test_that("many distinct labels take the sparse path with the same bits", {
  set.seed(22)
  n <- 270
  cl <- sample(n)
  cls <- rep(1:(n / 3), 3)
  loo <- lapply(seq_len(n), function(i) sample(n - 1))
  loo[[3]] <- rep(1:2, length.out = n - 1)
  expect_bits(bios(cl, cls, loo), ref_bios(cl, cls, loo))
})
