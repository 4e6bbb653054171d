#' Gower's distance with variable types and weights
#'
#' Gower's distance as `cluster::daisy(x, metric = "gower", type =, weights
#' =)` computes it, for use as the `metric` of every function that takes
#' one: [distance_matrix()], [silhouette_width()], [dunn_index()],
#' [nearest_neighbours()], [cluster_validity()] and the others.
#' `metric = "gower"` is `metric = gower_metric()`. The distance of two
#' observations is the weighted mean sum_k w_k d_k / sum_k w_k of the
#' dissimilarities d_k of the variables both hold (and, for an asymmetric
#' binary variable, where not both are 0), in daisy's order, so the bits are
#' daisy's.
#'
#' @section Types:
#' Without a `type`, as in daisy: a numeric column is interval scaled,
#' |x_k - y_k| / R_k with R_k its range over all rows; an ordered factor the
#' same on the codes of its levels; a factor is 0 when equal, else 1; a
#' logical column is asymmetric binary. A numeric column of 0 and 1 stays
#' interval scaled, which gives the numbers of a symmetric binary variable
#' (daisy warns of such columns from 10 rows on; here nothing is said):
#' name it in `asymm` for the joint zeros not to count. `type` changes
#' these, naming columns as daisy does:
#' * `asymm`: asymmetric binary, 0 when equal, 1 when not, and left out
#'   where both are 0 (absent). For a numeric column of 0, 1 and `NA`, a
#'   logical one, or a factor of at most two levels (the first one 0).
#' * `symm`: symmetric binary, 0 when equal, else 1, for the same columns.
#'   A logical column named here is symmetric.
#' * `ordratio`: ordinal ratio, replaced by the ranks of its values, then
#'   interval scaled. As in daisy, the columns named here are ranked
#'   together: their values share one set of ranks.
#' * `logratio`: log-ratio, replaced by its base-10 logarithm, then
#'   interval scaled; for numeric columns of positive values only.
#'
#' Where the weights of the variables that two observations have in common
#' add up to 0.5 or less, daisy gives `NA` (its test for "no variable in
#' common" assumes weights of 1); here the distance is the weighted mean
#' whenever they add up to more than 0. A column of weight 0 counts for
#' nothing, as in daisy.
#'
#' @param type A named list, as daisy's `type`: elements `asymm`, `symm`,
#'   `ordratio` and `logratio` (any of them), each the names or the numbers
#'   of columns of the data; no column may be named twice. See Types.
#' @param weights `NULL` (every column weighs 1), a single weight for every
#'   column, or one per column of the data: finite numbers of at least 0,
#'   one of them above 0.
#' @param stand `TRUE` or `FALSE`, as daisy's `stand`, which daisy ignores
#'   for Gower's distance: the columns are always scaled by their ranges.
#'   It changes nothing, and is taken so that a call of daisy carries over.
#' @return An object of class `gower_metric`: a list of `type` (the names or
#'   numbers as given), `weights` and `stand`, checked against the data when
#'   it is used.
#' @references Gower, J. C. (1971). A general coefficient of similarity and
#'   some of its properties. *Biometrics*, 27(4), 857-871.
#'   \doi{10.2307/2528823}
#'
#'   Kaufman, L. and Rousseeuw, P. J. (1990). *Finding Groups in Data: An
#'   Introduction to Cluster Analysis*. Wiley.
#' @seealso `cluster::daisy()`, [distance_matrix()].
#' @examples
#' x <- data.frame(size = c(1, 10, 100, 1000), smoker = c(0, 0, 1, 1),
#'                 colour = factor(c("red", "red", "blue", "green")))
#' distance_matrix(x, metric = gower_metric(type = list(asymm = "smoker",
#'                                                      logratio = "size")))
#' distance_matrix(x, metric = gower_metric(weights = c(1, 2, 0.5)))
#' silhouette_width(c(1, 1, 2, 2), x = x, metric = gower_metric(type = list(asymm = 2)))
#' @export
gower_metric <- function(type = list(), weights = NULL, stand = FALSE) {
  call <- sys.call()
  check_gower_type(type, call)
  if (!is.null(weights)) {
    if (!(is.numeric(weights) && is.null(dim(weights)) && length(weights) > 0 &&
          all(is.finite(weights)) && all(weights >= 0) && any(weights > 0))) {
      abort("weights", "must be NULL or finite numbers of at least 0, one of them above 0",
            describe(weights), call = call)
    }
    weights <- as.double(unname(weights))
  }
  if (!(is.logical(stand) && length(stand) == 1 && !is.na(stand))) {
    abort("stand", "must be TRUE or FALSE", describe(stand), call = call)
  }
  structure(list(type = type, weights = weights, stand = stand), class = "gower_metric")
}

#' @export
print.gower_metric <- function(x, ...) {
  cat("Gower's metric")
  for (kind in names(x$type)) cat(sprintf("; %s: %s", kind, paste(x$type[[kind]], collapse = ", ")))
  if (!is.null(x$weights)) cat("; weights:", format(x$weights))
  cat("\n")
  invisible(x)
}

