# The points 0, 10, 11, 1 of line_points, clustered well (labels 1, 2, 2, 1)
# and badly ({0, 10} against {11, 1}). By hand:
# - good: centroids 0.5 and 10.5 about the mean 5.5, so B = 4 * 25 = 100
#   and W = 4 * 0.25 = 1, CH = (100 / 1) / (1 / 2) = 200; scatters 0.5 and
#   0.5 at centroid distance 10, DB = 1 / 10. With 2 neighbours each point
#   has its partner first and a point of the other cluster second: 4 * 1/2.
# - bad: centroids 5 and 6, B = 4 * 0.25 = 1, W = 4 * 25 = 100,
#   CH = 1 / 50; scatters 5 and 5 at distance 1, DB = 10. Every nearest
#   neighbour lies in the other cluster: connectivity 4 * 1 with 1 neighbour.
x_line <- matrix(line_points)
bad_labels <- c(1, 1, 2, 2)

test_that("worked examples on a line", {
  cases <- list(
    list(quote(calinski_harabasz(line_labels, x_line)), 200),
    list(quote(calinski_harabasz(bad_labels, x_line)), 1 / 50),
    list(quote(davies_bouldin(line_labels, x_line)), 0.1),
    list(quote(davies_bouldin(bad_labels, x_line)), 10),
    list(quote(connectivity(line_labels, x_line, neighbours = 2)), 2),
    list(quote(connectivity(line_labels, x_line, neighbours = 1)), 0),
    list(quote(connectivity(bad_labels, x_line, neighbours = 1)), 4),
    # Only n - 1 = 3 neighbours exist: the third is in the other cluster.
    list(quote(connectivity(line_labels, x_line, neighbours = 50)), 4 * (1 / 2 + 1 / 3))
  )
  for (case in cases) expect_equal(eval(case[[1]]), case[[2]], tolerance = 1e-14,
                                   label = deparse(case[[1]]))
})

test_that("undefined and infinite cases", {
  # One cluster and all singletons have no index; identical points in each
  # cluster leave W = 0 (CH infinite, its limit), and clusters around the
  # same centre (at -1, 1 and -2, 2) have no separation (DB infinite), as
  # clusterCrit gives them. Two clusters of one same point (0, 0 and 0, 0)
  # are no pair for DB, as clusterCrit and scikit-learn take them: the
  # third cluster's ratio, (0 + 1) / 5, is each cluster's (with 0.1 for 0,
  # 1 / 4.9). Where every point is the same, neither index has anything to
  # compare: NaN.
  cases <- list(
    list(quote(calinski_harabasz(rep(1, 4), x_line)), NA_real_),
    list(quote(davies_bouldin(1:4, x_line)), NA_real_),
    list(quote(connectivity(c("a", "b", "c", "d"), x_line)), NA_real_),
    list(quote(connectivity(1, matrix(0, 1, 2))), NA_real_),
    list(quote(calinski_harabasz(c(1, 1, 2, 2), matrix(c(0, 0, 5, 5)))), Inf),
    list(quote(davies_bouldin(c(1, 1, 2, 2), matrix(c(-1, 1, -2, 2)))), Inf),
    list(quote(davies_bouldin(c(1, 1, 2, 2, 3, 3), matrix(c(0, 0, 0, 0, 4, 6)))), 0.2),
    # The same with points whose sums round (three 0.1s sum to 0.3 + 2^-54):
    # a repeated point is its cluster's centroid, exactly.
    list(quote(calinski_harabasz(rep(1:2, each = 3), matrix(rep(c(0.1, 0.7), each = 3)))), Inf),
    list(quote(davies_bouldin(c(1, 1, 1, 2, 2, 2, 3, 3), matrix(c(rep(0.1, 6), 4, 6)))),
         1 / (5 - 0.1)),
    list(quote(calinski_harabasz(c(1, 1, 2, 2), matrix(3, 4, 2))), NaN),
    list(quote(davies_bouldin(c(1, 1, 2, 2), matrix(3, 4, 2))), NaN)
  )
  for (case in cases) {
    label <- deparse(case[[1]])
    expect_identical(eval(case[[1]]), case[[2]], label = label)
    # internal_indices() gives the same.
    call <- case[[1]]
    if (as.character(call[[1]]) != "connectivity") {
      index <- as.character(call[[1]])
      expect_identical(internal_indices(eval(call[[2]]), eval(call[[3]]), indices = index)[[index]],
                       case[[2]], label = paste("internal_indices():", label))
    }
  }
})

