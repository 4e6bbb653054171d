#' Choose the number of clusters from a validity table
#'
#' Applies each index's own rule for choosing the number of clusters to
#' every method of a [cluster_validity()] table, adds the elbow of the
#' within-cluster sum of squares, and takes a majority vote per method,
#' as `NbClust::NbClust()` does.
#'
#' The rules, by index:
#' * the largest value: `silhouette`, `dunn`, `calinski_harabasz`, `kl`,
#'   `ccc`, and clusterCrit's criteria that `clusterCrit::bestCriterion()`
#'   maximises (`gamma`, `tau`, `pbm`, `ratkowsky_lance`,
#'   `wemmert_gancarski`, the `gdi`s), and the external indices but
#'   `variation_of_information`;
#' * the smallest value: `davies_bouldin`, `connectivity`, `sdindex`,
#'   `variation_of_information`, `point_biserial`, and the criteria that
#'   `bestCriterion()` minimises (`c_index`, `g_plus`, `mcclain_rao`,
#'   `s_dbw`, ...). `point_biserial` keeps clusterCrit's sign, the mean
#'   within-cluster distance less the mean between-cluster one, negative
#'   for a good clustering, so its best is its smallest value, where
#'   `bestCriterion()` takes the largest and so the worst (NbClust's
#'   point-biserial has the opposite sign and is maximised: the same
#'   choice);
#' * the largest first difference |I(k) - I(k - 1)| (NbClust):
#'   `hartigan`, `scott`, `trcovw`, `friedman`; it cannot choose the
#'   smallest k of the range;
#' * the largest second difference (I(k + 1) - I(k)) - (I(k) - I(k - 1)),
#'   the knee of an index that falls with k: `marriot` (NbClust) and
#'   `ball_hall`, `ksq_detw`, `trace_w` (clusterCrit); the smallest, the
#'   knee of one that rises with k: `rubin` (NbClust) and `det_ratio`,
#'   `log_det_ratio`, `log_ss_ratio` and `trace_wib` (clusterCrit;
#'   `bestCriterion()` takes the largest for `trace_wib`, the trace of
#'   W^-1 B, which rises with k, and so chooses where its rise speeds up
#'   rather than where it levels off); neither end of the range can be
#'   chosen;
#' * the tests of NbClust, the smallest k that passes: `duda` at least its
#'   critical value, `pseudot2` at most its critical value, `beale` with a
#'   p-value of at least 0.1 (the critical values are the table's
#'   attribute `"critical"`);
#' * `frey`, as Milligan and Cooper (1985) give Frey and Van Groenewoud's
#'   rule: clustering from many clusters to few, the level before the last
#'   series of ratios below 1, that is the k just after the first run of
#'   consecutive k whose index is below 1; none when no index is below 1
#'   (Milligan and Cooper's one cluster) or the run reaches the largest k.
#'   NbClust takes the k before the first index below 1 instead, one
#'   cluster fewer than the smallest k whenever the run starts there (the
#'   index is below 1 while true clusters are merged, so this is how it
#'   mostly runs).
#'
#' Some indices fall with nearly every split, whatever the structure, and
#' so lean to the largest k of the range by their rule (the smallest
#' value): clusterCrit's `banfeld_raftery` and `scott_symons`, sums of n_k
#' times the log of a cluster's scatter, and `sd_scat`, the mean scatter
#' of the clusters (the SD index, `sdindex`, adds a separation term to it
#' for that reason), and, less strongly, `mcclain_rao`, whose mean
#' within-cluster distance keeps falling faster than the mean
#' between-cluster one once true clusters are split. Their rule is the
#' published one, kept as it is; on well separated groups they choose the
#' largest k more often than the true one.
#'
#' Values that are `NA` are skipped, ties go to the smaller k, and an index
#' with no valid choice gives `NA`. The rules that compare consecutive
#' numbers of clusters (the differences and `frey`) need the method's
#' clusterings to be one for each k of a sequence 2, 3, 4, ...: otherwise
#' they give `NA`, with a message saying so.
#'
#' The elbow is the knee of the within-cluster sum of squares W(k) against
#' k by the kneedle method (Satopää et al. 2011): both axes scaled to
#' \[0, 1\], the knee is the first local maximum of the difference curve
#' 1 - k' - W' followed by a drop of more than the mean step of k' (the
#' sensitivity 1). W(k) comes from the data `x` when given, else from the
#' table's `trace_w` column, else from its `calinski_harabasz` column,
#' which gives W(k) up to the total sum of squares T
#' (W / T = 1 / (1 + CH (k - 1) / (n - k))), all kneedle needs. The elbow
#' is reported (`index` `"elbow"`) but casts no vote, and neither do the
#' external indices, which measure agreement with known classes rather
#' than the structure of the data.
#'
#' @param v A validity table, from [cluster_validity()].
#' @param x The data the table was computed on (a numeric matrix or data
#'   frame, one observation per row), for the elbow, or `NULL` to take the
#'   elbow from the table's columns.
#' @return An object of class `k_choice`, a list with
#'   * `choices`: a data frame with one row per method and index (and the
#'     elbow): `method`, `index`, the chosen `k` (`NA` for none), the
#'     `value` the rule chose by (the index itself, its difference for the
#'     difference rules, the kneedle difference for the elbow) and the
#'     `rule`; also what [as.data.frame()] gives;
#'   * `votes`: a data frame `method`, `k`, `votes`, how many indices chose
#'     each k of the method's rows;
#'   * `best`: a named integer vector, the majority per method (ties to the
#'     smaller k; `NA` when no index chose);
#'   * `partition`: a named list, per method, the cluster codes of its
#'     clustering at `best` (`NULL` where `best` is `NA`), `NA` at the
#'     noise points that [cluster_validity()] left out.
#' @section Noise points:
#' `choose_k()` takes the table as [cluster_validity()] scored it, under
#' its `noise =` rule (see [silhouette_width()]); it reads no labels of its
#' own. Under `noise = "exclude"` the table's clusterings are `NA` at the
#' noise points they left out, and the elbow's W(k) from `x` sums over the
#' clustered points of each, as its other indices do.
#' @references Satopää V, Albrecht J, Irwin D, Raghavan B (2011). Finding
#'   a "kneedle" in a haystack: detecting knee points in system behavior.
#'   *31st International Conference on Distributed Computing Systems
#'   Workshops*, 166-171.
#'
#'   Milligan GW, Cooper MC (1985). An examination of procedures for
#'   determining the number of clusters in a data set. *Psychometrika*
#'   50(2), 159-179.
#'
#'   Charrad M, Ghazzali N, Boiteau V, Niknafs A (2014). NbClust: an R
#'   package for determining the relevant number of clusters in a data
#'   set. *Journal of Statistical Software* 61(6), 1-36.
#' @seealso `NbClust::NbClust()`, `clusterCrit::bestCriterion()`,
#'   [gap_statistic()].
#' @examples
#' x <- scale(USArrests)
#' v <- cluster_validity(x, k = 2:6, methods = c("hclust", "kmeans"), seed = 1)
#' ch <- choose_k(v, x)
#' ch
#' as.data.frame(ch)
#' @export
choose_k <- function(v, x = NULL) {
  call <- user_call()
  check_given("v", call)
  if (!inherits(v, "cluster_validity") ||
      !all(c("clustering", "method", "k", "clusters") %in% names(v))) {
    abort("v", "must be a validity table from cluster_validity()", describe(v),
          call = call)
  }
  bad <- which(!(is.finite(v$k) & v$k >= 1 & v$k == trunc(v$k)))
  plain <- is.numeric(v$k) || is.logical(v$k)
  if (!plain || length(bad)) {
    abort("v", "must have whole numbers of at least 1 in its column `k`",
          detail = if (plain) sprintf("row %d has k = %s", bad[1], format(v$k[bad[1]]))
          else sprintf("the column is %s", describe(v$k)),
          call = call)
  }
  n <- attr(v, "n")
  if (!is.null(x)) {
    x <- as_data_matrix(x, "x", call)
    if (nrow(x) != n) {
      abort("x", sprintf("must have the table's %d observations", n), nrow(x),
            call = call)
    }
  }
  index_choices(v, x)
}

