#' Contingency table of two labellings
#'
#' Counts how many observations carry each combination of a label in `a`
#' and a label in `b`, in long form: one row per combination that occurs,
#' ordered by the label in `a`, then by the label in `b`.
#'
#' @param a,b Two labellings of the same observations: vectors of equal
#'   length (numeric, integer, character or factor) without `NA`.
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
  ka <- label_levels(a, "a", call)
  kb <- label_levels(b, "b", call, n = length(a))
  tab <- count_pairs(ka$codes, kb$codes)
  # Built by hand: data.frame() costs more than the table on long labels.
  structure(list(a = ka$label(tab[, 1]), b = kb$label(tab[, 2]),
                 count = as.integer(tab[, 3])),
            names = c("a", "b", "count"), class = "data.frame",
            row.names = .set_row_names(nrow(tab)))
}

# Codes that sort as the labels do (level order for a factor), so that the
# table's rows come in label order, and a function from codes to labels.
# Whole numbers within the routine's integer range are their own codes,
# which spares hashing and copying long vectors; other labels are ranked
# among their unique values only.
label_levels <- function(x, arg, call, n = NULL) {
  plain <- (is.integer(x) || is.double(x) || is.logical(x)) && is.null(dim(x)) &&
    (is.null(n) || length(x) == n) && !anyNA(x)
  if (plain && is.factor(x)) {
    values <- factor(levels(x), levels = levels(x))
    return(list(codes = as.double(x), label = function(k) values[k]))
  }
  # as.integer() gives NA, with a warning, outside the integer range.
  if (plain && is.null(oldClass(x)) &&
      (!is.double(x) || isTRUE(all(suppressWarnings(as.integer(x)) == x)))) {
    type <- typeof(x)
    return(list(codes = x, label = function(k) {
      storage.mode(k) <- type
      k
    }))
  }
  codes <- as_label_codes(x, arg, call, n = n)
  first <- x[!duplicated(codes)]
  names(first) <- NULL
  values <- sort(first)
  list(codes = as.double(match(first, values)[codes]), label = function(k) values[k])
}
