#' Centroid and scatter indices of a clustering
#'
#' The indices of the catalogue computed from the centroids and the scatter
#' of the clusters, in one threaded pass over the data (O(n p), O(n p^2)
#' with the scatter matrices, O(n G p) for `wemmert_gancarski` and `s_dbw`)
#' and p x p algebra by LAPACK; no distance matrix. They need the data.
#'
#' @section Notation:
#' n observations x_i in p dimensions, in G clusters C_k of n_k members
#' with centroids m_k; m the overall mean. W_k = sum over C_k of
#' (x_i - m_k)(x_i - m_k)', WG = sum of W_k, T = sum of (x_i - m)(x_i - m)',
#' BG = T - WG = sum of n_k (m_k - m)(m_k - m)'; WGSS = tr(WG), BGSS =
#' tr(BG); d() the Euclidean distance, M_kl = d(m_k, m_l).
#'
#' @section The clusterCrit criteria:
#' As clusterCrit's vignette (Desgraupes 2013) defines them:
#' * `ball_hall`: (1 / G) sum_k tr(W_k) / n_k (Ball and Hall 1965).
#' * `banfeld_raftery`: sum_k n_k log(tr(W_k) / n_k) (Banfield and Raftery
#'   1993); `-Inf` with a singleton cluster or any cluster of one repeated
#'   point, whose centroid is that point, not a rounding of it.
#' * `calinski_harabasz`: (BGSS / (G - 1)) / (WGSS / (n - G)) (Calinski and
#'   Harabasz 1974), as [calinski_harabasz()]: `Inf` where WGSS = 0 < BGSS
#'   (each cluster one repeated point), `NaN` where every point is the same.
#' * `davies_bouldin`: (1 / G) sum_k max_{l != k} (S_k + S_l) / M_kl, S_k the
#'   mean distance of C_k to m_k (Davies and Bouldin 1979), as
#'   [davies_bouldin()]: `Inf` where two clusters share their centroid; a
#'   pair of clusters of one same point (0 / 0) is passed over, as
#'   clusterCrit and scikit-learn pass it; `NaN` where every point is the
#'   same.
#' * `det_ratio`: det(T) / det(WG), `Inf` beyond the largest double;
#'   `log_det_ratio`: n log(det(T) / det(WG)); `scott_symons`: sum_k n_k log
#'   det(W_k / n_k) (Scott and Symons 1971).
#' * `ksq_detw`: G^2 det(WG) (Marriott 1971).
#' * `log_ss_ratio`: log(BGSS / WGSS) (Hartigan 1975).
#' * `pbm`: ((1 / G) (E_T / E_W) max M_kl)^2, E_W the sum of the distances
#'   to the own centroid, E_T to m (Pakhira, Bandyopadhyay and Maulik 2004).
#' * `ratkowsky_lance`: sqrt(mean_j (BG_jj / T_jj) / G) (Ratkowsky and Lance
#'   1978); `NaN` with a constant column (0 / 0).
#' * `ray_turi`: (WGSS / n) / min M_kl^2 (Ray and Turi 1999).
#' * `sd_scat`: S = mean_k ||V_k|| / ||V||, V_k the vector of the variances
#'   (divided by n_k) of the variables in C_k, V of all the data; `sd_dis`:
#'   (max M / min M) sum_k 1 / sum_l M_kl (Halkidi, Vazirgiannis and
#'   Batistakis 2000).
#' * `s_dbw`: S plus the mean, over pairs of clusters, of the number of
#'   points of C_k and C_l within sigma = sqrt(sum_k ||V_k||) / G of the
#'   midpoint of m_k and m_l over the larger of those numbers about m_k and
#'   about m_l (Halkidi and Vazirgiannis 2001). Where no point of a pair lies
#'   within sigma of either centroid, its ratio is 0 / 0 and `s_dbw` `NA`,
#'   with a warning, as for a singular matrix. The distances to the
#'   centroids grow as sqrt(p), sigma as p^(1/4): from 6 dimensions on, 4
#'   Gaussian clusters of 100 points leave it `NA` in most draws.
#' * `trace_w`: WGSS (Edwards and Cavalli-Sforza 1965); `trace_wib`:
#'   tr(WG^-1 BG) (Friedman and Rubin 1967).
#' * `wemmert_gancarski`: (1 / n) sum_k max(0, n_k - sum_{i in C_k} R_i),
#'   R_i = d(x_i, m_k) / min_{l != k} d(x_i, m_l).
#'
#' The determinants and inverses come from the Cholesky factors of WG and
#' of the W_k with their columns scaled to unit diagonal, in logarithms;
#' det(T) / det(WG) is det(I + L^-1 BG L'^-1), WG = L L', with neither
#' determinant formed (and det(P) / det(W) of `scott` likewise with B). So the units of the columns leave the condition of
#' the matrices alone and no determinant overflows: with column j times
#' c_j, `det_ratio`, `log_det_ratio`, `trace_wib`, `scott` and `friedman`
#' stay as they were, `ksq_detw` and `marriot` are times prod c_j^2 and
#' `scott_symons` is plus n log prod c_j^2; a value beyond the doubles is
#' `Inf` (or 0), never `NaN`. A singular WG (or W_k for `scott_symons`)
#' leaves the indices that need its determinant or inverse `NA`, with a
#' warning that names them. A matrix is singular only where it is: a
#' column constant (to the rounding of its mean) or collinear columns in
#' the rows it sums, or, for W_k, a cluster of at most p points.
#'
#' @section Where clusterCrit departs:
#' clusterCrit (1.3.0) gives `det_ratio` and `ksq_detw` with the wrong sign
#' where its determinant comes out negative, and so `NaN` for
#' `log_det_ratio` and often for `scott_symons`, which it also gives where a
#' cluster of at most p points has a singular scatter matrix; it works
#' `scott_symons` and the densities of `s_dbw` in single precision, and
#' sums the density ratios of `s_dbw` over the pairs of clusters instead of
#' taking their mean, as its vignette and Halkidi and Vazirgiannis define
#' them. Its `scott_symons` is off by up to about 2e-7 n p: by 2.3e-3 (8e-6
#' relative) on the 4,000 points in 10 dimensions below, by 1e-4 relative
#' or more where the sum comes near 0; its densities by about 3e-8
#' relative. Here they follow the definitions, in double precision:
#' ```
#' set.seed(2)
#' l <- sample(8, 4000, replace = TRUE)
#' x <- matrix(rnorm(80, sd = 3), 8)[l, ] + matrix(rnorm(40000), 4000)
#' internal_indices(l, x, indices = "scott_symons")              # -270.16665
#' clusterCrit::intCriteria(x, l, "Scott_Symons")$scott_symons   # -270.16439
#' ```
#'
#' @section NbClust's indices:
#' As NbClust (Charrad et al. 2014) computes them, with P = sum_i x_i x_i'
#' the (not centred) cross-product of the data that NbClust uses
#' as its total scatter, B = sum_k n_k m_k m_k' and W = WG:
#' * `ccc`: Sarle's (1983) cubic clustering criterion from R^2 = 1 -
#'   tr(W) / tr(P) and the eigenvalues of P / (n - 1), whose roots beyond
#'   the rank of P count as 1, as NbClust counts a root of 0. The rank is
#'   decided to the rounding of P with its columns scaled to unit diagonal;
#'   NbClust counts only the roots that rounding leaves exactly 0, and stops
#'   where an eigenvalue comes out below 0, so that with collinear columns
#'   its value hangs on the rounding. That 1 is in the units of the data:
#'   with collinear columns `ccc` changes with the scale of the data, as
#'   NbClust's does; otherwise it does not, at any scale.
#' * `scott`: n log(det(P) / det(W)) (Scott and Symons 1971; on centred data
#'   it is `log_det_ratio`).
#' * `marriot`: G^2 det(W) (Marriott 1971), which is `ksq_detw`.
#' * `trcovw`: the trace of the covariance of the columns of W (Milligan and
#'   Cooper 1985).
#' * `friedman`: sum_j (W^-1)_jj B_jj, NbClust's reading of tr(W^-1 B)
#'   (Friedman and Rubin 1967; `trace_wib` is the trace itself).
#' * `rubin`: tr(P) / tr(W) (Friedman and Rubin 1967).
#'
#' Where NbClust computes a criterion above differently, it is computed
#' once, as above: NbClust's DB takes for S_k the root mean square
#' distance to the centroid, not the mean distance, and drops infinite
#' ratios; its Ratkowsky takes the mean of the square roots of BG_jj /
#' T_jj, not the root of their mean; its Ball is WGSS / G, not the mean of
#' the clusters' mean dispersions; and its SDbw counts the points within
#' sigma of a centroid in its own cluster only, not in both clusters of the
#' pair, and passes over the pairs where both counts are 0.
#'
#' @references
#' Ball, G. H. and Hall, D. J. (1965). ISODATA, a novel method of data
#' analysis and pattern classification. Stanford Research Institute.
#'
#' Banfield, J. D. and Raftery, A. E. (1993). Model-based Gaussian and
#' non-Gaussian clustering. *Biometrics*, 49(3), 803-821.
#'
#' Calinski, T. and Harabasz, J. (1974). A dendrite method for cluster
#' analysis. *Communications in Statistics*, 3(1), 1-27.
#'
#' Charrad, M., Ghazzali, N., Boiteau, V. and Niknafs, A. (2014). NbClust:
#' an R package for determining the relevant number of clusters in a data
#' set. *Journal of Statistical Software*, 61(6), 1-36.
#'
#' Davies, D. L. and Bouldin, D. W. (1979). A cluster separation measure.
#' *IEEE Transactions on Pattern Analysis and Machine Intelligence*, 1(2),
#' 224-227.
#'
#' Desgraupes, B. (2013). Clustering indices. Vignette of the R package
#' clusterCrit.
#'
#' Edwards, A. W. F. and Cavalli-Sforza, L. L. (1965). A method for cluster
#' analysis. *Biometrics*, 21(2), 362-375.
#'
#' Friedman, H. P. and Rubin, J. (1967). On some invariant criteria for
#' grouping data. *Journal of the American Statistical Association*,
#' 62(320), 1159-1178.
#'
#' Halkidi, M., Vazirgiannis, M. and Batistakis, Y. (2000). Quality scheme
#' assessment in the clustering process. *PKDD 2000*, 265-276.
#'
#' Halkidi, M. and Vazirgiannis, M. (2001). Clustering validity assessment:
#' finding the optimal partitioning of a data set. *ICDM 2001*, 187-194.
#'
#' Hartigan, J. A. (1975). *Clustering Algorithms*. Wiley.
#'
#' Marriott, F. H. C. (1971). Practical problems in a method of cluster
#' analysis. *Biometrics*, 27(3), 501-514.
#'
#' Milligan, G. W. and Cooper, M. C. (1985). An examination of procedures
#' for determining the number of clusters in a data set. *Psychometrika*,
#' 50(2), 159-179.
#'
#' Pakhira, M. K., Bandyopadhyay, S. and Maulik, U. (2004). Validity index
#' for crisp and fuzzy clusters. *Pattern Recognition*, 37(3), 487-501.
#'
#' Ratkowsky, D. A. and Lance, G. N. (1978). A criterion for determining the
#' number of groups in a classification. *Australian Computer Journal*,
#' 10(3), 115-117.
#'
#' Ray, S. and Turi, R. H. (1999). Determination of number of clusters in
#' k-means clustering and application in colour image segmentation.
#' *ICAPRDT 1999*, 137-143.
#'
#' Sarle, W. S. (1983). Cubic clustering criterion. SAS Technical Report
#' A-108. SAS Institute.
#'
#' Scott, A. J. and Symons, M. J. (1971). Clustering methods based on
#' likelihood ratio criteria. *Biometrics*, 27(2), 387-397.
#' @seealso `clusterCrit::intCriteria()`, `NbClust::NbClust()`,
#'   [indices_consecutive], [calinski_harabasz()], [davies_bouldin()].
#' @name indices_scatter
NULL

