# The main job: make hierarchical and k-means clusterings of the scaled
# iris measurements with 2 to 8 clusters, score them, with the species as
# known classes for the external and BioS indices (the BioS index
# re-clusters the data 150 times and says so); print the table and its
# summary, and plot it to a PNG file (validity.png, or the path given).
library(trovaMet)

validity <- cluster_validity(scale(iris[, 1:4]), k = 2:8,
                             methods = c("hclust", "kmeans"),
                             classes = iris$Species, seed = 1)
print(validity)
cat("\n")
print(summary(validity))

args <- commandArgs(trailingOnly = TRUE)
path <- if (length(args)) args[1] else "validity.png"
grDevices::png(path, width = 1600, height = 800, res = 110)
plot(validity, main = "Hierarchical and k-means clusterings of the scaled iris data")
invisible(grDevices::dev.off())
cat("\nPlot written to", normalizePath(path), "\n")
