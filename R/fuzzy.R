#' Validity indices of a fuzzy clustering
#'
#' Scores a fuzzy (soft) clustering from its membership matrix: the share
#' u_ij of each object j in each cluster i, as fuzzy c-means, `cluster::fanny()`
#' and Gaussian mixtures give it. The partition coefficient, the partition
#' entropy and the modified partition coefficient say how crisp the
#' memberships are; the fuzzy silhouette also reads the distances, and
#' the Xie-Beni index the data.
#'
#' With u_ij the membership of object j (of n) in cluster i (of k):
#' * `partition_coefficient` (Bezdek 1981): PC = sum_ij u_ij^2 / n, from 1/k
#'   (every membership 1/k) to 1 (crisp); higher is better. It is
#'   `cluster::fanny()`'s Dunn coefficient, `$coeff[1]`.
#' * `partition_entropy` (Bezdek 1981): PE = -sum_ij u_ij log(u_ij) / n with
#'   the natural logarithm and 0 log 0 = 0, from 0 (crisp) to log(k);
#'   lower is better.
#' * `modified_partition_coefficient` (Dave 1996): MPC = 1 - k / (k - 1) (1 -
#'   PC), PC rescaled to run from 0 to 1; higher is better. It is
#'   `cluster::fanny()`'s normalized Dunn coefficient, `$coeff[2]`.
#' * `fuzzy_silhouette` (Campello and Hruschka 2006): FS = sum_j w_j s_j /
#'   sum_j w_j with weights w_j = (u_pj - u_qj)^alpha, u_pj and u_qj the
#'   largest and second largest memberships of object j, and s_j the
#'   silhouette width of j in the crisp clustering that puts each object in
#'   its cluster of largest membership (the first on a tie), from `d` or
#'   the Euclidean distances of `x`, as [silhouettes()] gives it; from -1 to
#'   1, higher is better. Objects torn between two clusters weigh little.
#'   With crisp memberships every weight is 1 and FS is
#'   [silhouette_width()] of the crisp clustering, to the last bit.
#' * `fuzzy_xie_beni` (Xie and Beni 1991): XB = sum_ij u_ij^m ||x_j -
#'   v_i||^2 / (n d_min^2), d_min the smallest distance ||v_i - v_l||
#'   between two centres (i != l): the compactness of the
#'   clusters over the separation of their centres v_i = sum_j u_ij^m x_j /
#'   sum_j u_ij^m (or `centres`), Euclidean by its definition; lower is
#'   better. (`"xie_beni"` of [internal_indices()] is the crisp index.)
#'
#' A clustering result is read as it is given: a `fanny` object's
#' `$membership` (and its `memb.exp` as `m`), an `Mclust` object's
#' posterior probabilities `$z` (a noise component, when fitted, is its
#' last column and counts as one more cluster), an `fclust` object of
#' `e1071::cmeans()`'s `$membership` (and its `$centers` as `centres` and
#' the `m` of its call) or of the fclust package's `$U` (with `$H` and
#' `$m`). An `m` or `centres` given overrides the object's.
#'
#' @section Peers: `cluster::fanny()`'s `$coeff` are the partition
#'   coefficient and its modified form. `e1071::fclustIndex()` computes the
#'   same partition coefficient and entropy (`"pc"`, `"pe"`), but its
#'   `"xie.beni"` divides by n twice: it takes `cmeans()`'s
#'   `$withinerror`, which `cmeans()` weighs by 1 / n already (its
#'   `weights` are rescaled to sum to 1), and divides it by n again, so
#'   that `fclustIndex(cm, x, "xie.beni") * nrow(x)` is this index of
#'   `cm` (see the examples). The fclust package's `PC()`, `MPC()` and
#'   `XB()` are these definitions (its `XB()` with the same fuzzifier `m`),
#'   its `SIL.F()` has the same weights, `alpha = 1` by default and a
#'   weight of 0 on a tie, and its `PE()` the natural logarithm by default.
#'   Two departures: its `PE()` takes memberships below the machine epsilon
#'   as epsilon, so that crisp memberships give about 8e-15 k rather than 0;
#'   and its `SIL()` and `SIL.F()` compute the silhouettes of data from
#'   squared Euclidean distances, which no silhouette of Rousseeuw's or of
#'   Campello and Hruschka's uses (give `d = dist(x)^2` for its numbers).
#' @param membership The memberships: a numeric matrix or data frame with
#'   one row per object and one column per cluster (at least 2), entries
#'   non-negative and without `NA`, each row summing to 1 within 1e-6; or a
#'   clustering result that holds them: a `fanny`, `Mclust` or `fclust`
#'   (`e1071::cmeans()`) object.
#' @param x The data, one object per row (a numeric matrix or a data frame
#'   of numeric columns, finite values), for the fuzzy silhouette (unless
#'   `d` is given) and the Xie-Beni index.
#' @param d The distances between the objects (a `dist` object or a square
#'   matrix, read in place), for the fuzzy silhouette.
#' @param indices `"all"` for every index the arguments allow (the fuzzy
#'   silhouette needs `x` or `d`, the Xie-Beni index `x`), or a character
#'   vector of the names above.
#' @param alpha The exponent of the fuzzy silhouette's weights, a single
#'   number of at least 0; 0 gives every object weight 1.
#' @param m The fuzzifier of the Xie-Beni index, a single number of at
#'   least 1: by default that of the clustering result, else 2. It should
#'   be the one the clustering was made with.
#' @param centres The centres of the Xie-Beni index, a numeric matrix with
#'   one row per cluster and one column per column of `x`; by default
#'   those of the clustering result, else the weighted means above.
#' @param threads The number of threads of the silhouette widths, or `NULL`
#'   for the default (the option `trovaMet.threads`, else every core).
#' @return A named double vector, one entry per index, in the order above
#'   (for `"all"`) or of `indices`. The fuzzy silhouette is `NA` when the
#'   crisp clustering has fewer than 2 or more than n - 1 clusters, and
#'   `NaN` when every object's two largest memberships tie; the Xie-Beni
#'   index is `Inf` when two centres coincide.
#' @references
#' Bezdek, J. C. (1981). *Pattern Recognition with Fuzzy Objective Function
#' Algorithms*. Plenum Press, New York. \doi{10.1007/978-1-4757-0450-1}
#'
#' Dave, R. N. (1996). Validating fuzzy partitions obtained through
#' c-shells clustering. *Pattern Recognition Letters*, 17(6), 613-623.
#' \doi{10.1016/0167-8655(96)00026-8}
#'
#' Campello, R. J. G. B. and Hruschka, E. R. (2006). A fuzzy extension of
#' the silhouette width criterion for cluster analysis. *Fuzzy Sets and
#' Systems*, 157(21), 2858-2875. \doi{10.1016/j.fss.2006.07.006}
#'
#' Xie, X. L. and Beni, G. (1991). A validity measure for fuzzy
#' clustering. *IEEE Transactions on Pattern Analysis and Machine
#' Intelligence*, 13(8), 841-847. \doi{10.1109/34.85677}
#' @seealso [silhouettes()], [internal_indices()] for crisp clusterings;
#'   peers: `cluster::fanny()`, `e1071::fclustIndex()`, the fclust package's
#'   `Fclust.index()`.
#' @examples
#' x <- scale(iris[, 1:4])
#' f <- cluster::fanny(x, 3)
#' fuzzy_indices(f, x)
#' f$coeff
#' # The membership matrix alone gives the indices of the memberships.
#' fuzzy_indices(f$membership)
#' if (requireNamespace("mclust", quietly = TRUE)) {
#'   library(mclust)  # Mclust() finds its helpers on the search path
#'   g <- Mclust(x, G = 3, modelNames = "VVV", verbose = FALSE)
#'   fuzzy_indices(g, d = dist(x), alpha = 2)
#' }
#' if (requireNamespace("e1071", quietly = TRUE)) {
#'   set.seed(1)
#'   cm <- e1071::cmeans(x, 3)
#'   print(fuzzy_indices(cm, x))
#'   # e1071's Xie-Beni index divides by n twice: times n, it is the one above.
#'   print(e1071::fclustIndex(cm, x, "xie.beni") * nrow(x))
#' }
#' @export
fuzzy_indices <- function(membership, x = NULL, d = NULL, indices = "all", alpha = 1,
                          m = 2, centres = NULL, threads = NULL) {
  call <- user_call()
  check_given("membership", call)
  fit <- fuzzy_fit(membership, call)
  u <- check_membership(fit$u, call)
  n <- nrow(u)
  if (missing(m) && !is.null(fit$m)) m <- fit$m
  if (is.null(centres)) centres <- fit$centres
  which <- fuzzy_which(indices, !is.null(x), !is.null(d), call)
  alpha <- check_exponent(alpha, "alpha", 0, call)
  threads <- check_threads(threads, call)
  if (identical(m, NA) && "fuzzy_xie_beni" %in% which) {
    abort("m", "must be given for this cmeans() result",
          detail = sprintf("its call gives the fuzzifier as `%s`, which the result does not keep",
                           fit$m_given), call = call)
  }
  if (!identical(m, NA)) m <- check_exponent(m, "m", 1, call)
  if (!is.null(x)) {
    x <- as_data_matrix(x, "x", call, d_hint = TRUE)
    check_span(x, "euclidean", "x", call)
    if (nrow(x) != n) {
      abort("x", sprintf("must have one row per row of `membership` (%d)", n), nrow(x),
            call = call)
    }
  }
  if (!is.null(d)) {
    side <- if (inherits(d, "dist")) attr(d, "Size") else NROW(d)
    if (is_whole_number(side) && side != n) {
      abort("d", sprintf("must have one row and column per row of `membership` (%d)", n),
            side, call = call)
    }
    d <- as_distance_matrix(d, n, "d", call)
  }
  out <- stats::setNames(rep(NA_real_, length(which)), which)
  if ("fuzzy_silhouette" %in% which) {
    out[["fuzzy_silhouette"]] <- fuzzy_silhouette(u, x, d, alpha, threads, call)
  }
  if ("fuzzy_xie_beni" %in% which) {
    if (!is.null(centres)) centres <- check_centres(centres, ncol(u), ncol(x), call)
    out[["fuzzy_xie_beni"]] <- fuzzy_xie_beni(u, x, m, centres)
  }
  pc <- sum(u^2) / n
  if ("partition_coefficient" %in% which) out[["partition_coefficient"]] <- pc
  if ("partition_entropy" %in% which) {
    out[["partition_entropy"]] <- -sum(u[u > 0] * log(u[u > 0])) / n
  }
  if ("modified_partition_coefficient" %in% which) {
    k <- ncol(u)
    out[["modified_partition_coefficient"]] <- 1 - k / (k - 1) * (1 - pc)
  }
  out
}