scatter_index_names <- c(
  "ball_hall", "banfeld_raftery", "calinski_harabasz", "davies_bouldin",
  "det_ratio", "ksq_detw", "log_det_ratio", "log_ss_ratio", "pbm",
  "ratkowsky_lance", "ray_turi", "scott_symons", "sd_scat", "sd_dis", "s_dbw",
  "trace_w", "trace_wib", "wemmert_gancarski",
  "ccc", "scott", "marriot", "trcovw", "friedman", "rubin")

# Directions as clusterCrit::bestCriterion() and NbClust choose: "rule" for
# those chosen by a (second) difference over k.
scatter_index_info <- data.frame(
  name = scatter_index_names,
  direction = c("rule", "min", "max", "min", "rule", "rule", "rule", "rule", "max",
                "max", "min", "min", "min", "min", "min", "rule", "rule", "max",
                "max", "rule", "rule", "rule", "rule", "rule"),
  clustercrit = rep(c(TRUE, FALSE), c(18, 6)),
  nbclust = scatter_index_names %in% c(
    "ball_hall", "calinski_harabasz", "davies_bouldin", "ratkowsky_lance", "s_dbw",
    "trace_w", "ccc", "scott", "marriot", "trcovw", "friedman", "rubin"),
  needs_x = TRUE, stringsAsFactors = FALSE)

