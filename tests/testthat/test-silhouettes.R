# The graphics calls that an expression draws, named by their routine
# (C_rect, C_mtext, ...), each with its arguments, and the value.
drawn <- function(expr) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  value <- force(expr)
  calls <- lapply(grDevices::recordPlot()[[1]], function(e) as.list(e[[2]])[-1])
  names(calls) <- vapply(grDevices::recordPlot()[[1]], function(e) e[[2]][[1]]$name, "")
  list(value = value, calls = calls)
}

# Scaled iris, average linkage, 3 clusters: cluster::silhouette() gives the
# clusters the mean widths 0.68, 0.37 and 0.72.
iris_x <- scale(iris[, 1:4])
iris_h <- cutree(hclust(dist(iris_x), "average"), 3)

test_that("the worked example on a line", {
  # The fixture's points 0, 10, 11, 1: a = 1 for all, b = 10.5 for 0 and 11
  # and 9.5 for 10 and 1.
  s <- silhouettes(line_labels, line_d)
  expect_s3_class(s, c("trovaMet_silhouette", "silhouette"), exact = TRUE)
  expect_identical(dimnames(s), list(as.character(1:4),
                                     c("cluster", "neighbor", "sil_width")))
  widths <- unname(s[, "sil_width"])
  expect_identical(widths, c(9.5 / 10.5, 8.5 / 9.5, 9.5 / 10.5, 8.5 / 9.5))
  expect_equal(widths, c(0.904762, 0.894737, 0.904762, 0.894737), tolerance = 1e-6)
  expect_identical(unname(s[, "cluster"]), c(1, 2, 2, 1))
  expect_identical(unname(s[, "neighbor"]), c(2, 1, 1, 2))
  expect_false(attr(s, "Ordered"))
  expect_identical(attr(s, "call"), quote(silhouettes(labels = line_labels, d = line_d)))
  expect_identical(mean(s[, "sil_width"]), silhouette_width(line_labels, line_d))
})

test_that("numeric labels stay as they are, other labels become codes", {
  d <- dist(line_points)
  f <- factor(c("x", "y", "y", "x"), levels = c("z", "y", "x"))
  # labels, the cluster column, the "codes" and "labels" attributes
  cases <- list(
    list(c(7, -3, -3, 7), c(7, -3, -3, 7), c(-3, 7), NULL),
    list(c(2L, 3L, 3L, 2L), c(2, 3, 3, 2), c(2, 3), NULL),
    list(c(2.5, 1, 1, 2.5), c(2.5, 1, 1, 2.5), c(1, 2.5), NULL),
    list(c("b", "a", "a", "b"), c(2, 1, 1, 2), NULL, c("a", "b")),
    list(c("b", "B", "B", "b"), c(2, 1, 1, 2), NULL, c("B", "b")),  # C locale
    list(f, c(2, 1, 1, 2), NULL, c("y", "x")),                      # used levels
    list(c(TRUE, FALSE, FALSE, TRUE), c(2, 1, 1, 2), NULL, c(FALSE, TRUE))
  )
  widths <- silhouettes(line_labels, d)[, "sil_width"]
  for (case in cases) {
    s <- silhouettes(case[[1]], d)
    other <- rev(unique(case[[2]]))[match(case[[2]], unique(case[[2]]))]
    expect_identical(unname(s[, "cluster"]), case[[2]])
    expect_identical(unname(s[, "neighbor"]), other)
    expect_identical(attr(s, "codes"), case[[3]])
    expect_identical(attr(s, "labels"), case[[4]])
    expect_identical(s[, "sil_width"], widths)
    df <- as.data.frame(s)
    given <- if (is.factor(case[[1]])) as.character(case[[1]]) else case[[1]]
    expect_identical(df$cluster, if (is.numeric(given)) as.double(given) else given)
  }
})

test_that("row names come from x, d or the names of the labels", {
  x <- scale(USArrests)[1:6, ]
  lab <- c(1, 1, 2, 2, 1, 2)
  states <- rownames(x)
  named <- stats::setNames(lab, paste0("s", 1:6))
  for (case in list(list(lab, x = x), list(lab, d = dist(x)),
                    list(lab, d = as.matrix(dist(x))), list(named, d = unname(as.matrix(dist(x)))),
                    list(named, x = unname(x)))) {
    expected <- if (is.null(names(case[[1]]))) states else names(named)
    expect_identical(rownames(do.call(silhouettes, case)), expected)
  }
  expect_null(rownames(silhouettes(lab, d = dist(unname(x)))))
})

