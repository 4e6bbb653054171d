# Points on a line with two clear clusters: labels 1, 2, 2, 1 for the points
# 0, 10, 11, 1. By hand: a = 1 for everyone, b = 10.5 for points 0 and 1 and
# 9.5 for points 10 and 11; the Dunn separation is 9 and both diameters 1.
line_points <- c(0, 10, 11, 1)
line_labels <- c(1, 2, 2, 1)
line_d <- as.matrix(dist(line_points))

# The console lines (Armadillo's warnings) an expression writes, and its value.
console_of <- function(expr) {
  lines <- utils::capture.output(value <- force(expr), type = "message")
  list(value = value, lines = lines[nzchar(lines)])
}

nan_find_line <- paste("warning: find(): NaN is not equal to anything;",
                       "suggest to use find_nonfinite() instead")

# Random labels with the awkward values the indices must survive.
awkward_labels <- function(n, k) {
  l <- sample(c(seq_len(k), -3, 2.5, 0), n, replace = TRUE,
              prob = c(rep(1, k), 0.3, 0.3, 0.3))
  l[sample(n, 1)] <- NA
  l
}

# Three groups of 20 in 3 dimensions that overlap a little, so that the
# stabilities are neither all 1 nor all low.
stability_data <- function() {
  set.seed(42)
  centre <- rbind(c(0, 0, 0), c(3, 0, 1), c(0, 3, -1))
  centre[rep(1:3, each = 20), ] + matrix(rnorm(180), 60, 3)
}
