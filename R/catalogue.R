# The catalogue of indices: every index trovaMet computes, its family
# (what it is computed from), which way it is better, the peers that
# compute it and what it needs. The families keep their own tables beside
# their code; this is where they meet.

# The facts the catalogue keeps of the indices of a family that keeps no
# table of its own.
index_info <- function(name, direction, nbclust, needs_x, family) {
  data.frame(name = name, direction = direction, clustercrit = FALSE, nbclust = nbclust,
             needs_x = needs_x, family = family, stringsAsFactors = FALSE)
}

# One row per index: name, family, direction ("max", "min" or "rule": a
# rule of differences or a test, see choose_k()), clustercrit, nbclust
# (whether that peer computes it), needs_x (whether it needs coordinates
# rather than distances alone).
index_catalogue <- function() {
  family <- function(info, name) {
    info <- info[c("name", "direction", "clustercrit", "nbclust", "needs_x")]
    info$family <- name
    info
  }
  out <- rbind(family(scatter_index_info, "scatter"),
               family(pairwise_index_info, "pairwise"),
               consecutive_index_info(), connectivity_index_info(), bios_index_info(),
               stability_index_info(), dbcv_index_info(), mixture_index_info(),
               family(external_index_info, "external"))
  out <- out[!duplicated(out$name), , drop = FALSE]
  # The columns of a validity table come in this order: the indices of
  # the default table first, as they always did, then the others.
  first <- match(default_indices, out$name)
  out <- out[c(first, setdiff(seq_len(nrow(out)), first)), , drop = FALSE]
  rownames(out) <- NULL
  out
}

# The indices of a validity table when `indices` is not given.
default_indices <- c("silhouette", "dunn", "calinski_harabasz", "davies_bouldin",
                     "connectivity", "adjusted_rand", "nmi", "bios")

# The indices of one clustering that internal_indices() computes.
internal_families <- c("scatter", "pairwise")

# "higher", "lower" or "rule" for each index named.
index_direction <- function(names) {
  catalogue <- index_catalogue()
  dir <- catalogue$direction[match(names, catalogue$name)]
  stats::setNames(c(max = "higher", min = "lower", rule = "rule")[dir], names)
}

# The names that `indices` asks for, groups expanded ("all",
# "clustercrit", "nbclust"), among the rows of `catalogue` (those an exported
# function can compute); unknown names are an error listing the valid
# names by family.
expand_indices <- function(indices, catalogue, call, arg = "indices") {
  if (!is.character(indices) || length(indices) == 0 || anyNA(indices)) {
    abort(arg, "must be a character vector of index names, \"all\", \"clustercrit\" or \"nbclust\"",
          describe(indices), call = call)
  }
  # The stability measures cluster the data once per column left out:
  # computed when named, never by a group.
  groups <- list(all = catalogue$name[catalogue$family != "stability"],
                 clustercrit = catalogue$name[catalogue$clustercrit],
                 nbclust = catalogue$name[catalogue$nbclust])
  bad <- setdiff(indices, c(names(groups), catalogue$name))
  if (length(bad)) {
    by_family <- split(catalogue$name,
                       factor(catalogue$family, unique(catalogue$family)))
    valid <- vapply(names(by_family), function(f) {
      sprintf("%s: %s", family_titles[[f]], paste(by_family[[f]], collapse = ", "))
    }, "")
    abort(arg, "must name indices of the catalogue, or \"all\", \"clustercrit\" or \"nbclust\"",
          describe(bad[1]), detail = paste("the valid names, by family:", paste(valid, collapse = "; ")),
          call = call)
  }
  unique(unlist(lapply(indices, function(i) groups[[i]] %||% i), use.names = FALSE))
}

family_titles <- c(scatter = "from centroids and scatter matrices (need `x`)",
                   pairwise = "from the distances",
                   consecutive = "comparing consecutive numbers of clusters",
                   neighbours = "from the nearest neighbours", bios = "by leaving one out",
                   density = "from the density of the data (need `x`)",
                   stability = "by leaving each column out (named only)",
                   mixture = "of \"mclust\" mixtures",
                   external = "comparing with `classes`")

