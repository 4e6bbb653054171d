#' Nearest neighbours of every observation
#'
#' For every observation (row) of a data set, the other observations ordered
#' from nearest to farthest by their distance under `metric` (Euclidean by
#' default; see [distance_matrix()] for the others), cut to the `k` nearest.
#' Ties are broken by row number, so the result is the same on every call.
#' The distances are computed a block of rows at a time on several threads
#' and never stored: memory stays near the size of `x` and of the result,
#' for any number of observations. The time grows as n^2 times the number
#' of columns, except for data in few columns without missing values under
#' the Euclidean, Manhattan or maximum distance (2,000 observations or more
#' in up to 6 columns, 30,000 or more in 7 or 8, or up to 12 for the maximum
#' distance): there a k-d tree finds the
#' same neighbours, bit for bit, in far less time. In 8 columns or more
#' (5,000 observations or more, up to `max(10, ncol(x))` neighbours, at
#' most 60) a matrix product bounds every Euclidean distance, and the exact
#' distances rank only the observations that the bound cannot rule out:
#' the same neighbours again, bit for bit, in about half the time. The
#' other metrics, and data with missing values, compare all pairs.
#'
#' @param x A numeric matrix or a data frame of numeric columns, one
#'   observation per row, with finite values or `NA` (see
#'   [distance_matrix()]); for `"gower"` also logical, factor and ordered
#'   columns. Every two rows need a value in common.
#' @param k The number of neighbours, a single whole number of at least 1;
#'   a `k` of `nrow(x) - 1` or more gives every other observation.
#' @param distances Whether to return the distances beside the neighbours,
#'   `TRUE` or `FALSE`.
#' @param lists Whether to return one vector per observation instead of a
#'   matrix, `TRUE` or `FALSE`: the form of trovaMet 0.1 and earlier.
#' @inheritParams silhouette_width
#' @inheritSection silhouette_width Large data and several machines
#' @return With `m = min(k, nrow(x) - 1)`: an `nrow(x)` x `m` integer
#'   matrix, whose row `i` holds the row numbers of the `m` nearest
#'   neighbours of observation `i`, nearest first (as the `nn.index` of
#'   `FNN::get.knn()`), with the row names of `x`. With `distances = TRUE`,
#'   a list of that matrix, `index`, and `distance`, an `nrow(x)` x `m`
#'   double matrix of their distances (by `metric`).
#'
#'   With `lists = TRUE`, each matrix becomes a list with one vector per row
#'   of `x` (its row of the matrix), named by the row names of `x`: the
#'   value of earlier versions, which returned that list of index vectors
#'   alone.
#' @seealso `FNN::get.knn()`, `nabor::knn()`, `RANN::nn2()`,
#'   [distance_matrix()].
#' @examples
#' nearest_neighbours(scale(USArrests), k = 3)[1:2, ]
#' nn <- nearest_neighbours(scale(USArrests), k = 3, distances = TRUE)
#' nn$distance[1:2, ]
#' @export
nearest_neighbours <- function(x, k, distances = FALSE, metric = "euclidean", p = 2,
                               threads = NULL, progress = interactive(), lists = FALSE) {
  call <- user_call()
  check_given(c("x", "k"), call)
  metric <- check_metric(metric, p, call)
  x <- as_metric_data(x, metric, "x", call)
  k <- check_count(k, "k", 1, call, cap = TRUE)
  check_flag(distances, "distances", call)
  check_flag(lists, "lists", call)
  threads <- check_threads(threads, call)
  progress <- check_progress(progress, call)
  nn <- neighbour_lists(x, k, threads, progress, metric)
  # The routines' k x n matrices, one column per observation.
  shape <- function(m) {
    if (lists) {
      out <- if (is.integer(m)) column_list(m) else lapply(seq_len(ncol(m)), function(i) m[, i])
      return(stats::setNames(out, rownames(x)))
    }
    m <- t(m)
    dimnames(m) <- if (!is.null(rownames(x))) list(rownames(x), NULL)
    m
  }
  if (!distances) return(shape(nn))
  data <- distance_source(x, NULL, metric)$data
  list(index = shape(nn), distance = shape(neighbour_distances(data, nn)))
}

# A single TRUE or FALSE, as a switch argument must be.
check_flag <- function(value, arg, call) {
  if (!isTRUE(value) && !isFALSE(value)) {
    abort(arg, "must be TRUE or FALSE", describe(value), call = call)
  }
  invisible(value)
}
