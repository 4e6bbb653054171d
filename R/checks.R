# Argument checks shared by the exported functions. Each stops with a
# message that names the argument, the rule and what was given; `call`
# is the user's call, so R reports the function they called.

# The user's call into the package, which every message names: the
# outermost frame of a function of this namespace, so that a check deep in
# the engine, or an exported function called by another, names the call
# the user made.
user_call <- function() {
  ns <- environment(user_call)
  for (i in seq_len(sys.nframe())) {
    if (identical(environment(sys.function(i)), ns)) return(sys.call(i))
  }
  NULL
}

# `a`, or `b` when `a` is NULL.
`%||%` <- function(a, b) if (is.null(a)) b else a

# What a value is, for "..., not WHAT." in messages.
describe <- function(x) {
  if (is.null(x)) return("NULL")
  if (inherits(x, "dist")) {
    size <- attr(x, "Size")
    if (is_whole_number(size)) return(sprintf("a `dist` object of size %.0f", size))
    return(sprintf("a `dist` object of length %d", length(x)))
  }
  if (is.data.frame(x)) return(sprintf("a data frame with %d columns", ncol(x)))
  if (is.matrix(x)) {
    return(sprintf("%s matrix of %d x %d", with_article(typeof(x)), nrow(x), ncol(x)))
  }
  if (is.factor(x)) return(sprintf("a factor of length %d", length(x)))
  if (is.atomic(x) && length(x) == 1) {
    return(if (is.character(x)) sprintf("\"%s\"", x) else format(x))
  }
  if (is.atomic(x)) {
    return(sprintf("%s vector of length %d", with_article(typeof(x)), length(x)))
  }
  if (is.list(x)) return(sprintf("a list of length %d", length(x)))
  sprintf("an object of class %s", class(x)[1])
}

with_article <- function(word) {
  paste(if (grepl("^[aeiou]", word)) "an" else "a", word)
}

# The one error helper. Messages read "`arg` RULE, not WHAT; DETAIL.", for
# instance "`k` must be a single whole number of at least 1, not 0."; `arg`
# may name several arguments, and `not` and `detail` may be left out.
abort <- function(arg, rule, not = NULL, detail = NULL, call) {
  msg <- paste(paste0("`", arg, "`", collapse = " and "), rule)
  if (!is.null(not)) msg <- paste0(msg, ", not ", not)
  if (!is.null(detail)) msg <- paste0(msg, "; ", detail)
  stop(simpleError(paste0(msg, "."), call = call))
}

# The data `x` as a matrix (as_data_matrix()), once the arguments `given`
# of the calling function are known to have been given.
given_data <- function(x, call, given = "x", env = parent.frame()) {
  check_given(given, call, env)
  as_data_matrix(x, "x", call)
}

# Stops when one of the named arguments of the calling function was not
# given, instead of R's error from deep inside a check.
check_given <- function(args, call, env = parent.frame()) {
  for (arg in args) {
    if (eval(call("missing", as.name(arg)), env)) {
      abort(arg, "must be given", "missing", call = call)
    }
  }
}

# A numeric data matrix with observations in rows, from a matrix, a data
# frame of numeric columns or a matrix of the Matrix package (sparse or
# dense), with at least one column and every value finite. `d_hint`: the
# caller also takes distances as `d`, where a `dist` given as data belongs.
as_data_matrix <- function(x, arg = "x", call = user_call(), finite = TRUE,
                           d_hint = FALSE) {
  if (inherits(x, "dist")) {
    abort(arg, "must be a numeric matrix or a data frame of numeric columns",
          describe(x), detail = if (d_hint) "give distances as `d =`", call = call)
  }
  if (isS4(x) && inherits(x, "Matrix")) x <- dense_matrix(x, arg, call)
  if (is.data.frame(x)) {
    ok <- vapply(x, function(col) is.numeric(col) || is.logical(col), logical(1))
    if (!all(ok)) {
      abort(arg, "must have numeric columns only",
            detail = sprintf("column `%s` is %s", names(x)[!ok][1],
                             class(x[[which(!ok)[1]]])[1]), call = call)
    }
    rn <- attr(x, "row.names")
    x <- as.matrix(x)
    storage.mode(x) <- "double"
    if (is.integer(rn)) rownames(x) <- NULL
  }
  if (!is.matrix(x) || !(is.numeric(x) || is.logical(x))) {
    abort(arg, "must be a numeric matrix or a data frame of numeric columns",
          describe(x), call = call)
  }
  # Distances between points of no coordinates would all be 0; row means
  # of no columns are NaN, as rowMeans() gives them.
  if (finite && ncol(x) == 0) abort(arg, "must have at least 1 column", 0, call = call)
  if (finite && !all(is.finite(x))) {
    abort(arg, "must hold finite values only", detail = first_not_finite(x),
          call = call)
  }
  if (!is.double(x)) storage.mode(x) <- "double"
  x
}

