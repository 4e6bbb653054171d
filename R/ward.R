# Ward's tree ("ward.D2" on Euclidean distances) of the rows of a numeric
# matrix, built from the data by the nearest-neighbour chain (src/ward.h)
# in O(n p) memory: the tree of stats::hclust(dist(x), "ward.D2"). Column j
# weighted by weights[j] is column j multiplied by sqrt(weights[j]), so a
# resample that draws column j w_j times passes x[, drawn] with w.
ward_tree <- function(x, weights = NULL, threads = 1L, progress = FALSE) {
  storage.mode(x) <- "double"
  if (!is.null(weights)) weights <- as.double(weights)
  tree <- .Call(`_trovaMet_ward_tree`, x, weights, as.integer(threads), progress)
  structure(c(tree, list(labels = rownames(x), method = "ward.D2", call = sys.call(),
                         dist.method = "euclidean")),
            class = "hclust")
}