# The indices of one clustering, `codes` 1..G (as_label_codes()) of the
# rows of the checked data x: a named double in the order of `which`.
scatter_indices <- function(codes, x, which = scatter_index_names, threads = NULL) {
  out <- stats::setNames(rep(NA_real_, length(which)), which)
  if (!has_defined_indices(codes) || length(which) == 0) return(out)
  s <- scatter_sums(codes, x, which, threads)
  for (name in which) out[[name]] <- scatter_value(name, s)
  out
}

# The pass over the data and what the indices share of it.
scatter_sums <- function(codes, x, which, threads) {
  matrices <- any(which %in% c(determinant_index_names, "ccc", "trcovw"))
  if (!is.integer(codes)) storage.mode(codes) <- "integer"
  G <- max(codes)
  pairs <- any(which %in% c("davies_bouldin", "pbm", "ray_turi", "sd_dis"))
  s <- scatter_pass(x, codes, G, c(matrices, "scott_symons" %in% which,
                                   "wemmert_gancarski" %in% which, "s_dbw" %in% which,
                                   pairs),
                    resolve_threads(threads))
  s$n <- nrow(x)
  s$p <- ncol(x)
  s$G <- G
  # Between-cluster scatter from the centroids, not T - WG, which cancels.
  off <- t(s$centroid - s$mean) * sqrt(s$size)
  s$bdiag <- colSums(off^2)
  if (any(which %in% determinant_index_names)) {
    # Square roots r (BG = r r'), a column per cluster, of BG and of
    # NbClust's between-cluster matrix about the origin.
    s$between_root <- t(off)
    s$origin_root <- s$centroid * rep(sqrt(s$size), each = s$p)
    s$WG_factor <- scatter_factor(s$WG, rowSums(s$origin_root^2), n = s$n)
  }
  s
}

