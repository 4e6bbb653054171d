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
  out$labels <- codes
  out
}

# The message a call gives when its labels hold noise, once per call.
noise_message <- function(resolved, noise) {
  if (resolved$noise == 0L) return(invisible())
  what <- switch(noise,
    exclude = sprintf("left out: the indices are over the %s clustered points (coverage %.3g)",
                      format_count(resolved$n - resolved$noise), resolved$coverage),
    cluster = "scored as one more cluster (noise = \"cluster\")",
    singletons = "scored as one cluster each (noise = \"singletons\")")
  message(sprintf("%s noise point%s %s.", format_count(resolved$noise),
                  if (resolved$noise == 1) "" else "s", what))
}
