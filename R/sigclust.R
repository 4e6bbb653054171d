# SigClust (Liu, Hayes, Nobel and Marron 2008): is a split into two
# clusters stronger than the best split of one Gaussian cloud? The
# statistic is the cluster index, within / total sum of squares; the null
# is a Gaussian whose eigenvalues are those of the sample covariance,
# thresholded at the background noise. The numbers follow package
# sigclust (1.1.0), which is the reference the tests hold them to.

covariance_estimates <- c("soft", "hard", "sample")

sigclust_test <- function(x, labels, nsim, covariance, nstart, seed, progress, call) {
  n <- nrow(x)
  p <- ncol(x)
  if (n < 3) abort("x", "must have at least 3 observations for SigClust", n, call = call)
  total <- sum((t(x) - colMeans(x))^2)
  if (!(total > 0)) {
    abort("x", "must have rows that are not all equal: their total sum of squares is 0",
          call = call)
  }
  if (is.null(labels)) {
    fit <- with_seed(seed, stats::kmeans(x, 2, nstart = nstart, iter.max = 50))
    codes <- fit$cluster
    split <- "2-means"
  } else {
    codes <- as_label_codes(labels, "labels", call, n = n)
    if (max(codes) != 2) {
      abort("labels", "must hold exactly two clusters for SigClust",
            sprintf("%d cluster%s", max(codes), if (max(codes) == 1) "" else "s"),
            call = call)
    }
    split <- "labels"
  }
  ci <- within_squares(x, codes) / total
  null <- null_eigenvalues(x, covariance)
  sims <- unlist(run_jobs(
    nsim, sigclust_job(null$values, n, nstart), "nsim", call, "trovaMet-sigclust",
    seed = as.integer(seed), progress = progress,
    what = function(i) sprintf("simulation %d", i)))
  structure(list(
    statistic = ci, p_value = mean(sims <= ci),
    p_normal = stats::pnorm(ci, mean(sims), stats::sd(sims)),
    simulated = sims, labels = codes, split = split, covariance = covariance,
    background_sd = null$background_sd, eigenvalues = null$sample,
    null_eigenvalues = null$values, nsim = nsim, nstart = nstart, n = n, p = p,
    seed = seed, call = call),
    class = c("trovaMet_sigclust", "cluster_significance"))
}

# The within-cluster sum of squares of two clusters, summed as sigclust
# sums it.
within_squares <- function(x, codes) {
  sum(vapply(1:2, function(k) {
    y <- x[codes == k, , drop = FALSE]
    sum((t(y) - colMeans(y))^2)
  }, 0))
}

# The eigenvalues of the null Gaussian. The background noise sigma_b is
# the MAD of all entries, robust to the few directions that carry the
# clusters. "sample" keeps the sample eigenvalues (negative ones as 0);
# "hard" raises those below sigma_b^2 to it; "soft" shifts all of them
# down by tau and then raises them to sigma_b^2, tau chosen as sigclust
# chooses it: on a grid of 100 from 0 to Huang et al.'s tau (which keeps
# the total power), the one that gives the first eigenvalue the largest
# share.
null_eigenvalues <- function(x, covariance) {
  background <- stats::mad(x)^2
  sample <- sample_eigenvalues(x)
  values <- switch(
    covariance,
    sample = pmax(sample, 0),
    hard = replace(sample, sample < background, background),
    soft = {
      top <- soft_shift(sample, background)
      taus <- (seq_len(100) - 1) * (top / 100)
      share <- vapply(taus, function(tau) {
        v <- pmax_below(sample - tau, background)
        v[1] / sum(v)
      }, 0)
      pmax_below(sample - taus[which.max(share)], background)
    })
  list(values = values, sample = sample, background_sd = sqrt(background))
}

# Values below `floor` raised to it, as sigclust replaces them.
pmax_below <- function(v, floor) replace(v, v < floor, floor)

# The eigenvalues of the sample covariance, largest first; with more
# columns than rows from the singular values, not a p x p matrix.
sample_eigenvalues <- function(x) {
  n <- nrow(x)
  p <- ncol(x)
  if (p <= n) {
    return(eigen(stats::cov(x), symmetric = TRUE, only.values = TRUE)$values)
  }
  d <- svd(sweep(x, 2, colMeans(x)), nu = 0, nv = 0)$d
  c(d^2 / (n - 1), rep(0, p - length(d)))
}

