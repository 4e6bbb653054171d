#' Score many clusterings of the same data
#'
#' Scores every clustering by several validity indices at once and shows
#' which number of clusters each index prefers: [print()] the table,
#' [summary()] it, [plot()] it. The clusterings are given, or made here by
#' hierarchical clustering, k-means and PAM for each number of clusters in
#' `k`. With known `classes`, external indices compare each clustering with
#' them, and the BioS index measures how well it keeps the classes together
#' when each observation in turn is left out. Distances are computed once
#' and shared by all clusterings.
#'
#' The indices, and which way is better:
#' * `silhouette`, the mean silhouette width ([silhouette_width()]), and
#'   `dunn`, the Dunn index ([dunn_index()]), from the distances: higher
#'   is better;
#' * `calinski_harabasz` ([calinski_harabasz()], higher is better),
#'   `davies_bouldin` ([davies_bouldin()], lower is better) and
#'   `connectivity` ([connectivity()], lower is better), from the data `x`;
#' * with `classes`: `adjusted_rand` ([adjusted_rand_index()]), `nmi`
#'   ([normalized_mutual_info()]) and `bios` ([bios_index()]), all higher
#'   is better.
#'
#' By default all of them are computed that the arguments allow: those
#' from `x` when it is given, `adjusted_rand` and `nmi` when `classes` is
#' given, and `bios` when `classes` is given, the clusterings can be made
#' again without each observation (they are made here, or `cluster_fun` is
#' given) and there are at most 200 observations. `indices` chooses them.
#'
#' Beyond these eight, `indices = "all"` computes every index of the
#' catalogue that the arguments allow (about 60: see [internal_indices()],
#' [indices_scatter], [indices_pairwise], [indices_consecutive] and
#' [external_indices()]); `"clustercrit"` and `"nbclust"` the indices that
#' those packages compute, under trovaMet's names. The indices that
#' compare consecutive numbers of clusters (`kl`, `hartigan`, `duda`,
#' `pseudot2`, `beale`, `frey`, `sdindex`) come from the clusterings of
#' one method at k - 1, k and k + 1: when the clusterings are made here,
#' those at one cluster fewer than the smallest `k` and one more than the
#' largest are made too, as NbClust makes them, but not shown as rows;
#' for given clusterings they come from the rows of the same method, and
#' are `NA` where the neighbour is missing. clValid's stability measures
#' `apn`, `ad`, `adm` and `fom` ([stability_measures()], lower is better)
#' cluster the data once more per column left out: they are computed for
#' clusterings made here when `indices` names them, never by a group.
#' [print()] shows eight index
#' columns and names the others; `print(v, indices = "all")` shows them
#' all.
#'
#' The BioS index costs far more than the others: it clusters the data
#' once more without each observation, n times the work of making the
#' clusterings (for 342 observations and three methods with 2 to 12
#' clusters, about two minutes against half a second). A message says so
#' before it starts and, after the first few re-clusterings, how long it
#' will take in all (under a plan of several workers, only with `progress`
#' on, whose steps come back from them); above 200 observations it is left out unless
#' `indices` names it, and a message says how to ask for it. Leave it out
#' with an `indices` that does not name `"bios"`, and silence the messages
#' with [suppressMessages()].
#'
#' No index is defined for a clustering with a single cluster or with every
#' observation alone (fewer than 2 or more than n - 1 clusters): such a row
#' holds `NA` for every index but `adjusted_rand` and `nmi`, which compare
#' labellings and stay defined, and [summary()] and [plot()] skip it.
#'
#' When `clusterings` is missing and no `cluster_fun` is given, the
#' clusterings are made for every number of clusters in `k` by each of
#' `methods`, named `"hclust 2"`, `"kmeans 2"`, ...:
#' * `"hclust"`: [stats::hclust()] on the distances with the linkage
#'   `hclust_method`, cut by [stats::cutree()]. The default, Ward's
#'   minimum-variance linkage `"ward.D2"`, makes compact clusters as
#'   k-means does, where average linkage tends to split off outliers as
#'   clusters of their own;
#' * `"kmeans"`: [stats::kmeans()] on `x` (Hartigan-Wong, `nstart` random
#'   starts, at most 50 iterations), every run seeded with `seed` on R's
#'   default generator (Mersenne-Twister), whichever generator is in use;
#'   when `seed` is `NULL` it is drawn once from R's random number
#'   generator, so [set.seed()] before the call makes the results
#'   repeatable. The user's random stream is otherwise left as it was;
#' * `"pam"`: `cluster::pam()` on the distances, with its default BUILD
#'   and SWAP steps (needs the package cluster).
#'
#' Above 10,000 observations (`options(trovaMet.direct_max =)`), or where
#' the distances do not fit in memory, the clusterings are made from the
#' data `x` without the distances of every pair: `"hclust"` with the
#' linkages `"ward.D2"`, `"single"`, `"centroid"` and `"median"` by
#' `fastcluster::hclust.vector()` (the same merges as [stats::hclust()]
#' for `"ward.D2"` and `"single"`, up to ties; its `"centroid"` and
#' `"median"` are the distances of the clusters' centroids, the merges of
#' [stats::hclust()] on the squared distances, where below that size
#' [stats::hclust()] works on the distances themselves), and `"pam"` by
#' `cluster::clara()` (50 samples of 40 + 2k observations, PAM's medoids
#' of the best; a message says that it ran). The other linkages need the
#' distances and stop before computing them when they do not fit.
#'
#' The leave-one-out clusterings that the BioS index needs are then made
#' the same way, on the distances among the other observations, as
#' [leave_one_out()] does, so on the workers of the current
#' [future::plan()]. An error while they are made names `methods` and
#' what was being clustered, as one in `cluster_fun` names `cluster_fun`.
#'
#' Trees and medoids need the distances of every pair of observations:
#' they are computed once on `threads` (with a progress bar when
#' `progress` is on; Ctrl-C stops them within a second) and held as a
#' `dist`, n (n - 1) / 2 numbers (1.6 GB for 20,000 observations), which
#' [stats::hclust()] and `cluster::pam()` copy once more. When that does
#' not fit in the memory available, the call stops before computing
#' anything; `methods = "kmeans"`, or clusterings made elsewhere, need no
#' distances held (see [silhouette_width()]). The tree itself is built by
#' the Fortran code of [stats::hclust()], which Ctrl-C cannot interrupt.
#'
#' @param x The data, one observation per row (a numeric matrix or a data
#'   frame of numeric columns, finite values or `NA`; for `metric = "gower"`
#'   also logical, factor and ordered columns), or `NULL` when `d` is given.
#' @param clusterings The clusterings to score: a list of label vectors, a
#'   matrix or data frame with one clustering per column (as
#'   `stats::cutree(h, k = 2:8)` returns it), a single label vector, or
#'   clustering results: a `kmeans` object (its `cluster`), a `pam`,
#'   `clara` or `fanny` object from cluster (its `clustering`), or an
#'   `hclust` tree (or an `agnes` or `diana` one), cut at each of `k`; a
#'   list may mix them. Each must have one label per observation and no
#'   `NA`. When missing, `cluster_fun(x)` supplies them, or, without
#'   `cluster_fun`, they are made by `methods`.
#' @param d The distances between the observations (a square matrix or a
#'   `dist` object), to use instead of the distances of `x` under `metric`;
#'   `x` may then be left out.
#' @param classes Known classes of the observations (a label vector), for
#'   the external indices.
#' @param cluster_fun A function that clusters a data set the way
#'   `clusterings` was made: given data with observations in rows, it
#'   returns clusterings in the same form and order as `clusterings`. It is
#'   called once on the data without each observation (see
#'   [leave_one_out()]) for the BioS index. An error in it stops the call
#'   with its message and what it was clustering: "`cluster_fun` failed
#'   on the data `x`: ..." or "... on the data without observation 17:
#'   ...".
#' @param k The numbers of clusters, whole numbers from 2 to n - 1, used
#'   when the clusterings are made here or an `hclust` tree is cut.
#' @param methods The clustering methods used when the clusterings are made
#'   here: one or more of `"hclust"`, `"kmeans"` and `"pam"`.
#' @param indices The indices to compute: `NULL` for the eight above (those
#'   the arguments allow), `"all"` for every index of the catalogue that
#'   the arguments allow, `"clustercrit"` or `"nbclust"` for those of the
#'   peer, or a character vector of index names (groups may be among them).
#' @param neighbours The number of nearest neighbours for `connectivity`, a
#'   single whole number of at least 1.
#' @param metric,p The distance between observations of `x` and its power
#'   (see [distance_matrix()]), for the trees, the medoids, the silhouette,
#'   Dunn and connectivity; k-means and the centroid indices
#'   (Calinski-Harabasz, Davies-Bouldin) are Euclidean by their definition:
#'   with `"gower"` or missing values in `x` those indices are left out and
#'   `methods` may not hold `"kmeans"`.
#' @param hclust_method The linkage of `"hclust"`, one of the `method`s of
#'   [stats::hclust()].
#' @param nstart The number of random starts of `"kmeans"`, a single whole
#'   number of at least 1.
#' @param seed The seed of every `"kmeans"` run, a single whole number of
#'   at least 0, or `NULL` to draw one from R's random number generator.
#' @param threads The number of threads for the distance computations, the
#'   neighbours and the BioS index, or `NULL` for the default.
#' @param progress Whether to show progress bars for the long steps (the
#'   distances, the neighbours, the leave-one-out clusterings and the BioS
#'   index).
#' @return A data frame of class `cluster_validity`, one row per
#'   clustering, with the columns `clustering` (its name), `method` (the
#'   method that made it, or for given clusterings their name without a
#'   number at its end, such as `"km"` for `"km3"`), `k` (the number of
#'   clusters asked for or cut at, else the number of clusters), `clusters`
#'   (the number of clusters), `singletons` (clusters of one observation) and
#'   one numeric column per index computed, in the order `silhouette`,
#'   `dunn`, `calinski_harabasz`, `davies_bouldin`, `connectivity`,
#'   `adjusted_rand`, `nmi`, `bios`, then the others of the catalogue. Its
#'   attribute `critical`, when the consecutive indices are computed, holds
#'   NbClust's critical values of `duda`, `pseudot2` and `beale` for each
#'   row (a data frame with the column `clustering`), which [choose_k()]
#'   reads. Its attributes `n` and `clusterings`
#'   hold the number of observations and the clusterings scored, as a named
#'   list of integer codes 1, 2, ... (in order of first appearance). Rows
#'   and columns taken with `[` stay such a table while they keep
#'   `clustering` and `clusters`; other subsets are plain data frames.
#' @inheritSection silhouette_width Large data and several machines
#' @references Each index's own page gives its paper; see also Handl, J.,
#'   Knowles, J. and Kell, D. B. (2005). Computational cluster validation in
#'   post-genomic data analysis. *Bioinformatics*, 21(15), 3201-3212.
#'   \doi{10.1093/bioinformatics/bti517}
#' @seealso [cluster_validity_methods] for `summary()` and `plot()`; the
#'   indices one at a time: [silhouette_width()], [dunn_index()],
#'   [calinski_harabasz()], [davies_bouldin()], [connectivity()],
#'   [adjusted_rand_index()], [normalized_mutual_info()], [bios_index()];
#'   peers: `clValid::clValid()`, `fpc::cluster.stats()`,
#'   `clusterCrit::intCriteria()`, `factoextra::fviz_nbclust()`.
#' @examples
#' x <- scale(USArrests)
#' v <- cluster_validity(x, k = 2:6, methods = c("hclust", "kmeans"))
#' v
#' summary(v)
#' # Given clusterings, with known classes.
#' y <- scale(iris[, 1:4])
#' cluster_validity(y, hclust(dist(y), "ward.D2"), k = 2:4, classes = iris$Species)
#' @export
cluster_validity <- function(x = NULL, clusterings, d = NULL, classes = NULL,
                             cluster_fun = NULL, k = 2:8,
                             methods = c("hclust", "kmeans", "pam"),
                             indices = NULL, neighbours = 10, metric = "euclidean",
                             p = 2, hclust_method = "ward.D2", nstart = 10,
                             seed = NULL, threads = NULL, progress = interactive()) {
  call <- user_call()
  if (!is.null(cluster_fun) && !is.function(cluster_fun)) {
    abort("cluster_fun", "must be a function or NULL", describe(cluster_fun),
          call = call)
  }
  threads <- check_threads(threads, call)
  if (is.null(x) && is.null(d)) {
    abort(c("x", "d"), "cannot both be NULL: give the data or the distances",
          call = call)
  }
  metric <- check_metric(metric, p, call)
  if (!is.null(x)) x <- as_metric_data(x, metric, "x", call, d_hint = TRUE)
  if (!is.null(d)) check_metric_for_d(metric, call)
  # Centroids and k-means are Euclidean on numbers by their definition.
  euclidean_x <- !is.null(x) && metric$name != "gower" && !anyNA(x)
  n <- if (is.null(x)) attr(d, "Size") %||% NROW(d) else nrow(x)
  if (!is.null(d)) d <- as_distance_matrix(d, n, "d", call)
  made_here <- missing(clusterings) && is.null(cluster_fun)
  if (missing(clusterings) && !made_here && is.null(x)) {
    abort("cluster_fun", "needs the data `x` to make the clusterings", call = call)
  }
  cls <- if (!is.null(classes)) as_label_codes(classes, "classes", call, n = n)
  named_indices <- !is.null(indices)
  indices <- check_indices(indices, c(x = !is.null(x), classes = !is.null(classes),
                                      remake = made_here || !is.null(cluster_fun) &&
                                        !is.null(x), made = made_here), call, n)
  cat <- index_catalogue()
  centroid_cols <- intersect(cat$name[cat$needs_x & cat$family != "neighbours"], indices)
  if (!is.null(x) && !euclidean_x && length(centroid_cols)) {
    if (named_indices) {
      abort("indices", sprintf("names \"%s\", which needs numeric data `x` without NA",
                               centroid_cols[1]), call = call)
    }
    indices <- setdiff(indices, centroid_cols)
  }
  neighbours <- check_count(neighbours, "neighbours", 1, call)
  if (made_here) {
    if (!euclidean_x && !is.null(x) && "kmeans" %in% methods) {
      abort("methods", "cannot hold \"kmeans\" for these data",
            detail = "k-means is Euclidean on numeric data without NA; use c(\"hclust\", \"pam\")",
            call = call)
    }
    plan <- clustering_plan(methods, k, n, x, d, hclust_method, nstart, seed,
                            threads, progress, call, metric)
    # The indices take the data, not the distances held for the trees:
    # computed again on the fly, they cost no memory, and reading the
    # `dist` cost one more copy of it (3.2 GB at 20,000 observations).
    sets <- cluster_on(function(rows) cluster_rows(plan, rows), seq_len(n), "methods",
                       "all the observations", call)
    method <- rep(intersect(clustering_methods, plan$methods), each = length(plan$k))
    asked <- rep(plan$k, length(plan$methods))
  } else {
    if (missing(clusterings)) {
      clusterings <- cluster_on(cluster_fun, x, "cluster_fun", "the data `x`", call)
    }
    sets <- as_clusterings(clusterings, call, k)
    method <- method_of(names(sets))
    asked <- attr(sets, "k")
  }
  codes <- lapply(names(sets), function(nm) {
    as_label_codes(sets[[nm]], sprintf("clusterings[[\"%s\"]]", nm), call, n = n)
  })
  defined <- vapply(codes, has_defined_indices, NA)
  scored <- codes[defined]
  fill <- function(values) {
    out <- rep(NA_real_, length(codes))
    out[defined] <- values
    out
  }
  clusters <- vapply(codes, function(l) max(0L, l), 0L)
  out <- data.frame(
    clustering = names(sets),
    method = method,
    k = ifelse(is.na(asked), clusters, asked),
    clusters = clusters,
    singletons = vapply(codes, function(l) sum(tabulate(l) == 1L), 0L),
    stringsAsFactors = FALSE
  )
  by_distance_cols <- intersect(c("silhouette", "dunn"), indices)
  if (length(by_distance_cols)) {
    by_distance <- if (length(scored)) {
      distance_scores(scored, x = if (is.null(d)) x, d = d, threads = threads,
                      progress = progress, what = by_distance_cols, metric = metric)
    }
    for (col in by_distance_cols) {
      out[[col]] <- fill(by_distance[[col]])
    }
  }
  one_by_one <- setdiff(intersect(indices, c(scatter_index_names, pairwise_index_names)),
                        by_distance_cols)
  if (length(one_by_one)) {
    values <- lapply(scored, internal_scores, x = x, d = d, which = one_by_one,
                     threads = threads, progress = progress, metric = metric)
    for (col in one_by_one) out[[col]] <- fill(vapply(values, `[[`, 0, col))
  }
  consecutive <- intersect(indices, c(consecutive_index_names, "frey"))
  critical <- NULL
  if (length(consecutive)) {
    extra <- if (made_here) neighbouring_clusterings(plan, n, call)
    by_k <- consecutive_scores(codes, method, out$k, extra, if (euclidean_x) x, d,
                               consecutive, threads, progress, metric, x)
    for (col in consecutive) out[[col]] <- by_k$values[, col]
    critical <- data.frame(clustering = out$clustering, by_k$critical,
                           stringsAsFactors = FALSE)
  }
  if ("connectivity" %in% indices) {
    out$connectivity <- fill(if (length(scored)) {
      connectivity_scores(scored, neighbour_lists(x, neighbours, threads, progress, metric))
    })
  }
  stability <- intersect(indices, stability_index_names)
  if (length(stability)) {
    st <- stability_table(x, plan$k, plan$methods, plan$hclust_method, plan$nstart,
                          plan$seed, threads, progress)
    at <- match(paste(out$method, out$k), paste(st$method, st$k))
    for (col in stability) out[[col]] <- st[[col]][at]
  }
  external <- intersect(indices, external_index_names)
  if (length(external)) {
    # The known classes are the reference of the asymmetric indices.
    values <- lapply(codes, function(cd) external_scores(cls, cd, external))
    for (col in external) out[[col]] <- vapply(values, `[[`, 0, col)
  }
  if ("bios" %in% indices) {
    out$bios <- fill(if (length(scored)) {
      message(sprintf(paste(
        "The BioS index clusters the data %d times more, once without each",
        "observation; `indices =` without \"bios\" leaves it out."), n))
      loo <- if (made_here) {
        loo_run(matrix(seq_len(n)), reclustering(plan), isTRUE(progress), "methods",
                call, bios_estimate(n))
      } else {
        loo_run(x, function(y) as_clusterings(cluster_fun(y), call, k), isTRUE(progress),
                "cluster_fun", call, bios_estimate(n))
      }
      bios_scores(codes, cls, loo, threads, progress, call)[defined]
    })
  }
  first <- names(out)[seq_len(5)]
  out <- out[c(first, intersect(index_catalogue()$name, names(out)))]
  structure(out, class = c("cluster_validity", "data.frame"), n = n,
            clusterings = stats::setNames(codes, names(sets)), critical = critical)
}

