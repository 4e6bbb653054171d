# Every index of internal_indices() and external_indices() against a plain
# R computation of its formula, on 240 random partitions of random data
# built to hold the hard cases: ties (integer data), duplicated points,
# singleton clusters, collinear and constant columns, scales from 1e-8 to
# 1e8 and of 1e-150 and 1e150, and columns in different units. A check of
# correctness, not a timing:
#   Rscript bench/differential.R [threads=N]
# It prints, per index, the cases where the formula is defined, those that
# agree to 1e-10 (relative), the worst relative error, and every
# disagreement by kind of case with its case number (make_case(i) rebuilds
# it); then the plain formulas against clusterCrit, where clusterCrit
# follows them, which checks the plain formulas themselves.
#
# The plain formulas follow the help pages (?indices_scatter,
# ?indices_pairwise, ?external_indices) and, where those depart from the
# published definition, the publication: Delta_2 of the generalised Dunn
# indices is the mean distance within a cluster (Bezdek and Pal 1998, and
# clusterCrit's vignette, over ordered pairs), twice what clusterCrit's
# code computes. Where the formula is 0 / 0 or needs the determinant or
# inverse of a singular matrix the value is undefined (NA): a singular
# within-cluster scatter matrix (any cluster's for scott_symons) is
# decided from the exact rank, known from how the data were made. The
# documented conventions of the external indices (1 for two trivial
# labellings, and the like) are applied as documented.
#
# Huge and tiny scales (1e150, 1e-150) are computed on the unscaled data
# and carried over by each index's known scale behaviour: scale-free ones
# unchanged, the others by a power of the factor (or a term in log c).
suppressPackageStartupMessages(library(trovaMet))

args <- commandArgs(TRUE)
threads <- as.integer(sub("threads=", "", grep("^threads=", args, value = TRUE)))
options(trovaMet.threads = if (length(threads)) threads else 3L)
tolerance <- 1e-10
options(width = 200)

kinds <- c("gaussian", "integer", "duplicates", "singletons", "collinear", "scale",
           "extreme", "units")
per_kind <- 30
n_cases <- length(kinds) * per_kind

# ---- the cases --------------------------------------------------------------

# Random cluster codes 1..G of n observations, the first `singles` clusters
# with one member each, the others with random shares of the rest.
random_codes <- function(n, G, singles = 0) {
  codes <- seq_len(G)
  rest <- n - G
  if (rest > 0) {
    big <- seq_len(G - singles) + singles
    share <- stats::rexp(length(big))
    codes <- c(codes, big[sample.int(length(big), rest, TRUE, prob = share)])
  }
  sample(codes)
}

# Data with or without cluster structure along the codes: Gaussian or
# small integers (whose distances tie).
random_data <- function(codes, p, integer = FALSE) {
  n <- length(codes)
  G <- max(codes)
  spread <- if (stats::runif(1) < 0.5) 3 else 0
  if (integer) {
    centres <- matrix(round(stats::rnorm(G * p, sd = spread)), G, p)
    centres[codes, , drop = FALSE] + matrix(sample(0:3, n * p, TRUE), n, p)
  } else {
    centres <- matrix(stats::rnorm(G * p, sd = spread), G, p)
    centres[codes, , drop = FALSE] + matrix(stats::rnorm(n * p), n, p)
  }
}

# Copies some rows onto others, sometimes all the members of one cluster
# onto its first member.
duplicate_rows <- function(x, codes) {
  n <- nrow(x)
  m <- sample(2:6, 1)
  from <- sample.int(n, m, TRUE)
  to <- sample.int(n, m)
  x[to, ] <- x[from, , drop = FALSE]
  if (stats::runif(1) < 0.5) {
    k <- sample(unique(codes), 1)
    i <- which(codes == k)
    x[i, ] <- x[rep(i[1], length(i)), , drop = FALSE]
  }
  x
}