test_that("labels are compared for equality only; rows may come in any order", {
  x <- scale(USArrests)
  lab <- cutree(hclust(dist(x), "average"), 4)
  chr <- c("d", "a", "c", "b")[lab]
  set.seed(4)
  o <- sample(nrow(x))
  for (f in list(calinski_harabasz, davies_bouldin, connectivity)) {
    expect_identical(f(chr, x), f(lab, x))
    expect_identical(f(factor(chr), as.data.frame(x)), f(lab, x))
    expect_equal(f(lab[o], x[o, ]), f(lab, x), tolerance = 1e-12)
  }
})

real_data <- list(iris = scale(iris[, 1:4]), USArrests = scale(USArrests),
                  faithful = as.matrix(faithful))
if (requireNamespace("cluster", quietly = TRUE)) {
  real_data$ruspini <- as.matrix(cluster::ruspini) + 0
}

test_that("Calinski-Harabasz and Davies-Bouldin agree with clusterCrit", {
  skip_if_not_installed("clusterCrit")
  skip_if_not_installed("cluster")  # for real_data$ruspini
  set.seed(5)
  for (nm in names(real_data)) {
    x <- real_data[[nm]]
    labs <- c(lapply(2:6, function(k) cutree(hclust(dist(x), "ward.D2"), k)),
              list(sample(3, nrow(x), replace = TRUE)))
    for (lab in labs) {
      peer <- clusterCrit::intCriteria(x, as.integer(lab),
                                       c("Calinski_Harabasz", "Davies_Bouldin"))
      expect_equal(calinski_harabasz(lab, x), peer$calinski_harabasz, tolerance = 1e-10,
                   label = paste("CH on", nm))
      expect_equal(davies_bouldin(lab, x), peer$davies_bouldin, tolerance = 1e-10,
                   label = paste("DB on", nm))
    }
  }
})

test_that("Calinski-Harabasz and Davies-Bouldin match a literal computation on any number of threads", {
  # Rows in several blocks of the pass; the reference is the plain
  # definition with rowsum().
  set.seed(8)
  x <- matrix(rnorm(20000 * 3), ncol = 3) + rep(c(0, 3, 6, 9), each = 5000)
  lab <- sample(c("a", "b", "c", "d"), nrow(x), replace = TRUE)
  size <- as.vector(table(lab))
  centres <- rowsum(x, lab) / size
  sq <- rowSums((x - centres[match(lab, rownames(centres)), ])^2)
  between <- sum(size * rowSums(sweep(centres, 2, colMeans(x))^2))
  scatter <- as.vector(rowsum(sqrt(sq), lab)) / size
  sep <- as.matrix(dist(centres))
  ratio <- outer(scatter, scatter, `+`) / sep
  diag(ratio) <- -Inf
  want <- c((between / 3) / (sum(sq) / (nrow(x) - 4)), mean(apply(ratio, 1, max)))
  got <- list()
  for (th in c(1, 3, 8)) {
    old <- options(trovaMet.threads = th)
    got[[length(got) + 1]] <- c(calinski_harabasz(lab, x), davies_bouldin(lab, x))
    options(old)
  }
  expect_equal(got[[1]], want, tolerance = 1e-12)
  expect_identical(got[[2]], got[[1]])
  expect_identical(got[[3]], got[[1]])
})

