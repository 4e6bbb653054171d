#' The pairwise family of internal indices
#'
#' The indices of one clustering that read the distances between pairs of
#' observations: the silhouette, Dunn's index and its generalisations, the
#' McClain-Rao, point-biserial and C indices, Baker and Hubert's gamma,
#' Rohlf's G+ and tau, Xie-Beni, and NbClust's Frey index. They are
#' computed in passes over the distances, from the data or a `dist` alike,
#' never holding an n x n matrix, on every core, and with the same bits for
#' any number of threads. Those marked (x) need the coordinates (centroids).
#'
#' Notation: n observations in K clusters C_k of n_k members with centroids
#' G_k; d(i, j) the distance of observations i and j; N_T = n (n - 1) / 2
#' pairs of observations, N_W of them within a cluster (sum S_W) and N_B =
#' N_T - N_W between clusters (sum S_B).
#'
#' - `silhouette`: the mean over observations of (b - a) / max(a, b)
#'   (Rousseeuw 1987), equal to [silhouette_width()].
#' - `dunn`: min between-cluster distance / max within-cluster distance
#'   (Dunn 1974), equal to [dunn_index()].
#' - `gdi<i><j>` (Bezdek and Pal 1998): min over k != k' of delta_i(C_k,
#'   C_k') divided by max over k of Delta_j(C_k), with delta_1 the smallest
#'   distance between the two clusters (single linkage), delta_2 the largest
#'   (complete), delta_3 the mean (average), delta_4 (x) the distance of the
#'   centroids, delta_5 (x) (sum over C_k of d(i, G_k) + sum over C_k' of
#'   d(j, G_k')) / (n_k + n_k'); Delta_1 the largest distance within C_k,
#'   Delta_2 the mean distance within it, the sum over its n_k (n_k - 1) / 2
#'   pairs divided by their number (Bezdek and Pal; clusterCrit's vignette
#'   writes the same, but its code divides the sum over pairs by n_k (n_k -
#'   1), so its `GDI12` to `GDI52` are twice the definition: see "Where the
#'   peers depart"), Delta_3 (x) 2 / n_k times the
#'   sum of the distances to G_k (each 0 for a single member). `gdi11` is
#'   `dunn`.
#' - `mcclain_rao`: (S_W / N_W) / (S_B / N_B) (McClain and Rao 1975).
#' - `point_biserial`: (S_W / N_W - S_B / N_B) sqrt(N_W N_B) / N_T, as
#'   clusterCrit defines it after Milligan (1981).
#' - `c_index`: (S_W - S_min) / (S_max - S_min), S_min and S_max the sums
#'   of the N_W smallest and the N_W largest of all N_T distances (Hubert
#'   and Levin 1976).
#' - `gamma`: (s+ - s-) / (s+ + s-) (Baker and Hubert 1975), where s+
#'   counts the pairs (within-cluster distance, between-cluster distance)
#'   with the within one smaller, s- those with it larger; ties count in
#'   neither.
#' - `g_plus`: 2 s- / (N_T (N_T - 1)) (Rohlf 1974).
#' - `tau`: (s+ - s-) / sqrt(N_W N_B N_T (N_T - 1) / 2) (Rohlf 1974).
#' - `xie_beni` (x): WGSS / (n min over k != k' of delta_1(C_k, C_k')^2),
#'   WGSS the sum of the squared distances to the own centroid (Xie and
#'   Beni 1991).
#' - `frey` (NbClust only; `frey_indices()`, internal): (mean between-cluster distance
#'   at k + 1 - that at k) / (mean within-cluster distance at k + 1 - that
#'   at k) (Frey and Van Groenewoud 1972).
#'
#' The counts s+ and s- and the sums S_min and S_max are exact: s+ and s-
#' are counted in 128-bit integers (they pass 2^63 near 10^5
#' observations), from a histogram of the within and between distances by
#' their bits and, for the bins that hold both kinds, the distances of a
#' few bins at a time (as many as `options(trovaMet.working_memory =)`
#' holds) sorted and counted; the N_W-th smallest and largest distance are
#' found exactly the same way, and each sum is added per block of rows in a
#' fixed order. A small working memory takes more passes, never another
#' result.
#'
#' `point_biserial` keeps clusterCrit's sign: negative, and smallest, for
#' a good clustering, so it is chosen by its smallest value (see
#' [choose_k()]; clusterCrit's `bestCriterion()` takes its largest).
#'
#' Where the peers depart (each checked against clusterCrit 1.3.0 and
#' NbClust 3.0.1):
#' - clusterCrit's `Silhouette` is the mean of the clusters' mean widths;
#'   here, as in cluster and scikit-learn, it is the mean over
#'   observations, with 0 for an observation alone in its cluster.
#'   NbClust's is the mean over observations too, but scores an
#'   observation alone in its cluster 1: with `y <- rbind(c(0, 0), c(0.1,
#'   0), c(0, 0.1), c(5, 5), c(5.1, 5), c(5, 5.1), c(10, 0))` and `l <-
#'   c(1, 1, 1, 2, 2, 2, 3)`, cluster and trovaMet give 0.8433, NbClust's
#'   `Silhouette` at k = 3 (the same clustering, by Ward's linkage)
#'   0.9862, (7 x 0.8433 + 1) / 7: the singleton's width 0 made 1.
#' - clusterCrit counts s+ and s- in numbers that overflow: its `Gamma` is
#'   1.17 on 30 iris flowers and `-Inf` on all 150 (a gamma lies between
#'   -1 and 1), and its `G_plus` and `Tau` are near 0 there; here they
#'   follow the definitions with exact counts. Its `Gamma` is wrong on
#'   small data too, without ties and where its `G_plus` and `Tau` are
#'   right: `set.seed(1); x <- matrix(runif(16), 8); cl <- rep(1:2, 4)`
#'   has s+ = 106 and s- = 86 (of 12 x 16 pairs), so a gamma of 20 / 192 =
#'   0.1042, where `clusterCrit::intCriteria(x, cl, "Gamma")` gives
#'   -0.3125.
#' - clusterCrit's `GDI12`, `GDI22`, `GDI32`, `GDI42` and `GDI52` are
#'   twice Bezdek and Pal's: its code divides the sum of the distances
#'   within a cluster over its n_k (n_k - 1) / 2 pairs by n_k (n_k - 1),
#'   half the mean that its vignette defines. With `set.seed(3); x <-
#'   matrix(rnorm(40), 20); cl <- rep(1:2, 10)`, the smallest distance
#'   between the clusters over the largest mean distance within one is
#'   0.0979, here `gdi12`, where `clusterCrit::intCriteria(x, cl,
#'   "GDI12")` gives 0.1958.
#' - clusterCrit's `Point_Biserial` lies up to about 1e-7 (relative) from
#'   the same formula computed in double precision, as here (at most 7e-8
#'   over 100 k-means clusterings of 300 Gaussian points in 4 dimensions,
#'   5e-8 on iris), against 2e-15 here.
#' - NbClust's point-biserial is the correlation of the distances with the
#'   between-cluster indicator, that is clusterCrit's value divided by the
#'   standard deviation of all distances and with the opposite sign: it is
#'   maximised, and chooses the k that the smallest value here chooses.
#' - NbClust's McClain index divides each mean by its count once more:
#'   (S_W / N_W^2) / (S_B / N_B^2), against McClain and Rao's ratio of the
#'   means. The published ratio leans to the larger k (see [choose_k()]):
#'   on the 17 mixtures of known k of the package's benchmarks NbClust's
#'   picks the true k 8 times, the published one 6, a difference of
#'   definition, not of rule.
#' - NbClust's C-index is (S_W - N_W d_min) / (N_W (d_max - d_min)), d_min
#'   and d_max the smallest and the largest within-cluster distance of
#'   any cluster: N_W times one within-cluster distance in place of S_min
#'   and S_max, the sums of the N_W smallest and largest of all
#'   distances. A cluster of one member counts as a distance of 1 in both
#'   d_min and d_max, whatever the scale of the data: with `y <-
#'   rbind(c(0, 0), c(0.1, 0), c(0, 0.1), c(0.5, 0.5), c(0.6, 0.5), c(0.5,
#'   0.6), c(0.9, 0))` cut by Ward's linkage into 3 clusters (the last
#'   point alone), d_max is 0.141 but NbClust's `Cindex` is 0.0153, that
#'   of d_max = 1, where its formula with d_max = 0.141 gives 0.3333. The
#'   zero distances of the diagonal do not enter: NbClust leaves them out
#'   of d_min.
#' - NbClust's G+ divides 2 s- by n (n - 1) instead of N_T (N_T - 1).
#' - NbClust's tau divides by sqrt((N_T - t) N_T) instead, t the (within,
#'   between) pairs of distances that tie.
#'
#' @references
#' Baker, F. B. and Hubert, L. J. (1975). Measuring the power of
#' hierarchical cluster analysis. *Journal of the American Statistical
#' Association*, 70(349), 31-38. \doi{10.1080/01621459.1975.10480256}
#'
#' Bezdek, J. C. and Pal, N. R. (1998). Some new indexes of cluster
#' validity. *IEEE Transactions on Systems, Man, and Cybernetics, Part B*,
#' 28(3), 301-315. \doi{10.1109/3477.678624}
#'
#' Dunn, J. C. (1974). Well-separated clusters and optimal fuzzy partitions.
#' *Journal of Cybernetics*, 4(1), 95-104.
#'
#' Frey, T. and Van Groenewoud, H. (1972). A cluster analysis of the D2
#' matrix of white spruce stands in Saskatchewan based on the
#' maximum-minimum principle. *Journal of Ecology*, 60(3), 873-886.
#'
#' Hubert, L. J. and Levin, J. R. (1976). A general statistical framework
#' for assessing categorical clustering in free recall. *Psychological
#' Bulletin*, 83(6), 1072-1080.
#'
#' McClain, J. O. and Rao, V. R. (1975). CLUSTISZ: a program to test for
#' the quality of clustering of a set of objects. *Journal of Marketing
#' Research*, 12(4), 456-460.
#'
#' Milligan, G. W. (1981). A Monte Carlo study of thirty internal criterion
#' measures for cluster analysis. *Psychometrika*, 46(2), 187-199.
#'
#' Rohlf, F. J. (1974). Methods of comparing classifications. *Annual
#' Review of Ecology and Systematics*, 5, 101-113.
#'
#' Rousseeuw, P. J. (1987). Silhouettes: a graphical aid to the
#' interpretation and validation of cluster analysis. *Journal of
#' Computational and Applied Mathematics*, 20, 53-65.
#'
#' Xie, X. L. and Beni, G. (1991). A validity measure for fuzzy clustering.
#' *IEEE Transactions on Pattern Analysis and Machine Intelligence*, 13(8),
#' 841-847.
#' @seealso [silhouette_width()], [dunn_index()], `clusterCrit::intCriteria()`,
#'   `NbClust::NbClust()`.
#' @name indices_pairwise
NULL