# Case i: data x (the unscaled data `base` and the factor `scale` when it
# is huge or tiny), labels (any integers, not 1..G), a second labelling b
# for the external indices, and what was done to it.
make_case <- function(i) {
  set.seed(20261221 + i)
  kind <- kinds[(i - 1) %/% per_kind + 1]
  n <- sample(20:60, 1)
  p <- sample(if (kind %in% c("collinear", "units")) 2:5 else 1:5, 1)
  G <- sample(2:6, 1)
  singles <- if (kind == "singletons") sample(seq_len(min(3, G - 1)), 1) else 0
  codes <- random_codes(n, G, singles)
  integer <- kind %in% c("integer", "collinear") && (kind == "integer" || stats::runif(1) < 0.7)
  x <- random_data(codes, p, integer)
  note <- ""
  scale <- 1
  if (kind == "duplicates" || (kind %in% c("scale", "extreme") && stats::runif(1) < 0.3)) {
    x <- duplicate_rows(x, codes)
    note <- "duplicates"
  }
  if (kind == "collinear") {
    # Exact in floating point: integers, or a copy or double of a column.
    how <- sample(c("combination", "copy", "constant"), 1)
    j <- p
    x[, j] <- switch(how,
      combination = if (integer && p >= 3) 2 * x[, 1] - x[, 2] else 2 * x[, 1],
      copy = x[, 1],
      constant = rep(5, n))
    note <- how
  }
  if (kind == "units") {
    units <- 10^c(0, 4, sample(c(-3, 0, 2, 4, 6), p - 2, TRUE))
    x <- sweep(x, 2, units, `*`)
    note <- paste0("units 1e", paste(log10(units), collapse = ",1e"))
  }
  if (kind == "scale") {
    factor <- 10^stats::runif(1, -8, 8)
    x <- x * factor
    note <- trimws(paste(note, sprintf("x %.2g", factor)))
  }
  base <- x
  if (kind == "extreme") {
    scale <- if (i %% 2) 1e150 else 1e-150
    x <- x * scale
    note <- trimws(paste(note, sprintf("x %g", scale)))
  }
  values <- sample(100, G)
  b_how <- sample(c("random", "random", "random", "same", "one", "apart", "finer"), 1)
  b <- switch(b_how,
    random = sample.int(sample(1:7, 1), n, TRUE),
    same = match(codes, sample(G)),
    one = rep(1L, n),
    apart = sample(n),
    finer = codes * 10L + sample(1:2, n, TRUE))
  # Two trivial labellings alike, now and then, for the conventions.
  a <- if (b_how == "one" && stats::runif(1) < 0.3) rep(7L, n) else
    if (b_how == "apart" && stats::runif(1) < 0.3) seq_len(n) else values[codes]
  list(i = i, kind = kind, note = note, x = x, base = base, scale = scale,
       labels = values[codes], codes = codes, a = a, b = b, b_how = b_how)
}

# ---- exact rank -------------------------------------------------------------

# The rank of the rows of m, columns first brought to one size so that
# units do not matter. The data are random or exactly dependent, so the
# singular values are either far from 0 or at rounding level; one between
# is reported, since it would make the decision doubtful.
doubtful_ranks <- 0
rank_of <- function(m) {
  m <- as.matrix(m)
  if (nrow(m) == 0) return(0L)
  size <- apply(abs(m), 2, max)
  m <- m[, size > 0, drop = FALSE]
  if (ncol(m) == 0) return(0L)
  m <- sweep(m, 2, size[size > 0], `/`)
  sv <- svd(m, nu = 0, nv = 0)$d
  rel <- sv / sv[1]
  if (any(rel > 1e-12 & rel < 1e-7)) doubtful_ranks <<- doubtful_ranks + 1
  sum(rel > 1e-9)
}

# Differences of each member from its cluster's first member: their span
# is that of the deviations from the centroid.
within_differences <- function(x, codes, k) {
  i <- which(codes == k)
  x[i, , drop = FALSE] - x[rep(i[1], length(i)), , drop = FALSE]
}

# ---- the plain formulas: internal indices -----------------------------------

# The inverse of a scatter matrix with its variables brought to one size
# first, so that columns in other units do not make it look singular.
inverse <- function(m) {
  d <- diag(1 / sqrt(diag(m)), nrow(m))
  d %*% solve(d %*% m %*% d) %*% d
}