# A matrix of the Matrix package as a base matrix, once the memory for the
# dense copy is known to be there. as.matrix() reaches Matrix's method
# through S4 dispatch: the object's class brought its namespace along.
dense_matrix <- function(x, arg, call) {
  check_memory(8 * as.double(nrow(x)) * ncol(x), call, arg,
               "is too large to be made a dense matrix in the memory available",
               sprintf("a dense %s x %s copy", format_count(nrow(x)), format_count(ncol(x))))
  as.matrix(x)
}

# Where the first value that is not finite lies. A column of several rows
# with no finite value at all is named first: scale() turns a constant
# column into NaN, and such a column is to be dropped, not mended.
first_not_finite <- function(x) {
  ok <- is.finite(x)
  empty <- if (nrow(x) > 1) which(colSums(ok) == 0)
  if (length(empty) > 0) {
    j <- empty[1]
    name <- colnames(x)[j]
    v <- x[, j]
    what <- if (all(is.nan(v))) {
      "NaN throughout, as scale() makes a constant column"
    } else if (all(is.na(v))) {
      "NA throughout"
    } else {
      "not finite throughout"
    }
    return(sprintf("column %d%s is %s; drop it", j,
                   if (length(name) && !is.na(name) && nzchar(name)) {
                     sprintf(" (`%s`)", name)
                   } else "",
                   what))
  }
  bad <- which(!ok)[1]
  i <- (bad - 1) %% nrow(x) + 1
  sprintf("row %d, column %d is %s", i, (bad - i) %/% nrow(x) + 1, format(x[bad]))
}

# A count as an integer. Inf passes k == trunc(k), and a count beyond the
# integer range would be run or allocated as 2^31 - 1, so both stop here;
# with `cap` (a number of neighbours, capped at n - 1 anyway) a finite one
# beyond it is taken as 2^31 - 1.
check_count <- function(k, arg = "k", min = 1, call = user_call(), cap = FALSE) {
  ok <- is.numeric(k) && length(k) == 1 && !is.na(k) && k >= min &&
    k == trunc(k)
  if (!ok) {
    abort(arg, sprintf("must be a single whole number of at least %d", min),
          describe(k), call = call)
  }
  if (!is.finite(k) || (!cap && k > .Machine$integer.max)) {
    rule <- if (cap) sprintf("must be a single finite whole number of at least %d", min) else
      sprintf("must be a single whole number from %d to %s", min, format_count(.Machine$integer.max))
    abort(arg, rule, describe(k), call = call)
  }
  as.integer(min(k, .Machine$integer.max))
}

# The one conversion of labels to integer codes, after checking them. By
# default the codes 1, 2, ... follow the order of first appearance (the
# indices only compare labels for equality, so any codes score the same).
# With `sort`, a method of base::sort() ("radix" sorts characters as the C
# locale does, the same everywhere; "auto" as the session's locale, as
# table() does), code j stands for the j-th of the sorted values (a
# factor's used levels, in their order), and the result is list(codes,
# values). `own` lets whole numbers within the integer range, and a
# factor's level numbers, be their own codes (values NULL, or all the
# levels), which spares hashing and copying long vectors. `per` says what
# each label stands for in the message on a wrong length.
as_label_codes <- function(x, arg, call = user_call(), n = NULL,
                           per = "observation", sort = NULL, own = FALSE) {
  check_label_vector(x, arg, call, n, per)
  if (anyNA(x)) {
    abort(arg, "must not contain NA",
          detail = sprintf("element %d is NA", which(is.na(x))[1]), call = call)
  }
  if (is.null(sort)) {
    if (is.factor(x)) x <- as.character(x)
    return(match(x, unique(x)))
  }
  if (is.factor(x)) {
    if (own) return(list(codes = x, values = all_levels(x)))
    used <- levels(x)[levels(x) %in% as.character(x)]
    return(list(codes = match(as.character(x), used),
                values = factor(used, levels = levels(x))))
  }
  if (own && (is.integer(x) || is.double(x) || is.logical(x)) && is.null(oldClass(x)) &&
      (!is.double(x) || whole_codes(x))) {
    return(list(codes = x, values = NULL))
  }
  values <- base::sort(unique(x), method = sort)
  names(values) <- NULL
  list(codes = match(x, values), values = values)
}