pairwise_index_names <- c(
  "c_index", "dunn", "gamma", "g_plus",
  paste0("gdi", rep(1:5, each = 3), rep(1:3, 5)),
  "mcclain_rao", "point_biserial", "silhouette", "tau", "xie_beni")

pairwise_needs_x <- c("gdi13", "gdi23", "gdi33", "gdi41", "gdi42", "gdi43",
                      "gdi51", "gdi52", "gdi53", "xie_beni")
pairwise_needs_x <- pairwise_index_names[pairwise_index_names %in% pairwise_needs_x]

# Directions as clusterCrit::bestCriterion() takes them, but for the
# point-biserial, whose sign (clusterCrit's) makes its smallest value the
# best where bestCriterion() takes the largest; NbClust's names for those
# it computes too.
pairwise_index_info <- data.frame(
  name = pairwise_index_names,
  direction = ifelse(pairwise_index_names %in%
                       c("c_index", "g_plus", "mcclain_rao", "point_biserial", "xie_beni"),
                     "min", "max"),
  clustercrit = TRUE,
  nbclust = pairwise_index_names %in%
    c("c_index", "dunn", "gamma", "g_plus", "mcclain_rao", "point_biserial",
      "silhouette", "tau"),
  needs_x = pairwise_index_names %in% pairwise_needs_x,
  stringsAsFactors = FALSE)