log_det <- function(m) {
  d <- determinant(m, logarithm = TRUE)
  if (d$sign <= 0) NaN else as.numeric(d$modulus)
}

plain_internal <- function(x, codes) {
  n <- nrow(x)
  p <- ncol(x)
  G <- max(codes)
  size <- tabulate(codes, G)
  members <- lapply(seq_len(G), function(k) which(codes == k))
  dist_to <- function(i, v) sqrt(sum((x[i, ] - v)^2))
  D <- matrix(0, n, n)
  for (i in seq_len(n)) for (j in seq_len(n)) D[i, j] <- sqrt(sum((x[i, ] - x[j, ])^2))
  # Means as a first member plus the mean difference from it, so that the
  # centroid of identical points is that point, as it is exactly.
  mean_of <- function(I) {
    first <- x[rep(I[1], length(I)), , drop = FALSE]
    x[I[1], ] + colSums(x[I, , drop = FALSE] - first) / length(I)
  }
  m <- mean_of(seq_len(n))
  centre <- matrix(0, G, p)
  for (k in seq_len(G)) centre[k, ] <- mean_of(members[[k]])
  outer_sum <- function(rows, about) {
    s <- matrix(0, p, p)
    for (i in rows) {
      v <- x[i, ] - about(i)
      s <- s + v %o% v
    }
    s
  }
  Wk <- lapply(seq_len(G), function(k) outer_sum(members[[k]], function(i) centre[k, ]))
  WG <- Reduce(`+`, Wk)
  Tm <- outer_sum(seq_len(n), function(i) m)
  P <- outer_sum(seq_len(n), function(i) 0)
  BG <- Bu <- matrix(0, p, p)
  for (k in seq_len(G)) {
    BG <- BG + size[k] * (centre[k, ] - m) %o% (centre[k, ] - m)
    Bu <- Bu + size[k] * centre[k, ] %o% centre[k, ]
  }
  wgss <- sum(diag(WG))
  bgss <- sum(diag(BG))
  # tr(W_k) from the pairs, sum over i < j of d^2 / n_k: 0 for identical points.
  trWk <- vapply(members, function(I) sum(D[I, I]^2) / 2 / length(I), 0)
  full <- rank_of(do.call(rbind, lapply(seq_len(G), within_differences, x = x, codes = codes))) == p
  full_k <- vapply(seq_len(G), function(k) rank_of(within_differences(x, codes, k)) == p, TRUE)
  M <- matrix(0, G, G)
  for (k in seq_len(G)) for (l in seq_len(G)) M[k, l] <- sqrt(sum((centre[k, ] - centre[l, ])^2))
  off <- row(M) != col(M)
  own <- vapply(seq_len(n), function(i) dist_to(i, centre[codes[i], ]), 0)
  S <- vapply(members, function(I) mean(own[I]), 0)
  v <- c()
  v["ball_hall"] <- mean(trWk / size)
  v["banfeld_raftery"] <- sum(size * log(trWk / size))
  v["calinski_harabasz"] <- (bgss / (G - 1)) / (wgss / (n - G))
  # A pair of clusters that are both one same point (0 / 0) is no pair to
  # compare, as the help page says; with none left the index is NaN.
  v["davies_bouldin"] <- mean(vapply(seq_len(G), function(k) {
    r <- ((S[k] + S) / M[k, ])[-k]
    if (all(is.nan(r))) NaN else max(r, na.rm = TRUE)
  }, 0))
  v["det_ratio"] <- if (full) exp(log_det(Tm) - log_det(WG)) else NA
  v["ksq_detw"] <- if (full) G^2 * exp(log_det(WG)) else NA
  v["log_det_ratio"] <- if (full) n * (log_det(Tm) - log_det(WG)) else NA
  v["log_ss_ratio"] <- log(bgss / wgss)
  ET <- sum(vapply(seq_len(n), function(i) dist_to(i, m), 0))
  v["pbm"] <- ((1 / G) * (ET / sum(own)) * max(M))^2
  v["ratkowsky_lance"] <- sqrt(mean(diag(BG) / diag(Tm)) / G)
  v["ray_turi"] <- (wgss / n) / min(M[off]^2)
  v["scott_symons"] <- if (all(full_k)) {
    sum(vapply(seq_len(G), function(k) size[k] * log_det(Wk[[k]] / size[k]), 0))
  } else NA
  norm <- function(u) sqrt(sum(u^2))
  Vk <- lapply(seq_len(G), function(k) diag(Wk[[k]]) / size[k])
  scat <- mean(vapply(Vk, norm, 0)) / norm(diag(Tm) / n)
  v["sd_scat"] <- scat
  v["sd_dis"] <- (max(M) / min(M[off])) * sum(1 / rowSums(M))
  # S_Dbw: the points of both clusters closer than sigma to the midpoint, over
  # the larger count about either centroid (Halkidi and Vazirgiannis 2001).
  sigma <- sqrt(sum(vapply(Vk, norm, 0))) / G
  ratios <- c()
  for (k in seq_len(G - 1)) for (l in (k + 1):G) {
    I <- c(members[[k]], members[[l]])
    near <- function(u) sum(vapply(I, function(i) dist_to(i, u) < sigma, TRUE))
    ratios <- c(ratios, near((centre[k, ] + centre[l, ]) / 2) /
                  max(near(centre[k, ]), near(centre[l, ])))
  }
  v["s_dbw"] <- scat + mean(ratios)
  v["trace_w"] <- wgss
  v["trace_wib"] <- if (full) sum(diag(inverse(WG) %*% BG)) else NA
  R <- vapply(seq_len(n), function(i) {
    others <- setdiff(seq_len(G), codes[i])
    own[i] / min(vapply(others, function(l) dist_to(i, centre[l, ]), 0))
  }, 0)
  v["wemmert_gancarski"] <- sum(pmax(0, size - vapply(members, function(I) sum(R[I]), 0))) / n
  # NbClust's cubic clustering criterion, from the eigenvalues of the
  # uncentred cross-product, a zero singular value counted as 1.
  ev <- eigen(P / (n - 1), symmetric = TRUE, only.values = TRUE)$values
  sv <- sqrt(pmax(ev, 0))
  rank_x <- rank_of(x)
  if (rank_x < p) sv[(rank_x + 1):p] <- 1
  r2 <- 1 - wgss / sum(diag(P))
  u <- sv / (prod(sv) / G)^(1 / p)
  p1 <- min(sum(u >= 1), G - 1)
  if (p1 > 0 && p1 < p) {
    u <- sv / (prod(sv[1:p1]) / G)^(1 / p1)
    bsum <- sum(1 / (n + u[1:p1])) + sum(u[(p1 + 1):p]^2 / (n + u[(p1 + 1):p]))
    dims <- p1
  } else {
    bsum <- sum(1 / (n + u))
    dims <- p
  }
  e_r2 <- 1 - (bsum / sum(u^2)) * ((n - G)^2 / n) * (1 + 4 / n)
  v["ccc"] <- log((1 - e_r2) / (1 - r2)) * sqrt(n * dims / 2) / (0.001 + e_r2)^1.2
  v["scott"] <- if (full) n * (log_det(P) - log_det(WG)) else NA
  v["marriot"] <- if (full) G^2 * exp(log_det(WG)) else NA
  v["trcovw"] <- sum(diag(stats::cov(WG)))
  v["friedman"] <- if (full) sum(diag(inverse(WG)) * diag(Bu)) else NA
  v["rubin"] <- sum(diag(P)) / wgss
  # The pairs: within (same cluster) and between.
  upper <- upper.tri(D)
  same <- outer(codes, codes, `==`)
  dw <- D[upper & same]
  db <- D[upper & !same]
  NW <- length(dw)
  NB <- length(db)
  NT <- NW + NB
  SW <- sum(dw)
  SB <- sum(db)
  all_d <- sort(D[upper])
  s_min <- sum(all_d[seq_len(NW)])
  s_max <- sum(rev(all_d)[seq_len(NW)])
  v["c_index"] <- (SW - s_min) / (s_max - s_min)
  s_plus <- sum(outer(dw, db, `<`))
  s_minus <- sum(outer(dw, db, `>`))
  v["gamma"] <- (s_plus - s_minus) / (s_plus + s_minus)
  v["g_plus"] <- 2 * s_minus / (NT * (NT - 1))
  # Generalised Dunn indices (Bezdek and Pal 1998).
  pairs_kl <- which(upper.tri(M), arr.ind = TRUE)
  delta <- matrix(NA, nrow(pairs_kl), 5)
  for (r in seq_len(nrow(pairs_kl))) {
    k <- pairs_kl[r, 1]
    l <- pairs_kl[r, 2]
    block <- D[members[[k]], members[[l]]]
    delta[r, ] <- c(min(block), max(block), mean(block), M[k, l],
                    (sum(own[members[[k]]]) + sum(own[members[[l]]])) / (size[k] + size[l]))
  }
  Delta <- matrix(0, G, 3)
  for (k in seq_len(G)) {
    if (size[k] < 2) next
    block <- D[members[[k]], members[[k]]]
    Delta[k, ] <- c(max(block), sum(block) / (size[k] * (size[k] - 1)),
                    2 * sum(own[members[[k]]]) / size[k])
  }
  for (a in 1:5) for (b in 1:3) v[sprintf("gdi%d%d", a, b)] <- min(delta[, a]) / max(Delta[, b])
  v["dunn"] <- v[["gdi11"]]
  v["mcclain_rao"] <- (SW / NW) / (SB / NB)
  v["point_biserial"] <- (SW / NW - SB / NB) * sqrt(NW * NB) / NT
  # Rousseeuw's widths, 0 for an observation alone in its cluster.
  s <- vapply(seq_len(n), function(i) {
    k <- codes[i]
    if (size[k] == 1) return(0)
    a <- sum(D[i, members[[k]]]) / (size[k] - 1)
    b <- min(vapply(setdiff(seq_len(G), k), function(l) mean(D[i, members[[l]]]), 0))
    (b - a) / max(a, b)
  }, 0)
  v["silhouette"] <- mean(s)
  v["tau"] <- (s_plus - s_minus) / sqrt(NW * NB * (NT * (NT - 1) / 2))
  v["xie_beni"] <- wgss / (n * min(delta[, 1])^2)
  # What a relative error is taken relative to, where terms cancel: the
  # size of the terms (and n for the indices that are n times a log).
  attr(v, "scale") <- c(silhouette = mean(abs(s)),
                        point_biserial = (SW / NW + SB / NB) * sqrt(NW * NB) / NT,
                        c_index = SW / (s_max - s_min),
                        log_ss_ratio = 1, log_det_ratio = n, scott = n, banfeld_raftery = n,
                        scott_symons = n * p,
                        ccc = (abs(log(1 - e_r2)) + abs(log(1 - r2))) * sqrt(n * dims / 2) /
                          (0.001 + e_r2)^1.2)
  v
}