test_that("widths and neighbours agree with cluster::silhouette", {
  skip_if_not_installed("cluster")
  us <- scale(USArrests)
  km <- kmeans(iris_x, centers = iris_x[c(1, 51, 101), ])$cluster
  cases <- list(list(iris_h, iris_x), list(km, iris_x),
                list(cutree(hclust(dist(us)), 2), us),
                list(cutree(hclust(dist(us)), 4), us),
                list(cutree(hclust(dist(us), "average"), 7), us))
  for (case in cases) {
    lab <- case[[1]]
    x <- case[[2]]
    ref <- cluster::silhouette(lab, dist(x))
    # Each against silhouette_width() of the same distances: those of
    # dist() and of the data may differ in the last bit.
    forms <- list(list(x = x), list(dist(x)), list(as.matrix(dist(x)), threads = 2))
    for (args in forms) {
      s <- do.call(silhouettes, c(list(lab), args))
      mean_width <- do.call(silhouette_width, c(list(lab), args))
      expect_equal(s[, "sil_width"], ref[, "sil_width"], tolerance = 1e-12,
                   ignore_attr = TRUE)
      # A singleton has no neighbour here; cluster names one.
      alone <- unname(is.na(s[, "neighbor"]))
      expect_identical(alone, tabulate(lab)[lab] == 1)
      expect_identical(unname(s[!alone, 1:2]), unname(ref[!alone, 1:2]))
      expect_identical(mean(s[, "sil_width"]), mean_width)
    }
  }
  s <- summary(silhouettes(iris_h, x = iris_x))
  expect_equal(round(unname(s$clus.avg.widths), 2), c(0.68, 0.37, 0.72))
})

test_that("the mean is that of silhouette_width() on ties, duplicates and singletons", {
  # Integer coordinates tie many distances; rows 4 and 9 coincide; labels
  # 7 and 8 are singletons; the values are not in order of appearance.
  set.seed(3)
  x <- matrix(sample(0:3, 90 * 2, replace = TRUE), 90)
  x[4, ] <- x[9, ]
  lab <- sample(c(5, 2, 6), 90, replace = TRUE)
  lab[c(11, 60)] <- c(8, 7)
  mean_width <- silhouette_width(lab, x = x)
  for (threads in c(1, 3)) {
    for (src in list(list(x = x), list(d = dist(x)), list(d = distance_matrix(x)))) {
      s <- do.call(silhouettes, c(list(lab), src, threads = threads))
      expect_identical(mean(s[, "sil_width"]), mean_width)
      expect_identical(s[c(11, 60), "sil_width"], c(0, 0))
      expect_identical(s[c(11, 60), "neighbor"], c(NA_real_, NA_real_))
    }
  }
  # Renaming the clusters renames the ids and keeps the widths.
  s <- silhouettes(lab, x = x)
  renamed <- silhouettes(unname(c(`5` = "e", `2` = "b", `6` = "f", `8` = "h",
                                  `7` = "g")[as.character(lab)]), x = x)
  expect_identical(renamed[, "sil_width"], s[, "sil_width"])
  expect_identical(attr(renamed, "labels")[renamed[, "cluster"]],
                   letters[s[, "cluster"]])
})

test_that("a tie for the nearest cluster goes to the first id, as in cluster", {
  # Point 0 is at mean distance 10.5 from both {10, 11} (id 2) and
  # {-10, -11} (id 1); the labels list id 2 first.
  p <- c(0, 1, 10, 11, -10, -11)
  lab <- c(3, 3, 2, 2, 1, 1)
  s <- silhouettes(lab, x = matrix(p))
  expect_identical(unname(s[1, "neighbor"]), 1)
  skip_if_not_installed("cluster")
  expect_identical(unname(s[, 1:2]), unname(cluster::silhouette(lab, dist(p))[, 1:2]))
})

test_that("zero distances give NaN, as silhouette_width() does", {
  s <- silhouettes(c(1, 1, 2, 2), matrix(0, 4, 4))
  expect_true(all(is.nan(s[, "sil_width"])))
  expect_identical(unname(s[, "neighbor"]), c(2, 2, 1, 1))
  expect_true(is.nan(summary(s)$avg.width))
  expect_silent(drawn(plot(s)))
})

test_that("summary() gives the sizes and mean widths, as cluster's summary does", {
  s <- silhouettes(iris_h, x = iris_x)
  sm <- summary(s)
  expect_s3_class(sm, c("summary.trovaMet_silhouette", "summary.silhouette"), exact = TRUE)
  expect_identical(sm$avg.width, silhouette_width(iris_h, x = iris_x))
  expect_identical(as.vector(sm$clus.sizes), c(50L, 97L, 3L))
  expect_identical(sm$clus.avg.widths,
                   c(`1` = mean(s[iris_h == 1, 3]), `2` = mean(s[iris_h == 2, 3]),
                     `3` = mean(s[iris_h == 3, 3])))
  expect_output(print(sm), "Silhouettes of 150 observations in 3 clusters; mean width 0.4803")
  expect_output(print(s), "... and 140 more observations", fixed = TRUE)
  chr <- summary(silhouettes(c("b", "a", "a", "b", "b"), dist(c(0, 10, 11, 1, 2))))
  expect_identical(names(chr$clus.avg.widths), c("a", "b"))
  expect_identical(names(chr$clus.sizes), c("a", "b"))
  skip_if_not_installed("cluster")
  ref <- cluster:::summary.silhouette(s)
  expect_identical(ref$avg.width, sm$avg.width)
  expect_equal(ref$clus.avg.widths, sm$clus.avg.widths, ignore_attr = TRUE)
  expect_identical(as.vector(ref$clus.sizes), as.vector(sm$clus.sizes))
  expect_output(print(ref), "Silhouette of 150 units in 3 clusters")
  sorted <- cluster::sortSilhouette(s)
  expect_identical(attr(sorted, "iOrd"), order(s[, "cluster"], -s[, "sil_width"]))
})