# The indices from the determinant or the inverse of WG.
determinant_index_names <- c("det_ratio", "ksq_detw", "log_det_ratio", "trace_wib",
                             "scott", "marriot", "friedman")

scatter_value <- function(name, s) {
  n <- s$n
  G <- s$G
  wgss <- sum(s$wgss)
  switch(name,
    ball_hall = mean(s$wgss / s$size),
    banfeld_raftery = sum(s$size * log(s$wgss / s$size)),
    calinski_harabasz = (sum(s$bdiag) / (G - 1)) / (wgss / (n - G)),
    davies_bouldin = mean(s$db_worst),
    det_ratio = det_value(s, name, function(w) exp(log_det_increase(w, s$between_root))),
    ksq_detw = ,
    marriot = det_value(s, name, function(w) exp(2 * log(G) + w$log_det)),
    log_det_ratio = det_value(s, name, function(w) n * log_det_increase(w, s$between_root)),
    log_ss_ratio = log(sum(s$bdiag) / wgss),
    pbm = (s$tdist / sum(s$dsum) * s$mmax / G)^2,
    ratkowsky_lance = sqrt(mean(s$bdiag / s$tdiag) / G),
    ray_turi = (wgss / n) / s$mmin^2,
    scott_symons = scott_symons(s),
    sd_scat = sd_scat(s),
    sd_dis = sd_dis(s),
    s_dbw = if (is.nan(s$density)) {
      undefined_warning(name, paste("no point lies within sigma of the centroids of a pair",
                                    "of clusters, whose density ratio is then 0 / 0"))
      NA_real_
    } else sd_scat(s) + s$density,
    trace_w = wgss,
    trace_wib = det_value(s, name, function(w) sum(whiten(w, s$between_root)^2)),
    wemmert_gancarski = sum(pmax(0, s$size - s$ratio)) / n,
    ccc = nbclust_ccc(s),
    scott = det_value(s, name, function(w) n * log_det_increase(w, s$origin_root)),
    trcovw = sum(diag(stats::cov(s$WG))),
    friedman = det_value(s, name, function(w) {
      sum(diag(chol2inv(w$chol)) * w$scale^2 * rowSums(s$origin_root^2))
    }),
    rubin = (sum(s$tdiag) + n * sum(s$mean^2)) / wgss)
}

