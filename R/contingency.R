#' Contingency table of two labellings
#'
#' Counts how many observations carry each combination of a label in `a`
#' and a label in `b`, in long form: one row per combination that occurs,
#' ordered by the label in `a`, then by the label in `b`.
#'
#' @param a,b Two labellings of the same observations: vectors of equal
#'   length (numeric, integer, character or factor) without `NA`, or
#'   clustering results that hold them (as for `labels` in
#'   [silhouette_width()]). Noise points are counted under their labels
#'   (dbscan's 0 is a row of its own), which the table shows as they are.
#' @return A data frame with the columns `a` and `b` (the labels, of the
#'   type given) and `count` (an integer, at least 1), one row per
#'   combination that occurs; the counts add up to `length(a)`.
#' @seealso [base::table()], which gives the same counts in wide form.
#' @examples
#' contingency_table(c(1, 1, 2, 2, 2), c("x", "y", "y", "y", "x"))
#' @export
contingency_table <- function(a, b) {
  call <- user_call()
  check_given(c("a", "b"), call)
  a <- clustering_labels(a, "a", call)
  b <- clustering_labels(b, "b", call)
  # Codes that sort as the labels do (level order for a factor, the
  # session's collation for characters, as table() orders them), so that
  # the table's rows come in label order.
  ka <- as_label_codes(a, "a", call, sort = "auto", own = TRUE)
  kb <- as_label_codes(b, "b", call, n = length(a), sort = "auto", own = TRUE)
  tab <- count_pairs(ka$codes, kb$codes, threads = table_threads(length(a)))
  # Built by hand: data.frame() costs more than the table on long labels.
  structure(list(a = label_of(tab[, 1], ka, a), b = label_of(tab[, 2], kb, b),
                 count = as.integer(tab[, 3])),
            names = c("a", "b", "count"), class = "data.frame",
            row.names = .set_row_names(nrow(tab)))
}

# The labels of codes of the table: the values of the codes, or numbers
# that were their own codes in the type they were given in.
label_of <- function(k, ids, x) {
  if (!is.null(ids$values)) return(ids$values[k])
  storage.mode(k) <- typeof(x)
  k
}