test_that("connectivity agrees with clValid", {
  skip_if_not_installed("clValid")
  skip_if_not_installed("cluster")  # for real_data$ruspini
  # clValid takes the first entry of each sorted distance column for the
  # point itself, which is the copy with the lower row number when a row is
  # duplicated, and it ranks tied distances by row number as
  # nearest_neighbours() does, but on dist()'s distances, whose last bits
  # may differ. So it is compared on unique rows, with our distances; and
  # on USArrests, which has no tied distances, with its own.
  set.seed(6)
  for (nm in names(real_data)) {
    x <- unique(real_data[[nm]])
    d <- distance_matrix(x)
    labs <- c(lapply(2:6, function(k) cutree(hclust(dist(x), "average"), k)),
              list(sample(4, nrow(x), replace = TRUE)))
    for (lab in labs) {
      for (L in c(2, 10)) {  # clValid fails on a single neighbour
        expect_equal(connectivity(lab, x, neighbours = L),
                     clValid::connectivity(distance = d, clusters = lab, neighbSize = L),
                     tolerance = 1e-10, label = paste("connectivity on", nm))
      }
    }
  }
  x <- real_data$USArrests
  lab <- sample(3, nrow(x), replace = TRUE)
  expect_equal(connectivity(lab, x), clValid::connectivity(clusters = lab, Data = x),
               tolerance = 1e-10)
})

test_that("bad input stops with a message that names the argument", {
  errors <- list(
    list(quote(calinski_harabasz(1:3, x_line)),
         "`labels` must have one label per row of `x` (4), not 3."),
    list(quote(davies_bouldin(c(1, NA, 2, 2), x_line, noise_label = matrix(0))),
         "`noise_label` must be NULL or one or more label values, not a double matrix of 1 x 1."),
    list(quote(calinski_harabasz(line_labels)), "`x` must be given, not missing."),
    list(quote(davies_bouldin(x = x_line)), "`labels` must be given, not missing."),
    list(quote(calinski_harabasz(line_labels, "x")),
         "`x` must be a numeric matrix or a data frame of numeric columns, not \"x\"."),
    list(quote(davies_bouldin(line_labels, x_line / 0)),
         "`x` must hold finite values only; column 1 is not finite throughout; drop it."),
    list(quote(connectivity(list(1, 2, 2, 1), x_line)),
         "`labels` must be a vector of labels (numeric, integer, factor or character), not a list of length 4."),
    list(quote(connectivity(line_labels, x_line, neighbours = 0)),
         "`neighbours` must be a single whole number of at least 1, not 0."),
    list(quote(connectivity(line_labels, x_line, neighbours = 2.5)),
         "`neighbours` must be a single whole number of at least 1, not 2.5."),
    list(quote(connectivity(line_labels, x_line, threads = 0)),
         "`threads` must be a single whole number of at least 1, not 0."),
    list(quote(cluster_validity(x_line, list(a = line_labels), indices = "connectivity",
                                threads = 0)),
         "`threads` must be a single whole number of at least 1, not 0.")
  )
  expect_errors(errors)
})

test_that("a huge number of neighbours is capped at n - 1 before allocating", {
  # Asked for a billion, each of the 30 rows has 29 neighbours: a table of
  # a billion per row (120 GB) would stop for lack of memory.
  set.seed(5)
  x <- matrix(rnorm(30 * 10), ncol = 10)
  lab <- rep(1:3, 10)
  expect_identical(connectivity(lab, x, neighbours = 1e9),
                   connectivity(lab, x, neighbours = 29))
  expect_identical(connectivity(lab, x, neighbours = .Machine$integer.max),
                   connectivity(lab, x, neighbours = 29))
  tab <- cluster_validity(x, list(lab), indices = "connectivity", neighbours = 1e9)
  expect_identical(tab$connectivity, connectivity(lab, x, neighbours = 29))
})
