#' BioS index of a clustering
#'
#' How consistently a clustering keeps together observations that share a
#' class, when one observation at a time is left out. For every observation
#' i and every ordered pair of distinct observations (a, b) of one class
#' among the others, it measures which share of a's cluster (in the
#' clustering of all observations) lies in b's group (in the clustering
#' made without i). The shares are averaged over the pairs of a class, over
#' the classes and over i. A class with a single member adds 0 and still
#' counts. The result lies between 0 and 1; higher is better.
#'
#' @param clusters The cluster of each observation (a vector of labels,
#'   numeric, integer, character or factor, where `NA` marks noise), or a
#'   clustering result that holds them (as for `labels` in
#'   [silhouette_width()]; cut a tree with [stats::cutree()] first).
#' @param classes The class of each observation, a vector of labels of the
#'   same length without `NA`.
#' @param loo The leave-one-out labellings: a list with one element per
#'   observation, element i labelling the other observations in their order
#'   (a vector of length `length(clusters) - 1`), as [leave_one_out()]
#'   builds it.
#' @inheritParams silhouette_width
#' @return A single number between 0 and 1. With the noise points of
#'   `clusters` left out, it is the BioS index of the clustered points
#'   alone: each leave-one-out labelling cut to them (its labels of the
#'   noise points are not read), and the attribute `coverage` holds their
#'   share. Under `"cluster"` and `"singletons"` the leave-one-out
#'   labellings are read by the same rule (`NA` and `noise_label`).
#' @inheritSection silhouette_width Noise points
#' @seealso [leave_one_out()], [cluster_validity()].
#' @examples
#' x <- scale(USArrests)[1:20, ]
#' km <- function(x) kmeans(x, centers = x[1:3, ])$cluster
#' bios_index(km(x), cutree(hclust(dist(x)), 3), leave_one_out(x, km))
#' @export
bios_index <- function(clusters, classes, loo, threads = NULL, progress = interactive(),
                       noise = "exclude", noise_label = NULL) {
  call <- user_call()
  check_given(c("clusters", "classes", "loo"), call)
  threads <- check_threads(threads, call)
  resolved <- noise_labels(clusters, noise, noise_label, call, "clusters")
  n <- resolved$n
  if (n < 2) abort("clusters", "must label at least 2 observations", n, call = call)
  check_label_vector(classes, "classes", call, n)
  if (!is.list(loo) || is.data.frame(loo) || length(loo) != n) {
    abort("loo", sprintf("must be a list of %d labellings, one per observation", n),
          describe(loo), call = call)
  }
  keep <- resolved$keep %||% seq_len(n)
  # Observation i's labelling of the others, cut to the clustered points.
  loo <- lapply(keep, function(i) {
    arg <- sprintf("loo[[%d]]", i)
    l <- loo[[i]]
    check_label_vector(l, arg, call, n - 1)
    if (is.null(resolved$keep)) {
      if (noise != "exclude") l <- resolve_noise(l, noise, noise_label, call, arg)$labels
    } else {
      l <- l[match(setdiff(keep, i), seq_len(n)[-i])]
    }
    as_label_codes(l, arg, call)
  })
  cls <- as_label_codes(classes[keep], "classes", call)
  cl <- as_label_codes(resolved$labels, "clusters", call)
  progress <- check_progress(progress, call)
  if (length(keep) < 2) return(with_coverage(NA_real_, resolved))
  with_coverage(bios_scores(list(cl), cls, loo, threads, progress, call), resolved)
}

# The BioS index of several clusterings of the same observations in one
# call, the leave-one-out steps on threads.

# The BioS index of each of m clusterings: `clusters` a list of m integer
# code vectors of the n observations, `classes` integer codes, `loo` what
# leave_one_out() returns for a cluster_fun that gives those m clusterings
# (or the one). Every value has the bits of BioSIndexCpp() on the same
# labels; the threads change only the time.
bios_scores <- function(clusters, classes, loo, threads = NULL, progress = interactive(),
                        call = user_call(), noise = NULL) {
  m <- length(clusters)
  n <- length(classes)
  loo <- lapply(seq_len(n), function(i) loo_labels(loo[[i]], m, n, i, call, noise))
  bios_indices(clusters, classes, loo, resolve_threads(threads),
               isTRUE(progress))
}

