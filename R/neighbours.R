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
#' in up to 6 columns, 30,000 or more in 7 or 8): there a k-d tree finds the
#' same neighbours, bit for bit, in far less time. The other metrics, and
#' data with missing values, compare all pairs.
#'
#' @param x A numeric matrix or a data frame of numeric columns, one
#'   observation per row, with finite values or `NA` (see
#'   [distance_matrix()]); for `"gower"` also logical, factor and ordered
#'   columns. Every two rows need a value in common.
#' @param k The number of neighbours, a single whole number of at least 1;
#'   a `k` of `nrow(x) - 1` or more gives every other observation.
#' @inheritParams silhouette_width
#' @inheritSection silhouette_width Large data and several machines
#' @return A list with one integer vector per row of `x`, holding the row
#'   numbers of its `min(k, nrow(x) - 1)` nearest neighbours, nearest first;
#'   named by the row names of `x` when it has any.
#' @seealso `FNN::get.knn()`, [distance_matrix()].
#' @examples
#' nearest_neighbours(scale(USArrests), k = 3)[1:2]
#' @export
nearest_neighbours <- function(x, k, metric = "euclidean", p = 2, threads = NULL,
                               progress = interactive()) {
  call <- user_call()
  check_given(c("x", "k"), call)
  metric <- check_metric(metric, p, call)
  x <- as_metric_data(x, metric, "x", call)
  k <- check_count(k, "k", 1, call)
  threads <- check_threads(threads, call)
  nn <- neighbour_lists(x, k, threads, progress, metric)
  out <- column_list(nn)
  names(out) <- rownames(x)
  out
}