# Frey's index is chosen by NbClust's rule (the first k whose index is
# below 1), and needs the clustering at the next k.
frey_index_info <- data.frame(name = "frey", direction = "rule", clustercrit = FALSE,
                              nbclust = TRUE, needs_x = FALSE, stringsAsFactors = FALSE)

# The indices of `which` for one clustering: `codes` 1..G from
# as_label_codes(), the checked data `x` and/or checked distances `d` (the
# distances from d when given, else from x; the centroids from x).
pairwise_indices <- function(codes, x = NULL, d = NULL, which = pairwise_index_names,
                             threads = NULL, progress = FALSE, metric = NULL) {
  out <- stats::setNames(rep(NA_real_, length(which)), which)
  if (!has_defined_indices(codes)) return(out)
  from_x <- if (is.null(d)) x else NULL
  if (any(which %in% c("silhouette", "dunn"))) {
    s <- engine_scores(list(codes), from_x, d, threads, progress,
                       silhouette = "silhouette" %in% which, dunn = "dunn" %in% which,
                       metric = metric)
    if ("silhouette" %in% which) out[["silhouette"]] <- mean_widths(s$width)
    if ("dunn" %in% which) out[["dunn"]] <- s$separation / s$diameter
  }
  rest <- setdiff(which, c("silhouette", "dunn"))
  if (length(rest) == 0) return(out)
  order <- any(rest %in% c("c_index", "gamma", "g_plus", "tau"))
  p <- pairwise_pass(codes, from_x, d, order, threads, progress, metric)
  values <- pairwise_values(p, codes, if (any(rest %in% pairwise_needs_x)) x)
  out[rest] <- values[rest]
  out
}

