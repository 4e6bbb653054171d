# The main job on a built-in data set: distances between the first states
# of USArrests (scaled) and the mean of each state's scaled measurements.
library(trovaMet)
x <- scale(USArrests)
cat("Distances between the first five states (scaled USArrests):\n")
print(round(distance_matrix(x[1:5, ]), 3))
cat("\nMean scaled measurement of the first five states:\n")
print(round(row_means(x[1:5, ]), 3))
