#' Adjusted Rand index of two labellings
#'
#' The share of pairs of observations on which two labellings agree (both
#' together or both apart), corrected for the agreement expected by chance
#' with the same cluster sizes, after Hubert and Arabie (1985). It is 1
#' for identical partitions, near 0 for unrelated ones and can be
#' negative; higher is better. It is computed from the contingency table in
#' O(n + cells), with pair counts exact at any size (counted in 128-bit
#' integers and rounded once).
#'
#' @param a,b Two labellings of the same observations: vectors of equal
#'   length, at least 1 (numeric, integer, character or factor), where `NA`
#'   is an unassigned point (noise, see Noise points), or clustering results
#'   that hold them (as for `labels` in [silhouette_width()]). Labels are
#'   only compared for equality, and the two labellings may use different
#'   labels.
#' @inheritParams silhouette_width
#' @return A single number of at most 1. Two labellings that both put all
#'   observations in one cluster, or both put every observation alone,
#'   agree perfectly and score 1 (the index is 0 / 0 there; this is
#'   scikit-learn's convention). With noise points left out, the index
#'   compares the points clustered in both labellings, and its attribute
#'   `coverage` holds their share (`NA` when none is).
#' @inheritSection silhouette_width Noise points
#' @references Hubert, L. and Arabie, P. (1985). Comparing partitions.
#'   *Journal of Classification*, 2(1), 193-218. \doi{10.1007/BF01908075}
#' @seealso `mclust::adjustedRandIndex()`, scikit-learn's
#'   `adjusted_rand_score`, [normalized_mutual_info()],
#'   [variation_of_information()], [contingency_table()].
#' @examples
#' km <- kmeans(scale(iris[, 1:4]), centers = scale(iris[, 1:4])[c(1, 51, 101), ])
#' adjusted_rand_index(km$cluster, iris$Species)
#' @export
adjusted_rand_index <- function(a, b, noise = "exclude", noise_label = NULL) {
  counts <- label_counts(a, b, user_call(), noise, noise_label)
  on_counts(counts, ari_of_counts)
}

#' Normalized mutual information of two labellings
#'
#' The mutual information MI(a, b) of two labellings divided by a mean of
#' their entropies H(a) and H(b), or by their joint entropy H(a, b). By
#' default the arithmetic mean, MI / ((H(a) + H(b)) / 2), which is
#' scikit-learn's default (`average_method = "arithmetic"`); `normalization`
#' picks the others that scikit-learn and `aricode::NMI()` offer. It is 1
#' for identical partitions and 0 for independent ones; higher is better.
#' Computed from the contingency table in O(n + cells).
#'
#' @section Normalisations:
#' The names of scikit-learn's `average_method` and of aricode's `variant`,
#' where they differ, are both taken:
#' * `"arithmetic"` (aricode's `"sum"`): (H(a) + H(b)) / 2.
#' * `"geometric"` (aricode's `"sqrt"`): sqrt(H(a) H(b)).
#' * `"max"`: max(H(a), H(b)); `"min"`: min(H(a), H(b)).
#' * `"joint"`: H(a, b) = H(a) + H(b) - MI, the entropy of the pairs of
#'   labels (aricode's; for normalized_mutual_info() only).
#'
#' @inheritParams adjusted_rand_index
#' @param normalization A single string, what the mutual information is
#'   divided by: one of `"arithmetic"`, `"geometric"`, `"max"`, `"min"`,
#'   `"sqrt"`, `"sum"` and `"joint"` (see Normalisations).
#' @return A single number between 0 and 1. When both labellings put all
#'   observations in one cluster it is 1 (the index is 0 / 0 there); when
#'   only one does, no information is shared and it is 0, whatever the
#'   normalisation, also where the divisor is 0 (`"min"` and `"geometric"`).
#'   These are scikit-learn's conventions; aricode gives `NaN` for the 0 / 0
#'   cases. With noise points left out, as for [adjusted_rand_index()].
#' @inheritSection silhouette_width Noise points
#' @references Strehl, A. and Ghosh, J. (2002). Cluster ensembles: a
#'   knowledge reuse framework for combining multiple partitions. *Journal
#'   of Machine Learning Research*, 3, 583-617.
#'
#'   Vinh, N. X., Epps, J. and Bailey, J. (2010). Information theoretic
#'   measures for clusterings comparison: variants, properties,
#'   normalization and correction for chance. *Journal of Machine Learning
#'   Research*, 11, 2837-2854.
#' @seealso scikit-learn's `normalized_mutual_info_score`, `aricode::NMI()`,
#'   [adjusted_mutual_info()], [adjusted_rand_index()],
#'   [variation_of_information()].
#' @examples
#' normalized_mutual_info(c(1, 1, 2, 2), c("x", "x", "y", "y"))
#' normalized_mutual_info(cutree(hclust(dist(iris[, 1:4])), 3), iris$Species)
#' normalized_mutual_info(cutree(hclust(dist(iris[, 1:4])), 3), iris$Species,
#'                        normalization = "joint")
#' @export
normalized_mutual_info <- function(a, b, normalization = "arithmetic", noise = "exclude",
                                   noise_label = NULL) {
  call <- user_call()
  counts <- label_counts(a, b, call, noise, noise_label)
  normalization <- check_normalization(normalization, call)
  on_counts(counts, function(counts) {
    nmi_of_info(information_of_counts(counts, joint = normalization == "joint"),
                normalization)
  })
}