#' Every internal index of one clustering
#'
#' Computes the internal validity indices of one clustering at once: the
#' 42 criteria of clusterCrit and the indices of NbClust that judge a
#' single clustering, each from its published definition, exactly, from
#' the data or the distances, at any size and on every core.
#'
#' The indices come in two families:
#' * from centroids and scatter matrices ([indices_scatter]), which need
#'   the data `x`: computed in one pass over it;
#' * from the distances between observations ([indices_pairwise]): from
#'   `d` when it is given, else computed on the fly from `x`, a block of
#'   rows at a time, never holding all of them.
#'
#' With `d` alone, the indices that need coordinates are left out of
#' `"all"`, and naming one is an error. The indices that compare
#' consecutive numbers of clusters ([indices_consecutive]: `kl`,
#' `hartigan`, `duda`, ...) need the clusterings at k - 1 and k + 1 and
#' come from [cluster_validity()]; those that compare with known classes
#' come from [external_indices()].
#'
#' `silhouette` is the mean silhouette width over the observations, as in
#' cluster and scikit-learn and as [silhouette_width()] gives it;
#' clusterCrit's `Silhouette` is the mean of the clusters' mean widths,
#' which weighs a small cluster as much as a large one, and NbClust's
#' scores an observation alone in its cluster 1 where cluster scores it 0
#' (see [indices_pairwise]). `gamma`, `g_plus`,
#' `tau` and `c_index` count the pairs of distances exactly where
#' clusterCrit's counts overflow (it gives a gamma above 1 on 30 of the
#' iris flowers and `-Inf` on all 150). The vignette's table maps each
#' name to clusterCrit's, NbClust's and scikit-learn's.
#'
#' An index that has a function of its own ([silhouette_width()],
#' [dunn_index()], [calinski_harabasz()], [davies_bouldin()]) gives the same
#' bits here.
#'
#' @inheritParams silhouette_width
#' @param x The data, one observation per row (a numeric matrix or a data
#'   frame of numeric columns, finite values); may be left out when `d` is
#'   given.
#' @param d The distances between the observations (a `dist` object or a
#'   square matrix, read in place), or `NULL` to compute the Euclidean
#'   distances of `x`.
#' @param metric,p The distance between observations of `x` for the
#'   indices of the distances, and the power of `"minkowski"`: any metric
#'   of [distance_matrix()], computed on the fly. The indices of centroids
#'   and scatter matrices are Euclidean by their definition, whatever the
#'   metric, and need numeric data without `NA` (they are left out for
#'   `"gower"` or incomplete data).
#' @param indices `"all"` for every index the arguments allow, the groups
#'   `"clustercrit"` or `"nbclust"` (the indices that peer computes), or a
#'   character vector of index names (and groups).
#' @param threads The number of threads, or `NULL` for the default (the
#'   option `trovaMet.threads`, else every core).
#' @inheritParams trovaMet_progress
#' @return A named double vector, one entry per index, in the order of
#'   the catalogue (for `"all"` and the groups) or of `indices`. Every
#'   entry is `NA` for a single cluster or every observation alone; an
#'   index that is undefined for the clustering (an empty set of pairs, a
#'   singular scatter matrix, with a warning) is `NA`. With noise points
#'   left out, every index is over the clustered points and the attribute
#'   `coverage` holds their share.
#' @inheritSection silhouette_width Noise points
#' @seealso [indices_scatter], [indices_pairwise], [external_indices()],
#'   [cluster_validity()] to score many clusterings; peers:
#'   `clusterCrit::intCriteria()`, `NbClust::NbClust()`.
#' @examples
#' x <- scale(iris[, 1:4])
#' l <- kmeans(x, 3, nstart = 10)$cluster
#' round(internal_indices(l, x), 4)
#' internal_indices(l, d = dist(x), indices = c("gamma", "tau", "c_index"))
#' @export
internal_indices <- function(labels, x, d = NULL, indices = "all", metric = "euclidean",
                             p = 2, threads = NULL, progress = interactive(),
                             noise = "exclude", noise_label = NULL, k = NULL) {
  call <- user_call()
  check_given("labels", call)
  labels <- cut_tree(labels, k, call)
  if (missing(x)) x <- NULL
  if (is.null(x) && is.null(d)) {
    abort(c("x", "d"), "cannot both be NULL: give the data or the distances", call = call)
  }
  resolved <- noise_labels(labels, noise, noise_label, call)
  codes <- as_label_codes(resolved$labels, "labels", call)
  n <- resolved$n
  metric <- check_metric(metric, p, call)
  if (!is.null(d)) check_metric_for_d(metric, call)
  if (!is.null(x)) {
    x <- as_metric_data(x, metric, "x", call, pairs = TRUE, d_hint = TRUE)
    if (nrow(x) != n) {
      abort("labels", sprintf("must have one label per row of `x` (%d)", nrow(x)), n,
            call = call)
    }
  }
  if (!is.null(d)) d <- as_distance_matrix(d, n, "d", call)
  threads <- check_threads(threads, call)
  progress <- check_progress(progress, call)
  catalogue <- index_catalogue()
  catalogue <- catalogue[catalogue$family %in% internal_families, , drop = FALSE]
  which <- expand_indices(indices, catalogue, call)
  # Centroids and scatter matrices are Euclidean by definition: they need
  # numbers without NA.
  numeric_x <- !is.null(x) && metric$name != "gower" && !anyNA(x)
  if (!numeric_x) {
    need <- which[catalogue$needs_x[match(which, catalogue$name)]]
    grouped <- all(indices %in% c("all", "clustercrit", "nbclust"))
    if (length(need) && !grouped && any(need %in% indices)) {
      what <- if (is.null(x)) "the data `x`, not distances alone" else
        "numeric data `x` without NA, not Gower's or incomplete data"
      abort("indices", paste("names indices that need", what),
            describe(intersect(indices, need)[1]),
            detail = paste("give `x` too, or leave out", paste(intersect(indices, need),
                                                              collapse = ", ")),
            call = call)
    }
    which <- setdiff(which, need)
  }
  x <- keep_rows(x, resolved$keep)
  d <- keep_distances(d, resolved$keep)
  if (numeric_x) check_scatter_data(x, which, "x", call)
  with_coverage(internal_scores(codes, x, d, which, threads, progress, metric), resolved)
}

