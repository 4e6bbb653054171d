# The multiscale bootstrap of every branch of a tree (Shimodaira 2002,
# 2004; Suzuki and Shimodaira 2006): the columns are resampled at several
# scales r, the tree of the rows rebuilt for each resample, and each
# branch's shares of resamples that hold it fitted by pvclust's model,
# z(r) = v sqrt(r) + c / sqrt(r), whose AU p-value is 1 - pnorm(v - c).

distance_methods <- c("correlation", "abscor", "uncentered", "euclidean", "maximum",
                      "manhattan", "canberra", "binary")

multiscale_test <- function(x, hclust_method, distance, nboot, r, seed, progress, call) {
  n <- nrow(x)
  p <- ncol(x)
  if (n < 3) abort("x", "must have at least 3 observations (rows) for a tree", n, call = call)
  if (p < 2) abort("x", "must have at least 2 columns to resample", p, call = call)
  size <- round(p * r)
  if (any(size == 0)) {
    abort("r", sprintf("must give each resample at least 1 of the %d columns", p),
          describe(r[size == 0][1]), call = call)
  }
  from_data <- tree_from_data(n, distance, hclust_method, call)
  if (anyNA(x) && (from_data || distance == "uncentered")) {
    abort("x", sprintf("must not contain NA for the %s tree%s", tree_name(hclust_method),
                       if (from_data) " built from the data" else " of uncentered correlations"),
          detail = first_not_finite(x), call = call)
  }
  build <- tree_builder(hclust_method, distance, from_data)
  tree <- build(x, seq_len(p))
  if (is.null(tree)) {
    abort("x", sprintf("has rows whose %s distance is not defined (constant rows?)", distance),
          call = call)
  }
  tree$labels <- rownames(x)
  # Random 64-bit weights, as two 32-bit halves, name each branch by the
  # sum over its members: exact in doubles up to 2^21 rows.
  weights <- with_seed(seed, matrix(floor(stats::runif(2 * n) * 2^32), n, 2))
  keys <- branch_keys(tree$merge, weights)
  jobs <- run_jobs(
    length(r) * nboot, multiscale_job(x, size, nboot, build, keys, weights), "nboot", call,
    "trovaMet-multiscale", seed = as.integer(seed), progress = progress,
    what = function(i) sprintf("resample %d", i))
  undefined <- vapply(jobs, is.null, NA)
  counts <- vapply(seq_along(r), function(s) {
    # (a scale whose every resample was left out holds no branch)
    found <- as.integer(unlist(jobs[(s - 1) * nboot + seq_len(nboot)]))
    tabulate(found, n - 1)
  }, numeric(n - 1))
  counts <- matrix(counts, n - 1)
  if (any(undefined)) {
    warning(sprintf(paste("%s of %s resamples had rows of undefined %s distance; their trees",
                          "were left out (counted as holding no branch), as pvclust does"),
                    format_count(sum(undefined)), format_count(length(undefined)), distance),
            call. = FALSE)
  }
  scales <- size / p
  fits <- lapply(seq_len(n - 1), function(b) ms_fit(counts[b, ] / nboot, scales, nboot))
  edges <- data.frame(
    branch = seq_len(n - 1), size = keys$size, height = tree$height,
    au = vapply(fits, `[[`, 0, "au"), bp = vapply(fits, `[[`, 0, "bp"),
    se_au = vapply(fits, `[[`, 0, "se_au"), se_bp = vapply(fits, `[[`, 0, "se_bp"),
    si = vapply(fits, `[[`, 0, "si"), se_si = vapply(fits, `[[`, 0, "se_si"),
    v = vapply(fits, `[[`, 0, "v"), c = vapply(fits, `[[`, 0, "c"),
    pchi = vapply(fits, `[[`, 0, "pchi"))
  shares <- counts / nboot
  dimnames(shares) <- list(NULL, format(scales, digits = 3))
  structure(list(edges = edges, shares = shares, r = scales, nboot = nboot, hclust = tree,
                 hclust_method = hclust_method, distance = distance, from_data = from_data,
                 n = n, p = p, seed = seed, call = call),
            class = c("trovaMet_multiscale", "cluster_significance"))
}

# Whether the trees are built from the data by fastcluster::hclust.vector()
# (O(n) memory), else from the distances, which stop where they would not
# fit. Ward's and single linkage of Euclidean distances always come from
# the data: the same trees, without the distances. Centroid and median
# linkage come from the data past the package's limit only, as
# cluster_validity() builds them: there they merge on squared distances.
tree_from_data <- function(n, distance, hclust_method, call) {
  euclidean <- distance == "euclidean"
  if (euclidean && hclust_method %in% c("ward.D2", "single")) return(TRUE)
  large <- n > direct_max() || !dist_fits(n)
  if (euclidean && hclust_method %in% names(vector_linkages) && large) return(TRUE)
  if (large) {
    abort("hclust_method", sprintf(paste(
      "\"%s\" with the %s distance needs the distances of every pair of the %s",
      "observations for each resample, past the limit of %s observations",
      "(`options(trovaMet.direct_max =)`) or the memory available"),
      hclust_method, distance, format_count(n), format_count(direct_max())),
      detail = paste("use `distance = \"euclidean\"` with `hclust_method =` \"ward.D2\",",
                     "\"single\", \"centroid\" or \"median\", whose trees are built from the data"),
      call = call)
  }
  FALSE
}

