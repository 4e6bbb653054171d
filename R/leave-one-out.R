#' Leave-one-out clusterings
#'
#' Clusters the data once without each observation, as the BioS index
#' needs: element i is `cluster_fun(x[-i, ])`. A progress bar is shown when
#' the session is interactive and the work would take more than a few
#' seconds.
#'
#' @param x The data, one observation per row (a numeric matrix or a data
#'   frame of numeric columns, finite values), at least 2 rows.
#' @param cluster_fun A function that takes data with observations in rows
#'   and returns their labels (or several clusterings of them).
#' @return A list with one element per row of `x`; element i is what
#'   `cluster_fun` returned for the data without row i, typically a label
#'   vector of length `nrow(x) - 1`.
#' @seealso [bios_index()], [cluster_validity()].
#' @examples
#' x <- scale(USArrests)[1:10, ]
#' loo <- leave_one_out(x, function(y) cutree(hclust(dist(y)), k = 2))
#' loo[[1]]
#' @export
leave_one_out <- function(x, cluster_fun) {
  call <- sys.call()
  x <- as_data_matrix(x, "x", call)
  if (!is.function(cluster_fun)) {
    abort("cluster_fun", "must be a function", describe(cluster_fun), call = call)
  }
  n <- nrow(x)
  if (n < 2) abort("x", "must have at least 2 rows", n, call = call)
  out <- vector("list", n)
  bar <- NULL
  started <- Sys.time()
  for (i in seq_len(n)) {
    out[[i]] <- cluster_fun(x[-i, , drop = FALSE])
    if (is.null(bar) && interactive() && i < n) {
      elapsed <- as.numeric(Sys.time() - started, units = "secs")
      if (elapsed / i * n > 3) {
        bar <- utils::txtProgressBar(min = 0, max = n, style = 3)
        on.exit(close(bar))
      }
    }
    if (!is.null(bar)) utils::setTxtProgressBar(bar, i)
  }
  out
}