# How each index changes when the data are multiplied by c: a power of c,
# or (for the sums of logs) a term in log c.
scale_rule <- function(name, value, c, n, p) {
  if (is.na(value) || c == 1) return(value)
  power <- switch(name, ball_hall = , trace_w = , pbm = 2, ksq_detw = , marriot = 2 * p,
                  trcovw = 4, point_biserial = 1, sd_dis = -1, 0)
  if (name == "banfeld_raftery") return(value + 2 * n * log(c))
  if (name == "scott_symons") return(value + 2 * p * n * log(c))
  if (power == 0 || value == 0) return(value)
  sign(value) * exp(log(abs(value)) + power * log(c))
}

# ---- the plain formulas: external indices -----------------------------------

plain_external <- function(a, b) {
  n <- length(a)
  yy <- yn <- ny <- nn <- 0
  for (i in seq_len(n - 1)) for (j in (i + 1):n) {
    ja <- a[i] == a[j]
    jb <- b[i] == b[j]
    if (ja && jb) yy <- yy + 1 else if (ja) yn <- yn + 1 else if (jb) ny <- ny + 1 else nn <- nn + 1
  }
  NT <- yy + yn + ny + nn
  Na <- yy + yn
  Nb <- yy + ny
  # Grouped as the definitions are related: agreements over all pairs,
  # joined pairs only, then correlations and the test.
  v <- c(rand = (yy + nn) / NT,
         rogers_tanimoto = (yy + nn) / (yy + nn + 2 * (yn + ny)),
         sokal_sneath2 = (yy + nn) / (yy + nn + (yn + ny) / 2),
         russel_rao = yy / NT,
         jaccard = yy / (yy + yn + ny),
         czekanowski_dice = 2 * yy / (2 * yy + yn + ny),
         sokal_sneath1 = yy / (yy + 2 * (yn + ny)),
         folkes_mallows = yy / sqrt(Na * Nb),
         kulczynski = (yy / Nb + yy / Na) / 2,
         precision = yy / Nb,
         recall = yy / Na,
         hubert = (NT * yy - Na * Nb) / sqrt(Na * Nb * (NT - Na) * (NT - Nb)),
         phi = (yy * nn - yn * ny) / (Na * Nb * (NT - Na) * (NT - Nb)),
         mcnemar = (yn - ny) / sqrt(yn + ny))
  tab <- table(a, b)
  ra <- rowSums(tab)
  cb <- colSums(tab)
  choose2 <- function(m) m * (m - 1) / 2
  index <- sum(choose2(tab))
  expected <- sum(choose2(ra)) * sum(choose2(cb)) / choose2(n)
  top <- (sum(choose2(ra)) + sum(choose2(cb))) / 2
  trivial_alike <- (length(ra) == 1 && length(cb) == 1) || (length(ra) == n && length(cb) == n)
  v["adjusted_rand"] <- if (trivial_alike) 1 else (index - expected) / (top - expected)
  H <- function(m) -sum(m / n * log(m / n))
  ha <- H(ra)
  hb <- H(cb)
  cells <- tab[tab > 0]
  ia <- row(tab)[tab > 0]
  ib <- col(tab)[tab > 0]
  mi <- sum(cells / n * log(n * cells / (ra[ia] * cb[ib])))
  v["nmi"] <- if (ha + hb == 0) 1 else mi / ((ha + hb) / 2)
  v["variation_of_information"] <- ha + hb - 2 * mi
  # E(MI) under the hypergeometric model (Vinh, Epps and Bailey 2010).
  emi <- emi_size <- 0
  for (ai in ra) for (bj in cb) {
    for (nij in max(1, ai + bj - n):min(ai, bj)) {
      term <- nij / n * log(n * nij / (ai * bj)) *
        exp(lfactorial(ai) + lfactorial(bj) + lfactorial(n - ai) + lfactorial(n - bj) -
              lfactorial(n) - lfactorial(nij) - lfactorial(ai - nij) - lfactorial(bj - nij) -
              lfactorial(n - ai - bj + nij))
      emi <- emi + term
      emi_size <- emi_size + abs(term)
    }
  }
  v["adjusted_mutual_info"] <- if (trivial_alike) 1 else (mi - emi) / (max(ha, hb) - emi)
  h <- if (ha > 0) mi / ha else 1
  comp <- if (hb > 0) mi / hb else 1
  v["homogeneity"] <- h
  v["completeness"] <- comp
  v["v_measure"] <- if (h + comp > 0) 2 * h * comp / (h + comp) else 0
  # The terms of MI and E(MI) are logs of ratios of counts, of size up to
  # log(n): that is the size their rounding is relative to.
  ami_size <- (abs(mi) + emi_size + log(n)) / abs(max(ha, hb) - emi)
  attr(v, "scale") <- c(adjusted_mutual_info = ami_size,
                        variation_of_information = ha + hb, mcnemar = 1)
  v
}

