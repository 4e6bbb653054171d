# The main job: score hierarchical and k-means clusterings (2 to 8
# clusters) of the scaled iris measurements, with the species as known
# classes for the BioS index; print the table and plot it to a PNG file.
library(trovaMet)

x <- scale(iris[, 1:4])
ks <- 2:8

cluster_both <- function(y) {
  h <- cutree(hclust(dist(y), method = "average"), k = ks)
  colnames(h) <- paste("hclust", ks)
  # k-means started from the hierarchical centres: the same on every run.
  km <- sapply(seq_along(ks), function(j) {
    centres <- apply(y, 2, function(col) tapply(col, h[, j], mean))
    kmeans(y, centers = centres, iter.max = 50)$cluster
  })
  colnames(km) <- paste("kmeans", ks)
  cbind(h, km)
}

validity <- cluster_validity(x, cluster_both(x), classes = iris$Species,
                             cluster_fun = cluster_both)
print(validity)
cat("\n")
print(summary(validity))

args <- commandArgs(trailingOnly = TRUE)
path <- if (length(args)) args[1] else "validity.png"
grDevices::png(path, width = 1500, height = 500, res = 110)
plot(validity)
invisible(grDevices::dev.off())
cat("\nPlot written to", normalizePath(path), "\n")