# The clusterings at one cluster fewer than the smallest k and one more
# than the largest, by each method, for the indices that compare
# consecutive numbers of clusters (as NbClust makes them); not rows of
# the table.
neighbouring_clusterings <- function(plan, n, call) {
  ks <- setdiff(c(min(plan$k) - 1L, max(plan$k) + 1L), plan$k)
  ks <- ks[ks >= 1 & ks <= n - 1]
  if (!length(ks)) return(list())
  plan$k <- ks
  sets <- cluster_on(function(rows) cluster_rows(plan, rows), seq_len(n), "methods",
                     "all the observations", call)
  lapply(sets, as_label_codes, arg = "clusterings", call = call, n = n)
}

# The consecutive indices of every row: per method, from its clusterings
# in order of k (and the neighbouring ones made for the purpose), NA
# where a method has a k twice or lacks the clustering next to it.
consecutive_scores <- function(codes, method, k, extra, x, d, which, threads, progress,
                               metric = NULL, metric_x = x) {
  values <- matrix(NA_real_, length(codes), length(which), dimnames = list(NULL, which))
  critical <- matrix(NA_real_, length(codes), 3,
                     dimnames = list(NULL, c("duda", "pseudot2", "beale")))
  extra_method <- method_of(names(extra))
  extra_k <- as.integer(sub(".* ", "", names(extra)))
  scatter <- intersect(which, consecutive_index_names)
  for (m in unique(method)) {
    rows <- which(method == m)
    sel <- extra_method == m
    ks <- c(k[rows], extra_k[sel])
    if (anyDuplicated(ks) || anyNA(ks)) next
    sets <- c(codes[rows], extra[sel])
    o <- order(ks)
    at <- match(k[rows], ks[o])
    if (length(scatter) && !is.null(x)) {
      # NbClust weighs sdindex by the dispersion at the largest k asked for.
      got <- consecutive_indices(x, sets[o], ks[o], scatter, threads,
                                 alpha_k = max(k[rows]))
      values[rows, scatter] <- got[at, scatter, drop = FALSE]
      crit <- attr(got, "critical")
      if (!is.null(crit)) critical[rows, ] <- crit[at, colnames(critical), drop = FALSE]
    }
    if ("frey" %in% which) {
      values[rows, "frey"] <- frey_indices(sets[o], ks[o], x = if (is.null(d)) metric_x,
                                           d = d, threads = threads, progress = progress,
                                           metric = metric)[at]
    }
  }
  list(values = values, critical = critical)
}