# A vector of labels, one per `per` when `n` is given; NA may be among
# them (noise, see resolve_noise()).
check_label_vector <- function(x, arg, call, n = NULL, per = "observation") {
  if (!(is.atomic(x) && is.null(dim(x))) || is.null(x) || is.complex(x) ||
      is.raw(x)) {
    abort(arg, "must be a vector of labels (numeric, integer, factor or character)",
          describe(x), call = call)
  }
  if (!is.null(n) && length(x) != n) {
    abort(arg, sprintf("must have one label per %s (%d)", per, n), length(x),
          call = call)
  }
}

all_levels <- function(x) factor(levels(x), levels = levels(x))

# The labels of a clustering result that cluster_validity() also takes
# (see fit_labels()), or `labels` as given. A tree holds clusterings of
# every size: it is cut by the user, who knows how many clusters to cut it
# into. Any other object is named by its class.
clustering_labels <- function(labels, arg, call) {
  if (inherits(labels, c("hclust", "twins", "dendrogram"))) {
    abort(arg, "must be labels or a clustering result",
          sprintf("a tree of class `%s`", class(labels)[1]),
          detail = "cut it with cutree() first, as in cutree(tree, k = 3)", call = call)
  }
  fit <- fit_labels(labels, NULL, call, arg)
  if (!is.null(fit)) return(fit[[1]])
  check_clustering_object(labels, arg, call)
  labels
}

# A tree cut into `k` clusters, for the functions of one clustering; other
# labels pass as they are, and `k` is there for trees alone.
cut_tree <- function(labels, k, call, arg = "labels") {
  if (is.null(k)) return(labels)
  if (!inherits(labels, c("hclust", "twins", "dendrogram"))) {
    abort("k", sprintf("cuts a tree given as `%s`; leave it out for labels", arg),
          detail = sprintf("`%s` is %s", arg, describe(labels)), call = call)
  }
  if (length(k) != 1) {
    abort("k", "must be one number of clusters to cut the tree into", describe(k),
          call = call)
  }
  fit_labels(labels, k, call, arg)[[1]]
}

# Stops on an object that is neither labels nor a clustering result known
# to fit_labels(); plain lists and matrices get the message on labels.
check_clustering_object <- function(labels, arg, call) {
  if (is.object(labels) && !is.atomic(labels) && !is.data.frame(labels) ||
      isS4(labels)) {
    abort(arg, "must be labels or a clustering result",
          sprintf("an object of class `%s`", class(labels)[1]), call = call)
  }
}

# The indices compare clusters with each other and look inside them, so
# each is defined from 2 clusters up to n - 1 and NA otherwise; `codes` as
# as_label_codes() gives them.
has_defined_indices <- function(codes) {
  k <- max(0L, codes)
  k >= 2L && k < length(codes)
}

# Distances as the indices read them, in place: a square double matrix
# with a zero diagonal or a `dist` object with one row and column per
# label, checked in one pass in C++ (finite, non-negative, and a matrix
# symmetric up to rounding: |d[i, j] - d[j, i]| <= 1e-12 * max(1, d[i, j],
# d[j, i])). Neither is copied; an integer one is turned into doubles once,
# a data frame into a matrix. The diagonal must be zero because a matrix's
# d[i, i] would count in the mean distance to the own cluster, which a
# `dist` object has no place for.
as_distance_matrix <- function(d, n, arg = "d", call = user_call()) {
  if (is.data.frame(d)) d <- as.matrix(d)
  if (inherits(d, "dist")) {
    side <- check_dist(d, arg, call)
  } else {
    if (!(is.matrix(d) && is.numeric(d) && nrow(d) == ncol(d))) {
      abort(arg, "must be a square numeric matrix or a `dist` object", describe(d),
            detail = if (is.matrix(d) && is.numeric(d)) "give the data as `x =`",
            call = call)
    }
    side <- nrow(d)
  }
  if (side != n) {
    abort(arg, sprintf("must have one row and column per label (%d)", n), side,
          call = call)
  }
  if (!is.double(d)) storage.mode(d) <- "double"
  entry <- function(i, j) {
    v <- if (is.matrix(d)) d[i, j] else d[[n * (j - 1) - j * (j - 1) / 2 + i - j]]
    sprintf("entry [%d, %d] is %s", i, j, format(v, digits = 15))
  }
  bad <- check_distances(d)
  if (!is.null(bad)) {
    if (bad[1] == 1) {
      abort(arg, "must hold finite, non-negative distances",
            detail = entry(bad[2], bad[3]), call = call)
    }
    abort(arg, "must be symmetric",
          detail = paste(entry(bad[2], bad[3]), "but", entry(bad[3], bad[2])),
          call = call)
  }
  if (is.matrix(d)) {
    i <- which(diag(d) != 0)[1]
    if (!is.na(i)) abort(arg, "must have a zero diagonal", detail = entry(i, i), call = call)
  }
  d
}