# The scatter matrices sum squares of the data (NbClust's total scatter
# about the origin among them), and their eigenvalues and determinants
# need those sums finite.
check_scatter_data <- function(x, which, arg, call) {
  if (any(which %in% scatter_index_names)) check_squares(x, arg, call, "scatter matrices")
}

# The internal indices `which` of one clustering from checked codes, data
# and distances, in the order of `which`.
internal_scores <- function(codes, x, d, which, threads, progress, metric = NULL) {
  out <- stats::setNames(rep(NA_real_, length(which)), which)
  if (!length(which) || !has_defined_indices(codes)) return(out)
  scatter <- intersect(which, scatter_index_names)
  if (length(scatter)) out[scatter] <- scatter_indices(codes, x, scatter, threads)
  pairwise <- intersect(which, pairwise_index_names)
  if (length(pairwise)) {
    out[pairwise] <- pairwise_indices(codes, x = x, d = d, which = pairwise,
                                      threads = threads, progress = progress,
                                      metric = metric)
  }
  out
}

# cluster_validity()'s columns of the indices of one clustering that
# internal_indices() computes, beyond the silhouette and Dunn.
internal_family <- function() {
  indices <- setdiff(c(scatter_index_names, pairwise_index_names), c("silhouette", "dunn"))
  list(indices = indices, score = function(ctx, which) {
    values <- lapply(ctx$scored, internal_scores, x = ctx$x, d = ctx$d, which = which,
                     threads = ctx$threads, progress = ctx$progress, metric = ctx$metric)
    list(values = lapply(stats::setNames(nm = which), function(col) {
      ctx$fill(vapply(values, `[[`, 0, col))
    }))
  })
}