#' Adjusted mutual information of two labellings
#'
#' The mutual information of two labellings corrected for chance, after
#' Vinh, Epps and Bailey (2010): (MI - E(MI)) / (N - E(MI)), E(MI) the
#' mutual information expected of labellings drawn at random with the same
#' cluster sizes (the hypergeometric model, summed over every cell and
#' count) and N a mean of the entropies H(a) and H(b). By default N =
#' max(H(a), H(b)), as `aricode::AMI()` and [external_indices()] give it;
#' scikit-learn's `adjusted_mutual_info_score` divides by the arithmetic
#' mean by default (`normalization = "arithmetic"`). It is 1 for identical
#' partitions, near 0 for unrelated ones and can be negative; higher is
#' better.
#'
#' @inheritParams normalized_mutual_info
#' @param normalization A single string, the mean of the entropies: one of
#'   `"max"`, `"arithmetic"`, `"geometric"`, `"min"`, `"sqrt"` and `"sum"`
#'   (see [normalized_mutual_info()]). The joint entropy is not among them:
#'   it varies with the labellings drawn, so no correction for chance
#'   divides by it.
#' @return A single number of at most 1. Two labellings that both put all
#'   observations in one cluster, or both put each alone, score 1, as with
#'   [adjusted_rand_index()] and scikit-learn. When only one of them does,
#'   it shares exactly the information chance gives and the index is 0
#'   exactly, whatever the normalisation (the formula is 0 / 0 there for
#'   `"min"` and, with one cluster, for `"geometric"`; scikit-learn's result
#'   is then a rounding residue divided by its machine epsilon). With
#'   noise points left out, as for [adjusted_rand_index()].
#' @inheritSection silhouette_width Noise points
#' @references Vinh, N. X., Epps, J. and Bailey, J. (2010). Information
#'   theoretic measures for clusterings comparison: variants, properties,
#'   normalization and correction for chance. *Journal of Machine Learning
#'   Research*, 11, 2837-2854.
#' @seealso `aricode::AMI()`, scikit-learn's `adjusted_mutual_info_score`,
#'   [normalized_mutual_info()], [adjusted_rand_index()],
#'   [external_indices()].
#' @examples
#' cl <- cutree(hclust(dist(iris[, 1:4])), 3)
#' adjusted_mutual_info(cl, iris$Species)
#' adjusted_mutual_info(cl, iris$Species, normalization = "arithmetic")
#' @export
adjusted_mutual_info <- function(a, b, normalization = "max", noise = "exclude",
                                 noise_label = NULL) {
  call <- user_call()
  counts <- label_counts(a, b, call, noise, noise_label)
  normalization <- check_normalization(normalization, call, joint = FALSE)
  on_counts(counts, function(counts) {
    ami_of_counts(counts, information_of_counts(counts), normalization)
  })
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
#' @return A single number between 0 and log(n). With noise points left
#'   out, as for [adjusted_rand_index()].
#' @inheritSection silhouette_width Noise points
#' @references Meila, M. (2007). Comparing clusterings: an information based
#'   distance. *Journal of Multivariate Analysis*, 98(5), 873-895.
#'   \doi{10.1016/j.jmva.2006.11.013}
#' @seealso [normalized_mutual_info()], [adjusted_rand_index()].
#' @examples
#' variation_of_information(c(1, 1, 2, 2), c(1, 2, 1, 2))  # log(4)
#' @export
variation_of_information <- function(a, b, noise = "exclude", noise_label = NULL) {
  counts <- label_counts(a, b, user_call(), noise, noise_label)
  on_counts(counts, function(counts) vi_of_info(information_of_counts(counts)))
}

# The contingency table of two labellings after checking them and
# resolving their noise (noise_pair(), kept as the attribute `noise`), or
# NULL when no point is clustered in both: labels that are whole numbers
# (and factors) are their own codes, so that long labellings are read in
# place, never recoded in R.
label_counts <- function(a, b, call, noise = "exclude", noise_label = NULL) {
  check_given(c("a", "b"), call, parent.frame())
  pair <- noise_pair(a, b, noise, noise_label, call)
  if (pair$n == 0) abort("a", "must label at least 1 observation", 0, call = call)
  if (length(pair$a) == 0) return(structure(list(), noise = pair))
  ca <- as_label_codes(pair$a, "a", call, sort = "radix", own = TRUE)$codes
  cb <- as_label_codes(pair$b, "b", call, sort = "radix", own = TRUE)$codes
  structure(counts_of_codes(ca, cb), noise = pair)
}

# An index of the table of label_counts(), with the coverage of its
# labellings; NA when no point is clustered in both.
on_counts <- function(counts, index) {
  pair <- attr(counts, "noise")
  with_coverage(if (length(counts)) index(counts) else NA_real_, pair)
}

# The table of two code vectors (integer, or whole doubles) as the indices
# read it: list(n, cells, a, b, rows, cols, pairs), rows and columns in
# order of first appearance, so that the sums over them, and the indices,
# are the same bits under any renaming of the labels.
counts_of_codes <- function(ca, cb) label_table(ca, cb, threads = table_threads(length(ca)))

# The threads of the table of n labels: labellings shorter than a chunk
# (kChunkMin in src/counts.h) are counted on one, and finding the cores
# costs more than counting them.
table_threads <- function(n) if (n >= 2^20) resolve_threads(NULL) else 1L

# A table given by hand (n, cells, rows, cols) gets its pair counts here.
pairs_of_counts <- function(counts) {
  counts$pairs %||% pair_counts(counts$n, counts$rows, counts$cols, counts$cells)
}

ari_of_counts <- function(counts) {
  p <- pairs_of_counts(counts)
  together <- p[["yy"]]
  ra <- p[["a"]]
  rb <- p[["b"]]
  all_pairs <- p[["all"]]
  # 0 / 0 exactly when both labellings join all pairs or both split them.
  if (ra == rb && (ra == 0 || ra == all_pairs)) return(1)
  expected <- ra * rb / all_pairs
  (together - expected) / ((ra + rb) / 2 - expected)
}

# The normalisations by their names, aricode's names as the same ones.
normalizations <- c("arithmetic", "geometric", "max", "min", "sqrt", "sum", "joint")

check_normalization <- function(normalization, call, joint = TRUE) {
  choices <- if (joint) normalizations else setdiff(normalizations, "joint")
  if (!(is.character(normalization) && length(normalization) == 1 &&
        normalization %in% choices)) {
    abort("normalization", sprintf("must be one of %s",
                                   paste0("\"", choices, "\"", collapse = ", ")),
          describe(normalization),
          detail = if (identical(normalization, "joint")) {
            "the joint entropy varies with the labellings drawn, so no correction for chance divides by it"
          }, call = call)
  }
  switch(normalization, sum = "arithmetic", sqrt = "geometric", normalization)
}

# What the mutual information is divided by (check_normalization()).
normalizer_of_info <- function(info, normalization) {
  switch(normalization,
         arithmetic = (info$ha + info$hb) / 2,
         geometric = sqrt(info$ha * info$hb),
         max = max(info$ha, info$hb),
         min = min(info$ha, info$hb),
         joint = info$hab)
}

# One cluster each is perfect agreement, 1; else nothing shared is 0, also
# where the divisor is 0 ("min", "geometric" with one cluster on one side).
nmi_of_info <- function(info, normalization = "arithmetic") {
  if (info$ha + info$hb == 0) return(1)
  if (info$mi == 0) return(0)
  info$mi / normalizer_of_info(info, normalization)
}

vi_of_info <- function(info) max(0, info$ha + info$hb - 2 * info$mi)

# Entropies of both labellings and their mutual information, in nats. With
# a single cluster on either side nothing is shared: the information is 0
# exactly, not a rounding residue; and the terms are grouped so that a
# labelling shares exactly its entropy with itself. With `joint`, also the
# entropy of the pairs of labels, hab.
information_of_counts <- function(counts, joint = FALSE) {
  n <- counts$n
  entropy <- function(m) -sum(m / n * (log(m) - log(n)))
  mi <- 0
  if (length(counts$rows) > 1 && length(counts$cols) > 1) {
    m <- counts$cells
    mi <- max(0, sum(m / n * ((log(m) - log(counts$rows[counts$a])) +
                                (log(n) - log(counts$cols[counts$b])))))
  }
  list(ha = entropy(counts$rows), hb = entropy(counts$cols), mi = mi,
       hab = if (joint) entropy(counts$cells))
}

#' Every external index of two labellings
#'
#' Compares two labellings of the same observations with the external
#' indices of clusterCrit, the adjusted Rand index, information-based
#' indices and scikit-learn's homogeneity, completeness and V-measure, all
#' from one contingency table, built in one pass over the labels (on
#' several threads for long labellings) in O(n + cells). The counts of
#' pairs of observations are exact at any size: they are counted in 128-bit
#' integers and rounded to doubles once.
#'
#' @section The pair-count indices:
#' Of the N_T = n (n - 1) / 2 pairs of observations, `yy` are joined (put in
#' one cluster) by both labellings, `yn` by `a` only, `ny` by `b` only and
#' `nn` by neither; N_a = yy + yn and N_b = yy + ny. The names and formulas
#' are those of clusterCrit's vignette (Desgraupes, 2013), whose
#' `extCriteria(a, b)` takes `a` as its `part1`:
#' * `czekanowski_dice`: 2 yy / (2 yy + yn + ny) (Dice, 1945).
#' * `folkes_mallows`: yy / sqrt(N_a N_b) (Fowlkes and Mallows, 1983).
#' * `hubert`: Hubert's Gamma, the correlation of the two labellings'
#'   indicators of joined pairs, (N_T yy - N_a N_b) / sqrt(N_a N_b (N_T -
#'   N_a) (N_T - N_b)) (Hubert and Arabie, 1985). It is the phi coefficient
#'   of the 2 x 2 table of pair counts.
#' * `jaccard`: yy / (yy + yn + ny) (Jaccard, 1908).
#' * `kulczynski`: (yy / N_b + yy / N_a) / 2 (Kulczynski, 1927).
#' * `mcnemar`: (yn - ny) / sqrt(yn + ny), about standard normal when the
#'   disagreements are random (McNemar, 1947).
#' * `phi`: (yy nn - yn ny) / (N_a N_b (yn + nn) (ny + nn)), as clusterCrit
#'   defines it: without the square root of the denominator, which the
#'   classical phi coefficient has (and which makes it `hubert`).
#' * `precision`: yy / N_b and `recall`: yy / N_a, the shares of the pairs
#'   joined by `b`, and by `a`, that the other labelling joins too: `a` is
#'   the reference.
#' * `rand`: (yy + nn) / N_T (Rand, 1971).
#' * `rogers_tanimoto`: (yy + nn) / (yy + nn + 2 (yn + ny)) (Rogers and
#'   Tanimoto, 1960).
#' * `russel_rao`: yy / N_T (Russell and Rao, 1940).
#' * `sokal_sneath1`: yy / (yy + 2 (yn + ny)) and `sokal_sneath2`: (yy + nn)
#'   / (yy + nn + (yn + ny) / 2) (Sokal and Sneath, 1963).
#'
#' Where a formula is 0 / 0 (no pair joined by either labelling, or a
#' single observation) the index is `NA`. clusterCrit departs from these
#' definitions in two ways. It rounds most of them to single precision
#' (about 7 significant digits; `rogers_tanimoto` and the Sokal-Sneath
#' indices it keeps in double precision). And its integer counts overflow:
#' the product in its `phi` from about 400 observations on, that in its
#' `hubert` from about 1,000, and the pair counts themselves beyond about
#' 65,000 observations, where its values are wrong.
#' Here every count is exact, and so is the numerator yy nn - yn ny of
#' `hubert` and `phi` up to about 6e9 observations.
#'
#' @section The other indices:
#' With n_ij the cells of the table, a_i and b_j its row and column sums,
#' H(a) and H(b) the entropies of the labellings and MI their mutual
#' information (in nats):
#' * `adjusted_rand`: the Rand index corrected for chance (Hubert and
#'   Arabie, 1985), as [adjusted_rand_index()] gives it, to the bit.
#' * `nmi`: MI / ((H(a) + H(b)) / 2), as [normalized_mutual_info()] gives
#'   it by default (its `normalization` gives the others).
#' * `variation_of_information`: H(a) + H(b) - 2 MI (Meila, 2007), as
#'   [variation_of_information()].
#' * `adjusted_mutual_info`: (MI - E(MI)) / (max(H(a), H(b)) - E(MI)), the
#'   mutual information corrected for chance (Vinh, Epps and Bailey, 2010),
#'   E(MI) its expectation over labellings with the same cluster sizes (the
#'   hypergeometric sum over every cell and count), as `aricode::AMI()`
#'   and [adjusted_mutual_info()] by default (scikit-learn's
#'   `adjusted_mutual_info_score` divides by the mean of the entropies
#'   instead, as `adjusted_mutual_info(normalization = "arithmetic")`). It
#'   is 1 when both labellings put all observations in one cluster or both
#'   put each alone, as the adjusted Rand index, and 0 when only one does.
#' * `homogeneity`: MI / H(a), 1 when H(a) = 0; `completeness`: MI / H(b),
#'   1 when H(b) = 0; `v_measure`: their harmonic mean, 0 when both are 0
#'   (Rosenberg and Hirschberg, 2007): scikit-learn's
#'   `homogeneity_completeness_v_measure(a, b)`, with `a` as its
#'   `labels_true`.
#'
#' @param a,b Two labellings of the same observations, as for
#'   [adjusted_rand_index()]. `a` is the reference where an index is not
#'   symmetric (`precision`, `recall`, `mcnemar`, `homogeneity`,
#'   `completeness`).
#' @inheritParams silhouette_width
#' @param indices `"all"`, or a character vector of the names of the
#'   indices wanted (see `external_index_info$name`).
#' @return A named double vector, one entry per index asked for, in the
#'   order asked (for `"all"`, that of the sections above). With noise
#'   points left out, the indices compare the points clustered in both
#'   labellings, and the attribute `coverage` holds their share.
#' @inheritSection silhouette_width Noise points
#' @references Desgraupes, B. (2013). Clustering indices. Vignette of the R
#'   package clusterCrit.
#'
#'   Dice, L. R. (1945). Measures of the amount of ecologic association
#'   between species. *Ecology*, 26(3), 297-302.
#'
#'   Fowlkes, E. B. and Mallows, C. L. (1983). A method for comparing two
#'   hierarchical clusterings. *Journal of the American Statistical
#'   Association*, 78(383), 553-569.
#'
#'   Hubert, L. and Arabie, P. (1985). Comparing partitions. *Journal of
#'   Classification*, 2(1), 193-218. \doi{10.1007/BF01908075}
#'
#'   Jaccard, P. (1908). Nouvelles recherches sur la distribution florale.
#'   *Bulletin de la Societe Vaudoise des Sciences Naturelles*, 44, 223-270.
#'
#'   McNemar, Q. (1947). Note on the sampling error of the difference
#'   between correlated proportions or percentages. *Psychometrika*, 12(2),
#'   153-157.
#'
#'   Meila, M. (2007). Comparing clusterings: an information based
#'   distance. *Journal of Multivariate Analysis*, 98(5), 873-895.
#'
#'   Rand, W. M. (1971). Objective criteria for the evaluation of clustering
#'   methods. *Journal of the American Statistical Association*, 66(336),
#'   846-850.
#'
#'   Rogers, D. J. and Tanimoto, T. T. (1960). A computer program for
#'   classifying plants. *Science*, 132(3434), 1115-1118.
#'
#'   Rosenberg, A. and Hirschberg, J. (2007). V-measure: a conditional
#'   entropy-based external cluster evaluation measure. *Proceedings of
#'   EMNLP-CoNLL 2007*, 410-420.
#'
#'   Russell, P. F. and Rao, T. R. (1940). On habitat and association of
#'   species of anopheline larvae in south-eastern Madras. *Journal of the
#'   Malaria Institute of India*, 3, 153-178.
#'
#'   Sokal, R. R. and Sneath, P. H. A. (1963). *Principles of Numerical
#'   Taxonomy*. Freeman.
#'
#'   Vinh, N. X., Epps, J. and Bailey, J. (2010). Information theoretic
#'   measures for clusterings comparison: variants, properties,
#'   normalization and correction for chance. *Journal of Machine Learning
#'   Research*, 11, 2837-2854.
#' @seealso `clusterCrit::extCriteria()`, `aricode::AMI()`, scikit-learn's
#'   `sklearn.metrics.cluster`; [adjusted_rand_index()],
#'   [normalized_mutual_info()], [variation_of_information()],
#'   [contingency_table()].
#' @examples
#' km <- kmeans(scale(iris[, 1:4]), centers = scale(iris[, 1:4])[c(1, 51, 101), ])
#' external_indices(iris$Species, km$cluster)
#' external_indices(iris$Species, km$cluster, c("jaccard", "adjusted_mutual_info"))
#' @export
external_indices <- function(a, b, indices = "all", noise = "exclude", noise_label = NULL) {
  call <- user_call()
  which <- check_external_indices(indices, call)
  counts <- label_counts(a, b, call, noise, noise_label)
  if (!length(counts)) {
    return(with_coverage(stats::setNames(rep(NA_real_, length(which)), which),
                         attr(counts, "noise")))
  }
  with_coverage(scores_of_counts(counts, which), attr(counts, "noise"))
}

external_index_names <- c(
  "czekanowski_dice", "folkes_mallows", "hubert", "jaccard", "kulczynski",
  "mcnemar", "phi", "precision", "rand", "recall", "rogers_tanimoto",
  "russel_rao", "sokal_sneath1", "sokal_sneath2",
  "adjusted_rand", "nmi", "variation_of_information", "adjusted_mutual_info",
  "homogeneity", "completeness", "v_measure")

# Which way each index is better. McNemar's is a test statistic, read
# against the normal distribution rather than maximised.
external_index_info <- data.frame(
  name = external_index_names,
  direction = ifelse(external_index_names == "variation_of_information", "min",
                     ifelse(external_index_names == "mcnemar", "rule", "max")),
  clustercrit = seq_along(external_index_names) <= 14,
  nbclust = FALSE,
  needs_x = FALSE,
  stringsAsFactors = FALSE)

# The external indices `which` of two code vectors (integer, or whole
# doubles, of one length, at least 1), checked by the caller.
external_scores <- function(a_codes, b_codes, which = external_index_names) {
  scores_of_counts(counts_of_codes(a_codes, b_codes), which)
}

check_external_indices <- function(indices, call) {
  if (identical(indices, "all")) return(external_index_names)
  if (!is.character(indices) || length(indices) == 0 || anyNA(indices) ||
      !all(indices %in% external_index_names)) {
    bad <- if (is.character(indices) && !anyNA(indices)) setdiff(indices, external_index_names)
    abort("indices", "must be \"all\" or names of external indices",
          describe(if (length(bad)) bad[1] else indices),
          detail = paste("the pair-count indices are",
                         paste0("\"", external_index_names[1:14], "\"", collapse = ", "),
                         "and the others",
                         paste0("\"", external_index_names[-(1:14)], "\"", collapse = ", ")),
          call = call)
  }
  unique(indices)
}

scores_of_counts <- function(counts, which) {
  out <- pair_scores(pairs_of_counts(counts))
  info_names <- c("nmi", "variation_of_information", "adjusted_mutual_info",
                  "homogeneity", "completeness", "v_measure")
  if (any(which %in% info_names)) out <- c(out, info_scores(counts, which))
  if ("adjusted_rand" %in% which) out <- c(out, adjusted_rand = ari_of_counts(counts))
  out[which]
}

# The pair-count indices, NA where they are 0 / 0.
pair_scores <- function(p) {
  yy <- p[["yy"]]
  yn <- p[["yn"]]
  ny <- p[["ny"]]
  nn <- p[["nn"]]
  all_pairs <- p[["all"]]
  na <- p[["a"]]
  nb <- p[["b"]]
  spread <- na * nb * (ny + nn) * (yn + nn)
  out <- c(
    czekanowski_dice = 2 * yy / (2 * yy + yn + ny),
    folkes_mallows = yy / sqrt(na * nb),
    hubert = p[["cross"]] / sqrt(spread),
    jaccard = yy / (yy + yn + ny),
    kulczynski = (yy / nb + yy / na) / 2,
    mcnemar = (yn - ny) / sqrt(yn + ny),
    phi = p[["cross"]] / spread,
    precision = yy / nb,
    rand = (yy + nn) / all_pairs,
    recall = yy / na,
    rogers_tanimoto = (yy + nn) / (yy + nn + 2 * (yn + ny)),
    russel_rao = yy / all_pairs,
    sokal_sneath1 = yy / (yy + 2 * (yn + ny)),
    sokal_sneath2 = (yy + nn) / (yy + nn + (yn + ny) / 2))
  out[is.nan(out)] <- NA_real_
  out
}

info_scores <- function(counts, which) {
  info <- information_of_counts(counts)
  h <- if (info$ha > 0) info$mi / info$ha else 1
  comp <- if (info$hb > 0) info$mi / info$hb else 1
  out <- c(nmi = nmi_of_info(info), variation_of_information = vi_of_info(info),
           homogeneity = h, completeness = comp,
           v_measure = if (h + comp > 0) 2 * h * comp / (h + comp) else 0)
  if ("adjusted_mutual_info" %in% which) {
    out <- c(out, adjusted_mutual_info = ami_of_counts(counts, info))
  }
  out
}

# The mutual information corrected for chance, max-normalised as aricode
# unless asked otherwise. Both labellings trivial and alike (one cluster
# each, or all apart in both) agree perfectly: 1, where the formula is
# 0 / 0. Only one trivial: its mutual information with any labelling is
# the one chance gives (0 for one cluster, H of the other for all apart),
# so 0 exactly, not a rounding residue over a divisor that may be 0 too.
ami_of_counts <- function(counts, info, normalization = "max") {
  trivial <- function(g) g == 1 || g == counts$n
  ga <- length(counts$rows)
  gb <- length(counts$cols)
  if (ga == gb && trivial(ga)) return(1)
  if (trivial(ga) || trivial(gb)) return(0)
  emi <- expected_mutual_info(counts$rows, counts$cols, counts$n)
  (info$mi - emi) / (normalizer_of_info(info, normalization) - emi)
}

# cluster_validity()'s columns of the external indices: every clustering
# against the known classes, which are the reference of the asymmetric
# indices.
external_family <- function() {
  list(indices = external_index_names, score = function(ctx, which) {
    # (no point left, when every one is noise left out: nothing to compare)
    values <- lapply(ctx$codes, function(cd) {
      if (!length(cd)) return(stats::setNames(rep(NA_real_, length(which)), which))
      external_scores(ctx$classes, cd, which)
    })
    list(values = lapply(stats::setNames(nm = which), function(col) {
      vapply(values, `[[`, 0, col)
    }))
  })
}