# The m leave-one-out labellings of observation i as one vector of
# (n - 1) x m integer or double labels; other labels become codes. A matrix
# of integer codes, as sapply() builds it, or a vector of them for one
# clustering, is used as it is. `noise`: list(rule, label) of the
# clusterings' noise, resolved in each (resolve_noise()) but for "exclude".
loo_labels <- function(sets, m, n, i, call, noise = NULL) {
  relabel <- !is.null(noise) && noise$rule != "exclude"
  plain <- function(l) {
    (is.integer(l) || is.double(l)) && !is.object(l) && !anyNA(l) &&
      !(relabel && any(l %in% noise$label))
  }
  shaped <- if (is.matrix(sets)) identical(dim(sets), c(n - 1L, m)) else m == 1
  if (shaped && length(sets) == (n - 1) * m && plain(sets)) return(sets)
  sets <- if (is.matrix(sets)) {
    lapply(seq_len(ncol(sets)), function(j) sets[, j])
  } else if (is.atomic(sets)) {
    list(sets)
  } else {
    as.list(sets)
  }
  if (length(sets) != m || any(lengths(sets) != n - 1)) {
    abort("cluster_fun", sprintf(
      "must return %d clusterings of %d labels on the data without observation %d",
      m, n - 1, i), call = call)
  }
  unlist(lapply(sets, function(l) {
    if (plain(l)) return(l)
    if (relabel) l <- resolve_noise(l, noise$rule, noise$label, call, "cluster_fun(x)")$labels
    as_label_codes(l, "cluster_fun(x)", call)
  }), use.names = FALSE)
}

bios_index_info <- function() {
  index_info("bios", "max", nbclust = FALSE, needs_x = FALSE, family = "bios")
}

# cluster_validity()'s BioS column, from the clusterings made again
# without each observation: by the plan of the clusterings it made, or by
# the user's `cluster_fun`.
bios_family <- function() {
  list(indices = "bios", score = function(ctx, which) {
    n <- ctx$n
    list(values = list(bios = ctx$fill(if (length(ctx$scored)) {
      message(sprintf(paste(
        "The BioS index clusters the data %d times more, once without each",
        "observation; `indices =` without \"bios\" leaves it out."), n))
      loo <- if (ctx$made_here) {
        # (by name: a table of some of the plan's clusterings reads theirs)
        all <- loo_run(matrix(seq_len(n)), reclustering(ctx$plan), isTRUE(ctx$progress),
                       "methods", ctx$call, bios_estimate(n))
        lapply(all, `[`, ctx$rows$clustering)
      } else {
        loo_run(ctx$x, remade_clusterings(ctx$cluster_fun, ctx$call, ctx$k),
                isTRUE(ctx$progress), "cluster_fun", ctx$call, bios_estimate(n))
      }
      bios_scores(ctx$codes, ctx$classes, loo, ctx$threads, ctx$progress,
                  ctx$call, ctx$noise)[ctx$defined]
    })))
  })
}

# The user's `cluster_fun` for the leave-one-out clusterings: its
# clusterings as cluster_validity() takes them, cut at `k`.
remade_clusterings <- function(cluster_fun, call, k) {
  force(cluster_fun)
  force(call)
  force(k)
  function(y) as_clusterings(cluster_fun(y), call, k)
}

# A function for loo_run() that says, once, after the first few
# re-clusterings and a second, how long all n will take: when there are
# more than two seconds left.
bios_estimate <- function(n) {
  told <- FALSE
  function(done, seconds) {
    if (told || done < min(3, n) || seconds < 1) return(invisible())
    if (seconds * (n - done) / done < 2) return(invisible())
    told <<- TRUE
    message(sprintf("The BioS index will take about %s in all (%d of %d re-clusterings in %s).",
                    duration(seconds * n / done), done, n, duration(seconds)))
  }
}