# ---- comparison -------------------------------------------------------------

verdict <- function(same) list(status = if (same) "agree" else "differs", err = if (same) 0 else Inf)

# "agree", "undefined" (on both sides), or what went wrong, with the
# relative error.
compare <- function(want, got, scale = NA) {
  if (is.na(want)) {
    return(list(status = if (is.na(got)) "undefined" else "value where undefined", err = NA))
  }
  if (is.na(got)) return(list(status = "NA where defined", err = NA))
  if (is.infinite(want) || is.infinite(got)) {
    return(verdict(identical(want, got)))
  }
  size <- max(abs(want), if (is.na(scale)) 0 else scale)
  # Below the normal range (0, or an underflow at a tiny scale) a value
  # agrees with one of the same range.
  tiny <- .Machine$double.xmin
  if (size < tiny) {
    return(verdict(abs(got) < tiny))
  }
  err <- abs(got - want) / size
  list(status = if (err <= tolerance) "agree" else "differs", err = err)
}

internal_names <- names(suppressWarnings(internal_indices(c(1, 1, 2, 2, 3),
                                                         matrix(c(1, 2, 4, 5, 9), 5))))
external_names <- names(external_indices(1:3, 1:3))

rows <- list()
cc_rows <- list()
ar_rows <- list()
started <- proc.time()[["elapsed"]]
for (i in seq_len(n_cases)) {
  case <- make_case(i)
  p <- ncol(case$x)
  n <- nrow(case$x)
  want <- plain_internal(case$base, case$codes)
  scale <- attr(want, "scale")
  got <- suppressWarnings(internal_indices(case$labels, case$x, progress = FALSE))
  for (name in internal_names) {
    w <- scale_rule(name, want[[name]], case$scale, n, p)
    sc <- if (name %in% names(scale)) scale_rule(name, scale[[name]], case$scale, n, p) else NA
    # n times a log: the error is relative to n whatever the scale.
    if (name %in% c("banfeld_raftery", "scott_symons", "log_det_ratio", "scott")) {
      sc <- scale[[name]]
    }
    r <- compare(w, got[[name]], sc)
    rows[[length(rows) + 1]] <- data.frame(index = name, case = i, kind = case$kind,
                                           note = case$note, want = w, got = got[[name]],
                                           status = r$status, err = r$err)
  }
  want_e <- plain_external(case$a, case$b)
  got_e <- external_indices(case$a, case$b)
  for (name in external_names) {
    sc <- attr(want_e, "scale")
    r <- compare(want_e[[name]], got_e[[name]], if (name %in% names(sc)) sc[[name]] else NA)
    rows[[length(rows) + 1]] <- data.frame(index = name, case = i,
                                           kind = paste0("b: ", case$b_how), note = "",
                                           want = want_e[[name]], got = got_e[[name]],
                                           status = r$status, err = r$err)
  }
  # clusterCrit on the cases at ordinary scales, as a check of the plain
  # formulas.
  if (requireNamespace("clusterCrit", quietly = TRUE) && case$kind != "extreme") {
    cc <- unlist(clusterCrit::intCriteria(case$base, as.integer(case$codes), "all"))
    cce <- unlist(clusterCrit::extCriteria(as.integer(factor(case$a)), as.integer(factor(case$b)),
                                           "all"))
    both <- c(cc, cce)
    mine <- c(want, want_e)[names(both)]
    cc_rows[[length(cc_rows) + 1]] <- data.frame(index = names(both), case = i, kind = case$kind,
                                                 want = unname(mine), cc = unname(both))
  }
  if (requireNamespace("aricode", quietly = TRUE)) {
    ar <- c(adjusted_rand = aricode::ARI(case$a, case$b),
            adjusted_mutual_info = aricode::AMI(case$a, case$b),
            nmi = aricode::NMI(case$a, case$b, variant = "sum"))
    ar_rows[[length(ar_rows) + 1]] <- data.frame(index = names(ar), case = i, b = case$b_how,
                                                 want = unname(want_e[names(ar)]), aricode = ar)
  }
}
elapsed <- proc.time()[["elapsed"]] - started
res <- do.call(rbind, rows)

