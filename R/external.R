#' Adjusted Rand index of two labellings
#'
#' The share of pairs of observations on which two labellings agree (both
#' together or both apart), corrected for the agreement expected by chance
#' with the same cluster sizes, after Hubert and Arabie (1985). It is 1
#' for identical partitions, near 0 for unrelated ones and can be
#' negative; higher is better. It is computed from the contingency table in
#' O(n + cells), with pair counts held as doubles, which are exact for up
#' to about 1.3e8 observations.
#'
#' @param a,b Two labellings of the same observations: vectors of equal
#'   length, at least 1, without `NA` (numeric, integer, character or
#'   factor). Labels are only compared for equality, and the two
#'   labellings may use different labels.
#' @return A single number of at most 1. Two labellings that both put all
#'   observations in one cluster, or both put every observation alone,
#'   agree perfectly and score 1 (the index is 0 / 0 there; this is
#'   scikit-learn's convention).
#' @references Hubert, L. and Arabie, P. (1985). Comparing partitions.
#'   *Journal of Classification*, 2(1), 193-218. \doi{10.1007/BF01908075}
#' @seealso `mclust::adjustedRandIndex()`, scikit-learn's
#'   `adjusted_rand_score`, [normalized_mutual_info()],
#'   [variation_of_information()], [contingency_table()].
#' @examples
#' km <- kmeans(scale(iris[, 1:4]), centers = scale(iris[, 1:4])[c(1, 51, 101), ])
#' adjusted_rand_index(km$cluster, iris$Species)
#' @export
adjusted_rand_index <- function(a, b) {
  counts <- label_counts(a, b, user_call())
  ari_of_counts(counts)
}

#' Normalized mutual information of two labellings
#'
#' The mutual information of two labellings divided by the arithmetic mean
#' of their entropies, MI(a, b) / ((H(a) + H(b)) / 2), which is
#' scikit-learn's default normalisation (`average_method =
#' "arithmetic"`); other normalisations (by the geometric mean, the
#' maximum, ...) give other numbers. It is 1 for identical partitions and 0
#' for independent ones; higher is better. Computed from the contingency
#' table in O(n + cells).
#'
#' @inheritParams adjusted_rand_index
#' @return A single number between 0 and 1: 0 when one labelling has a
#'   single cluster and the other more (no information is shared), and 1
#'   when both have a single cluster (the index is 0 / 0 there; this is
#'   scikit-learn's convention).
#' @references Strehl, A. and Ghosh, J. (2002). Cluster ensembles: a
#'   knowledge reuse framework for combining multiple partitions. *Journal
#'   of Machine Learning Research*, 3, 583-617.
#'
#'   Vinh, N. X., Epps, J. and Bailey, J. (2010). Information theoretic
#'   measures for clusterings comparison: variants, properties,
#'   normalization and correction for chance. *Journal of Machine Learning
#'   Research*, 11, 2837-2854.
#' @seealso scikit-learn's `normalized_mutual_info_score`,
#'   [adjusted_rand_index()], [variation_of_information()].
#' @examples
#' normalized_mutual_info(c(1, 1, 2, 2), c("x", "x", "y", "y"))
#' normalized_mutual_info(cutree(hclust(dist(iris[, 1:4])), 3), iris$Species)
#' @export
normalized_mutual_info <- function(a, b) {
  counts <- label_counts(a, b, user_call())
  nmi_of_counts(counts)
}

#' Variation of information between two labellings
#'
#' The information lost and gained in going from one labelling to the
#' other, VI(a, b) = H(a) + H(b) - 2 MI(a, b) = H(a | b) + H(b | a), after
#' Meila (2007), in nats (natural logarithms). It is a distance between
#' partitions: 0 for identical partitions and at most log(n); lower is
#' better. Computed from the contingency table in O(n + cells).
#'
#' @inheritParams adjusted_rand_index
#' @return A single number between 0 and log(n).
#' @references Meila, M. (2007). Comparing clusterings: an information based
#'   distance. *Journal of Multivariate Analysis*, 98(5), 873-895.
#'   \doi{10.1016/j.jmva.2006.11.013}
#' @seealso [normalized_mutual_info()], [adjusted_rand_index()].
#' @examples
#' variation_of_information(c(1, 1, 2, 2), c(1, 2, 1, 2))  # log(4)
#' @export
variation_of_information <- function(a, b) {
  counts <- label_counts(a, b, user_call())
  info <- information_of_counts(counts)
  max(0, info$ha + info$hb - 2 * info$mi)
}

# The cell counts of the contingency table of two labellings and its row
# and column sums, from the routine's table of their codes.
label_counts <- function(a, b, call) {
  check_given(c("a", "b"), call, parent.frame())
  ca <- as_label_codes(a, "a", call)
  if (length(ca) == 0) abort("a", "must label at least 1 observation", 0, call = call)
  cb <- as_label_codes(b, "b", call, n = length(ca))
  counts_of_codes(ca, cb)
}

counts_of_codes <- function(ca, cb) {
  tab <- count_pairs(ca, cb)
  # The codes run from 1 without gaps, so rowsum()'s sorted groups are the
  # codes themselves.
  list(n = length(ca), cells = tab[, 3], a = tab[, 1], b = tab[, 2],
       rows = as.vector(rowsum(tab[, 3], tab[, 1])),
       cols = as.vector(rowsum(tab[, 3], tab[, 2])))
}

# m choose 2 for counts held as doubles: m (m - 1) is even, so it and its
# half are exact while the result is below 2^53, and so are their sums.
pairs_of <- function(m) m * (m - 1) / 2

ari_of_counts <- function(counts) {
  together <- sum(pairs_of(counts$cells))
  ra <- sum(pairs_of(counts$rows))
  rb <- sum(pairs_of(counts$cols))
  all_pairs <- pairs_of(counts$n)
  # 0 / 0 exactly when both labellings join all pairs or both split them.
  if (ra == rb && (ra == 0 || ra == all_pairs)) return(1)
  expected <- ra * rb / all_pairs
  (together - expected) / ((ra + rb) / 2 - expected)
}

nmi_of_counts <- function(counts) {
  info <- information_of_counts(counts)
  if (info$ha + info$hb == 0) return(1)
  info$mi / ((info$ha + info$hb) / 2)
}

# Entropies of both labellings and their mutual information, in nats. With
# a single cluster on either side nothing is shared: the information is 0
# exactly, not a rounding residue; and the terms are grouped so that a
# labelling shares exactly its entropy with itself.
information_of_counts <- function(counts) {
  n <- counts$n
  entropy <- function(m) -sum(m / n * (log(m) - log(n)))
  mi <- 0
  if (length(counts$rows) > 1 && length(counts$cols) > 1) {
    m <- counts$cells
    mi <- max(0, sum(m / n * ((log(m) - log(counts$rows[counts$a])) +
                                (log(n) - log(counts$cols[counts$b])))))
  }
  list(ha = entropy(counts$rows), hb = entropy(counts$cols), mi = mi)
}
