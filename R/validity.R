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
#' [stats::hclust()] or fastcluster, whose code never checks for Ctrl-C:
#' from 2,000 observations on it is built in a forked child process, which
#' Ctrl-C stops at once (where forks are safe, as for a multicore plan).
#'
#' @param x The data, one observation per row (a numeric matrix or a data
#'   frame of numeric columns, finite values or `NA`; for `metric = "gower"`
#'   also logical, factor and ordered columns), or `NULL` when `d` is given.
#' @param clusterings The clusterings to score: a list of label vectors, a
#'   matrix or data frame with one clustering per column (as
#'   `stats::cutree(h, k = 2:8)` returns it), a single label vector, or
#'   clustering results: a `kmeans` object (its `cluster`), a `pam`,
#'   `clara` or `fanny` object from cluster (its `clustering`), or an
#'   `hclust` tree (or an `agnes`, `diana` or `dendrogram` one), cut at
#'   each of `k`, and the other results that [silhouette_width()] takes as
#'   `labels` (`Mclust`, dbscan's `dbscan`, `hdbscan` and `optics`, igraph's
#'   `communities`); a list may mix them. Each must have one label per
#'   observation; `NA` marks noise points (see Noise points). When
#'   missing, `cluster_fun(x)` supplies them, or, without `cluster_fun`,
#'   they are made by `methods`.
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
#' @param methods The clusterers used when the clusterings are made here
#'   (see [trovaMet_clusterers]): one or more of `"hclust"`, `"kmeans"`,
#'   `"pam"`, `"dbscan"`, `"hdbscan"`, `"mclust"`, `"leiden"` and
#'   `"louvain"`, or a function(x, k) or function(x) of yours, or a named
#'   list of them. The rows come in the order `"hclust"`, `"kmeans"`,
#'   `"pam"`, then the others as given; a clusterer without k (dbscan,
#'   hdbscan, a function(x)) gives one row. The noise points of dbscan and
#'   hdbscan are left out: the indices of such a row are those of its
#'   clustered points, with their share in the column `coverage`, and
#'   those that cluster again or compare consecutive k are `NA`. Rows by
#'   `"mclust"` have mclust's `bic` and `icl` columns.
#' @param method_args The settings of the built-in methods, see
#'   [trovaMet_clusterers].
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
#' @inheritParams trovaMet_progress
#' @inheritParams silhouette_width
#' @return A data frame of class `cluster_validity`, one row per
#'   clustering, with the columns `clustering` (its name), `method` (the
#'   method that made it, or for given clusterings their name without a
#'   number at its end, such as `"km"` for `"km3"`), `k` (the number of
#'   clusters asked for or cut at, else the number of clusters), `clusters`
#'   (the number of clusters), `singletons` (clusters of one observation),
#'   when a clustering holds noise points `coverage` (the share of points
#'   in a cluster; under `noise = "exclude"` each clustering is scored on
#'   its clustered points, the classes too, and its `bios` and stability
#'   measures are `NA`, as is `bios` throughout; under `"cluster"` and
#'   `"singletons"` the re-clusterings of `bios` are read by the same rule)
#'   and one numeric column per
#'   index computed, in the order `silhouette`,
#'   `dunn`, `calinski_harabasz`, `davies_bouldin`, `connectivity`,
#'   `adjusted_rand`, `nmi`, `bios`, then the others of the catalogue. Its
#'   attribute `critical`, when the consecutive indices are computed, holds
#'   NbClust's critical values of `duda`, `pseudot2` and `beale` for each
#'   row (a data frame with the column `clustering`), which [choose_k()]
#'   reads. Its attributes `n` and `clusterings`
#'   hold the number of observations and the clusterings scored, as a named
#'   list of integer codes 1, 2, ... (in order of first appearance; `NA`
#'   for the noise points left out). Rows
#'   and columns taken with `[` stay such a table while they keep
#'   `clustering` and `clusters`; other subsets are plain data frames.
#' @inheritSection silhouette_width Noise points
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
                             seed = NULL, threads = NULL, progress = interactive(),
                             method_args = NULL, noise = "exclude",
                             noise_label = NULL) {
  call <- user_call()
  if (!is.null(cluster_fun) && !is.function(cluster_fun)) {
    abort("cluster_fun", "must be a function or NULL", describe(cluster_fun),
          call = call)
  }
  threads <- check_threads(threads, call)
  progress <- check_progress(progress, call)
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
                                        !is.null(x), made = made_here,
                                      mixture = made_here && asks_mclust(methods)), call, n)
  catalogue <- index_catalogue()
  # Mixtures made here bring their BIC and ICL to the default table.
  if (!named_indices && made_here && asks_mclust(methods)) {
    indices <- intersect(catalogue$name, c(indices, mixture_index_names))
  }
  centroid_cols <- intersect(
    catalogue$name[catalogue$needs_x & catalogue$family != "neighbours"], indices)
  if (!is.null(x) && !euclidean_x && length(centroid_cols)) {
    if (named_indices) {
      abort("indices", sprintf("names \"%s\", which needs numeric data `x` without NA",
                               centroid_cols[1]), call = call)
    }
    indices <- setdiff(indices, centroid_cols)
  }
  if (euclidean_x) check_scatter_data(x, indices, "x", call)
  neighbours <- check_count(neighbours, "neighbours", 1, call)
  if (made_here) {
    # (methods that are no names are named by clustering_plan())
    if (!euclidean_x && !is.null(x) && is.character(methods) && "kmeans" %in% methods) {
      abort("methods", "cannot hold \"kmeans\" for these data",
            detail = "k-means is Euclidean on numeric data without NA; use c(\"hclust\", \"pam\")",
            call = call)
    }
    plan <- clustering_plan(methods, k, n, x, d, hclust_method, nstart, seed,
                            threads, progress, call, metric, method_args)
    # The indices take the data, not the distances held for the trees:
    # computed again on the fly, they cost no memory, and reading the
    # `dist` cost one more copy of it (3.2 GB at 20,000 observations).
    sets <- cluster_on(function(rows) cluster_rows(plan, rows), seq_len(n), "methods",
                       "all the observations", call)
    made <- plan_rows(plan)
    method <- made$method
    asked <- made$k
  } else {
    if (missing(clusterings)) {
      clusterings <- cluster_on(cluster_fun, x, "cluster_fun", "the data `x`", call)
    }
    sets <- as_clusterings(clusterings, call, k)
    method <- method_of(names(sets))
    asked <- attr(sets, "k")
  }
  noise <- check_noise(noise, call)
  resolved <- lapply(names(sets), function(nm) {
    arg <- sprintf("clusterings[[\"%s\"]]", nm)
    check_label_vector(sets[[nm]], arg, call, n)
    out <- resolve_noise(sets[[nm]], noise, noise_label, call, arg)
    out$codes <- as_label_codes(out$labels, arg, call)
    out
  })
  noise_message(resolved, noise)
  codes <- lapply(resolved, `[[`, "codes")
  # What the families of indices read: the checked arguments.
  base <- list(x = x, d = d, euclidean_x = euclidean_x, metric = metric, classes = cls,
               neighbours = neighbours, threads = threads, progress = progress,
               made_here = made_here, plan = if (made_here) plan, k = k,
               cluster_fun = cluster_fun, n = n, call = call,
               noise = list(rule = noise, label = noise_label))
  got <- noise_groups(resolved, codes, names(sets), method, asked, indices, base)
  out <- got$out
  critical <- got$critical
  noisy <- vapply(resolved, `[[`, 0, "noise") > 0
  if (any(noisy)) out$coverage <- vapply(resolved, `[[`, 0, "coverage")
  first <- c(names(out)[seq_len(5)], if (any(noisy)) "coverage")
  out <- out[c(first, intersect(index_catalogue()$name, names(out)))]
  # The clusterings scored, NA where a point was left out as noise.
  codes <- lapply(resolved, function(r) {
    if (is.null(r$keep)) return(r$codes)
    replace(rep(NA_integer_, r$n), r$keep, r$codes)
  })
  structure(out, class = c("cluster_validity", "data.frame"), n = n,
            clusterings = stats::setNames(codes, names(sets)), critical = critical)
}

