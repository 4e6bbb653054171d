# scikit-learn's adjusted Rand index, normalized mutual information and
# variation of information (from its entropies and mutual information) of
# pairs of labellings, one row per pair; NULL when Debian's python3 with
# scikit-learn is not there.
sklearn_scores <- function(pairs) {
  python <- "/usr/bin/python3"
  if (!file.exists(python)) return(NULL)
  input <- tempfile()
  on.exit(unlink(input))
  writeLines(unlist(lapply(pairs, function(p) {
    vapply(p, function(l) paste(match(l, unique(l)), collapse = " "), "")
  })), input)
  script <- paste(
    "import sys",
    "from sklearn.metrics.cluster import adjusted_rand_score, normalized_mutual_info_score, mutual_info_score, entropy",
    "lines = open(sys.argv[1]).read().splitlines()",
    "for i in range(0, len(lines), 2):",
    "    a = [int(v) for v in lines[i].split()]",
    "    b = [int(v) for v in lines[i + 1].split()]",
    "    vi = entropy(a) + entropy(b) - 2 * mutual_info_score(a, b)",
    "    print(repr(float(adjusted_rand_score(a, b))), repr(float(normalized_mutual_info_score(a, b))), repr(float(vi)))",
    sep = "\n")
  out <- suppressWarnings(system2(python, c("-c", shQuote(script), input),
                                  stdout = TRUE, stderr = FALSE))
  if (!is.null(attr(out, "status"))) return(NULL)
  m <- do.call(rbind, lapply(strsplit(out, " "), as.numeric))
  colnames(m) <- c("ari", "nmi", "vi")
  m
}
