test_that("the index functions take dist objects, factors and characters", {
  x <- scale(USArrests)
  d <- dist(x)
  lab <- cutree(hclust(d), 4)
  chr <- c("a", "b", "c", "d")[lab]
  expect_identical(silhouette_width(lab, d),
                   trovaMet:::SilhouetteDistancecpp(as.double(lab), as.matrix(d)))
  expect_identical(silhouette_width(chr, as.matrix(d)), silhouette_width(lab, d))
  expect_identical(silhouette_width(factor(chr, levels = c("d", "b", "a", "c")), d),
                   silhouette_width(lab, d))
  expect_identical(dunn_index(lab, d),
                   trovaMet:::DunnIndexCpp(as.double(lab), as.matrix(d)))
  expect_identical(dunn_index(chr, d), dunn_index(lab, d))
  # All singletons: no index is defined (the routines give Inf and 0).
  expect_identical(dunn_index(1:5, dist(c(0, 1, 3, 6, 10))), NA_real_)
  expect_identical(dunn_index(1:5, x = cbind(c(0, 0, 1, 2, 2))), NA_real_)
  expect_identical(silhouette_width(1:5, dist(c(0, 1, 3, 6, 10))), NA_real_)
})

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

test_that("bios_index() checks the shape of the leave-one-out list", {
  cl <- c(1, 1, 2, 2)
  loo <- list(c(1, 2, 2), c(1, 2, 2), c(1, 1, 2), c(1, 1, 2))
  expect_identical(bios_index(cl, cl, loo), 0.5)
  expect_identical(bios_index(c("a", "a", "b", "b"), factor(cl), loo), 0.5)
})

test_that("bad input stops with a message naming the argument", {
  d4 <- dist(1:4)
  loo <- list(c(1, 2, 2), c(1, 2, 2), c(1, 1, 2), c(1, 1, 2))
  errors <- list(
    list(quote(silhouette_width(c(1, 2, 2), d4)),
         "`d` must have one row and column per label (3), not 4."),
    list(quote(silhouette_width(c(1, 1, 1, 1), d4)),
         "`labels` must hold at least 2 distinct clusters, not 1."),
    list(quote(silhouette_width(c(1, NA, 2, 2), d4)),
         "`labels` must not contain NA; element 2 is NA."),
    list(quote(silhouette_width(c(1, 2, 2, 1), matrix(0, 4, 3))),
         "`d` must be a square numeric matrix or a `dist` object, not a double matrix of 4 x 3."),
    list(quote(silhouette_width(c(1, 2, 2, 1), "d")),
         "`d` must be a square numeric matrix or a `dist` object, not \"d\"."),
    list(quote(dunn_index(list(1, 2), d4)),
         "`labels` must be a vector of labels (numeric, integer, factor or character), not a list of length 2."),
    list(quote(dunn_index(c(1, 2, 2, 1), as.matrix(d4) * NA)),
         "`d` must hold finite, non-negative distances; entry [1, 1] is NA."),
    list(quote(dunn_index(1, matrix(0, 1, 1))),
         "`labels` must hold at least 2 distinct clusters, not 1."),
    list(quote(bios_index(c(1, 1, 2, 2), c(1, 2), loo)),
         "`classes` must have one label per observation (4), not 2."),
    list(quote(bios_index(c(1, 1, 2, 2), c(1, 1, 2, 2), loo[1:3])),
         "`loo` must be a list of 4 labellings, one per observation, not a list of length 3."),
    list(quote(bios_index(c(1, 1, 2, 2), c(1, 1, 2, 2), c(loo[1:3], list(1:2)))),
         "`loo[[4]]` must have one label per observation (3), not 2."),
    list(quote(bios_index(1, 1, list(numeric(0)))),
         "`clusters` must label at least 2 observations, not 1."),
    list(quote(silhouette_width(c(1, 2, 2, 1))), "`d` must be given, not missing."),
    list(quote(bios_index(c(1, 1, 2, 2), c(1, 1, 2, 2))), "`loo` must be given, not missing."),
    list(quote(contingency_table(1:3, 1:2)),
         "`b` must have one label per observation (3), not 2."),
    list(quote(contingency_table(c(1, NA), 1:2)),
         "`a` must not contain NA; element 2 is NA.")
  )
  expect_errors(errors)
})
