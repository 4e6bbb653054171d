# Plain, literal implementations of the computations, written for clarity
# and checked against the library bit for bit. They add in the same order
# as the library is meant to, with plain double arithmetic.

# Two running sums: even positions in one, odd in the other.
ref_two_sums <- function(t) {
  a1 <- 0
  a2 <- 0
  i <- 1L
  n <- length(t)
  while (i + 1L <= n) {
    a1 <- a1 + t[i]
    a2 <- a2 + t[i + 1L]
    i <- i + 2L
  }
  if (i <= n) a1 <- a1 + t[i]
  a1 + a2
}

ref_euclid <- function(x, y) {
  d <- x - y
  if (length(d) == 0) return(0)
  r <- sqrt(ref_two_sums(d * d))
  if (isTRUE(r != 0) && is.finite(r)) return(r)
  m <- -Inf
  for (v in abs(d)) if (isTRUE(v > m)) m <- v
  if (m == 0) return(0)
  q <- d / m
  r <- sqrt(ref_two_sums(q * q)) * m
  if (isTRUE(r > 0) || is.na(r)) r else 0
}

ref_manhattan <- function(x, y) ref_two_sums(abs(x - y))

ref_dist_mat <- function(X) {
  n <- ncol(X)
  D <- matrix(0, n, n)
  for (i in seq_len(n - 1)) {
    for (j in (i + 1):n) D[i, j] <- D[j, i] <- ref_euclid(X[, i], X[, j])
  }
  D
}

ref_row_means <- function(x) {
  if (ncol(x) == 1) return(as.vector(x[, 1]))
  out <- numeric(nrow(x))
  for (i in seq_len(nrow(x))) {
    s <- 0
    for (j in seq_len(ncol(x))) s <- s + x[i, j]
    out[i] <- s / ncol(x)
  }
  out
}

ref_label_int <- function(x) {
  if (is.na(x)) return(-2147483648)
  t <- trunc(x)
  if (t < -2147483648 || t > 2147483647) -2147483648 else t
}

ref_silhouette <- function(L, D) {
  n <- length(L)
  s <- numeric(n)
  for (i in seq_len(n)) {
    u <- ref_label_int(L[i])
    own <- which(L == u)
    m <- length(own)
    if (m < 2) next
    a <- 0
    for (k in own) a <- a + D[i, k]
    a <- a / (m - 1)
    others <- numeric(0)
    for (j in seq_len(n)) {
      if (isTRUE(L[j] == u)) next
      if (!any(L[j] == others, na.rm = TRUE)) {
        others <- c(others, ref_label_int(L[j]))
      }
    }
    best <- NA_real_
    for (v in others) {
      mem <- which(L == v)
      sm <- 0
      for (k in mem) sm <- sm + D[i, k]
      mn <- sm / length(mem)
      if (is.na(best)) best <- mn else if (isTRUE(mn < best)) best <- mn
    }
    M <- if (isTRUE(best > a)) best else a
    s[i] <- (best - a) / M
  }
  mean(s)
}

# Cluster order as unique() gives it; for a symmetric D without signed
# zeros the order does not change the result.
ref_dunn <- function(L, D) {
  U <- unique(L)
  k <- length(U)
  if (k == 1) return(0)
  run <- function(v, start, better) {
    for (x in v) if (isTRUE(better(x, start))) start <- x
    start
  }
  # The separations in pair order (filled in place: growing S by c() took
  # seconds for a few hundred clusters).
  S <- numeric(k * (k - 1) / 2)
  s <- 0
  for (i in seq_len(k - 1)) {
    for (j in (i + 1):k) {
      blk <- D[which(L == U[i]), which(L == U[j]), drop = FALSE]
      s <- s + 1
      S[s] <- run(blk, Inf, `<`)
    }
  }
  dmax <- -Inf
  for (t in seq_len(k)) {
    M <- which(L == U[t])
    dmax <- run(run(D[M, M, drop = FALSE], -Inf, `>`), dmax, `>`)
  }
  run(S, Inf, `<`) / dmax
}

# With counted = TRUE, for labels without NA: |A(a) ∩ B(b)| is the count
# of (P[a], L[b]) among the pairs (P[t], L[t]) and |A(a)| that of P[a],
# counted once per step; the same divisions and additions in the same
# order, fast enough for classes of many members.
ref_bios <- function(cl, cls, loo, counted = FALSE) {
  n <- length(cl)
  total <- 0
  for (i in seq_len(n)) {
    L <- as.double(loo[[i]])
    P <- cl[-i]
    Q <- cls[-i]
    if (length(Q) >= 2 && anyNA(Q)) stop("unique(): detected NaN")
    classes <- if (length(Q) == 1) Q else sort(unique(Q))
    share <- function(a, b) {
      A <- which(P == P[a])
      B <- which(L == L[b])
      length(intersect(A, B)) / length(A)
    }
    if (counted) {
      x <- match(P, unique(P))
      y <- match(L, unique(L))
      joint <- matrix(tabulate((y - 1) * max(x) + x, max(x) * max(y)), max(x))
      size <- tabulate(x)
      share <- function(a, b) joint[x[a], y[b]] / size[x[a]]
    }
    s <- 0
    for (u in classes) {
      M <- which(Q == u)
      m <- length(M)
      T <- 0
      for (j in seq_len(m)) {
        for (k in seq_len(m)) {
          if (k == j) next
          T <- T + share(M[j], M[k])
        }
      }
      if (m >= 2) s <- s + T / (m * (m - 1))
    }
    total <- total + s / length(classes)
  }
  total / n
}

ref_contingency <- function(a, b) {
  x <- vapply(a, ref_label_int, 0)
  y <- vapply(b[seq_along(a)], ref_label_int, 0)
  keys <- unique(data.frame(x = x, y = y))
  keys <- keys[order(keys$x, keys$y), , drop = FALSE]
  cnt <- mapply(function(p, q) sum(x == p & y == q), keys$x, keys$y)
  unname(cbind(keys$x, keys$y, as.double(cnt)))
}

ref_list_nn <- function(X, k) {
  D <- ref_dist_mat(X)
  n <- ncol(X)
  lapply(seq_len(n), function(i) {
    o <- order(D[i, ], seq_len(n))
    o <- o[o != i]
    if (k < length(o)) o[seq_len(k)] else o
  })
}