# The number of observations of a `dist` object, once its attributes are
# known to describe its values: R's own functions take them on trust.
check_dist <- function(d, arg, call) {
  if (!is.numeric(d)) {
    abort(arg, "must be a square numeric matrix or a `dist` object", describe(d),
          call = call)
  }
  size <- attr(d, "Size")
  if (!is_whole_number(size) || size < 0) {
    abort(arg, "must have a `Size` attribute that is a single whole number",
          describe(size), call = call)
  }
  if (length(d) != size * (size - 1) / 2) {
    abort(arg, "must be a square numeric matrix or a `dist` object", describe(d),
          call = call)
  }
  labels <- attr(d, "Labels")
  if (!is.null(labels) && length(labels) != size) {
    abort(arg, sprintf("must have one of its `Labels` per observation (%s)",
                       format(size, scientific = FALSE)),
          length(labels), call = call)
  }
  as.integer(size)
}

# A count as people read it, "499,999,500,000", whatever its size.
format_count <- function(n) format(n, big.mark = ",", scientific = FALSE, trim = TRUE)

is_whole_number <- function(x) {
  is.numeric(x) && length(x) == 1 && !is.na(x) && x == trunc(x)
}

# Stops before an allocation of `bytes` that the memory available cannot
# hold (see available_memory()), naming `arg`:
# "`arg` RULE; WHAT would need B and A are available; DETAIL."
check_memory <- function(bytes, call, arg = "x",
                         rule = "is too large for the memory available",
                         what = "this", detail = NULL, files = memory_files()) {
  avail <- available_memory(files)
  if (is.na(avail) || bytes <= avail) return(invisible())
  gib <- function(b) sprintf("%.1f GiB", b / 2^30)
  abort(arg, rule,
        detail = paste0(what, " would need ", gib(bytes), " and ", gib(max(0, avail)),
                        " are available", if (!is.null(detail)) "; ", detail),
        call = call)
}

# The same for an n x n matrix of doubles.
check_matrix_memory <- function(n, call, detail = distance_matrix_detail,
                                files = memory_files()) {
  rows <- format_count(n)
  check_memory(8 * as.double(n)^2, call, "x",
               "has too many rows for a distance matrix in memory",
               paste(rows, "x", rows, "distances"), detail, files)
}

distance_matrix_detail <- paste(
  "silhouette_width(), dunn_index() and nearest_neighbours() take the data",
  "as `x =` and need no distance matrix; cluster_validity() needs one only",
  "for the hierarchical and PAM clusterings it makes itself")

# `metric` and its `p` as the user gave them, checked once by the exported
# function: list(name, p, gower), for as_metric_data() and
# distance_source(). `p` counts for "minkowski" only, as in stats::dist();
# `gower` is the gower_metric() given as `metric`, NULL for "gower".
check_metric <- function(metric, p = 2, call = user_call()) {
  gower <- if (inherits(metric, "gower_metric")) metric
  if (!is.null(gower)) metric <- "gower"
  if (!(is.character(metric) && length(metric) == 1 && !is.na(metric) &&
        metric %in% names(metric_kinds))) {
    abort("metric", sprintf("must be one of %s, or a gower_metric()",
                            paste0("\"", names(metric_kinds), "\"", collapse = ", ")),
          describe(metric), call = call)
  }
  if (!(is.numeric(p) && length(p) == 1 && !is.na(p) && p > 0 && is.finite(p))) {
    abort("p", "must be a single number above 0 and below Inf", describe(p), call = call)
  }
  list(name = metric, p = as.double(p), gower = gower)
}