fuzzy_index_names <- c("partition_coefficient", "partition_entropy",
                       "modified_partition_coefficient", "fuzzy_silhouette", "fuzzy_xie_beni")

# The facts the catalogue keeps of each index (see index_catalogue()).
fuzzy_index_info <- data.frame(
  name = fuzzy_index_names, direction = c("max", "min", "max", "max", "min"),
  clustercrit = FALSE, nbclust = FALSE,
  needs_x = fuzzy_index_names == "fuzzy_xie_beni", stringsAsFactors = FALSE)

# How far a row of memberships may sum from 1: rounding, not a rescaling.
membership_tolerance <- 1e-6

# The memberships of a clustering result, with the fuzzifier and centres it
# was made with where it keeps them: list(u, m, centres, m_given). An `m`
# of NA stands for a fuzzifier the call names but the result does not keep.
fuzzy_fit <- function(fit, call) {
  if (inherits(fit, "fanny")) return(list(u = fit$membership, m = fit$memb.exp))
  if (inherits(fit, "Mclust")) return(list(u = fit$z))
  if (inherits(fit, "fclust") && !is.null(fit$membership)) {
    # e1071::cmeans(), whose fuzzifier is 2 unless the call says otherwise.
    given <- fit$call$m
    m <- if (is.null(given)) 2 else if (is.numeric(given) && length(given) == 1) given else NA
    return(list(u = fit$membership, m = m, centres = fit$centers,
                m_given = paste(deparse(given), collapse = " ")))
  }
  if (inherits(fit, "fclust") && !is.null(fit$U)) {
    # The fclust package's FKM() and its kin.
    return(list(u = fit$U, m = fit$m, centres = fit$H))
  }
  if (!(is.matrix(fit) || is.data.frame(fit))) {
    abort("membership",
          "must be a membership matrix (one row per object, one column per cluster) or a fanny, Mclust or cmeans result",
          describe(fit), call = call)
  }
  list(u = fit)
}

