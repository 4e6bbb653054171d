# Argument checks shared by the exported functions. Each stops with a
# message that names the argument, the rule and what was given; `call`
# is the user's call, so R reports the function they called.

describe <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.data.frame(x)) return(sprintf("a data frame with %d columns", ncol(x)))
  if (is.matrix(x)) {
    return(sprintf("a %s matrix of %d x %d", typeof(x), nrow(x), ncol(x)))
  }
  if (is.factor(x)) return(sprintf("a factor of length %d", length(x)))
  if (is.atomic(x) && length(x) == 1) {
    return(if (is.character(x)) sprintf("\"%s\"", x) else format(x))
  }
  if (is.atomic(x)) return(sprintf("a %s vector of length %d", typeof(x), length(x)))
  if (is.list(x)) return(sprintf("a list of length %d", length(x)))
  sprintf("an object of class %s", class(x)[1])
}

abort <- function(arg, rule, x, call) {
  stop(simpleError(sprintf("`%s` must be %s, not %s.", arg, rule, describe(x)),
                   call = call))
}

# A numeric data matrix with observations in rows, from a matrix or a data
# frame of numeric columns, with every value finite.
as_data_matrix <- function(x, arg = "x", call = sys.call(-1), finite = TRUE) {
  if (is.data.frame(x)) {
    ok <- vapply(x, function(col) is.numeric(col) || is.logical(col), logical(1))
    if (!all(ok)) {
      stop(simpleError(sprintf(
        "`%s` must have numeric columns only; column `%s` is %s.",
        arg, names(x)[!ok][1], class(x[[which(!ok)[1]]])[1]), call = call))
    }
    rn <- attr(x, "row.names")
    x <- as.matrix(x)
    storage.mode(x) <- "double"
    if (is.integer(rn)) rownames(x) <- NULL
  }
  if (!is.matrix(x) || !(is.numeric(x) || is.logical(x))) {
    abort(arg, "a numeric matrix or a data frame of numeric columns", x, call)
  }
  if (finite && !all(is.finite(x))) {
    bad <- which(!is.finite(x))[1]
    stop(simpleError(sprintf(
      "`%s` must hold finite values only; row %d, column %d is %s.",
      arg, row(x)[bad], col(x)[bad], format(x[bad])), call = call))
  }
  storage.mode(x) <- "double"
  x
}

check_count <- function(k, arg = "k", min = 1, call = sys.call(-1)) {
  ok <- is.numeric(k) && length(k) == 1 && !is.na(k) && k >= min &&
    k == trunc(k)
  if (!ok) abort(arg, sprintf("a single whole number of at least %d", min), k, call)
  as.integer(min(k, .Machine$integer.max))
}

# Labels as integer codes 1, 2, ... in order of first appearance (the
# indices only compare labels for equality, so codes score the same).
as_label_codes <- function(x, arg, call = sys.call(-1), n = NULL) {
  if (!(is.atomic(x) && is.null(dim(x))) || is.null(x) || is.complex(x) ||
      is.raw(x)) {
    abort(arg, "a vector of labels (numeric, integer, factor or character)",
          x, call)
  }
  if (!is.null(n) && length(x) != n) {
    stop(simpleError(sprintf(
      "`%s` must have one label per observation (%d), not %d.",
      arg, n, length(x)), call = call))
  }
  if (anyNA(x)) {
    stop(simpleError(sprintf(
      "`%s` must not contain NA; element %d is NA.", arg, which(is.na(x))[1]),
      call = call))
  }
  if (is.factor(x)) x <- as.character(x)
  match(x, unique(x))
}

# A distance matrix from a square matrix or a `dist` object, with as many
# rows as labels.
as_distance_matrix <- function(d, n, arg = "d", call = sys.call(-1)) {
  if (inherits(d, "dist") || is.data.frame(d)) d <- as.matrix(d)
  if (!is.matrix(d) || !is.numeric(d) || nrow(d) != ncol(d)) {
    abort(arg, "a square numeric matrix or a `dist` object", d, call)
  }
  if (nrow(d) != n) {
    stop(simpleError(sprintf(
      "`%s` must have one row and column per label (%d), not %d.",
      arg, n, nrow(d)), call = call))
  }
  if (anyNA(d)) {
    stop(simpleError(sprintf("`%s` must not contain NA or NaN distances.", arg),
                     call = call))
  }
  storage.mode(d) <- "double"
  d
}
