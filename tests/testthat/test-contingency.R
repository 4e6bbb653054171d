# contingency_table(): the labels as given, ordered and counted as table().

test_that("contingency_table() returns the labels as given, with counts", {
  got <- contingency_table(c(2, 1, 2, 2), c("y", "x", "x", "x"))
  expect_identical(got, data.frame(a = c(1, 2, 2), b = c("x", "x", "y"),
                                   count = c(1L, 2L, 1L)))
  f <- factor(c("lo", "hi", "hi"), levels = c("lo", "hi"))
  got <- contingency_table(f, c(TRUE, TRUE, FALSE))
  expect_identical(got$a, factor(c("lo", "hi", "hi"), levels = c("lo", "hi")))
  expect_identical(got$b, c(TRUE, FALSE, TRUE))
  expect_identical(sum(contingency_table(iris$Species, iris$Petal.Width > 1)$count), 150L)
})

test_that("contingency_table() orders and counts every kind of label as table() does", {
  set.seed(10)
  n <- 200
  kinds <- list(
    sample(c(3L, -1L, 7L), n, TRUE), sample(c(2, -0, -3), n, TRUE),
    sample(c(2, 0.5, -3), n, TRUE),
    sample(c(1e10, -2147483648, 4, -0), n, TRUE), sample(c("b", "a", "C"), n, TRUE),
    factor(sample(c("x", "y"), n, TRUE), levels = c("y", "z", "x")),
    sample(c(TRUE, FALSE), n, TRUE), as.Date("2024-01-01") + sample(0:2, n, TRUE))
  for (a in kinds) {
    for (b in kinds[c(1, 4, 5)]) {
      got <- contingency_table(a, b)
      # table() varies its first factor fastest: put `a` last.
      ref <- as.data.frame(table(b = b, a = a), stringsAsFactors = FALSE)
      ref <- ref[ref$Freq > 0, ]
      expect_identical(got$count, ref$Freq)
      expect_identical(as.character(got$a), ref$a)
      expect_identical(as.character(got$b), ref$b)
      expect_identical(class(got$a), class(a))
    }
  }
})