# The rule of each index, by name: NbClust's for its indices, clusterCrit's
# bestCriterion() for its criteria, the better end for the others.
k_rules <- local({
  rules <- list(
    max = c("silhouette", "dunn", "calinski_harabasz", "kl", "ccc", "gamma", "tau",
            "pbm", "ratkowsky_lance", "wemmert_gancarski",
            paste0("gdi", c(11:13, 21:23, 31:33, 41:43, 51:53))),
    min = c("davies_bouldin", "connectivity", "sdindex", "banfeld_raftery",
            "c_index", "g_plus", "mcclain_rao", "ray_turi", "scott_symons", "sd_scat",
            "sd_dis", "s_dbw", "xie_beni", "variation_of_information", "point_biserial"),
    max_abs_diff = c("hartigan", "scott", "trcovw", "friedman"),
    max_diff2 = c("marriot", "ball_hall", "ksq_detw", "trace_w"),
    min_diff2 = c("rubin", "det_ratio", "log_det_ratio", "log_ss_ratio", "trace_wib"),
    duda_test = "duda", pseudot2_test = "pseudot2", beale_test = "beale",
    frey_run_below_1 = "frey",
    max = c("adjusted_rand", "nmi", "bios", "czekanowski_dice", "folkes_mallows",
            "hubert", "jaccard", "kulczynski", "mcnemar", "phi", "precision", "rand",
            "recall", "rogers_tanimoto", "russel_rao", "sokal_sneath1",
            "sokal_sneath2", "adjusted_mutual_info", "homogeneity", "completeness",
            "v_measure"))
  stats::setNames(rep(names(rules), lengths(rules)), unlist(rules, use.names = FALSE))
})