# ---- report -----------------------------------------------------------------

cat(sprintf("%d cases (%s, %d each), %d threads, %.0f s; %d doubtful rank decisions\n\n",
            n_cases, paste(kinds, collapse = ", "), per_kind, getOption("trovaMet.threads"),
            elapsed, doubtful_ranks))
summary_of <- function(d) {
  defined <- !is.na(d$want)
  data.frame(index = d$index[1], cases = nrow(d), defined = sum(defined),
             agree = sum(defined & d$status == "agree"),
             undefined = sum(!defined), both_na = sum(d$status == "undefined"),
             worst = if (any(defined & !is.na(d$err))) {
               signif(max(d$err[defined], na.rm = TRUE), 3)
             } else NA)
}
table_rows <- do.call(rbind, lapply(split(res, factor(res$index, unique(res$index))), summary_of))
rownames(table_rows) <- NULL
cat("Per index: cases; defined (the formula has a value); agree (to 1e-10 relative);\n",
    "undefined; both_na (NA or NaN on both sides where undefined); worst relative error\n",
    "where defined.\n", sep = "")
print(table_rows, row.names = FALSE)

bad <- res[!(res$status %in% c("agree", "undefined")), ]
cat(sprintf("\n%d disagreements in %d indices.\n", nrow(bad), length(unique(bad$index))))
if (nrow(bad)) {
  by <- split(bad, list(factor(bad$index, unique(bad$index)), bad$kind, bad$status), drop = TRUE)
  lines <- do.call(rbind, lapply(by, function(d) {
    w <- d[which.max(ifelse(is.na(d$err), Inf, d$err)), ]
    # The median of got / want tells a constant factor from noise.
    ratio <- d$got / d$want
    ratio <- ratio[is.finite(ratio)]
    data.frame(index = d$index[1], kind = d$kind[1], status = d$status[1], count = nrow(d),
               ratio = if (length(ratio)) signif(stats::median(ratio), 4) else NA,
               cases = paste(utils::head(d$case, 6), collapse = ","),
               example = sprintf("case %d %s: want %.10g, got %.10g", w$case, w$note, w$want,
                                 w$got))
  }))
  rownames(lines) <- NULL
  print(lines[order(match(lines$index, table_rows$index), lines$kind), ], row.names = FALSE,
        right = FALSE)
}

