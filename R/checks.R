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

# What a value is, for "..., not WHAT." in messages.
describe <- function(x) {
  if (is.null(x)) return("NULL")
  if (inherits(x, "dist")) return(sprintf("a `dist` object of size %d", attr(x, "Size")))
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

# Stops when one of the named arguments of the calling function was not
# given, instead of R's error from deep inside a check.
check_given <- function(args, call, env = parent.frame()) {
  for (arg in args) {
    if (eval(call("missing", as.name(arg)), env)) {
      abort(arg, "must be given", "missing", call = call)
    }
  }
}

# A numeric data matrix with observations in rows, from a matrix or a data
# frame of numeric columns, with every value finite. `d_hint`: the caller
# also takes distances as `d`, where a `dist` given as data belongs.
as_data_matrix <- function(x, arg = "x", call = user_call(), finite = TRUE,
                           d_hint = FALSE) {
  if (inherits(x, "dist")) {
    abort(arg, "must be a numeric matrix or a data frame of numeric columns",
          describe(x), detail = if (d_hint) "give distances as `d =`", call = call)
  }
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
  if (finite && !all(is.finite(x))) {
    bad <- which(!is.finite(x))[1]
    abort(arg, "must hold finite values only",
          detail = sprintf("row %d, column %d is %s", row(x)[bad], col(x)[bad],
                           format(x[bad])), call = call)
  }
  if (!is.double(x)) storage.mode(x) <- "double"
  x
}

check_count <- function(k, arg = "k", min = 1, call = user_call()) {
  ok <- is.numeric(k) && length(k) == 1 && !is.na(k) && k >= min &&
    k == trunc(k)
  if (!ok) {
    abort(arg, sprintf("must be a single whole number of at least %d", min),
          describe(k), call = call)
  }
  as.integer(min(k, .Machine$integer.max))
}

# Labels as integer codes 1, 2, ... in order of first appearance (the
# indices only compare labels for equality, so codes score the same).
as_label_codes <- function(x, arg, call = user_call(), n = NULL) {
  if (!(is.atomic(x) && is.null(dim(x))) || is.null(x) || is.complex(x) ||
      is.raw(x)) {
    abort(arg, "must be a vector of labels (numeric, integer, factor or character)",
          describe(x), call = call)
  }
  check_length(x, n, arg, call)
  if (anyNA(x)) {
    abort(arg, "must not contain NA",
          detail = sprintf("element %d is NA", which(is.na(x))[1]), call = call)
  }
  if (is.factor(x)) x <- as.character(x)
  match(x, unique(x))
}

check_length <- function(x, n, arg, call) {
  if (!is.null(n) && length(x) != n) {
    abort(arg, sprintf("must have one label per observation (%d)", n),
          length(x), call = call)
  }
}

# Distances as the indices read them, in place: a square double matrix or
# a `dist` object with one row and column per label, checked in one pass in
# C++ (finite, non-negative, and a matrix symmetric up to rounding:
# |d[i, j] - d[j, i]| <= 1e-12 * max(1, d[i, j], d[j, i])). Neither is
# copied; an integer one is turned into doubles once, a data frame into a
# matrix.
as_distance_matrix <- function(d, n, arg = "d", call = user_call()) {
  if (is.data.frame(d)) d <- as.matrix(d)
  if (inherits(d, "dist")) {
    size <- attr(d, "Size")
    ok <- is.numeric(d) && is.numeric(size) && length(size) == 1 &&
      length(d) == size * (size - 1) / 2
    side <- size
  } else {
    ok <- is.matrix(d) && is.numeric(d) && nrow(d) == ncol(d)
    side <- nrow(d)
  }
  if (!ok) {
    abort(arg, "must be a square numeric matrix or a `dist` object", describe(d),
          call = call)
  }
  if (side != n) {
    abort(arg, sprintf("must have one row and column per label (%d)", n), side,
          call = call)
  }
  if (!is.double(d)) storage.mode(d) <- "double"
  bad <- check_distances(d)
  if (!is.null(bad)) {
    entry <- function(i, j) {
      v <- if (is.matrix(d)) d[i, j] else d[[n * (j - 1) - j * (j - 1) / 2 + i - j]]
      sprintf("entry [%d, %d] is %s", i, j, format(v, digits = 15))
    }
    if (bad[1] == 1) {
      abort(arg, "must hold finite, non-negative distances",
            detail = entry(bad[2], bad[3]), call = call)
    }
    abort(arg, "must be symmetric",
          detail = paste(entry(bad[2], bad[3]), "but", entry(bad[3], bad[2])),
          call = call)
  }
  d
}

# Stops before an allocation of `bytes` that the memory available cannot
# hold (MemAvailable of /proc/meminfo, where there is one), naming `arg`:
# "`arg` RULE; WHAT would need B and A are available; DETAIL."
check_memory <- function(bytes, call, arg = "x",
                         rule = "is too large for the memory available",
                         what = "this", detail = NULL, meminfo = "/proc/meminfo") {
  avail <- available_memory(meminfo)
  if (is.na(avail) || bytes <= avail) return(invisible())
  gib <- function(b) sprintf("%.1f GiB", b / 2^30)
  abort(arg, rule,
        detail = paste0(what, " would need ", gib(bytes), " and ", gib(avail),
                        " are available", if (!is.null(detail)) "; ", detail),
        call = call)
}

# The same for an n x n matrix of doubles.
check_matrix_memory <- function(n, call, detail = distance_matrix_detail,
                                meminfo = "/proc/meminfo") {
  rows <- formatC(n, format = "d", big.mark = ",")
  check_memory(8 * as.double(n)^2, call, "x",
               "has too many rows for a distance matrix in memory",
               paste(rows, "x", rows, "distances"), detail, meminfo)
}

distance_matrix_detail <- paste(
  "silhouette_width(), dunn_index() and nearest_neighbours() take the data",
  "as `x =` and need no distance matrix; cluster_validity() needs one only",
  "for the hierarchical and PAM clusterings it makes itself")

# Bytes of memory available, or NA when the system does not say.
available_memory <- function(meminfo = "/proc/meminfo") {
  if (!file.exists(meminfo)) return(NA_real_)
  line <- grep("^MemAvailable:", readLines(meminfo, warn = FALSE), value = TRUE)
  if (length(line) != 1) return(NA_real_)
  1024 * as.double(sub("^MemAvailable:[[:space:]]*([0-9]+).*$", "\\1", line))
}