# The function that builds the tree of the rows of x[, cols], or NULL where
# a distance is not finite (pvclust leaves such resamples out). Distances
# are pvclust's (dist.pvclust()) on the rows instead of its columns.
# Ward's tree from the data takes each column drawn once, weighted by its
# draws: the same tree, with fewer coordinates.
tree_builder <- function(hclust_method, distance, from_data) {
  force(hclust_method)
  force(distance)
  force(from_data)
  threads <- resample_threads(NULL)
  function(x, cols) {
    if (from_data && hclust_method == "ward.D2") {
      draws <- tabulate(cols, ncol(x))
      drawn <- which(draws > 0)
      return(ward_tree(x[, drawn, drop = FALSE], draws[drawn], threads))
    }
    y <- x[, cols, drop = FALSE]
    if (from_data) {
      return(fastcluster::hclust.vector(y, method = vector_linkages[[hclust_method]]))
    }
    d <- suppressWarnings(switch(
      distance,
      correlation = stats::as.dist(1 - stats::cor(t(y), use = "pairwise.complete.obs")),
      abscor = stats::as.dist(1 - abs(stats::cor(t(y), use = "pairwise.complete.obs"))),
      uncentered = {
        P <- tcrossprod(y)
        stats::as.dist(1 - P / sqrt(tcrossprod(diag(P))))
      },
      stats::dist(y, method = distance)))
    if (!all(is.finite(d))) return(NULL)
    stats::hclust(d, method = hclust_method)
  }
}

# Each branch of a tree (row i of its merge matrix) named by the sums of
# its members' weights (a complex number: both halves, matched exactly)
# and its size, bottom-up in O(n).
branch_keys <- function(merge, weights) {
  m <- nrow(merge)
  h1 <- h2 <- size <- numeric(m)
  for (i in seq_len(m)) {
    for (a in merge[i, ]) {
      if (a < 0) {
        h1[i] <- h1[i] + weights[-a, 1]
        h2[i] <- h2[i] + weights[-a, 2]
        size[i] <- size[i] + 1
      } else {
        h1[i] <- h1[i] + h1[a]
        h2[i] <- h2[i] + h2[a]
        size[i] <- size[i] + size[a]
      }
    }
  }
  list(key = complex(real = h1, imaginary = h2), size = size)
}

# The branches of the original tree (their numbers) that the tree of
# `tree` holds too.
matched_branches <- function(tree, keys, weights) {
  own <- branch_keys(tree$merge, weights)
  at <- match(own$key, keys$key)
  found <- !is.na(at)
  at <- at[found]
  at[own$size[found] == keys$size[at]]
}

# Resample i: scale (i - 1) %/% nboot + 1, columns drawn with replacement;
# the branches of the original tree its tree holds, or NULL when its
# distances are not defined.
multiscale_job <- function(x, size, nboot, build, keys, weights) {
  force(x)
  force(size)
  force(nboot)
  force(build)
  force(keys)
  force(weights)
  function(i, fun) {
    m <- size[(i - 1) %/% nboot + 1]
    cols <- sample.int(ncol(x), m, replace = TRUE)
    tree <- build(x, cols)
    if (is.null(tree)) return(NULL)
    matched_branches(tree, keys, weights)
  }
}

# pvclust's msfit(): weighted least squares of z = -qnorm(share) on
# (sqrt(r), 1 / sqrt(r)), weights the inverse binomial variances of z;
# shares within 0.001 of 0 or 1 are left out, and with fewer than 3 scales
# (or 2 distinct ones) left every p-value is 0 or 1 (as the shares lean) with standard error 0.
ms_fit <- function(bp, r, nboot) {
  out <- list(au = 0, bp = 0, se_au = 0, se_bp = 0, si = 0, se_si = 0, v = 0, c = 0,
              pchi = 0)
  use <- bp > 0.001 & bp < 1 - 0.001
  # With few columns, the shares left may come from one scale alone (r p
  # rounds alike), where the two coefficients cannot be told apart and
  # pvclust's solve() stops: read as too few scales.
  if (sum(use) < 3 || length(unique(r[use])) < 2) {
    p <- if (mean(bp) < 0.5) 0 else 1
    out$au <- out$bp <- out$si <- p
    return(out)
  }
  bp <- bp[use]
  r <- r[use]
  zz <- -stats::qnorm(bp)
  vv <- ((1 - bp) * bp) / (stats::dnorm(zz)^2 * nboot)
  X <- cbind(sqrt(r), 1 / sqrt(r))
  fit <- stats::lsfit(X, zz, 1 / vv, intercept = FALSE)
  coef <- unname(fit$coefficients)
  z_au <- coef[1] - coef[2]
  z_bp <- coef[1] + coef[2]
  d0 <- stats::pnorm(-coef[2])
  p_iau <- stats::pnorm(z_au)
  si <- min(max(1 - p_iau / d0, 0), 1)
  V <- solve(crossprod(X, X / vv))
  quad <- function(h) drop(h %*% V %*% h)
  v_si <- if (si > 0 && si < 1) {
    d1 <- stats::dnorm(z_au) / d0
    d2 <- p_iau * stats::dnorm(coef[2]) / d0^2
    quad(c(d1, -d1 + d2))
  } else 0
  rss <- sum(fit$residuals^2 / vv)
  df <- sum(use) - 2
  list(au = stats::pnorm(-z_au), bp = stats::pnorm(-z_bp),
       se_au = stats::dnorm(z_au) * sqrt(quad(c(1, -1))),
       se_bp = stats::dnorm(z_bp) * sqrt(quad(c(1, 1))), si = si, se_si = sqrt(v_si),
       v = coef[1], c = coef[2],
       pchi = if (df > 0) stats::pchisq(rss, df = df, lower.tail = FALSE) else 1)
}

