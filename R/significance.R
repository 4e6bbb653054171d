#' Are these clusters real? SigClust and multiscale bootstrap p-values
#'
#' `cluster_significance()` tests clusters of the rows of `x` against
#' chance, by one of two tests. `test = "sigclust"` asks whether a split
#' into two clusters is stronger than the best split of a single Gaussian
#' cloud (SigClust). `test = "multiscale"` gives every branch of a
#' hierarchical tree of the rows its approximately unbiased (AU) and
#' bootstrap (BP) p-values from a multiscale bootstrap of the columns, as
#' pvclust does.
#'
#' @section SigClust: The statistic is the cluster index CI = the
#'   within-cluster sum of squares of the two clusters over the total sum
#'   of squares; small values mean a strong split. The split is `labels`,
#'   or else the best of `nstart` runs of 2-means on `x`. Under the null
#'   the rows are one Gaussian; its covariance has the eigenvalues of the
#'   sample covariance, thresholded at the background noise sigma_b^2,
#'   sigma_b being the median absolute deviation of all entries of `x`
#'   (robust to the few directions that hold the clusters): `"hard"`
#'   raises each eigenvalue below sigma_b^2 to it (Liu et al. 2008);
#'   `"soft"` lowers all of them by a shift tau before raising them to
#'   sigma_b^2 (Huang et al. 2015), tau chosen as package sigclust chooses
#'   it, on a grid of 100 from 0 to Huang et al.'s shift (the one that
#'   keeps the total variance) the one that gives the first eigenvalue the
#'   largest share; `"sample"` keeps the sample eigenvalues. `nsim` data
#'   sets of the size of `x` are drawn from the null and each split by
#'   2-means (`nstart` starts). The empirical p-value is the share of
#'   simulated CIs at or below the observed one; the Gaussian-fit p-value
#'   is that of the observed CI under a normal with the simulations' mean
#'   and standard deviation, which reaches below 1 / `nsim`. A small
#'   p-value says that the two clusters are more separated than one
#'   Gaussian would give; a large one that the split may be one cloud cut
#'   in two. With `sigclust(x, nsim, labflag = 1, label = labels, icovest
#'   =)` of package sigclust, icovest 1, 2 and 3 are `"soft"`, `"sample"`
#'   and `"hard"`: the background noise, the eigenvalues and the CI of
#'   given labels are the same, and the simulations the same in
#'   distribution; except that where even the largest shift leaves too
#'   much variance, sigclust 1.1.0's soft estimate recycles a vector of
#'   shifts (an indexing slip) and here its first element, the shift
#'   meant, is taken. Package sigclust2 (its tests along a tree) is not on
#'   CRAN and was not compared.
#'
#' @section Multiscale bootstrap: The tree of the rows of `x` is built by
#'   `hclust_method` on `distance` (pvclust's distances, between rows:
#'   `"correlation"` is 1 minus Pearson's correlation of two rows,
#'   `"abscor"` 1 minus its absolute value, `"uncentered"` 1 minus the
#'   cosine, and the others are [stats::dist()]'s). For each scale r of
#'   `r`, `nboot` resamples of round(r p) of the p columns are drawn with
#'   replacement, the tree rebuilt, and each branch of the original tree
#'   counted where a resample's tree has a branch of the same members.
#'   Each branch's shares over the scales are fitted by pvclust's model
#'   z(r) = v sqrt(r) + c / sqrt(r), z = -qnorm(share), by weighted least
#'   squares (weights the inverse binomial variances of z; shares within
#'   0.001 of 0 or 1 are left out, and with fewer than three scales left
#'   the p-values are 0 or 1 as the shares lean). AU = 1 - pnorm(v - c)
#'   (Shimodaira 2002, 2004) and BP = 1 - pnorm(v + c), the share at r =
#'   1 as the fit estimates it; SI is the selective-inference p-value of
#'   pvclust 2.2 (Terada and Shimodaira 2017). A branch with AU >= 0.95 is
#'   supported at the 5% level: it would appear in the tree of new data
#'   unless chance made it; BP is biased and reads lower. pvclust
#'   clusters the columns of its data and resamples its rows, so
#'   `pvclust::pvclust(data)` corresponds to `cluster_significance(t(data),
#'   "multiscale")`, which has pvclust's defaults (average linkage,
#'   correlation distance). Branches are matched in O(n) per tree, by the
#'   sums of random 64-bit weights of their members and their sizes.
#'   Ward's (`"ward.D2"`) and single linkage on Euclidean distances are
#'   built from the data by [fastcluster::hclust.vector()], in O(n)
#'   memory, and so are `"centroid"` and `"median"` past
#'   `getOption("trovaMet.direct_max")` observations (on squared
#'   distances there, as cluster_validity() builds them); other linkages
#'   and distances need the distances of every pair for each resample and
#'   stop past that limit.
#'
#' @section Workers and seeds: The simulations and resamples run on the
#'   workers of the [future::plan()], each with its own stream of random
#'   numbers derived from `seed`, so the same `seed` gives the same result
#'   under every plan and number of workers.
#'
#' @param x A numeric matrix or data frame, observations in rows; finite
#'   values only.
#' @param test `"sigclust"` (the default) or `"multiscale"`.
#' @param labels SigClust only: the split to test, a vector of one label
#'   per row with exactly two distinct values (numbers, characters or a
#'   factor); `NULL` (the default) splits `x` by 2-means.
#' @param nsim SigClust only: the number of simulated data sets, a whole
#'   number of at least 2.
#' @param covariance SigClust only: the null's covariance, `"soft"` (the
#'   default), `"hard"` or `"sample"`.
#' @param nstart SigClust only: the starts of each 2-means, a whole number
#'   of at least 1.
#' @param hclust_method Multiscale only: the linkage, as
#'   [stats::hclust()]'s `method`; by default `"average"`, as pvclust's.
#' @param distance Multiscale only: the distance between rows, one of
#'   `"correlation"` (the default, as pvclust's), `"abscor"`,
#'   `"uncentered"`, `"euclidean"`, `"maximum"`, `"manhattan"`,
#'   `"canberra"` and `"binary"`.
#' @param nboot Multiscale only: the resamples at each scale, a whole
#'   number of at least 1; pvclust's default, 1000.
#' @param r Multiscale only: the scales, the sizes of the resamples
#'   relative to the number of columns, positive numbers, at least 3 of
#'   them; by default pvclust's `seq(0.5, 1.4, by = 0.1)`. Each is rounded
#'   to a whole number of columns, and the fit uses the scales so made.
#' @param seed The seed of the simulations or resamples (and of the
#'   2-means of `x` and the weights of the branches), a whole number; by
#'   default one drawn from the session's generator.
#' @inheritParams trovaMet_progress
#' @return For `"sigclust"`, an object of class `c("trovaMet_sigclust",
#'   "cluster_significance")`: a list of `statistic` (the observed CI),
#'   `p_value` (empirical), `p_normal` (Gaussian fit), `simulated` (the
#'   `nsim` simulated CIs), `labels` (the codes 1, 2 of the split),
#'   `split` (`"labels"` or `"2-means"`), `covariance`, `background_sd`
#'   (sigma_b), `eigenvalues` (of the sample covariance),
#'   `null_eigenvalues`, `nsim`, `nstart`, `n`, `p`, `seed` and `call`.
#'   For `"multiscale"`, an object of class `c("trovaMet_multiscale",
#'   "cluster_significance")`: a list of `edges`, a data frame with a row
#'   per branch (row of the merge matrix of `hclust`) and columns
#'   `branch`, `size`, `height`, `au`, `bp`, `se_au`, `se_bp`, `si`,
#'   `se_si`, `v`, `c` and `pchi` (the p-value of the fit's chi-squared
#'   test); `shares` (branches x scales, the shares of resamples that hold
#'   each branch); `r` (the scales used); `nboot`; `hclust` (the tree, an
#'   `hclust` object); `hclust_method`, `distance`, `from_data`, `n`, `p`,
#'   `seed` and `call`. Both have methods for `print()` (the reading:
#'   whether the split is significant, or the branches with AU >= 0.95;
#'   `level =` changes the level), `summary()` and `as.data.frame()` (the
#'   table), and `plot()`: the histogram of the simulated CIs with the
#'   observed one marked, or the tree with AU (red) and BP (green), in
#'   percent, at each branch, as pvclust draws them (`branches = m` at the
#'   m highest branches only; `digits`, `cex` and `main` as in
#'   [graphics::text()] and [graphics::plot()], and further arguments to
#'   [stats::plot.hclust()] or [graphics::hist()]).
#' @references
#' Liu, Y., Hayes, D. N., Nobel, A. and Marron, J. S. (2008). Statistical
#' significance of clustering for high-dimension, low-sample size data.
#' *Journal of the American Statistical Association* 103, 1281–1293.
#'
#' Huang, H., Liu, Y., Yuan, M. and Marron, J. S. (2015). Statistical
#' significance of clustering using soft thresholding. *Journal of
#' Computational and Graphical Statistics* 24, 975–993.
#'
#' Shimodaira, H. (2002). An approximately unbiased test of phylogenetic
#' tree selection. *Systematic Biology* 51, 492–508.
#'
#' Shimodaira, H. (2004). Approximately unbiased tests of regions using
#' multistep-multiscale bootstrap resampling. *Annals of Statistics* 32,
#' 2616–2641.
#'
#' Suzuki, R. and Shimodaira, H. (2006). Pvclust: an R package for
#' assessing the uncertainty in hierarchical clustering. *Bioinformatics*
#' 22, 1540–1542.
#'
#' Terada, Y. and Shimodaira, H. (2017). Selective inference for the
#' problem of regions via multiscale bootstrap. arXiv:1711.00949.
#' @seealso `sigclust::sigclust()`, `pvclust::pvclust()`;
#'   [gap_statistic()] and [cluster_validity()] for choosing the number of
#'   clusters.
#' @examples
#' x <- scale(iris[, 1:4])
#' s <- cluster_significance(x, nsim = 50, seed = 1)
#' s
#' m <- cluster_significance(x[1:30, ], "multiscale", hclust_method = "ward.D2",
#'                           distance = "euclidean", nboot = 20, seed = 1)
#' head(as.data.frame(m))
#' @export
cluster_significance <- function(x, test = c("sigclust", "multiscale"), labels = NULL,
                                 nsim = 1000, covariance = c("soft", "hard", "sample"),
                                 nstart = 10, hclust_method = "average",
                                 distance = "correlation", nboot = 1000,
                                 r = seq(0.5, 1.4, by = 0.1), seed = NULL,
                                 progress = interactive()) {
  call <- user_call()
  check_given("x", call)
  test <- check_choice(test, c("sigclust", "multiscale"), "test", call)
  # pvclust's correlations skip missing values pair by pair, and dist() too.
  x <- as_data_matrix(x, "x", call, finite = test == "sigclust")
  seed <- check_seed(seed, call)
  progress <- check_progress(progress, call)
  if (test == "sigclust") {
    nsim <- check_resamples(nsim, "nsim", call, 8, "simulations", min = 2)
    covariance <- check_choice(covariance, covariance_estimates, "covariance", call)
    nstart <- check_count(nstart, "nstart", 1, call)
    return(sigclust_test(x, labels, nsim, covariance, nstart, seed, progress, call))
  }
  if (!is.null(labels)) {
    abort("labels", "is for `test = \"sigclust\"`; the multiscale bootstrap tests every branch of the tree",
          call = call)
  }
  linkages <- c("ward.D", "ward.D2", "single", "complete", "average", "mcquitty", "median",
                "centroid")
  hclust_method <- check_choice(hclust_method, linkages, "hclust_method", call, several = FALSE)
  distance <- check_choice(distance, distance_methods, "distance", call, several = FALSE)
  if (ncol(x) == 0) abort("x", "must have at least 1 column", 0, call = call)
  if (any(is.infinite(x) | is.nan(x))) {
    abort("x", "must hold finite values or NA only", detail = first_not_finite(x),
          call = call)
  }
  nboot <- check_count(nboot, "nboot", 1, call)
  if (!(is.numeric(r) && length(r) >= 3 && all(is.finite(r)) && all(r > 0))) {
    abort("r", "must be at least 3 positive numbers, the scales", describe(r), call = call)
  }
  check_resamples(length(r) * nboot, "nboot", call, 8 * nrow(x), "resamples")
  multiscale_test(x, hclust_method, distance, nboot, as.double(r), seed, progress, call)
}

# One of `choices`; the whole vector of them, as match.arg() reads a
# default, means its first (unless `several` is FALSE, when only one is
# taken).
check_choice <- function(value, choices, arg, call, several = TRUE) {
  if (several && identical(value, choices)) return(choices[1])
  if (!(is.character(value) && length(value) == 1 && value %in% choices)) {
    abort(arg, sprintf("must be one of %s", paste0("\"", choices, "\"", collapse = ", ")),
          describe(value), call = call)
  }
  value
}