if (length(cc_rows)) {
  cc <- do.call(rbind, cc_rows)
  # Where clusterCrit follows other formulas or overflows (see the help
  # pages): its silhouette is the mean of the clusters' means, its Delta_2
  # half the mean distance, its S_Dbw a sum over pairs, its gamma, G+ and
  # tau overflow, and its determinants and logs of them may take a sign
  # from rounding.
  skip <- c("silhouette", "gdi12", "gdi22", "gdi32", "gdi42", "gdi52", "s_dbw", "gamma",
            "g_plus", "tau", "det_ratio", "ksq_detw", "log_det_ratio", "scott_symons")
  cc <- cc[!(cc$index %in% skip) & is.finite(cc$want) & is.finite(cc$cc), ]
  cc$err <- abs(cc$cc - cc$want) / pmax(abs(cc$want), 1e-12)
  worst <- do.call(rbind, lapply(split(cc, factor(cc$index, unique(cc$index))), function(d) {
    data.frame(index = d$index[1], cases = nrow(d), above_1e_5 = sum(d$err > 1e-5),
               worst = signif(max(d$err), 3),
               worst_case = sprintf("%d (%s)", d$case[which.max(d$err)], d$kind[which.max(d$err)]))
  }))
  rownames(worst) <- NULL
  cat("\nThe plain formulas against clusterCrit (single precision: agreement to about 1e-6),\n",
      "on the cases where both are finite, at ordinary scales:\n", sep = "")
  print(worst, row.names = FALSE)
}

if (length(ar_rows)) {
  ar <- do.call(rbind, ar_rows)
  ar <- ar[is.finite(ar$want) & is.finite(ar$aricode), ]
  worst <- do.call(rbind, lapply(split(ar, factor(ar$index, unique(ar$index))), function(d) {
    diff <- abs(d$aricode - d$want)
    data.frame(index = d$index[1], cases = nrow(d), worst_abs_diff = signif(max(diff), 3),
               worst_case = sprintf("%d (b: %s)", d$case[which.max(diff)], d$b[which.max(diff)]))
  }))
  rownames(worst) <- NULL
  cat("\nThe plain formulas against aricode (ARI, AMI, NMI with variant \"sum\"), where both\n",
      "are finite:\n", sep = "")
  print(worst, row.names = FALSE)
}