# S of the SD index: the mean norm of the clusters' variance vectors over
# that of the data.
sd_scat <- function(s) {
  mean(column_norms(sweep(s$wdiag, 2, s$size, "/"))) / column_norms(cbind(s$tdiag / s$n))
}

# The Euclidean norms of the columns of m, rescaled where their squares
# leave the normal range (variances of data at 1e-80 or 1e80 scale), as
# every distance of the package.
column_norms <- function(m) {
  sq <- colSums(m^2)
  out <- sqrt(sq)
  for (j in which(!(sq >= .Machine$double.xmin & sq <= .Machine$double.xmax))) {
    top <- max(abs(m[, j]))
    if (top > 0) out[j] <- top * sqrt(sum((m[, j] / top)^2))
  }
  out
}

sd_dis <- function(s) s$mmax / s$mmin * sum(1 / s$msum)

# NbClust's total scatter, the cross-product of the data about the origin.
uncentred <- function(s) s$T + s$n * tcrossprod(s$mean)

# The indices from the determinant or the inverse of WG: `value` of its
# factor (scatter_factor()), or NA with a warning where WG is singular.
det_value <- function(s, index, value) {
  if (is.null(s$WG_factor)) {
    singular_warning(index, "the within-cluster scatter matrix")
    return(NA_real_)
  }
  value(s$WG_factor)
}

# L^-1 b for the factor WG = L L' (w) and b in the units of the data.
whiten <- function(w, b) backsolve(w$chol, b * w$scale, transpose = TRUE)

# log det(WG + b b') - log det(WG) = log det(I + f'f) = sum log(1 + d^2),
# f = L^-1 b and d its singular values: the ratio of the determinants with
# neither formed, so that neither overflows, and without the squares of f'f,
# whose rounding the well-separated centres in b would pass to the
# directions in which they do not differ.
log_det_increase <- function(w, b) {
  d <- svd(whiten(w, b), 0, 0)$d
  sum(ifelse(d < 1, log1p(d^2), 2 * log(d) + log1p(1 / d^2)))
}

scott_symons <- function(s) {
  p <- s$p
  logs <- vapply(seq_len(s$G), function(k) {
    n_k <- s$size[k]
    # At most p points span at most p - 1 dimensions.
    f <- if (n_k > p) scatter_factor(matrix(s$W[, , k], p, p), n_k * s$centroid[, k]^2, n = n_k)
    if (is.null(f)) NA_real_ else n_k * (f$log_det - p * log(n_k))
  }, 0)
  if (anyNA(logs)) {
    singular_warning("scott_symons", "the scatter matrix of a cluster")
    return(NA_real_)
  }
  sum(logs)
}

# A scatter matrix m about the centres of n rows, whose squares about the
# origin sum to diag(m) + `level`, with its columns scaled to unit diagonal
# so that their units leave its condition alone: its Cholesky factor, the
# scale of the columns, and log det(m), the scale put back. NULL where m is
# singular: collinear columns, or a column whose spread is below the
# rounding of its centres (constant).
scatter_factor <- function(m, level, n) {
  d <- diag(m)
  eps <- .Machine$double.eps
  if (!all(d > (n * eps)^2 * (d + level))) return(NULL)
  scale <- 1 / sqrt(d)
  e <- m * outer(scale, scale)
  if (!isTRUE(rcond(e) > eps)) return(NULL)
  r <- tryCatch(chol(e), error = function(err) NULL)
  if (is.null(r)) return(NULL)
  list(chol = r, scale = scale, log_det = 2 * sum(log(diag(r))) + sum(log(d)))
}