# The rule of one index: the stability measures, which choose_k() leaves
# out, have only their better end.
k_rule <- function(index) {
  if (index %in% names(k_rules)) return(k_rules[[index]])
  c(higher = "max", lower = "min")[[index_direction(index)[[1]]]]
}

# The indices that compare a clustering with known classes: they cast no vote.
external_k_indices <- c("adjusted_rand", "nmi", "bios", "czekanowski_dice",
                        "folkes_mallows", "hubert", "jaccard", "kulczynski", "mcnemar",
                        "phi", "precision", "rand", "recall", "rogers_tanimoto",
                        "russel_rao", "sokal_sneath1", "sokal_sneath2",
                        "variation_of_information", "adjusted_mutual_info",
                        "homogeneity", "completeness", "v_measure")

# The rules that compare consecutive numbers of clusters.
sequence_rules <- c("max_abs_diff", "max_diff2", "min_diff2", "frey_run_below_1")

# NbClust's level for the Beale test (its alphaBeale).
beale_alpha <- 0.1

index_choices <- function(v, x = NULL) {
  indices <- intersect(names(v), names(k_rules))
  critical <- attr(v, "critical")
  methods <- unique(v$method)
  rows <- list()
  votes <- list()
  best <- stats::setNames(rep(NA_integer_, length(methods)), methods)
  partition <- stats::setNames(vector("list", length(methods)), methods)
  for (m in methods) {
    sel <- which(v$method == m)
    sel <- sel[order(v$k[sel])]
    k <- as.integer(v$k[sel])
    in_sequence <- length(k) < 2 || all(diff(k) == 1L)
    crit <- if (!is.null(critical)) {
      critical[match(v$clustering[sel], critical$clustering), , drop = FALSE]
    }
    if (!in_sequence && any(k_rules[indices] %in% sequence_rules)) {
      message(sprintf(paste(
        "The clusterings of method \"%s\" are not one for each k of a sequence",
        "(k = %s): the rules that compare consecutive numbers of clusters give NA."),
        m, paste(k, collapse = ", ")))
    }
    for (index in indices) {
      rule <- k_rules[[index]]
      chosen <- if (!in_sequence && rule %in% sequence_rules) {
        list(k = NA_integer_, value = NA_real_)
      } else {
        apply_k_rule(rule, k, v[[index]][sel], crit, index)
      }
      rows[[length(rows) + 1]] <- data.frame(method = m, index = index, k = chosen$k,
                                             value = chosen$value, rule = rule,
                                             stringsAsFactors = FALSE)
    }
    elbow <- kneedle(v$clusters[sel], elbow_wss(v, sel, x, n = attr(v, "n")))
    rows[[length(rows) + 1]] <- data.frame(method = m, index = "elbow",
                                           k = if (is.na(elbow$i)) NA_integer_ else k[elbow$i],
                                           value = elbow$value, rule = "kneedle",
                                           stringsAsFactors = FALSE)
    voters <- Filter(function(r) !(r$index %in% c("elbow", external_k_indices)),
                     rows[vapply(rows, function(r) r$method == m, NA)])
    chose <- vapply(voters, function(r) r$k, 0L)
    count <- vapply(k, function(kk) sum(chose == kk, na.rm = TRUE), 0L)
    votes[[m]] <- data.frame(method = m, k = k, votes = count, stringsAsFactors = FALSE)
    if (length(k) && max(count) > 0) {
      # which.max() takes the first of the largest counts: the smaller k.
      top <- which.max(count)
      best[[m]] <- k[top]
      partition[m] <- list(attr(v, "clusterings")[[v$clustering[sel][top]]])
    }
  }
  empty <- data.frame(method = character(0), index = character(0), k = integer(0),
                      value = numeric(0), rule = character(0), stringsAsFactors = FALSE)
  choices <- if (length(rows)) do.call(rbind, rows) else empty
  structure(list(choices = choices,
                 votes = if (length(votes)) do.call(rbind, unname(votes)) else
                   data.frame(method = character(0), k = integer(0), votes = integer(0)),
                 best = best, partition = partition),
            class = "k_choice")
}