# Stops when the metric is not Euclidean but distances `d` are given: the
# metric is that of the data.
check_metric_for_d <- function(metric, call) {
  if (metric$name != "euclidean") {
    abort(c("metric", "d"), "cannot both be given: a metric is computed from the data `x`",
          call = call)
  }
}

# The data as the routines read them under `metric` (check_metric()):
# numbers, observations in rows, where NA marks a missing value (left out
# of a pair's distance as stats::dist() leaves it out) except for the
# cosine and correlation distances, which take none; no infinite value,
# no column without a value. For Gower's distance, see as_gower_data().
# With `pairs`, every two rows must have a coordinate in common (else their
# distance is NA, which no index takes).
as_metric_data <- function(x, metric, arg = "x", call = user_call(), pairs = TRUE,
                           d_hint = FALSE) {
  name <- metric$name
  if (name == "gower") {
    x <- as_gower_data(x, arg, call, d_hint, metric$gower)
  } else {
    if (is.data.frame(x)) {
      fac <- vapply(x, is.factor, NA)
      if (any(fac)) {
        abort("metric", "must be \"gower\" for data with factor columns",
              describe(name), detail = sprintf("column `%s` of `%s` is a factor",
                                               names(x)[fac][1], arg), call = call)
      }
    }
    x <- as_data_matrix(x, arg, call, finite = FALSE, d_hint = d_hint)
    if (!anyNA(x) || name %in% c("cosine", "correlation")) {
      x <- as_data_matrix(x, arg, call, d_hint = d_hint)
    } else {
      check_missing_data(x, arg, call)
    }
    if (name == "cosine") {
      zero <- which(rowSums(x^2) == 0)
      if (length(zero)) {
        abort(arg, "must have no row of zeros for the cosine distance",
              detail = sprintf("row %d is 0 throughout", zero[1]), call = call)
      }
    }
    if (name == "correlation") {
      flat <- which(rowSums(x != x[, 1]) == 0)
      if (length(flat)) {
        abort(arg, "must have no constant row for the correlation distance",
              detail = sprintf("row %d is %s throughout", flat[1],
                               format(x[flat[1], 1], digits = 15)), call = call)
      }
    }
  }
  if (name %in% c("euclidean", "manhattan", "maximum", "canberra", "minkowski")) {
    check_span(x, name, arg, call)
  }
  # Columns where two zeros are nothing in common: Gower's logicals, and
  # every column for canberra (its 0 / 0 terms are left out, as are those
  # of |a| + |b| at most DBL_MIN, as stats::dist() leaves them out).
  asym <- if (name == "gower") attr(x, "types") == 2L else rep(name == "canberra", ncol(x))
  if (pairs && (anyNA(x) || any(asym))) {
    held <- !is.na(x)
    # (for canberra a value counts above DBL_MIN in size: two smaller ones
    # whose sum is above it are taken as nothing in common too, on the safe side)
    nonzero <- if (name == "canberra") abs(x) > .Machine$double.xmin else x[, asym, drop = FALSE] != 0
    pair <- first_disjoint_rows(cbind(held[, !asym, drop = FALSE], held[, asym, drop = FALSE]),
                                if (any(asym)) nonzero)
    if (!is.null(pair)) {
      tiny <- name == "canberra" && any(x[pair, ] != 0, na.rm = TRUE)
      abort(arg, "must have a value in common for every two rows",
            detail = sprintf("rows %d and %d have none%s, so their distance is NA%s",
                             pair[1], pair[2],
                             if (tiny) sprintf(" where either is above %g in size",
                                               .Machine$double.xmin)
                             else if (name == "canberra") " where either is not 0" else "",
                             if (tiny) "; canberra takes the terms of smaller values as 0 / 0: rescale `x`"
                             else ""),
            call = call)
    }
  }
  x
}