singular_warning <- function(index, what) {
  undefined_warning(index, paste(what, "is singular"))
}

# The warning that an index is NA, and why.
undefined_warning <- function(index, why) {
  warning(simpleWarning(sprintf("%s is NA: %s.", index, why), call = user_call()))
}

# Sarle's cubic clustering criterion as NbClust computes it (its
# Indices.WBT), from the eigenvalues of the cross-product of the data.
nbclust_ccc <- function(s) {
  n <- s$n
  q <- s$G
  P <- uncentred(s)
  pp <- nrow(P)
  ev <- eigen(P / (n - 1), symmetric = TRUE, only.values = TRUE)$values
  sv <- sqrt(pmax(ev, 0))
  # NbClust counts a zero singular value as 1: those beyond the rank of P,
  # not only those that rounding happens to leave exactly 0 (or below).
  rank <- cross_product_rank(P, n)
  sv[!(ev > 0) | seq_len(pp) > rank] <- 1
  r2 <- 1 - sum(s$wgss) / sum(diag(P))
  u <- sv / ccc_level(sv, q)
  p1 <- min(sum(u >= 1), q - 1)
  if (p1 > 0 && p1 < pp) {
    u <- sv / ccc_level(sv[seq_len(p1)], q)
    b <- sum(1 / (n + u[seq_len(p1)])) + sum(u[-seq_len(p1)]^2 / (n + u[-seq_len(p1)]))
    dims <- p1
  } else {
    b <- sum(1 / (n + u))
    dims <- pp
  }
  e_r2 <- 1 - (b / sum(u^2)) * ((n - q)^2 / n) * (1 + 4 / n)
  log((1 - e_r2) / (1 - r2)) * sqrt(n * dims / 2) / (0.001 + e_r2)^1.2
}

# The rank of a cross-product m of n rows, from its eigenvalues to their
# rounding with its columns scaled to unit diagonal, so that neither the
# units of the columns nor the scale of the data decide it.
cross_product_rank <- function(m, n) {
  keep <- diag(m) > 0
  if (!any(keep)) return(0)
  scale <- 1 / sqrt(diag(m)[keep])
  e <- m[keep, keep, drop = FALSE] * scale * rep(scale, each = length(scale))
  ev <- eigen(e, symmetric = TRUE, only.values = TRUE)$values
  sum(ev > max(n, nrow(m)) * .Machine$double.eps * max(ev))
}

# (prod(v) / q)^(1 / length(v)), the scale of the singular values v that
# Sarle's u are in: in logs where the product leaves the normal doubles
# (data at 1e150 or 1e-150 scale), so that u does not depend on the scale.
ccc_level <- function(v, q) {
  level <- prod(v) / q
  if (level >= .Machine$double.xmin && level <= .Machine$double.xmax) {
    level^(1 / length(v))
  } else {
    exp((sum(log(v)) - log(q)) / length(v))
  }
}

