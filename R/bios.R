# The BioS index of several clusterings of the same observations in one
# call, the leave-one-out steps on threads.

# The BioS index of each of m clusterings: `clusters` a list of m integer
# code vectors of the n observations, `classes` integer codes, `loo` what
# leave_one_out() returns for a cluster_fun that gives those m clusterings
# (or the one). Every value has the bits of BioSIndexCpp() on the same
# labels; the threads change only the time.
bios_scores <- function(clusters, classes, loo, threads = NULL, progress = interactive(),
                        call = sys.call(-1)) {
  threads <- check_threads(threads, call)
  m <- length(clusters)
  n <- length(classes)
  loo <- lapply(seq_len(n), function(i) loo_labels(loo[[i]], m, n, i, call))
  bios_index_threads(clusters, classes, loo, threads, isTRUE(progress))
}

# The m leave-one-out labellings of observation i as one vector of
# (n - 1) x m integer or double labels; other labels become codes. A matrix
# of integer codes, as sapply() builds it, or a vector of them for one
# clustering, is used as it is.
loo_labels <- function(sets, m, n, i, call) {
  plain <- function(l) (is.integer(l) || is.double(l)) && !is.object(l) && !anyNA(l)
  shaped <- if (is.matrix(sets)) identical(dim(sets), c(n - 1L, m)) else m == 1
  if (shaped && length(sets) == (n - 1) * m && plain(sets)) return(sets)
  sets <- if (is.matrix(sets)) {
    lapply(seq_len(ncol(sets)), function(j) sets[, j])
  } else if (is.atomic(sets)) {
    list(sets)
  } else {
    as.list(sets)
  }
  if (length(sets) != m || any(lengths(sets) != n - 1)) {
    abort("cluster_fun", sprintf(
      "must return %d clusterings of %d labels on the data without observation %d",
      m, n - 1, i), call = call)
  }
  unlist(lapply(sets, function(l) {
    if (plain(l)) l else as_label_codes(l, "cluster_fun(x)", call)
  }), use.names = FALSE)
}