# The rows of the table that the rule of `index` chooses, one per method
# of `method` (the methods' names, one per row) that has a choice; the
# rules on consecutive k give none where the k are not a sequence.
chosen_rows <- function(v, index, method) {
  k <- v$k %||% v$clusters
  unlist(lapply(unique(method), function(m) {
    sel <- which(method == m)
    sel <- sel[order(k[sel])]
    rule <- k_rule(index)
    if (rule %in% sequence_rules && length(sel) > 1 && any(diff(k[sel]) != 1)) return(NULL)
    crit <- attr(v, "critical")
    if (!is.null(crit)) crit <- crit[match(v$clustering[sel], crit$clustering), , drop = FALSE]
    chosen <- apply_k_rule(rule, k[sel], v[[index]][sel], crit, index)
    i <- match(chosen$k, k[sel])
    if (is.na(i)) NULL else sel[i]
  }))
}

# The k and the value that one rule chooses among the values y at the
# numbers of clusters k (increasing), with the critical values `crit` of
# the same rows for the tests.
apply_k_rule <- function(rule, k, y, crit, index) {
  none <- list(k = NA_integer_, value = NA_real_)
  pick <- function(score, better) {
    i <- if (better == "max") which.max(score) else which.min(score)
    if (!length(i)) none else list(k = k[i], value = score[i])
  }
  first <- function(pass, value = y) {
    i <- which(pass %in% TRUE)[1]
    if (is.na(i)) none else list(k = k[i], value = value[i])
  }
  m <- length(y)
  diff2 <- function() if (m < 3) rep(NA_real_, m) else c(NA, diff(diff(y)), NA)
  column <- function(name) if (is.null(crit)) rep(NA_real_, m) else crit[[name]]
  switch(rule,
    max = pick(y, "max"),
    min = pick(y, "min"),
    max_abs_diff = pick(c(NA, abs(diff(y))), "max"),
    max_diff2 = pick(diff2(), "max"),
    min_diff2 = pick(diff2(), "min"),
    duda_test = first(y >= column("duda")),
    pseudot2_test = first(y <= column("pseudot2")),
    beale_test = first(column("beale") >= beale_alpha),
    frey_run_below_1 = {
      below <- (y < 1) %in% TRUE
      i <- which(below)[1]
      while (!is.na(i) && i < m && below[i + 1]) i <- i + 1
      if (is.na(i) || i == m) none else list(k = k[i + 1], value = y[i + 1])
    })
}

# W(k) of the rows `sel` of the table: from the data, else trace_w, else
# from the Calinski-Harabasz index up to the total sum of squares; NULL
# when none is there.
elbow_wss <- function(v, sel, x, n) {
  if (!is.null(x)) {
    codes <- attr(v, "clusterings")[v$clustering[sel]]
    return(vapply(codes, function(l) {
      sum(vapply(split(seq_along(l), l), function(i) {
        y <- x[i, , drop = FALSE]
        sum(sweep(y, 2, colMeans(y))^2)
      }, 0))
    }, 0, USE.NAMES = FALSE))
  }
  if ("trace_w" %in% names(v)) return(v$trace_w[sel])
  if ("calinski_harabasz" %in% names(v)) {
    g <- v$clusters[sel]
    return(1 / (1 + v$calinski_harabasz[sel] * (g - 1) / (n - g)))
  }
  NULL
}

