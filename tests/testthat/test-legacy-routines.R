# The eight first routines as the table registers them and their .Call
# wrappers (src/legacy_routines.cpp) convert their arguments.

test_that("the routine table lists the eight routines first, then the newer ones", {
  routines <- getDLLRegisteredRoutines("trovaMet")
  calls <- routines$.Call
  eight <- c("euclideanDistance", "rowMeansC", "list_nn", "dist_mat",
             "SilhouetteDistancecpp", "create_contingency_table", "DunnIndexCpp",
             "BioSIndexCpp")
  expect_identical(names(calls)[1:8], paste0("_trovaMet_", eight))
  expect_identical(unname(vapply(calls, `[[`, 0L, "numParameters"))[1:8],
                   c(2L, 1L, 2L, 1L, 2L, 2L, 2L, 3L))
  # Every newer routine has an R binding of its name that passes it as
  # many arguments as the table says it takes.
  ns <- asNamespace("trovaMet")
  for (name in names(calls)[-(1:8)]) {
    binding <- sub("^_trovaMet_", "", name)
    expect_true(exists(binding, ns, inherits = FALSE), label = binding)
    expect_identical(length(formals(get(binding, ns))), calls[[name]]$numParameters,
                     label = binding)
  }
  expect_length(routines$.C, 0)
  expect_length(routines$.External, 0)
  expect_length(routines$.Fortran, 0)
  # Unregistered symbols are not looked up, and the arity is enforced.
  expect_error(.Call("dist_mat", matrix(1), PACKAGE = "trovaMet"))
  expect_error(.Call(trovaMet:::`_trovaMet_dist_mat`, matrix(1), 2))
})

test_that("numeric parameters accept the five vector types as doubles", {
  m <- matrix(c(1L, 4L, 2L, 7L), 2)
  expect_bits(trovaMet:::euclideanDistance(1:3, c(TRUE, FALSE, TRUE)),
              trovaMet:::euclideanDistance(c(1, 2, 3), c(1, 0, 1)))
  expect_bits(trovaMet:::dist_mat(m), trovaMet:::dist_mat(m + 0))
  expect_bits(trovaMet:::rowMeansC(m), trovaMet:::rowMeansC(m + 0))
  expect_bits(trovaMet:::euclideanDistance(as.raw(c(1, 5)), c(1, 2)), 3)
  expect_bits(trovaMet:::euclideanDistance(factor(c("b", "a")), c(0, 0)), sqrt(5))
  # A matrix is read as its elements in column-major order.
  a <- matrix(1:6, 2)
  expect_bits(trovaMet:::euclideanDistance(a, a * 2), sqrt(sum((1:6)^2)))
  expect_identical(trovaMet:::list_nn(matrix(c(0, 1, 2), 1), 2.9),
              trovaMet:::list_nn(matrix(c(0, 1, 2), 1), 2L))
})

test_that("conversion failures reach R with Rcpp's messages and classes", {
  nc <- "Rcpp::not_compatible"
  cases <- list(
    list(quote(trovaMet:::euclideanDistance("a", 1)),
         "Not compatible with requested type: [type=character; target=double].", nc),
    list(quote(trovaMet:::euclideanDistance(NULL, 1)),
         "Not compatible with requested type: [type=NULL; target=double].", nc),
    list(quote(trovaMet:::euclideanDistance(1, list(1))),
         "Not compatible with requested type: [type=list; target=double].", nc),
    list(quote(trovaMet:::dist_mat(1:3)), "Not a matrix.", "Rcpp::not_a_matrix"),
    list(quote(trovaMet:::dist_mat(matrix("a"))),
         "Not compatible with requested type: [type=character; target=double].", nc),
    list(quote(trovaMet:::rowMeansC(data.frame(a = 1))),
         "Not compatible with requested type: [type=list; target=double].", nc),
    list(quote(trovaMet:::rowMeansC(1:3)), "Not a matrix.", "Rcpp::not_a_matrix"),
    list(quote(trovaMet:::list_nn(matrix(1), 1:2)),
         "Expecting a single value: [extent=2].", nc),
    list(quote(trovaMet:::list_nn(matrix(1), "a")),
         "Not compatible with requested type: [type=character; target=integer].", nc),
    # The Dunn routine tests the matrix shape before its type...
    list(quote(trovaMet:::DunnIndexCpp(1, "a")), "Not a matrix.", "Rcpp::not_a_matrix"),
    # ...and the contingency table converts its second argument first.
    list(quote(trovaMet:::create_contingency_table("a", list())),
         "Not compatible with requested type: [type=list; target=double].", nc),
    list(quote(trovaMet:::SilhouetteDistancecpp(1, 1)), "Not a matrix.",
         "Rcpp::not_a_matrix"),
    list(quote(trovaMet:::BioSIndexCpp(1, 1, list("a"))),
         "Not compatible with requested type: [type=character; target=double].", nc)
  )
  for (case in cases) {
    expect_cpp_error(eval(case[[1]]), case[[2]], case[[3]])
  }
})

