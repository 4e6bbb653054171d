# Internal bindings of the compiled routines, under the routines' own names.
# They pass their arguments through unchanged; the exported functions check
# and shape around them.

euclideanDistance <- function(x, y) {
  .Call(`_trovaMet_euclideanDistance`, x, y)
}

rowMeansC <- function(x) {
  .Call(`_trovaMet_rowMeansC`, x)
}

list_nn <- function(X, k) {
  .Call(`_trovaMet_list_nn`, X, k)
}

dist_mat <- function(X) {
  .Call(`_trovaMet_dist_mat`, X)
}

SilhouetteDistancecpp <- function(labels, d) {
  .Call(`_trovaMet_SilhouetteDistancecpp`, labels, d)
}

create_contingency_table <- function(a, b) {
  .Call(`_trovaMet_create_contingency_table`, a, b)
}

DunnIndexCpp <- function(labels, d) {
  .Call(`_trovaMet_DunnIndexCpp`, labels, d)
}

BioSIndexCpp <- function(clusterLabels, classLabels, leaveOneOutLabels) {
  .Call(`_trovaMet_BioSIndexCpp`, clusterLabels, classLabels, leaveOneOutLabels)
}
