# Noise points: observations a clusterer left in no cluster (dbscan's and
# hdbscan's 0, scikit-learn's -1, NA). Every function that takes labels
# reads them through here, so that one rule decides what they count as.

noise_rules <- c("exclude", "cluster", "singletons")

check_noise <- function(noise, call) {
  if (!(is.character(noise) && length(noise) == 1 && !is.na(noise) &&
        noise %in% noise_rules)) {
    abort("noise", "must be one of \"exclude\", \"cluster\" and \"singletons\"",
          describe(noise), call = call)
  }
  noise
}

# Which of `labels` are noise: NA always, and the values of `noise_label`
# (NULL: none, so that a plain 0 stays a cluster unless the user says so).
noise_points <- function(labels, noise_label, call) {
  if (!is.null(noise_label) &&
      !(is.atomic(noise_label) && is.null(dim(noise_label)) && length(noise_label) >= 1 &&
        !anyNA(noise_label))) {
    abort("noise_label", "must be NULL or one or more label values", describe(noise_label),
          call = call)
  }
  # A clustering result's own mark of noise (fit_labels()) counts as well.
  noise_label <- c(attr(labels, "noise_label"), noise_label)
  out <- is.na(labels)
  if (!is.null(noise_label)) {
    values <- if (is.factor(labels)) as.character(labels) else labels
    out <- out | values %in% noise_label
  }
  out
}

# The labels as the indices read them under `noise`, with the rows they
# keep: `keep` is NULL when every row stays (no noise, or "cluster" and
# "singletons", which relabel the noise points), else the row numbers of
# the clustered points ("exclude"). `coverage` is the share of points in a
# cluster. Noise becomes one new label ("cluster") or one new label a point
# ("singletons"); the labels are then codes 1..G in order of appearance.
resolve_noise <- function(labels, noise, noise_label, call, arg = "labels") {
  is_noise <- noise_points(labels, noise_label, call)
  m <- sum(is_noise)
  n <- length(labels)
  out <- list(labels = labels, keep = NULL, coverage = 1, noise = m, n = n)
  if (m == 0L) return(out)
  out$coverage <- (n - m) / n
  clustered <- labels[!is_noise]
  if (is.factor(clustered)) clustered <- as.character(clustered)
  if (noise == "exclude") {
    out$keep <- which(!is_noise)
    out$labels <- labels[out$keep]
    return(out)
  }
  codes <- integer(n)
  codes[!is_noise] <- match(clustered, unique(clustered))
  g <- max(0L, codes)
  codes[is_noise] <- if (noise == "cluster") g + 1L else g + seq_len(m)
  # Numbered again in order of appearance, noise among them, as
  # as_label_codes() numbers labels: "cluster" then scores the bits that
  # the noise label given as one more label scored.
  out$labels <- stats::setNames(match(codes, unique(codes)), names(labels))
  out
}

# The labels of one labelling as the indices read them: `labels` a vector
# or a clustering result (clustering_labels()), checked, one per
# observation when `n` is given, resolved under `noise` (resolve_noise()),
# with the message; `rule` is the rule, for with_coverage().
noise_labels <- function(labels, noise, noise_label, call, arg = "labels", n = NULL,
                         per = "observation") {
  noise <- check_noise(noise, call)
  labels <- clustering_labels(labels, arg, call)
  check_label_vector(labels, arg, call, n, per)
  out <- resolve_noise(labels, noise, noise_label, call, arg)
  noise_message(out, noise)
  out$rule <- noise
  out
}

# Two labellings of the same observations under `noise`: for "exclude",
# both restricted to the points that are clustered in both (`keep`), the
# coverage the share of those; else each resolved on its own.
noise_pair <- function(a, b, noise, noise_label, call) {
  noise <- check_noise(noise, call)
  a <- clustering_labels(a, "a", call)
  check_label_vector(a, "a", call)
  b <- clustering_labels(b, "b", call)
  check_label_vector(b, "b", call, n = length(a))
  either <- noise_points(a, noise_label, call) | noise_points(b, noise_label, call)
  n <- length(a)
  m <- sum(either)
  out <- list(a = a, b = b, keep = NULL, coverage = 1, noise = m, n = n, rule = noise)
  if (m > 0L) {
    out$coverage <- (n - m) / n
    if (noise == "exclude") {
      out$keep <- which(!either)
      out$a <- a[out$keep]
      out$b <- b[out$keep]
    } else {
      out$a <- resolve_noise(a, noise, noise_label, call)$labels
      out$b <- resolve_noise(b, noise, noise_label, call)$labels
    }
  }
  noise_message(out, noise)
  out
}

# An index over the clustered points says which share they are.
with_coverage <- function(value, resolved) {
  if (!is.null(resolved$keep)) attr(value, "coverage") <- resolved$coverage
  value
}

# The rows `keep` of data as as_metric_data() gives them, with what says
# how to read them (Gower's types and weights, from the ranges of all rows).
keep_rows <- function(x, keep) {
  if (is.null(keep) || is.null(x)) return(x)
  out <- x[keep, , drop = FALSE]
  for (a in c("types", "weights")) attr(out, a) <- attr(x, a)
  out
}

# The distances among the rows `keep` of a checked matrix or `dist`.
keep_distances <- function(d, keep) {
  if (is.null(keep) || is.null(d)) return(d)
  if (!inherits(d, "dist")) return(d[keep, keep, drop = FALSE])
  out <- dist_rows(d, keep)
  if (!is.null(attr(d, "Labels"))) attr(out, "Labels") <- attr(d, "Labels")[keep]
  out
}

# The message a call gives when its labels hold noise, once per call.
# `resolved` may be a list of them, one per clustering of a table.
noise_message <- function(resolved, noise) {
  if (is.null(resolved$noise)) return(clusterings_noise_message(resolved, noise))
  if (resolved$noise == 0L) return(invisible())
  what <- switch(noise,
    exclude = sprintf("left out: the indices are over the %s clustered points (coverage %.3g)",
                      format_count(resolved$n - resolved$noise), resolved$coverage),
    cluster = "scored as one more cluster (noise = \"cluster\")",
    singletons = "scored as one cluster each (noise = \"singletons\")")
  message(sprintf("%s noise point%s %s.", format_count(resolved$noise),
                  if (resolved$noise == 1) "" else "s", what))
}

clusterings_noise_message <- function(resolved, noise) {
  m <- vapply(resolved, `[[`, 0, "noise")
  if (!any(m > 0)) return(invisible())
  if (length(m) == 1L) return(noise_message(resolved[[1]], noise))
  span <- function(v) {
    v <- range(v)
    v <- vapply(unique(v), format, "", digits = 3)
    paste(v, collapse = " to ")
  }
  what <- switch(noise,
    exclude = sprintf("left out: the indices of each are over its clustered points (coverage %s)",
                      span(vapply(resolved[m > 0], `[[`, 0, "coverage"))),
    cluster = "scored as one more cluster (noise = \"cluster\")",
    singletons = "scored as one cluster each (noise = \"singletons\")")
  message(sprintf("Noise points in %d of %d clusterings (%s of %s points) %s.",
                  sum(m > 0), length(m), span(m[m > 0]), format_count(resolved[[1]]$n), what))
}