test_that("cluster's plot and factoextra::fviz_silhouette() take the object", {
  # Six clusters of USArrests with a singleton (Alaska), whose neighbour is NA.
  x <- scale(USArrests)
  s <- silhouettes(cutree(hclust(dist(x)), 6), x = x)
  expect_true(anyNA(s[, "neighbor"]))
  skip_if_not_installed("cluster")
  ours <- drawn(plot(s))
  theirs <- drawn(cluster:::plot.silhouette(s))
  expect_identical(sort(theirs$calls$C_rect[[3]]), sort(unname(s[, "sil_width"])))
  expect_false(identical(ours$calls, theirs$calls))   # our method dispatches
  skip_if_not_installed("factoextra")
  p <- factoextra::fviz_silhouette(s, print.summary = FALSE)
  expect_s3_class(p, "ggplot")
  expect_identical(sort(p$data$sil_width), sort(unname(s[, "sil_width"])))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_no_error(print(p))
})

test_that("plot() stacks the clusters and sorts each by decreasing width", {
  s <- silhouettes(line_labels, line_d)
  got <- drawn(plot(s))
  # Cluster 1 (points 1 and 4) on top, then cluster 2 (points 3 and 2).
  expect_identical(got$value, c(`1` = 1L, `4` = 4L, `3` = 3L, `2` = 2L))
  bars <- got$calls$C_rect
  expect_identical(bars[[3]], unname(s[c(1, 4, 3, 2), "sil_width"]))
  expect_true(all(diff(bars[[2]]) < 0))                 # top down
  expect_identical(length(unique(bars$col)), 2L)         # one colour per cluster
  text <- unlist(got$calls[names(got$calls) == "C_mtext"])
  expect_true(all(c("1: 2 | 0.90", "2: 2 | 0.90") %in% text))
  expect_true(any(grepl("mean width 0.90; 4 observations, 2 clusters", text)))
  # Row names label the bars; another clustering draws other bars.
  x <- scale(USArrests)[1:12, ]
  s <- silhouettes(cutree(hclust(dist(x)), 3), x = x)
  got <- drawn(plot(s, col = "grey"))
  widths <- s[, "sil_width"]
  cl <- s[, "cluster"]
  o <- order(cl, -widths)
  expect_identical(got$value, stats::setNames(o, rownames(x)[o]))
  expect_identical(got$calls$C_rect[[3]], unname(widths[o]))
  expect_identical(got$calls[names(got$calls) == "C_axis"][[2]][[3]], rownames(x)[o])
  gaps <- -diff(got$calls$C_rect[[2]])
  expect_identical(sum(gaps > 1.5), length(unique(cl)) - 1L)   # between clusters
})

test_that("bad input stops with a message naming the argument", {
  # The checks are those of silhouette_width() (see test-indices.R); these
  # cover each argument once, reported from the user's call.
  d4 <- dist(1:4)
  errors <- list(
    list(quote(silhouettes(c(1, 2, 2, 1))), "`d` must be given, not missing."),
    list(quote(silhouettes(d = d4)), "`labels` must be given, not missing."),
    list(quote(silhouettes(c(1, 2, 2, 1), d4, x = matrix(1:4))),
         "`d` and `x` cannot both be given: give the distances or the data."),
    list(quote(silhouettes(c(1, 2, 2, 1), x = matrix(1:3))),
         "`labels` must have one label per row of `x` (3), not 4."),
    list(quote(silhouettes(c(1, 2, 2, 1), x = d4)),
         "`x` must be a numeric matrix or a data frame of numeric columns, not a `dist` object of size 4; give distances as `d =`."),
    list(quote(silhouettes(c(1, 2, 2, 1), -as.matrix(d4))),
         "`d` must hold finite, non-negative distances; entry [2, 1] is -1."),
    list(quote(silhouettes(c(1, 2, 2, 1), d4, threads = 0)),
         "`threads` must be a single whole number of at least 1, not 0.")
  )
  expect_errors(errors)
})