# The name of a given clustering without its number of clusters: "km3"
# and "km 3" are "km"; a bare number is "clustering".
method_of <- function(names) {
  method <- sub("[[:space:]_.=:-]*k?[[:space:]=]*[0-9]+$", "", names)
  method[!nzchar(method)] <- "clustering"
  method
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

# Above this many observations, the BioS index is left out unless asked
# for: it clusters the data once more per observation, and the cost of each
# clustering grows with n as well.
bios_default_max <- 200

# What an index needs beyond the clusterings and the distances: the data
# (coordinates), known classes, or a way to make the clusterings again
# without each observation.
index_needs <- function(cat) {
  needs <- ifelse(cat$needs_x, "x", "")
  needs[cat$family == "external"] <- "classes"
  out <- stats::setNames(as.list(needs), cat$name)
  out[!nzchar(needs)] <- list(character(0))
  out$bios <- c("classes", "remake")
  out[cat$name[cat$family == "stability"]] <- list(c("x", "made"))
  out
}

# The indices to compute, in the order of the catalogue: the default set
# when `indices` is NULL, else the names and groups it gives; a group
# takes what the arguments allow, a name that needs what is missing is an
# error.
check_indices <- function(indices, have, call, n) {
  cat <- index_catalogue()
  needs <- index_needs(cat)
  met <- function(i) all(have[needs[[i]]])
  grouped <- is.null(indices) || all(indices %in% c("all", "clustercrit", "nbclust"))
  wanted <- if (is.null(indices)) default_indices else expand_indices(indices, cat, call)
  if (grouped) {
    allowed <- Filter(met, wanted)
    if ("bios" %in% allowed && n > bios_default_max) {
      message(sprintf(paste(
        "The BioS index is left out by default above %d observations: it would",
        "cluster the data %d times more. Ask for it with `indices = c(%s)`."),
        bios_default_max, n, paste0("\"", unique(c(indices %||% allowed, "bios")), "\"",
                                    collapse = ", ")))
      allowed <- setdiff(allowed, "bios")
    }
    return(intersect(cat$name, allowed))
  }
  what <- c(x = "the data `x`", classes = "`classes`",
            remake = "`x` and `cluster_fun`, or clusterings made from `methods`",
            made = "clusterings made from `methods`")
  for (i in intersect(wanted, indices)) {
    missing_needs <- setdiff(needs[[i]], names(have)[have])
    if (length(missing_needs)) {
      abort("indices", sprintf("names \"%s\", which needs %s", i, what[[missing_needs[1]]]),
            call = call)
    }
  }
  intersect(cat$name, Filter(met, wanted))
}

`%||%` <- function(a, b) if (is.null(a)) b else a

# A named list of label vectors from a list, a matrix or data frame (one
# clustering per column), a single vector or clustering results (see
# fit_labels()); a tree gives one clustering per number of clusters in `k`.
# Its attribute `k` holds where each was cut from a tree, else NA.
as_clusterings <- function(clusterings, call, k = NULL) {
  fit <- fit_labels(clusterings, k, call)
  if (!is.null(fit)) {
    sets <- fit
  } else if (is.data.frame(clusterings)) {
    sets <- as.list(clusterings)
  } else if (is.matrix(clusterings)) {
    sets <- lapply(seq_len(ncol(clusterings)), function(j) clusterings[, j])
    names(sets) <- colnames(clusterings)
  } else if (is.list(clusterings)) {
    sets <- expand_fits(clusterings, k, call)
  } else if (is.atomic(clusterings) && length(clusterings) > 0) {
    sets <- list(clusterings)
  } else {
    abort("clusterings",
          "must be a list of label vectors, a matrix or data frame of them, one label vector or a clustering result",
          describe(clusterings), call = call)
  }
  if (length(sets) == 0) {
    abort("clusterings", "must be at least one clustering", describe(clusterings),
          call = call)
  }
  nm <- names(sets) %||% rep("", length(sets))
  nm[!nzchar(nm)] <- as.character(seq_along(sets))[!nzchar(nm)]
  names(sets) <- make.unique(nm)
  structure(sets, k = vapply(sets, function(l) attr(l, "cut") %||% NA_integer_, 0L,
                             USE.NAMES = FALSE))
}

# A list whose elements may be clustering results, each replaced by its
# label vectors: a tree named "h" gives "h 2", "h 3", ...
expand_fits <- function(sets, k, call) {
  nm <- names(sets) %||% rep("", length(sets))
  parts <- lapply(seq_along(sets), function(i) {
    fit <- fit_labels(sets[[i]], k, call)
    if (is.null(fit)) return(stats::setNames(list(sets[[i]]), nm[i]))
    names(fit) <- trimws(paste(nm[i], names(fit) %||% ""))
    fit
  })
  do.call(c, parts)
}

# Subsets stay validity tables while they keep the clusterings' names and
# sizes, which print(), summary() and plot() read; other subsets are plain
# data frames.
#' @export
`[.cluster_validity` <- function(x, ...) {
  out <- NextMethod()
  if (!is.data.frame(out)) return(out)
  if (!all(c("clustering", "clusters") %in% names(out))) {
    return(structure(out, class = "data.frame", n = NULL, clusterings = NULL))
  }
  critical <- attr(x, "critical")
  if (!is.null(critical)) critical <- critical[match(out$clustering, critical$clustering), ]
  structure(out, class = class(x), n = attr(x, "n"),
            clusterings = attr(x, "clusterings")[out$clustering], critical = critical)
}

#' @export
print.cluster_validity <- function(x, digits = 4, indices = NULL, ...) {
  n <- attr(x, "n")
  cols <- index_columns(x)
  shown <- shown_indices(x, indices, call = user_call())
  cat(sprintf("Cluster validity of %d clustering%s of %d observations\n\n",
              nrow(x), if (nrow(x) == 1) "" else "s", n))
  df <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
  print(df[c(setdiff(names(df), cols), shown)], digits = digits, row.names = FALSE, ...)
  hidden <- setdiff(cols, shown)
  if (length(hidden)) {
    line <- sprintf(paste(
      "%d more indices not shown (%s): print(v, indices = \"all\") shows them all,",
      "print(v, indices = c(...)) some, summary(v) each one's choice."),
      length(hidden), paste(utils::head(hidden, 6), collapse = ", "))
    if (length(hidden) > 6) line <- sub("\\)", ", ...)", line)
    cat("\n", paste0(strwrap(line, width = getOption("width")), "\n"), sep = "")
  }
  best <- summary.cluster_validity(x[c(setdiff(names(x), cols), shown)])
  if (nrow(best)) {
    line <- paste0("Best by ", paste0(
      best$index, c(higher = "", lower = " (lowest)", rule = " (its rule)")[best$better],
      ": ", ifelse(is.na(best$clustering), "none", best$clustering), collapse = "; "))
    wrapped <- strwrap(line, width = getOption("width"), exdent = 2)
    cat("\n", paste0(wrapped, "\n"), sep = "")
  }
  if (!is.null(n) && any(x$clusters < 2 | x$clusters > n - 1)) {
    cat("NA: no index is defined for a single cluster or for every observation alone.\n")
  }
  invisible(x)
}

# The index columns that print() and plot() show: those named by
# `indices` ("all" for every one), else at most eight, those of the
# default table first.
shown_indices <- function(x, indices, call) {
  cols <- index_columns(x)
  if (is.null(indices)) {
    return(utils::head(c(intersect(default_indices, cols), setdiff(cols, default_indices)),
                       8))
  }
  if (identical(indices, "all")) return(cols)
  if (!is.character(indices) || !length(indices) || !all(indices %in% cols)) {
    bad <- if (is.character(indices)) setdiff(indices, cols)
    abort("indices", "must name columns of the table, or be \"all\"",
          describe(if (length(bad)) bad[1] else indices), call = call)
  }
  intersect(cols, indices)
}

#' Summaries and plots of a validity table
#'
#' `summary()` tells which clustering each index prefers: the highest value
#' of the indices for which higher is better, the lowest of those for which
#' lower is better (`davies_bouldin`, `connectivity`, ...), skipping `NA`;
#' for the indices chosen by a rule of differences or a test (`kl`,
#' `hartigan`, `duda`, ..., see [choose_k()]), each method's choice by
#' that rule, joined by commas. `plot()` draws each
#' index against the number of clusters, one panel per index and one line
#' per clustering method (the `method` column), with base graphics, and
#' circles the clustering of each method that the index's rule chooses
#' (see [choose_k()]); the panels' titles shrink to fit the device.
#'
#' @param object,x A `cluster_validity` table, from [cluster_validity()].
#' @param main A title over all the panels, or `NULL` for none.
#' @param indices The index columns to draw (or to print): `NULL` for at
#'   most eight of them, those of the default table first, `"all"`, or a
#'   character vector of column names.
#' @param col,lwd,pch The colours, line widths and symbols of the methods'
#'   lines, recycled over the methods (`col = NULL`: a palette).
#' @param ... Other graphical parameters (such as `cex`, `las` or
#'   `xlim`), passed on to [graphics::plot()] for every panel by `plot()`;
#'   unused by `summary()`.
#' @return `summary()`: a data frame of class `summary.cluster_validity`
#'   with one row per index: `index`, `better` (`"higher"`, `"lower"` or
#'   `"rule"`),
#'   the preferred `clustering`, its number of `clusters` and its `value`
#'   (all `NA` when the index has no value). `plot()`: `x`, invisibly.
#' @examples
#' x <- scale(USArrests)
#' v <- cluster_validity(x, cutree(hclust(dist(x)), k = 2:6))
#' summary(v)
#' plot(v)
#' @name cluster_validity_methods
NULL

#' @rdname cluster_validity_methods
#' @export
summary.cluster_validity <- function(object, ...) {
  rows <- lapply(index_columns(object), function(col) {
    v <- object[[col]]
    better <- index_direction(col)[[1]]
    if (better == "rule") {
      # Each method's choice by the index's rule (choose_k()), joined.
      method <- object$method %||% method_of(object$clustering)
      i <- if (all(is.na(v))) integer(0) else chosen_rows(object, col, method)
      one <- if (length(i) == 1) i else NA_integer_
      return(data.frame(index = col, better = better,
                        clustering = if (length(i)) paste(object$clustering[i], collapse = ", ")
                                     else NA_character_,
                        clusters = object$clusters[one], value = v[one],
                        stringsAsFactors = FALSE))
    }
    i <- if (all(is.na(v))) NA_integer_ else best_row(v, better)
    data.frame(index = col, better = better, clustering = object$clustering[i],
               clusters = object$clusters[i], value = v[i],
               stringsAsFactors = FALSE)
  })
  out <- if (length(rows)) {
    do.call(rbind, rows)
  } else {
    data.frame(index = character(0), better = character(0), clustering = character(0),
               clusters = integer(0), value = numeric(0), stringsAsFactors = FALSE)
  }
  structure(out, class = c("summary.cluster_validity", "data.frame"))
}

#' @export
print.summary.cluster_validity <- function(x, digits = 4, ...) {
  cat("Clustering preferred by each index\n\n")
  print(as.data.frame(unclass(x), stringsAsFactors = FALSE), digits = digits,
        row.names = FALSE, ...)
  invisible(x)
}

#' @rdname cluster_validity_methods
#' @export
plot.cluster_validity <- function(x, main = NULL, col = NULL, lwd = 2, pch = 19,
                                  indices = NULL, ...) {
  cols <- shown_indices(x, indices, call = user_call())
  if (!length(cols)) return(invisible(x))
  titles <- c(silhouette = "Silhouette width", dunn = "Dunn index",
              calinski_harabasz = "Calinski-Harabasz", davies_bouldin = "Davies-Bouldin",
              connectivity = "Connectivity", adjusted_rand = "Adjusted Rand",
              nmi = "Normalized MI", bios = "BioS index")
  titles <- c(titles, stats::setNames(setdiff(cols, names(titles)),
                                      setdiff(cols, names(titles))))
  method <- x$method %||% method_of(x$clustering)
  methods <- unique(method)
  palette <- rep_len(col %||% grDevices::hcl.colors(max(2, length(methods)), "Dark 3"),
                     length(methods))
  lwd <- rep_len(lwd, length(methods))
  pch <- rep_len(pch, length(methods))
  rows <- ceiling(length(cols) / 4)
  outer <- if (!is.null(main)) 2.5 else 0
  old <- graphics::par(mfrow = c(rows, ceiling(length(cols) / rows)),
                       mar = c(4, 4, 4, 1), oma = c(0, 0, outer, 0))
  on.exit(graphics::par(old))
  # Titles shrink to the width of their panel, whatever the device's size.
  fit <- function(text, cex = 1) {
    min(cex, 0.95 * cex / max(graphics::strwidth(text, "figure", cex = cex)))
  }
  for (index in cols) {
    v <- x[[index]]
    finite <- is.finite(v)
    ylim <- if (any(finite)) range(v[finite]) else c(0, 1)
    graphics::plot(x$clusters, ifelse(finite, v, NA), type = "n", ylim = ylim,
                   xlab = "Number of clusters", ylab = titles[[index]], xaxt = "n", ...)
    better <- index_direction(index)[[1]]
    heading <- c(titles[[index]], if (better == "rule") "(chosen by its rule)" else
      sprintf("(%s is better)", better))
    graphics::title(main = paste(heading, collapse = "\n"), line = 1.6,
                    cex.main = fit(heading))
    graphics::axis(1, at = sort(unique(x$clusters)))
    for (f in seq_along(methods)) {
      sel <- method == methods[f]
      o <- order(x$clusters[sel])
      graphics::lines(x$clusters[sel][o], v[sel][o], type = "b", pch = pch[f],
                      col = palette[f], lwd = lwd[f])
    }
    # Each method's choice by the index's rule (see choose_k()), which may
    # be an infinite value off the plot.
    best <- chosen_rows(x, index, method)
    if (length(best)) {
      on <- best[finite[best]]
      graphics::points(x$clusters[on], v[on], pch = 1, cex = 2.5, lwd = 2)
      label <- sprintf("best: %s", paste(x$clustering[best], collapse = ", "))
      graphics::mtext(label, side = 3, line = 0.2, cex = fit(label, 0.7))
    }
    if (length(methods) > 1 && index == cols[1]) {
      graphics::legend("topright", legend = methods, col = palette, lwd = lwd, pch = pch,
                       bty = "n")
    }
  }
  if (!is.null(main)) graphics::title(main = main, outer = TRUE, line = 0.8)
  invisible(x)
}

index_columns <- function(x) intersect(index_catalogue()$name, names(x))

# The preferred row, skipping NA: the first highest or lowest value.
best_row <- function(v, better) if (better == "lower") which.min(v) else which.max(v)
