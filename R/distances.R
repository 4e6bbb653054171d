#' Euclidean distance of two vectors
#'
#' The straight-line (L2) distance between two points given as numeric
#' vectors of the same length. The sum of squares is rescaled when it would
#' underflow (to a subnormal number or to zero) or overflow, so tiny and
#' huge coordinates still give the right distance.
#'
#' @param x,y Numeric vectors of equal length, with finite values.
#' @return A single non-negative number.
#' @seealso [distance_matrix()] for all pairs of observations,
#'   [stats::dist()].
#' @examples
#' euclidean_distance(c(0, 0), c(3, 4))
#' @export
euclidean_distance <- function(x, y) {
  call <- user_call()
  check_given(c("x", "y"), call)
  for (arg in c("x", "y")) {
    v <- get(arg)
    if (!(is.numeric(v) || is.logical(v)) || !is.null(dim(v)) && length(dim(v)) > 2) {
      abort(arg, "must be a numeric vector", describe(v), call = call)
    }
    if (!all(is.finite(v))) abort(arg, "must hold finite values only", call = call)
  }
  if (length(x) != length(y)) {
    abort(c("x", "y"), "must have the same length",
          sprintf("%d and %d", length(x), length(y)), call = call)
  }
  vector_distance(as.double(x), as.double(y))
}

#' Euclidean distance matrix
#'
#' The matrix of Euclidean distances between every pair of observations
#' (rows) of a data set, as `as.matrix(stats::dist(x))` gives it but exactly
#' symmetric, with a zero diagonal, and several times faster, on several
#' threads.
#'
#' The result takes 8 n^2 bytes (800 MB for 10,000 observations, 80 GB for
#' 100,000). When that is more than the memory available (as the system
#' reports it), the call stops before allocating anything: the indices and
#' [nearest_neighbours()] take the data (`x =`) and need no distance matrix.
#'
#' @param x A numeric matrix or a data frame of numeric columns, one
#'   observation per row, with finite values.
#' @inheritParams silhouette_width
#' @return An n x n numeric matrix, n being `nrow(x)`; its dimnames are the
#'   row names of `x`, when it has any.
#' @seealso [stats::dist()], [euclidean_distance()].
#' @examples
#' d <- distance_matrix(scale(USArrests))
#' d[1:3, 1:3]
#' @export
distance_matrix <- function(x, metric = "euclidean", p = 2, threads = NULL,
                            progress = interactive()) {
  call <- user_call()
  check_given("x", call)
  metric <- check_metric(metric, p, call)
  x <- as_metric_data(x, metric, "x", call, pairs = FALSE)
  threads <- check_threads(threads, call)
  check_matrix_memory(nrow(x), call)
  d <- if (metric$name == "euclidean" && !anyNA(x)) {
    distance_matrix_threads(t(x), resolve_threads(threads), isTRUE(progress))
  } else {
    metric_distances(distance_source(x, NULL, metric)$data, FALSE,
                     resolve_threads(threads), isTRUE(progress))
  }
  if (!is.null(rownames(x))) dimnames(d) <- list(rownames(x), rownames(x))
  d
}

#' Row means of a numeric matrix
#'
#' The mean of every row, added up in column order in plain double
#' precision. `NA` and `NaN` are kept: a row that holds one has an `NA` or
#' `NaN` mean, as with [base::rowMeans()].
#'
#' @param x A numeric matrix or a data frame of numeric columns.
#' @return A numeric vector with one mean per row of `x`, named by its row
#'   names when it has any.
#' @seealso [base::rowMeans()].
#' @examples
#' row_means(matrix(1:6, 2))
#' @export
row_means <- function(x) {
  call <- user_call()
  check_given("x", call)
  x <- as_data_matrix(x, "x", call, finite = FALSE)
  out <- mean_by_row(x)
  names(out) <- rownames(x)
  out
}