#' Indices that compare consecutive numbers of clusters
#'
#' NbClust's indices that score the clustering into k clusters against those
#' into k - 1 and k + 1 of the same method, as NbClust computes them
#' (Charrad et al. 2014), from the within-cluster sums of squares W(k) =
#' WGSS of the clustering into k in p dimensions:
#' * `kl`: |DIFF(k)| / |DIFF(k + 1)|, DIFF(k) = (k - 1)^(2/p) W(k - 1) -
#'   k^(2/p) W(k) (Krzanowski and Lai 1988).
#' * `hartigan`: (W(k) / W(k + 1) - 1) (n - k) (Hartigan 1975, who has
#'   n - k - 1; NbClust multiplies by n - k).
#' * `duda`: (W_K + W_L) / W_M, where the cluster M of the clustering into
#'   k is split into K and L in that into k + 1 (Duda and Hart 1973);
#'   `pseudot2`: (W_M - W_K - W_L) / ((W_K + W_L) / (n_K + n_L - 2));
#'   `beale`: ((W_M - W_K - W_L) / (W_K + W_L)) / (((n_M - 1) / (n_M - 2))
#'   (2^(2/p) - 1)) (Beale 1969). The split cluster is found from the codes
#'   as NbClust finds it: M and K are the first code whose size changes,
#'   L the last code whose size differs from that of the code before it in
#'   the clustering into k; for nested clusterings numbered in the order of
#'   first appearance, as [stats::cutree()] numbers them, that is the
#'   cluster that splits.
#' * `sdindex`: alpha S(k) + D(k), S and D as `sd_scat` and `sd_dis` (see
#'   [indices_scatter]) and alpha = D at the largest number of clusters
#'   (Halkidi, Vazirgiannis and Batistakis 2000).
#'
#' The critical values that NbClust's rules of choice compare them with
#' (its `All.CriticalValues`): for `duda` 1 - 2 / (pi p) - 3.2 sqrt(2 (1 -
#' 8 / (pi^2 p)) / (n_M p)); for `pseudot2` (1 - c) / c (n_K + n_L - 2)
#' with c that value; for `beale` the p-value 1 - F(beale) of an F
#' distribution with p and (n_M - 2) p degrees of freedom.
#'
#' @section Where NbClust departs:
#' Where the split leaves a singleton, NbClust (3.0.1) takes for its within
#' sum of squares the spread of its p coordinates about their own mean, not
#' 0, and so its `duda`, `pseudot2` and `beale` come out wrong: `duda` above
#' 1, which no split can give (W_K + W_L <= W_M). Here a singleton's sum is
#' 0:
#' ```
#' x <- scale(USArrests)
#' h <- hclust(dist(x), "ward.D2")
#' # At k = 7 a cluster of 4 splits into 1 and 3.
#' cluster_validity(x, h, k = 7:8, indices = c("duda", "pseudot2", "beale"))
#' # k = 7: 0.2688, 5.439, 4.377; NbClust's 1.3936, -0.5649, -0.4546:
#' NbClust::NbClust(x, method = "ward.D2", index = "duda", min.nc = 6,
#'                  max.nc = 8)$All.index
#' ```
#'
#' @references
#' Beale, E. M. L. (1969). Euclidean cluster analysis. *Bulletin of the
#' International Statistical Institute*, 43, 92-94.
#'
#' Duda, R. O. and Hart, P. E. (1973). *Pattern Classification and Scene
#' Analysis*. Wiley.
#'
#' Halkidi, M., Vazirgiannis, M. and Batistakis, Y. (2000). Quality scheme
#' assessment in the clustering process. *PKDD 2000*, 265-276.
#'
#' Hartigan, J. A. (1975). *Clustering Algorithms*. Wiley.
#'
#' Krzanowski, W. J. and Lai, Y. T. (1988). A criterion for determining the
#' number of groups in a data set using sum-of-squares clustering.
#' *Biometrics*, 44(1), 23-34.
#' @seealso `NbClust::NbClust()`, [indices_scatter].
#' @name indices_consecutive
NULL

consecutive_index_names <- c("kl", "hartigan", "duda", "pseudot2", "beale", "sdindex")

consecutive_index_info <- data.frame(
  name = consecutive_index_names,
  direction = c("max", "rule", "rule", "rule", "rule", "min"),
  clustercrit = FALSE, nbclust = TRUE, needs_x = TRUE, stringsAsFactors = FALSE)