# The members of branch b of a merge matrix, as row numbers.
branch_members <- function(merge, b) {
  out <- integer()
  todo <- b
  while (length(todo)) {
    a <- merge[todo[1], ]
    todo <- c(todo[-1], a[a > 0])
    out <- c(out, -a[a < 0])
  }
  sort(out)
}

#' @export
print.trovaMet_multiscale <- function(x, level = 0.95, ...) {
  e <- x$edges
  cat(sprintf(paste0("Multiscale bootstrap of the %s branches of the %s tree (%s distance) ",
                     "of %s observations: %d scales from %.2g to %.2g, %s resamples each\n"),
              format_count(nrow(e)), tree_name(x$hclust_method), x$distance, format_count(x$n),
              length(x$r), min(x$r), max(x$r), format_count(x$nboot)))
  strong <- e[e$au >= level & e$size < x$n, , drop = FALSE]
  if (!nrow(strong)) {
    cat(sprintf("No branch below the root has AU >= %g.\n", level))
    return(invisible(x))
  }
  cat(sprintf("%s branch%s below the root with AU >= %g (largest first):\n",
              format_count(nrow(strong)), if (nrow(strong) == 1) "" else "es", level))
  strong <- strong[order(-strong$size, -strong$au), , drop = FALSE]
  shown <- utils::head(strong, 10)
  labels <- x$hclust$labels %||% as.character(seq_len(x$n))
  members <- vapply(shown$branch, function(b) {
    m <- labels[branch_members(x$hclust$merge, b)]
    paste0(paste(utils::head(m, 4), collapse = ", "), if (length(m) > 4) ", ...")
  }, "")
  print(data.frame(branch = shown$branch, size = shown$size, au = round(shown$au, 3),
                   bp = round(shown$bp, 3), members = members), row.names = FALSE)
  if (nrow(strong) > 10) cat(sprintf("... and %d more: see as.data.frame()\n", nrow(strong) - 10))
  invisible(x)
}

#' @export
as.data.frame.trovaMet_multiscale <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- x$edges
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

#' @export
summary.trovaMet_multiscale <- function(object, ...) as.data.frame(object)

#' @export
plot.trovaMet_multiscale <- function(x, branches = NULL, digits = 0, cex = 0.8, main = NULL,
                                     ...) {
  tree <- x$hclust
  if (is.null(main)) {
    main <- sprintf("%s tree, %s distance: AU / BP (%%)", tree_name(x$hclust_method),
                    x$distance)
  }
  graphics::plot(tree, main = main, sub = "", xlab = "", ...)
  at <- branch_axes(tree)
  # The highest branches only, where the lowest would crowd each other.
  shown <- if (is.null(branches)) seq_along(at$x) else
    utils::tail(order(tree$height), min(branches, length(at$x)))
  pct <- function(v) round(100 * v[shown], digits)
  graphics::text(at$x[shown], at$y[shown], pct(x$edges$au), col = "red", pos = 2,
                 offset = 0.3, cex = cex)
  graphics::text(at$x[shown], at$y[shown], pct(x$edges$bp), col = "darkgreen", pos = 4,
                 offset = 0.3, cex = cex)
  graphics::legend("topright", c("AU", "BP"), text.col = c("red", "darkgreen"), bty = "n",
                   cex = cex)
  invisible(x)
}

tree_name <- function(method) {
  switch(method, ward.D = , ward.D2 = "Ward", paste(method, "linkage"))
}

# Where plot.hclust() draws each merge: midway between its two children,
# leaves at their places in the order; at the merge's height.
branch_axes <- function(tree) {
  merge <- tree$merge
  place <- match(seq_along(tree$order), tree$order)
  x <- numeric(nrow(merge))
  for (i in seq_len(nrow(merge))) {
    ends <- vapply(merge[i, ], function(a) if (a < 0) place[-a] else x[a], 0)
    x[i] <- mean(ends)
  }
  list(x = x, y = tree$height)
}
