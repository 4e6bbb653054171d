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

#' Distance matrix
#'
#' The matrix of distances between every pair of observations (rows) of a
#' data set under a metric, as `as.matrix(stats::dist(x, method))` or
#' `as.matrix(cluster::daisy(x, "gower"))` gives it, but exactly symmetric,
#' with a zero diagonal, and several times faster, on several threads.
#'
#' @section Metrics: For observations x and y of p coordinates:
#' * `"euclidean"`: sqrt(sum (x_k - y_k)^2).
#' * `"manhattan"`: sum |x_k - y_k|.
#' * `"maximum"`: max |x_k - y_k|.
#' * `"canberra"`: sum |x_k - y_k| / (|x_k| + |y_k|), terms of 0 / 0 left
#'   out as if missing.
#' * `"binary"`: the share of the coordinates non-zero in x or y that are
#'   non-zero in only one of them (0 when none is non-zero).
#' * `"minkowski"`: (sum |x_k - y_k|^p)^(1/p), for the power `p`.
#' * `"cosine"`: 1 - sum x_k y_k / (|x| |y|), from 0 (same direction) to 2
#'   (opposite); a row of zeros is refused.
#' * `"correlation"`: 1 - Pearson's correlation of x and y, the cosine
#'   distance of the rows less their means; a constant row is refused.
#' * `"gower"`: Gower's (1971) mean of per-variable dissimilarities, as
#'   `cluster::daisy(x, metric = "gower")`: for a numeric column |x_k - y_k|
#'   / R_k, R_k its range over all rows (1 where that is 0); for an ordered
#'   factor the same on the ranks of its levels; for a factor 0 when equal,
#'   else 1; a logical column is asymmetric: 0 or 1 as for a factor, but
#'   where both are `FALSE` it does not count. `x` may then be a data frame
#'   of numeric, integer, logical, factor and ordered columns. daisy's
#'   `type` (asymmetric and symmetric binary, ordinal and log ratio
#'   columns), `weights` and `stand` are given as `metric =
#'   gower_metric(type =, weights =, stand =)`, which every function that
#'   takes a `metric` accepts; the distance is then the weighted mean of
#'   the variables' dissimilarities, with daisy's bits (see
#'   [gower_metric()]).
#'
#' The metrics of [stats::dist()] (the first six) treat missing values as it
#' does: the coordinates where either observation is `NA` are left out and
#' a sum is scaled up by p / (the coordinates used); Gower's distance
#' averages over the variables both hold. A pair with nothing in common has
#' distance `NA` here; the indices, which need every distance, stop and
#' name the two rows. Cosine and correlation take no missing value.
#' Euclidean distances of data without missing values come from the
#' rescaled kernel of [euclidean_distance()] (within a few units in the
#' last place of `dist()`'s); every other metric adds its terms in
#' `dist()`'s and `daisy()`'s order.
#'
#' The result takes 8 n^2 bytes (800 MB for 10,000 observations, 80 GB for
#' 100,000). When that is more than the memory available (as the system
#' reports it), the call stops before allocating anything: the indices and
#' [nearest_neighbours()] take the data (`x =`) and a `metric`, and need no
#' distance matrix.
#'
#' @param x A numeric matrix or a data frame of numeric columns, one
#'   observation per row, with finite values or `NA` (see Metrics); for
#'   `"gower"` also logical, factor and ordered columns.
#' @param metric The distance between observations: one of `"euclidean"`
#'   (the default), `"manhattan"`, `"maximum"`, `"canberra"`, `"binary"`,
#'   `"minkowski"`, `"cosine"`, `"correlation"` and `"gower"` (see
#'   Metrics), or a [gower_metric()] for Gower's distance with variable
#'   types and weights.
#' @inheritParams silhouette_width
#' @return An n x n numeric matrix, n being `nrow(x)`; its dimnames are the
#'   row names of `x`, when it has any.
#' @references Gower, J. C. (1971). A general coefficient of similarity and
#'   some of its properties. *Biometrics*, 27(4), 857-871.
#'   \doi{10.2307/2528823}
#' @seealso [stats::dist()], `cluster::daisy()`, [gower_metric()],
#'   [euclidean_distance()].
#' @examples
#' d <- distance_matrix(scale(USArrests))
#' d[1:3, 1:3]
#' distance_matrix(scale(USArrests), metric = "manhattan")[1:3, 1:3]
#' # Mixed columns: Gower's distance, and with a weight per column.
#' distance_matrix(iris[1:4, ], metric = "gower")
#' distance_matrix(iris[1:4, ], metric = gower_metric(weights = c(1, 1, 2, 2, 1)))
#' @export
distance_matrix <- function(x, metric = "euclidean", p = 2, threads = NULL,
                            progress = interactive()) {
  call <- user_call()
  check_given("x", call)
  metric <- check_metric(metric, p, call)
  x <- as_metric_data(x, metric, "x", call, pairs = FALSE)
  threads <- check_threads(threads, call)
  progress <- check_progress(progress, call)
  check_matrix_memory(nrow(x), call)
  d <- data_distances(x, metric, threads, progress)
  if (!is.null(rownames(x))) dimnames(d) <- list(rownames(x), rownames(x))
  d
}

# The n x n distances of the rows of x under the checked metric: Euclidean
# ones of complete data by the square kernel, the others by the metric's.
data_distances <- function(x, metric, threads, progress) {
  threads <- resolve_threads(threads)
  if (metric$name == "euclidean" && !anyNA(x)) return(square_distances(t(x), threads, progress))
  metric_distances(distance_source(x, NULL, metric)$data, FALSE, threads, progress)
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