# The rows of a validity table for the clusterings `codes` (integer codes
# of the same observations, named `names`) and the columns `indices`, from
# what the families read (`base`, the checked arguments), with the table of
# critical values when the consecutive indices are among them.
validity_rows <- function(codes, names, method, asked, indices, base) {
  defined <- vapply(codes, has_defined_indices, NA)
  scored <- codes[defined]
  fill <- function(values) {
    out <- rep(NA_real_, length(codes))
    out[defined] <- values
    out
  }
  clusters <- vapply(codes, function(l) max(0L, l, na.rm = TRUE), 0L)
  out <- data.frame(
    clustering = names,
    method = method,
    k = ifelse(is.na(asked), clusters, asked),
    clusters = clusters,
    singletons = vapply(codes, function(l) sum(tabulate(l) == 1L), 0L),
    stringsAsFactors = FALSE
  )
  ctx <- c(list(codes = codes, scored = scored, fill = fill, rows = out, defined = defined),
           base)
  critical <- NULL
  for (family in validity_families()) {
    which <- intersect(indices, family$indices)
    if (!length(which)) next
    got <- family$score(ctx, which)
    for (col in which) out[[col]] <- got$values[[col]]
    if (!is.null(got$critical)) {
      critical <- data.frame(clustering = out$clustering, got$critical,
                             stringsAsFactors = FALSE)
    }
  }
  list(out = out, critical = critical)
}

