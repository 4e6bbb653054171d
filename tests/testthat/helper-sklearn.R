# What scikit-learn says of pairs of labellings: `body` are the Python
# lines run for each pair, with the labels as lists `a` and `b`, printing
# one line of numbers; `imports` what they need from
# sklearn.metrics.cluster. One row per pair, with the columns `names`;
# NULL when Debian's python3 with scikit-learn is not there.
sklearn_pairs <- function(pairs, imports, body, names) {
  python <- "/usr/bin/python3"
  if (!file.exists(python)) return(NULL)
  input <- tempfile()
  on.exit(unlink(input))
  writeLines(unlist(lapply(pairs, function(p) {
    vapply(p, function(l) paste(match(l, unique(l)), collapse = " "), "")
  })), input)
  script <- paste(c(
    "import sys",
    paste("from sklearn.metrics.cluster import", imports),
    "lines = open(sys.argv[1]).read().splitlines()",
    "for i in range(0, len(lines), 2):",
    "    a = [int(v) for v in lines[i].split()]",
    "    b = [int(v) for v in lines[i + 1].split()]",
    paste0("    ", body)), collapse = "\n")
  out <- suppressWarnings(system2(python, c("-c", shQuote(script), input),
                                  stdout = TRUE, stderr = FALSE))
  if (!is.null(attr(out, "status"))) return(NULL)
  m <- do.call(rbind, lapply(strsplit(out, " "), as.numeric))
  dimnames(m) <- list(names(pairs), names)
  m
}

# scikit-learn's adjusted Rand index, normalized mutual information and
# variation of information (from its entropies and mutual information).
sklearn_scores <- function(pairs) {
  sklearn_pairs(pairs, "adjusted_rand_score, normalized_mutual_info_score, mutual_info_score, entropy",
                c("vi = entropy(a) + entropy(b) - 2 * mutual_info_score(a, b)",
                  "print(repr(float(adjusted_rand_score(a, b))), repr(float(normalized_mutual_info_score(a, b))), repr(float(vi)))"),
                c("ari", "nmi", "vi"))
}