# Huang, Liu, Yuan and Marron's (2015) soft threshold: the shift tau such
# that the eigenvalues lowered by tau and floored at sigma_b^2 keep the
# total of the sample eigenvalues, by sigclust's piecewise-linear search.
# Where no eigenvalue lies below sigma_b^2 there is nothing to shift (0),
# and where all do, all become sigma_b^2 whatever tau.
soft_shift <- function(values, background) {
  d <- length(values)
  cand <- values - background
  below <- which(cand <= 0)
  cut <- if (length(below)) below[1] - 1 else d
  if (cut == 0) return(0)
  tail <- if (cut < d) sum(values[(cut + 1):d]) else 0
  to_shift <- background * (d - cut) - tail
  i <- seq_len(cut)
  cum <- sort(cumsum(sort(cand[i])), decreasing = TRUE)
  shifted <- (i - 1) * cand[i] + cum
  first <- which(shifted < to_shift)[1]
  if (is.na(first)) return(to_shift / shifted[cut] * cand[cut])
  if (first == 1) return(to_shift / shifted[1] * cand[1])
  share <- (to_shift - shifted[first]) / (shifted[first - 1] - shifted[first])
  cand[first] + share * (cand[first - 1] - cand[first])
}

# One simulation: n draws of the null Gaussian (independent coordinates
# with the null eigenvalues as variances: the cluster index does not
# change under rotation) split by 2-means.
sigclust_job <- function(values, n, nstart) {
  force(values)
  force(n)
  force(nstart)
  function(i, fun) {
    p <- length(values)
    z <- matrix(stats::rnorm(n * p), n, p) * rep(sqrt(values), each = n)
    fit <- suppressWarnings(stats::kmeans(z, 2, nstart = nstart, iter.max = 50))
    fit$tot.withinss / fit$totss
  }
}

#' @export
print.trovaMet_sigclust <- function(x, level = 0.05, ...) {
  what <- if (x$split == "labels") "the split given" else "the 2-means split"
  cat(sprintf("SigClust of %s of %s observations in %d dimension%s\n", what,
              format_count(x$n), x$p, if (x$p == 1) "" else "s"))
  cat(sprintf("Cluster index (within / total sum of squares): %.4g\n", x$statistic))
  cat(sprintf(paste0("Null: one Gaussian, %s covariance (background sd %.3g); %s ",
                     "simulations: cluster index %.4g on average (sd %.3g)\n"),
              x$covariance, x$background_sd, format_count(x$nsim), mean(x$simulated),
              stats::sd(x$simulated)))
  cat(sprintf("p-value: %s (empirical), %s (Gaussian fit)\n", format_p(x$p_value, x$nsim),
              format.pval(x$p_normal, digits = 3)))
  cat(if (x$p_value <= level) {
    sprintf("The split is significant at the %g level: one Gaussian splits this well in %s of %s simulations.\n",
            level, format_count(sum(x$simulated <= x$statistic)), format_count(x$nsim))
  } else {
    sprintf("The split is not significant at the %g level: one Gaussian would split as well.\n",
            level)
  })
  invisible(x)
}

# An empirical p-value of 0 is below 1 / nsim, not 0.
format_p <- function(p, nsim) {
  if (p == 0) sprintf("< %s", format(1 / nsim, digits = 3)) else format(p, digits = 3)
}

#' @export
as.data.frame.trovaMet_sigclust <- function(x, row.names = NULL, optional = FALSE, ...) {
  data.frame(test = "sigclust", split = x$split, covariance = x$covariance,
             statistic = x$statistic, p_value = x$p_value, p_normal = x$p_normal,
             nsim = x$nsim, n = x$n, p = x$p, row.names = row.names)
}

#' @export
summary.trovaMet_sigclust <- function(object, ...) as.data.frame(object)

#' @export
plot.trovaMet_sigclust <- function(x, breaks = 30, main = NULL, ...) {
  sims <- x$simulated
  if (is.null(main)) {
    main <- sprintf("SigClust: p %s%s", if (x$p_value == 0) "" else "= ",
                    format_p(x$p_value, x$nsim))
  }
  graphics::hist(sims, breaks = breaks, xlim = range(sims, x$statistic), main = main,
                 xlab = "cluster index of the simulations", col = "grey85", border = "white",
                 ...)
  graphics::abline(v = x$statistic, col = "red", lwd = 2)
  graphics::mtext("observed", side = 3, at = x$statistic, col = "red", cex = 0.8)
  invisible(x)
}