# The rows of the clusterings (resolve_noise() of each) when noise points
# are left out: the clusterings that keep the same points are scored
# together on those points alone, the data, distances and classes cut to
# them; the others together on all. The indices that cluster again (BioS,
# the stability measures) cluster all the points: they are NA for the
# clusterings with points left out, and BioS, whose re-clusterings are
# those of every clustering at once, is NA throughout then, with a message.
noise_groups <- function(resolved, codes, names, method, asked, indices, base) {
  key <- vapply(resolved, function(r) {
    if (is.null(r$keep)) "" else paste(c("keep", r$keep), collapse = ",")
  }, "")
  if (all(key == "")) return(validity_rows(codes, names, method, asked, indices, base))
  again <- c("bios", stability_index_names)
  # Clusterings made here are made again by name, so those without noise
  # keep their BioS; given ones are remade by `cluster_fun` all at once.
  whole <- if (base$made_here) "" else NULL
  if ("bios" %in% indices) {
    message("The BioS index is NA ", if (base$made_here) "for clusterings " else "",
            "when noise points are left out: its re-clusterings are of every point; ",
            "`noise = \"cluster\"` scores them.")
  }
  parts <- lapply(unique(key), function(one) {
    sel <- which(key == one)
    keep <- resolved[[sel[1]]]$keep
    cut <- base
    if (!is.null(keep)) {
      # (single brackets: a NULL stays an element, where `$<-` would drop it)
      cut[c("x", "d", "classes", "n", "made_here", "plan")] <-
        list(keep_rows(base$x, keep), keep_distances(base$d, keep), base$classes[keep],
             length(keep), FALSE, NULL)
    }
    left <- if (!is.null(keep)) again else if (!identical(one, whole)) "bios"
    got <- validity_rows(codes[sel], names[sel], method[sel], asked[sel],
                         setdiff(indices, left), cut)
    for (col in setdiff(indices, names(got$out))) got$out[[col]] <- NA_real_
    got$sel <- sel
    got
  })
  order <- order(unlist(lapply(parts, `[[`, "sel")))
  out <- do.call(rbind, lapply(parts, `[[`, "out"))[order, , drop = FALSE]
  rownames(out) <- NULL
  critical <- NULL
  held <- Filter(Negate(is.null), lapply(parts, `[[`, "critical"))
  if (length(held)) {
    critical <- do.call(rbind, held)
    critical <- critical[match(out$clustering, critical$clustering), , drop = FALSE]
    critical$clustering <- out$clustering
    rownames(critical) <- NULL
  }
  list(out = out, critical = critical)
}

# The families of indices of a validity table, each registered beside its
# code: the indices it computes, and score(ctx, which), their columns
# (values, a list named by index, and possibly a `critical` table) from
# the context that cluster_validity() makes. They run in this order.
validity_families <- function() {
  list(distance_family(), internal_family(), consecutive_family(), connectivity_family(),
       stability_family(), mixture_family(), external_family(), bios_family(),
       dbcv_family())
}

# Above this many observations, the BioS index is left out unless asked
# for: it clusters the data once more per observation, and the cost of each
# clustering grows with n as well.
bios_default_max <- 200

# What an index needs beyond the clusterings and the distances: the data
# (coordinates), known classes, or a way to make the clusterings again
# without each observation.
index_needs <- function(catalogue) {
  needs <- ifelse(catalogue$needs_x, "x", "")
  needs[catalogue$family == "external"] <- "classes"
  out <- stats::setNames(as.list(needs), catalogue$name)
  out[!nzchar(needs)] <- list(character(0))
  out$bios <- c("classes", "remake")
  out[catalogue$name[catalogue$family == "stability"]] <- list(c("x", "made"))
  out[catalogue$name[catalogue$family == "mixture"]] <- list(c("x", "mixture"))
  out
}

# The indices to compute, in the order of the catalogue: the default set
# when `indices` is NULL, else the names and groups it gives; a group
# takes what the arguments allow, a name that needs what is missing is an
# error.
check_indices <- function(indices, have, call, n) {
  catalogue <- index_catalogue()
  needs <- index_needs(catalogue)
  met <- function(i) all(have[needs[[i]]])
  grouped <- is.null(indices) ||
    is.character(indices) && all(indices %in% c("all", "clustercrit", "nbclust"))
  wanted <- if (is.null(indices)) default_indices else
    expand_indices(indices, catalogue, call)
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
    return(intersect(catalogue$name, allowed))
  }
  what <- c(x = "the data `x`", classes = "`classes`",
            remake = "`x` and `cluster_fun`, or clusterings made from `methods`",
            made = "clusterings made from `methods`",
            mixture = "clusterings made by `methods = \"mclust\"`")
  for (i in intersect(wanted, indices)) {
    missing_needs <- setdiff(needs[[i]], names(have)[have])
    if (length(missing_needs)) {
      abort("indices", sprintf("names \"%s\", which needs %s", i, what[[missing_needs[1]]]),
            call = call)
    }
  }
  intersect(catalogue$name, Filter(met, wanted))
}