# The metrics of differences take |a - b| for two values of a column: it
# must be a double (canberra's would be Inf / Inf, NaN; the others' an
# infinite distance, which neighbours cannot be ranked by).
check_span <- function(x, metric, arg, call) {
  if (!length(x) || !(diff(suppressWarnings(range(x, na.rm = TRUE))) == Inf)) return(invisible())
  span <- suppressWarnings(apply(x, 2, max, na.rm = TRUE) - apply(x, 2, min, na.rm = TRUE))
  j <- which(span == Inf)[1]
  if (!is.na(j)) {
    v <- x[, j]
    abort(arg, paste("must not hold two values of a column whose difference is beyond the",
                     sprintf("largest double, for the %s distance", metric)),
          detail = sprintf("column %d spans from %s to %s; rescale `x`", j,
                           format(min(v, na.rm = TRUE)), format(max(v, na.rm = TRUE))),
          call = call)
  }
}

# Data with missing values: at least one column, none without a value,
# no infinite value.
check_missing_data <- function(x, arg, call) {
  if (ncol(x) == 0) abort(arg, "must have at least 1 column", 0, call = call)
  empty <- nrow(x) > 1 && any(colSums(!is.na(x)) == 0)
  if (empty || any(is.infinite(x))) {
    abort(arg, "must hold finite values only",
          detail = first_not_finite(if (empty) x else replace(x, is.na(x), 0)),
          call = call)
  }
}

# The data for Gower's distance as cluster::daisy(x, metric = "gower",
# type =, weights =) takes them, `gower` the gower_metric() (NULL for its
# defaults): a data frame of numeric, logical, factor and ordered columns
# (or a numeric matrix) made a matrix by data.matrix() (factors their codes,
# ordered ones their ranks, logicals 0 and 1), the columns of `type`
# transformed (gower_transform()), each column less its smallest value and
# divided by its range (1 where that is 0), both over all rows. Attribute
# "types" holds each column's GowerType (src/metric.h): 0 interval scaled
# (numeric, ordered, ordinal and log ratio), 1 compared for equality
# (factor, symmetric binary), 2 asymmetric binary (logical: two FALSE do
# not count); "weights" each column's weight, or none for all 1. Columns of
# weight 0 are left out: they add 0 to both sums, so the bits are the same.
as_gower_data <- function(x, arg, call, d_hint, gower = NULL) {
  if (is.data.frame(x)) {
    x <- flatten_matrix_columns(x)
    kind <- vapply(x, function(col) {
      if (is.factor(col)) return(if (is.ordered(col)) "ordered" else "factor")
      if (is.logical(col)) return("logical")
      if (is.numeric(col)) return("numeric")
      NA_character_
    }, "")
    if (anyNA(kind)) {
      j <- which(is.na(kind))[1]
      abort(arg, "must have numeric, logical, factor or ordered columns only",
            detail = sprintf("column `%s` is %s", names(x)[j], class(x[[j]])[1]),
            call = call)
    }
    raw <- x
    rn <- attr(x, "row.names")
    x <- data.matrix(x)
    if (is.integer(rn)) rownames(x) <- NULL
    storage.mode(x) <- "double"
  } else {
    x <- as_data_matrix(x, arg, call, finite = FALSE, d_hint = d_hint)
    kind <- rep("numeric", ncol(x))
    raw <- stats::setNames(lapply(seq_len(ncol(x)), function(j) x[, j]), colnames(x))
  }
  cols <- gower_columns(gower$type, colnames(x), ncol(x), call)
  type <- gower_column_types(raw, kind, cols, call)
  weights <- gower_weights(gower$weights, ncol(x), call)
  x <- gower_transform(x, cols)
  check_missing_data(x, arg, call)
  # A column without a value (possible in fewer than two rows) has no range.
  held <- colSums(!is.na(x)) > 0
  low <- rep(0, ncol(x))
  range <- rep(1, ncol(x))
  if (any(held)) {
    low[held] <- apply(x[, held, drop = FALSE], 2, min, na.rm = TRUE)
    range[held] <- apply(x[, held, drop = FALSE], 2, max, na.rm = TRUE) - low[held]
  }
  range[range == 0] <- 1
  x <- scale(x, center = low, scale = range)
  attr(x, "scaled:center") <- attr(x, "scaled:scale") <- NULL
  if (!is.null(weights) && any(weights == 0)) {
    keep <- weights > 0
    x <- x[, keep, drop = FALSE]
    type <- type[keep]
    weights <- weights[keep]
  }
  attr(x, "types") <- unname(type)
  attr(x, "weights") <- weights
  x
}