# The indices for the clusterings `codes` (a list, codes 1..G each) of the
# checked data x into ks clusters (increasing) by one method: a matrix with
# a row per entry of ks, NA where a neighbour k - 1 or k + 1 is not among
# them, and the attribute "critical" (duda, pseudot2, beale). `alpha_k`:
# the number of clusters whose D weighs sdindex, NbClust's largest number
# of clusters (give it when ks holds max(k) + 1 as a neighbour only).
consecutive_indices <- function(x, codes, ks, which = consecutive_index_names,
                                threads = NULL, alpha_k = max(ks)) {
  m <- length(ks)
  p <- ncol(x)
  n <- nrow(x)
  sums <- lapply(codes, function(cl) {
    if (!is.integer(cl)) storage.mode(cl) <- "integer"
    s <- scatter_pass(x, cl, max(cl), c(FALSE, FALSE, FALSE, FALSE, "sdindex" %in% which),
                      resolve_threads(threads))
    s$n <- n
    s
  })
  w <- vapply(sums, function(s) sum(s$wgss), 0)
  out <- matrix(NA_real_, m, length(which), dimnames = list(ks, which))
  critical <- matrix(NA_real_, m, 3, dimnames = list(ks, c("duda", "pseudot2", "beale")))
  at <- function(k) match(k, ks)
  for (i in seq_len(m)) {
    k <- ks[i]
    prev <- at(k - 1)
    nxt <- at(k + 1)
    if ("kl" %in% which && !is.na(prev) && !is.na(nxt)) {
      diff <- function(a, b) (k - 1 + a)^(2 / p) * w[b]
      out[i, "kl"] <- abs(diff(0, prev) - diff(1, i)) / abs(diff(1, i) - diff(2, nxt))
    }
    if ("hartigan" %in% which && !is.na(nxt)) {
      out[i, "hartigan"] <- (w[i] / w[nxt] - 1) * (n - k)
    }
    if (any(c("duda", "pseudot2", "beale") %in% which) && !is.na(nxt)) {
      split <- split_cluster(sums[[i]]$size, sums[[nxt]]$size)
      wm <- sums[[i]]$wgss[split[1]]
      wkl <- sums[[nxt]]$wgss[split[2]] + sums[[nxt]]$wgss[split[3]]
      nm <- sums[[i]]$size[split[1]]
      nkl <- sums[[nxt]]$size[split[2]] + sums[[nxt]]$size[split[3]]
      beale <- ((wm - wkl) / wkl) / (((nm - 1) / (nm - 2)) * (2^(2 / p) - 1))
      crit <- 1 - 2 / (pi * p) - 3.2 * sqrt(2 * (1 - 8 / (pi^2 * p)) / (nm * p))
      vals <- c(duda = wkl / wm, pseudot2 = (wm - wkl) / (wkl / (nkl - 2)), beale = beale)
      for (nm_i in intersect(names(vals), which)) out[i, nm_i] <- vals[[nm_i]]
      critical[i, ] <- c(crit, (1 - crit) / crit * (nkl - 2),
                         1 - stats::pf(beale, p, (nm - 2) * p))
    }
  }
  if ("sdindex" %in% which) {
    top <- at(alpha_k)
    if (!is.na(top)) {
      alpha <- sd_dis(sums[[top]])
      for (i in seq_len(m)) {
        if (max(codes[[i]]) >= 2) out[i, "sdindex"] <- alpha * sd_scat(sums[[i]]) + sd_dis(sums[[i]])
      }
    }
  }
  attr(out, "critical") <- critical
  out
}

# The cluster M of one clustering split into K and L in the next, found
# from the sizes of the codes as NbClust's Indices.WKWL finds it:
# c(M, K, L).
split_cluster <- function(size1, size2) {
  count <- function(size, j) if (j >= 1 && j <= length(size)) size[j] else 0
  g1 <- 1
  while (g1 <= length(size1) && count(size1, g1) == count(size2, g1)) g1 <- g1 + 1
  g2 <- length(size2)
  while (g2 - 1 >= 1 && count(size1, g2 - 1) == count(size2, g2)) g2 <- g2 - 1
  c(g1, g1, g2)
}

# The consecutive indices and Frey's, which compare the clusterings at k
# and its neighbours (their rules in choose_k()).
consecutive_index_info <- function() {
  index_info(c(consecutive_index_names, "frey"),
             c(ifelse(consecutive_index_names == "sdindex", "min", "rule"), "rule"),
             nbclust = TRUE, needs_x = c(rep(TRUE, length(consecutive_index_names)), FALSE),
             family = "consecutive")
}

# cluster_validity()'s columns of the consecutive indices, with NbClust's
# critical values of `duda`, `pseudot2` and `beale`.
consecutive_family <- function() {
  list(indices = c(consecutive_index_names, "frey"), score = function(ctx, which) {
    extra <- if (ctx$made_here) neighbouring_clusterings(ctx$plan, ctx$n, ctx$call)
    by_k <- consecutive_scores(ctx$codes, ctx$rows$method, ctx$rows$k, extra,
                               if (ctx$euclidean_x) ctx$x, ctx$d, which, ctx$threads,
                               ctx$progress, ctx$metric, ctx$x)
    list(values = lapply(stats::setNames(nm = which), function(col) by_k$values[, col]),
         critical = by_k$critical)
  })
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