# The membership matrix as doubles, once it is known to be one.
check_membership <- function(u, call) {
  arg <- "membership"
  u <- as_data_matrix(u, arg, call, finite = FALSE)
  if (ncol(u) < 2) {
    abort(arg, "must have at least 2 columns, one per cluster", ncol(u), call = call)
  }
  if (nrow(u) < 1) abort(arg, "must have at least 1 row", 0, call = call)
  entry <- function(bad) {
    i <- (bad - 1) %% nrow(u) + 1
    sprintf("entry [%d, %d] is %s", i, (bad - i) %/% nrow(u) + 1, format(u[bad], digits = 15))
  }
  if (anyNA(u)) {
    abort(arg, "must not contain NA", detail = entry(which(is.na(u))[1]), call = call)
  }
  if (any(u < 0)) {
    abort(arg, "must hold non-negative memberships", detail = entry(which(u < 0)[1]),
          call = call)
  }
  sums <- rowSums(u)
  off <- which(!(abs(sums - 1) <= membership_tolerance))
  if (length(off)) {
    abort(arg, sprintf("must have rows that sum to 1 (within %g)", membership_tolerance),
          detail = sprintf("row %d sums to %s; divide each row by its sum if it is a share",
                           off[1], format(sums[off[1]], digits = 15)),
          call = call)
  }
  u
}