test_that("a list argument that is not a list goes through as.list", {
  expect_same(trovaMet:::BioSIndexCpp(numeric(0), 1, NULL), NaN)
  expect_warning(
    e <- condition_of(trovaMet:::BioSIndexCpp(c(1, 2), c(1, 1), NULL)),
    "subscript out of bounds (index 0 >= vector size 0)", fixed = TRUE)
  expect_match(conditionMessage(e), "has 0 elements, fewer than the 2 items")
  # An error inside as.list reaches the caller unchanged.
  obj <- structure(1, class = "trovaMet_unlistable")
  registerS3method("as.list", "trovaMet_unlistable",
                   function(x, ...) stop("no list for you"))
  e <- condition_of(trovaMet:::BioSIndexCpp(1, 1, obj))
  expect_identical(conditionMessage(e), "no list for you")
})

test_that("results come back without extra attributes", {
  expect_null(attributes(trovaMet:::euclideanDistance(c(a = 1), c(b = 2))))
  m <- matrix(1:4, 2, dimnames = list(c("a", "b"), c("c", "d")))
  expect_identical(attributes(trovaMet:::dist_mat(m)), list(dim = c(2L, 2L)))
  expect_null(attributes(trovaMet:::rowMeansC(m)))
  expect_identical(attributes(trovaMet:::create_contingency_table(1, 1)),
                   list(dim = c(1L, 3L)))
})

test_that("with warn = 2 a coercion warning ends the call without leaking", {
  old <- options(warn = 2)
  on.exit(options(old))
  big <- runif(4e6)                                   # 32 MB
  before <- sum(gc()[, 2])
  e <- condition_of(trovaMet:::euclideanDistance(big, complex(real = 1:4e6, imaginary = 1)))
  expect_match(conditionMessage(e), "imaginary parts discarded")
  rm(big)
  expect_lt(sum(gc()[, 2]) - before, -25)             # `big` was released
  cases <- list(
    list(quote(trovaMet:::list_nn(matrix(0, 1, 3), 3e9)), "integer range"),
    list(quote(trovaMet:::dist_mat(matrix(1i, 2, 2))), "imaginary parts"),
    list(quote(trovaMet:::DunnIndexCpp(1:2, matrix(1i, 2, 2))), "imaginary parts"),
    list(quote(trovaMet:::BioSIndexCpp(c(1, 1, 2), c(1, 1, 1), list(c(1, 1), 1i, 1))),
         "imaginary parts")
  )
  for (case in cases) {
    expect_match(conditionMessage(condition_of(eval(case[[1]]))), case[[2]])
  }
  options(old)
  # Without warn = 2 the same coercions only warn, and the call goes on.
  expect_warning(d <- trovaMet:::dist_mat(matrix(c(1i, 3 + 1i), 1)), "imaginary")
  expect_identical(d, matrix(c(0, 3, 3, 0), 2))
})
