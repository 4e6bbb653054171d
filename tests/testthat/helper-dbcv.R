# DBCV as Moulavi et al. (2014) define it, literally: the whole distance
# matrix D, plain loops, and a naive minimum spanning tree that scans every
# edge between the tree and the rest at each step. `labels` has NA for
# noise; clusters of one observation count as noise (in n only). Ties of
# the mutual reachability go to the edge of least plain distance, then to
# the first observation outside the tree (in the data's order), then to the
# tree's observation that joined it first; with ties = "order", to the
# order alone.
ref_dbcv <- function(labels, D, dim, ties = "distance") {
  D <- as.matrix(D)
  n <- length(labels)
  ids <- unique(labels[!is.na(labels)])
  ids <- ids[vapply(ids, function(g) sum(labels == g, na.rm = TRUE), 0) >= 2]
  if (length(ids) < 2) return(list(score = NA_real_))
  core <- rep(NA_real_, n)
  inner <- rep(FALSE, n)
  members <- lapply(ids, function(g) which(labels == g))
  reach <- function(a, b) max(D[a, b], core[a], core[b])
  sparseness <- numeric(length(ids))
  for (k in seq_along(ids)) {
    m <- members[[k]]
    for (i in m) {
      s <- 0
      for (j in m) if (j != i) s <- s + (1 / D[i, j])^dim
      core[i] <- (s / (length(m) - 1))^(-1 / dim)
    }
    tree <- m[1]
    from <- to <- weight <- NULL
    while (length(tree) < length(m)) {
      best <- plain <- Inf
      for (w in setdiff(m, tree)) {
        for (u in tree) {
          r <- reach(u, w)
          if (r < best || (ties == "distance" && r == best && D[u, w] < plain)) {
            best <- r
            plain <- D[u, w]
            pick <- c(u, w)
          }
        }
      }
      from <- c(from, pick[1])
      to <- c(to, pick[2])
      weight <- c(weight, best)
      tree <- c(tree, pick[2])
    }
    degree <- vapply(m, function(i) sum(from == i) + sum(to == i), 0)
    inner_m <- m[degree > 1]
    both <- from %in% inner_m & to %in% inner_m
    sparseness[k] <- if (any(both)) max(weight[both]) else max(weight)
    inner[if (length(inner_m)) inner_m else m] <- TRUE
  }
  separation <- rep(Inf, length(ids))
  for (k in seq_along(ids)) {
    for (l in seq_along(ids)) {
      if (l == k) next
      for (i in members[[k]][inner[members[[k]]]]) {
        for (j in members[[l]][inner[members[[l]]]]) {
          separation[k] <- min(separation[k], reach(i, j))
        }
      }
    }
  }
  validity <- (separation - sparseness) / pmax(separation, sparseness)
  size <- lengths(members)
  list(score = sum(size / n * validity), sparseness = sparseness, separation = separation,
       validity = validity, core = core, inner = inner)
}