gower_kinds <- c("asymm", "symm", "ordratio", "logratio")

gower_kind_names <- c(factor = "a factor", ordered = "an ordered factor", logical = "logical")

# `type` as daisy takes it, short of the data: a named list of the four
# kinds, each names (no NA, none empty) or whole numbers of at least 1.
check_gower_type <- function(type, call) {
  if (!is.list(type) || is.data.frame(type) ||
      length(type) && (is.null(names(type)) || anyNA(names(type)) ||
                         any(!names(type) %in% gower_kinds) || anyDuplicated(names(type)))) {
    known <- names(type)[!names(type) %in% gower_kinds]
    abort("type", sprintf("must be a list named by %s, each once",
                          paste0("\"", gower_kinds, "\"", collapse = ", ")),
          if (is.list(type) && length(known)) sprintf("an element named \"%s\"", known[1])
          else describe(type), call = call)
  }
  for (kind in names(type)) {
    cols <- type[[kind]]
    ok <- (is.character(cols) && !anyNA(cols) && all(nzchar(cols))) ||
      (is.numeric(cols) && all(is.finite(cols)) && all(cols >= 1) && all(cols == round(cols)))
    if (!ok || length(cols) == 0 || !is.null(dim(cols))) {
      abort(paste0("type$", kind), "must be names or numbers (of at least 1) of columns",
            describe(cols), call = call)
    }
  }
}

# The columns of each kind of `type` as numbers 1..p of data whose columns
# are `names`, each column of one kind at most.
gower_columns <- function(type, names, p, call) {
  out <- lapply(stats::setNames(nm = names(type)), function(kind) {
    cols <- type[[kind]]
    j <- if (is.character(cols)) match(cols, names) else as.integer(cols)
    bad <- which(is.na(j) | j > p)
    if (length(bad)) {
      abort(paste0("type$", kind), sprintf("must name columns of `x`, which has %d", p),
            describe(cols[bad[1]]), call = call)
    }
    j
  })
  all <- unlist(out, use.names = FALSE)
  twice <- all[duplicated(all)]
  if (length(twice)) {
    col <- if (!is.null(names)) sprintf("`%s`", names[twice[1]]) else twice[1]
    abort("type", "must name each column once", sprintf("column %s twice", col), call = call)
  }
  out
}

# The types (GowerType) of the columns of `x` as `type` (gower_columns())
# sets them, `kind` being the class of each column ("numeric", "factor",
# "ordered" or "logical") and `raw` the data before data.matrix(): the
# binary columns checked as daisy checks them, the log-ratio ones for
# numbers above 0.
gower_column_types <- function(raw, kind, cols, call) {
  types <- c(numeric = 0L, ordered = 0L, factor = 1L, logical = 2L)[kind]
  column_name <- function(j) if (!is.null(names(raw))) sprintf("`%s`", names(raw)[j]) else j
  for (b in intersect(c("asymm", "symm"), names(cols))) {
    for (j in cols[[b]]) {
      v <- raw[[j]]
      ok <- if (is.factor(v)) nlevels(v) <= 2 else is.logical(v) || all(v %in% c(0, 1, NA))
      if (!ok) {
        abort(paste0("type$", b), "must name binary columns (0, 1 and NA; logical; factors of at most 2 levels)",
              detail = sprintf("column %s is %s", column_name(j),
                               if (is.factor(v)) sprintf("a factor of %d levels", nlevels(v))
                               else "numeric, not 0 or 1 throughout"), call = call)
      }
    }
  }
  for (j in cols$logratio) {
    v <- raw[[j]]
    if (kind[j] != "numeric" || any(v <= 0, na.rm = TRUE)) {
      abort("type$logratio", "must name numeric columns of values above 0",
            detail = sprintf("column %s is %s", column_name(j),
                             if (kind[j] != "numeric") gower_kind_names[[kind[j]]] else "not above 0 throughout"),
            call = call)
    }
  }
  types[cols$symm] <- 1L
  types[cols$asymm] <- 2L
  types[cols$ordratio] <- 0L
  unname(types)
}

# The matrix of data.matrix() as daisy transforms it before scaling: the
# ordinal-ratio columns by the ranks of their values, all of them
# together; the log-ratio ones by their base-10 logarithms.
gower_transform <- function(x, cols) {
  if (length(cols$ordratio)) {
    x[, cols$ordratio] <- unclass(as.ordered(x[, cols$ordratio]))
  }
  if (length(cols$logratio)) x[, cols$logratio] <- log10(x[, cols$logratio])
  x
}

# The weights of the p columns, NULL for all 1, checked against the data.
gower_weights <- function(weights, p, call) {
  if (is.null(weights) || length(weights) == p) return(weights)
  if (length(weights) == 1) return(rep(weights, p))
  abort("weights", sprintf("must be a single weight or one per column of `x` (%d)", p),
        sprintf("%d weights", length(weights)), call = call)
}