# The routine's pass over the distances of one clustering.
pairwise_pass <- function(codes, x, d, order, threads, progress, metric = NULL) {
  src <- distance_source(x, d, metric)
  threads <- resolve_threads(threads)
  # Each running block holds three G x G tables, as do the totals.
  G <- max(codes)
  check_memory(24 * as.double(G)^2 * (threads + 1), user_call(), "labels",
               "has too many clusters for the memory available",
               paste(format_count(G), "x", format_count(G), "tables per thread"))
  pairwise_scores(src$data, src$kind, as.integer(codes), order, threads,
                  isTRUE(progress))
}

# Every index from the routine's sums and counts (and the centroids of x
# when given).
# The clusters' means, each from its sum; a coordinate that is the same for
# every member is taken as it is, since the sum over the size can miss it by
# an ulp and leave a cluster of one repeated point a spread of 1e-17.
exact_centres <- function(x, codes, size) {
  centres <- rowsum(x, codes, reorder = TRUE) / size
  for (j in seq_len(ncol(x))) {
    lo <- vapply(split(x[, j], codes), min, 0)
    same <- lo == vapply(split(x[, j], codes), max, 0)
    centres[same, j] <- lo[same]
  }
  centres
}

pairwise_values <- function(p, codes, x = NULL) {
  size <- tabulate(codes)
  n <- length(codes)
  G <- length(size)
  NT <- n * (n - 1) / 2
  NW <- sum(size * (size - 1) / 2)
  NB <- NT - NW
  within <- diag(p$sum)
  SW <- sum(within)
  SB <- (sum(p$sum) - SW) / 2
  off <- row(p$sum) != col(p$sum)
  single <- min(p$lo[off])
  complete <- min(p$hi[off])
  average <- min((p$sum / outer(size, size))[off])
  diam1 <- ifelse(size > 1, diag(p$hi), 0)
  # The mean within-cluster distance (clusterCrit's code halves it).
  diam2 <- ifelse(size > 1, 2 * within / (size * (size - 1)), 0)
  between <- list(single, complete, average)
  diam <- list(diam1, diam2)
  v <- c(mcclain_rao = (SW / NW) / (SB / NB),
         point_biserial = (SW / NW - SB / NB) * sqrt(NW * NB) / NT,
         c_index = (SW - p$s_min) / (p$s_max - p$s_min),
         gamma = p$s_diff / (p$s_plus + p$s_minus),
         g_plus = 2 * p$s_minus / (NT * (NT - 1)),
         tau = p$s_diff / sqrt(NW * NB * (NT * (NT - 1) / 2)))
  if (!is.null(x)) {
    centres <- exact_centres(x, codes, size)
    own <- sqrt(rowSums((x - centres[codes, , drop = FALSE])^2))
    spread <- as.vector(rowsum(own, codes, reorder = TRUE))
    between[[4]] <- min(stats::dist(centres))
    weighted <- outer(spread, spread, `+`) / outer(size, size, `+`)
    between[[5]] <- min(weighted[off])
    diam[[3]] <- 2 * spread / size
    v[["xie_beni"]] <- sum(own^2) / (n * single^2)
  }
  for (i in seq_along(between)) {
    for (j in seq_along(diam)) {
      v[[sprintf("gdi%d%d", i, j)]] <- between[[i]] / max(diam[[j]])
    }
  }
  v
}

# NbClust's Frey index at each k of `ks` (codes the list of clusterings at
# ks): NA where the clustering at k + 1 is missing.
frey_indices <- function(codes, ks, x = NULL, d = NULL, threads = NULL,
                         progress = FALSE, metric = NULL) {
  from_x <- if (is.null(d)) x else NULL
  means <- vapply(codes, function(cd) {
    if (!has_defined_indices(cd)) return(c(NA_real_, NA_real_))
    p <- pairwise_pass(cd, from_x, d, FALSE, threads, progress, metric)
    size <- tabulate(cd)
    n <- length(cd)
    NW <- sum(size * (size - 1) / 2)
    SW <- sum(diag(p$sum))
    c(SW / NW, ((sum(p$sum) - SW) / 2) / (n * (n - 1) / 2 - NW))
  }, numeric(2))
  out <- stats::setNames(rep(NA_real_, length(ks)), ks)
  for (i in seq_along(ks)) {
    nxt <- match(ks[i] + 1, ks)
    if (is.na(nxt)) next
    out[i] <- (means[2, nxt] - means[2, i]) / (means[1, nxt] - means[1, i])
  }
  out
}