# The kneedle knee of a decreasing convex curve y against x (offline,
# sensitivity 1): the index of the knee in x and its difference value, or
# NA.
kneedle <- function(x, y) {
  none <- list(i = NA_integer_, value = NA_real_)
  ok <- is.finite(x) & is.finite(y)
  if (is.null(y) || sum(ok) < 3 || any(!ok)) return(none)
  span <- function(z) (z - min(z)) / (max(z) - min(z))
  if (max(x) == min(x) || max(y) == min(y)) return(none)
  o <- order(x)
  xn <- span(x[o])
  dif <- 1 - xn - span(y[o])
  m <- length(dif)
  step <- mean(diff(xn))
  maxima <- which(c(FALSE, dif[-c(1, m)] >= dif[-c(m - 1, m)] &
                      dif[-c(1, m)] > dif[-c(1, 2)], FALSE))
  for (j in seq_along(maxima)) {
    at <- maxima[j]
    upto <- if (j < length(maxima)) maxima[j + 1] - 1 else m
    if (any(dif[(at + 1):upto] < dif[at] - step)) {
      return(list(i = o[at], value = dif[at]))
    }
  }
  none
}

#' @export
as.data.frame.k_choice <- function(x, ...) x$choices

#' @export
print.k_choice <- function(x, ...) {
  ch <- x$choices
  cat("Number of clusters chosen by each index's rule (majority, ties to the smaller k)\n\n")
  for (m in names(x$best)) {
    voters <- ch[ch$method == m & !(ch$index %in% c("elbow", external_k_indices)), ]
    elbow <- ch$k[ch$method == m & ch$index == "elbow"]
    b <- x$best[[m]]
    cat(sprintf("  %s: %s (%d of %d indices)%s\n", m,
                if (is.na(b)) "none" else b, sum(voters$k == b, na.rm = TRUE),
                nrow(voters),
                if (length(elbow) && !is.na(elbow)) sprintf("; elbow at %d", elbow) else ""))
  }
  if (nrow(x$votes)) {
    cat("\nIndices choosing each k:\n")
    tab <- stats::xtabs(votes ~ method + k, data = x$votes)
    print(unclass(tab)[names(x$best), , drop = FALSE])
  }
  none <- ch[is.na(ch$k) & ch$index != "elbow", ]
  if (nrow(none)) {
    line <- paste0("No choice: ", paste0(none$index, " (", none$method, ")",
                                         collapse = ", "))
    cat("\n", paste0(strwrap(line, getOption("width"), exdent = 2), "\n"), sep = "")
  }
  invisible(x)
}

#' Plot the votes of a choice of the number of clusters
#'
#' Draws how many indices chose each number of clusters as bars, one panel
#' per method, the majority's bar darker (as `factoextra::fviz_nbclust()`
#' draws NbClust's votes).
#'
#' @param x A `k_choice`, from [choose_k()].
#' @param main A title over the panels, or `NULL` for none.
#' @param col The colours of the bars: the others' and the majority's.
#' @param ... Other graphical parameters, passed on to
#'   [graphics::barplot()].
#' @return `x`, invisibly.
#' @export
plot.k_choice <- function(x, main = NULL, col = c("grey75", "steelblue4"), ...) {
  methods <- names(x$best)
  if (!length(methods)) return(invisible(x))
  outer <- if (!is.null(main)) 2.5 else 0
  old <- graphics::par(mfrow = c(1, length(methods)), mar = c(4, 4, 3, 1),
                       oma = c(0, 0, outer, 0))
  on.exit(graphics::par(old))
  for (m in methods) {
    vt <- x$votes[x$votes$method == m, ]
    fill <- ifelse(!is.na(x$best[[m]]) & vt$k == x$best[[m]], col[2], col[1])
    graphics::barplot(vt$votes, names.arg = vt$k, col = fill, border = NA,
                      xlab = "Number of clusters k", ylab = "Indices choosing k",
                      main = m, ylim = c(0, max(1, vt$votes)), ...)
  }
  if (!is.null(main)) graphics::title(main = main, outer = TRUE, line = 0.8)
  invisible(x)
}