# The indices asked for, in the order of fuzzy_index_names for "all" (those
# the arguments allow) and as named otherwise.
fuzzy_which <- function(indices, has_x, has_d, call) {
  if (!is.character(indices) || length(indices) == 0 || anyNA(indices) ||
      !all(indices %in% c("all", fuzzy_index_names))) {
    bad <- if (is.character(indices)) setdiff(indices, c("all", fuzzy_index_names))[1]
    abort("indices", sprintf("must be \"all\" or names of %s",
                             paste0("\"", fuzzy_index_names, "\"", collapse = ", ")),
          describe(if (length(bad) && !is.na(bad)) bad else indices), call = call)
  }
  allowed <- c(TRUE, TRUE, TRUE, has_x || has_d, has_x)
  need <- c("", "", "", "the data `x` or the distances `d`", "the data `x`")
  named <- intersect(indices, fuzzy_index_names)
  for (i in named) {
    j <- match(i, fuzzy_index_names)
    if (!allowed[j]) {
      abort("indices", sprintf("names \"%s\", which needs %s", i, need[j]), call = call)
    }
  }
  if ("all" %in% indices) {
    return(unique(c(fuzzy_index_names[allowed], named)))
  }
  unique(named)
}

# A single finite number of at least `min`.
check_exponent <- function(value, arg, min, call) {
  if (!(is.numeric(value) && length(value) == 1 && is.finite(value) && value >= min)) {
    abort(arg, sprintf("must be a single finite number of at least %d", min),
          describe(value), call = call)
  }
  as.double(value)
}

check_centres <- function(centres, k, p, call) {
  centres <- as_data_matrix(centres, "centres", call)
  if (nrow(centres) != k || ncol(centres) != p) {
    abort("centres",
          sprintf("must have one row per cluster (%d) and one column per column of `x` (%d)",
                  k, p),
          describe(centres), call = call)
  }
  centres
}

# Campello and Hruschka's weighted mean of the crisp silhouette widths,
# through the row engine (d when given, else the Euclidean distances of x).
# mean(w s) / mean(w) sums as mean() does, so that weights of 1 give the
# bits of silhouette_width().
fuzzy_silhouette <- function(u, x, d, alpha, threads, call) {
  n <- nrow(u)
  top <- max.col(u, ties.method = "first")
  codes <- as_label_codes(top, "membership", call)
  if (!has_defined_indices(codes)) return(NA_real_)
  at <- cbind(seq_len(n), top)
  first <- u[at]
  rest <- u
  rest[at] <- -Inf
  second <- do.call(pmax, lapply(seq_len(ncol(u)), function(j) rest[, j]))
  w <- (first - second)^alpha
  s <- silhouette_rows(list(codes), x = if (is.null(d)) x, d = d, threads = threads,
                       progress = FALSE, metric = check_metric("euclidean", 2, call))
  mean(w * s$width[, 1]) / mean(w)
}

# Xie and Beni's compactness over separation, with squared Euclidean
# distances taken term by term (no expansion of the square, which cancels).
fuzzy_xie_beni <- function(u, x, m, centres) {
  w <- u^m
  if (is.null(centres)) centres <- crossprod(w, x) / colSums(w)
  k <- ncol(u)
  compact <- 0
  for (i in seq_len(k)) {
    compact <- compact + sum(w[, i] * rowSums((x - rep(centres[i, ], each = nrow(x)))^2))
  }
  apart <- Inf
  for (i in seq_len(k - 1)) {
    for (l in (i + 1):k) apart <- min(apart, sum((centres[i, ] - centres[l, ])^2))
  }
  compact / (nrow(x) * apart)
}