# A data frame whose matrix columns (df$m <- matrix(...)) are split into
# one column each, named as as.matrix() names them ("m.1", "m.2", or
# "m.a" after the matrix's column names): data.matrix() cannot take them.
flatten_matrix_columns <- function(x) {
  if (!any(vapply(x, is.matrix, NA))) return(x)
  cols <- lapply(names(x), function(name) {
    col <- x[[name]]
    if (!is.matrix(col)) return(stats::setNames(list(col), name))
    stats::setNames(lapply(seq_len(ncol(col)), function(j) col[, j]),
                    paste(name, colnames(col) %||% seq_len(ncol(col)), sep = "."))
  })
  structure(unlist(cols, recursive = FALSE), class = "data.frame",
            row.names = attr(x, "row.names"))
}

# Stops when the sum of the squares of the data overflows: the trace of
# their cross-product, which bounds every entry of a scatter matrix and
# every within-cluster sum of squares, so `what` can be formed when it
# passes.
check_squares <- function(x, arg, call, what) {
  if (is.finite(sum(x^2))) return(invisible())
  abort(arg, sprintf("is too large for %s: the sum of its squares overflows", what),
        detail = sprintf("its largest value in size is %s; rescale `%s`, as scale() does",
                         format(max(abs(x))), arg),
        call = call)
}

# `threads` as the user gave it, checked once by the exported function:
# NULL stays NULL, so that every process that computes takes its own
# default; a count comes back as an integer.
check_threads <- function(threads, call = user_call()) {
  if (is.null(threads)) return(NULL)
  check_count(unname(threads), "threads", 1, call)
}

# `method`: one clusterer, a built-in method's name or the user's function
# (see check_methods()).
check_method <- function(method, call, method_args = NULL) {
  check_methods(method, "method", call, several = FALSE, method_args = method_args)
}

# A seed of the resamples: the one given, else one drawn from the session's
# generator, so that set.seed() before the call repeats it.
check_seed <- function(seed, call) {
  if (is.null(seed)) return(sample.int(.Machine$integer.max, 1L))
  check_count(seed, "seed", 0, call)
}

# A share strictly between 0 and 1.
check_share <- function(x, arg, call) {
  if (!(is.numeric(x) && length(x) == 1 && !is.na(x) && x > 0 && x < 1)) {
    abort(arg, "must be a single number greater than 0 and less than 1", describe(x),
          call = call)
  }
  as.double(x)
}

# The first two rows (c(i, j), i < j) of which no column holds a value in
# both (`held`: n x p, TRUE where a value is), or NULL: over the distinct
# patterns of held values, some at a time. `nonzero` (n x q, NA where not
# held) marks the values of the last q columns of `held` that are not 0:
# asymmetric binaries, where two zeros are no value in common.
first_disjoint_rows <- function(held, nonzero = NULL) {
  n <- nrow(held)
  if (n < 2) return(NULL)
  none <- which(rowSums(held) == 0)
  if (length(none)) return(sort(c(none[1], if (none[1] == 1) 2L else 1L)))
  q <- if (is.null(nonzero)) 0L else ncol(nonzero)
  if (q) held <- cbind(held, matrix(nonzero %in% TRUE, nrow(nonzero)))
  keep <- !duplicated(held)
  first <- which(keep)
  pattern <- held[keep, , drop = FALSE] + 0
  p <- ncol(pattern) - q
  plain <- pattern[, seq_len(p - q), drop = FALSE]
  both <- pattern[, p - q + seq_len(q), drop = FALSE]
  nz <- pattern[, p + seq_len(q), drop = FALSE]
  step <- 256
  for (a0 in seq(1, nrow(pattern), by = step)) {
    a <- a0:min(nrow(pattern), a0 + step - 1)
    # Pairs held in both, where for an asymmetric column one is not 0.
    common <- tcrossprod(plain[a, , drop = FALSE], plain)
    if (q) {
      common <- common + tcrossprod(nz[a, , drop = FALSE], both) +
        tcrossprod(both[a, , drop = FALSE], nz) - tcrossprod(nz[a, , drop = FALSE], nz)
    }
    hit <- which(common == 0, arr.ind = TRUE)
    for (h in seq_len(nrow(hit))) {
      u <- a[hit[h, 1]]
      v <- hit[h, 2]
      if (u != v) return(sort(first[c(u, v)]))
      # A pattern with nothing in common with itself, in two rows or more.
      same <- which(colSums(t(held) == held[first[u], ]) == ncol(held))
      if (length(same) > 1) return(same[1:2])
    }
  }
  NULL
}
