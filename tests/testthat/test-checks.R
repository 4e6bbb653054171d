iris_x <- scale(iris[, 1:4])
iris_l <- as.integer(iris$Species)

test_that("a distance matrix needs a zero diagonal, so that it scores as its dist", {
  # A non-zero d[i, i] counted in i's own-cluster mean on the matrix path
  # only: with diag(m) <- 5 these labels scored -0.0785 there and -0.0409
  # with the same distances as a dist.
  set.seed(1)
  lab <- sample(3, 150, replace = TRUE)
  m <- as.matrix(dist(iris_x))
  expect_identical(silhouette_width(lab, m), silhouette_width(lab, dist(iris_x)))
  m[3, 3] <- 5
  errors <- list(
    list(quote(silhouette_width(lab, m)), "`d` must have a zero diagonal; entry [3, 3] is 5."),
    list(quote(dunn_index(lab, m)), "`d` must have a zero diagonal; entry [3, 3] is 5."),
    list(quote(silhouettes(lab, m)), "`d` must have a zero diagonal; entry [3, 3] is 5.")
  )
  expect_errors(errors)
  m[3, 3] <- -0                             # -0 is a zero
  expect_identical(silhouette_width(lab, m), silhouette_width(lab, dist(iris_x)))
})

test_that("a dist object whose attributes were tampered with is refused, naming `d`", {
  lab <- rep(1:2, 10)
  d <- dist(matrix(1:40, 20))
  with_attr <- function(name, value) {
    attr(d, name) <- value
    d
  }
  size <- "`d` must have a `Size` attribute that is a single whole number, not"
  errors <- list(
    list(quote(silhouette_width(lab, with_attr("Size", "20"))), paste(size, "\"20\".")),
    list(quote(silhouette_width(lab, with_attr("Size", 20.5))), paste(size, "20.5.")),
    list(quote(silhouette_width(lab, with_attr("Size", NA))), paste(size, "NA.")),
    list(quote(dunn_index(lab, with_attr("Size", c(20, 20)))),
         paste(size, "a double vector of length 2.")),
    list(quote(silhouettes(lab, with_attr("Size", NULL))), paste(size, "NULL.")),
    list(quote(silhouette_width(lab, with_attr("Size", -1))), paste(size, "-1.")),
    list(quote(silhouettes(lab, with_attr("Labels", letters[1:19]))),
         "`d` must have one of its `Labels` per observation (20), not 19."),
    # describe() names a dist whose size cannot be told by its length.
    list(quote(silhouette_width(lab, x = with_attr("Size", "20"))),
         paste("`x` must be a numeric matrix or a data frame of numeric columns, not a",
               "`dist` object of length 190; give distances as `d =`.")),
    list(quote(silhouette_width(lab[-1], with_attr("Size", 19L))),
         "`d` must be a square numeric matrix or a `dist` object, not a `dist` object of size 19.")
  )
  expect_errors(errors)
  expect_identical(silhouette_width(lab, with_attr("Size", 20)), silhouette_width(lab, d))
})

test_that("the data given in the place of `d` is pointed to `x =`", {
  hint <- "; give the data as `x =`."
  errors <- list(
    list(quote(silhouette_width(iris_l, iris_x)), paste0(
      "`d` must be a square numeric matrix or a `dist` object, not a double matrix of ",
      "150 x 4", hint)),
    list(quote(dunn_index(iris_l, iris[, 1:4])), paste0(
      "`d` must be a square numeric matrix or a `dist` object, not a double matrix of ",
      "150 x 4", hint)),
    list(quote(silhouettes(iris_l, letters)),
         "`d` must be a square numeric matrix or a `dist` object, not a character vector of length 26.")
  )
  expect_errors(errors)
})

test_that("data without columns, with a column of NaN, or too short labels are named", {
  bad <- iris[, 1:4]
  bad$Petal.Width <- 1                    # scale() divides 0 by 0
  na_col <- cbind(a = 1:3, b = NA)
  errors <- list(
    list(quote(distance_matrix(iris_x[, 0])), "`x` must have at least 1 column, not 0."),
    list(quote(silhouette_width(iris_l, x = iris_x[, 0])),
         "`x` must have at least 1 column, not 0."),
    list(quote(calinski_harabasz(iris_l, iris[, 0])), "`x` must have at least 1 column, not 0."),
    list(quote(silhouette_width(iris_l, x = scale(bad))), paste(
      "`x` must hold finite values only; column 4 (`Petal.Width`) is NaN throughout,",
      "as scale() makes a constant column; drop it.")),
    list(quote(davies_bouldin(iris_l, scale(bad)[, 4:1])), paste(
      "`x` must hold finite values only; column 1 (`Petal.Width`) is NaN throughout,",
      "as scale() makes a constant column; drop it.")),
    list(quote(distance_matrix(na_col)),
         "`x` must hold finite values only; column 2 (`b`) is NA throughout; drop it."),
    list(quote(distance_matrix(unname(na_col))),
         "`x` must hold finite values only; column 2 is NA throughout; drop it."),
    list(quote(nearest_neighbours(replace(iris_x, 7, Inf), 3)),
         "`x` must hold finite values only; row 7, column 1 is Inf."),
    list(quote(silhouette_width(iris_l[-1], x = iris_x)),
         "`labels` must have one label per row of `x` (150), not 149."),
    list(quote(dunn_index(iris_l[-1], x = iris_x)),
         "`labels` must have one label per row of `x` (150), not 149."),
    list(quote(silhouettes(iris_l[-1], x = iris_x)),
         "`labels` must have one label per row of `x` (150), not 149."),
    list(quote(calinski_harabasz(iris_l[-1], iris_x)),
         "`labels` must have one label per row of `x` (150), not 149."),
    list(quote(davies_bouldin(iris_l[-1], iris_x)),
         "`labels` must have one label per row of `x` (150), not 149."),
    list(quote(connectivity(iris_l[-1], iris_x)),
         "`labels` must have one label per row of `x` (150), not 149.")
  )
  expect_errors(errors)
})

test_that("matrices of the Matrix package are data, sparse or dense", {
  skip_if_not_installed("Matrix")
  x <- iris_x
  x[abs(x) < 0.5] <- 0                    # a third of the entries are zero
  sparse <- Matrix::Matrix(x, sparse = TRUE)
  expect_s4_class(sparse, "dgCMatrix")
  dense <- Matrix::Matrix(x, sparse = FALSE)
  for (m in list(sparse, dense)) {
    expect_identical(distance_matrix(m), distance_matrix(x))
    expect_identical(silhouette_width(iris_l, x = m), silhouette_width(iris_l, x = x))
    expect_identical(dunn_index(iris_l, x = m), dunn_index(iris_l, x = x))
    expect_identical(unclass(silhouettes(iris_l, x = m))[, ],
                     unclass(silhouettes(iris_l, x = x))[, ])
    expect_identical(calinski_harabasz(iris_l, m), calinski_harabasz(iris_l, x))
    expect_identical(davies_bouldin(iris_l, m), davies_bouldin(iris_l, x))
    expect_identical(connectivity(iris_l, m), connectivity(iris_l, x))
    expect_identical(nearest_neighbours(m, 5), nearest_neighbours(x, 5))
  }
  expect_error(distance_matrix(Matrix::Matrix(0, 3, 0, sparse = TRUE)),
               "`x` must have at least 1 column, not 0.", fixed = TRUE)
})

test_that("clustering results are labels; a tree is to be cut first", {
  skip_if_not_installed("cluster")
  x <- scale(USArrests)
  km <- kmeans(x, centers = x[c(1, 2, 3), ])
  fits <- list(km, cluster::pam(x, 3), cluster::clara(x, 3), cluster::fanny(x, 2))
  for (fit in fits) {
    lab <- if (inherits(fit, "kmeans")) fit$cluster else fit$clustering
    expect_identical(silhouette_width(fit, x = x), silhouette_width(lab, x = x))
    expect_identical(dunn_index(fit, dist(x)), dunn_index(lab, dist(x)))
    expect_identical(unclass(silhouettes(fit, x = x))[, ], unclass(silhouettes(lab, x = x))[, ])
    expect_identical(calinski_harabasz(fit, x), calinski_harabasz(lab, x))
    expect_identical(davies_bouldin(fit, x), davies_bouldin(lab, x))
    expect_identical(connectivity(fit, x), connectivity(lab, x))
  }
  loo <- leave_one_out(x[1:12, ], function(y) kmeans(y, centers = y[1:3, ])$cluster)
  km12 <- kmeans(x[1:12, ], centers = x[1:3, ])
  classes <- cutree(hclust(dist(x[1:12, ])), 3)
  expect_identical(bios_index(km12, classes, loo), bios_index(km12$cluster, classes, loo))
  tree <- hclust(dist(x))
  cut <- "cut it with cutree() first, as in cutree(tree, k = 3)."
  errors <- list(
    list(quote(silhouette_width(tree, x = x)), paste(
      "`labels` must be labels or a clustering result, not a tree of class `hclust`;", cut)),
    list(quote(calinski_harabasz(cluster::agnes(x), x)), paste(
      "`labels` must be labels or a clustering result, not a tree of class `agnes`;", cut)),
    list(quote(bios_index(tree, classes, loo)), paste(
      "`clusters` must be labels or a clustering result, not a tree of class `hclust`;", cut))
  )
  expect_errors(errors)
})

test_that("the functions of one clustering cut a tree at `k`", {
  x <- scale(USArrests)
  tree <- hclust(dist(x), "average")
  lab <- cutree(tree, 3)
  calls <- list(
    function(l, ...) silhouette_width(l, x = x, ...),
    function(l, ...) dunn_index(l, dist(x), ...),
    function(l, ...) calinski_harabasz(l, x, ...),
    function(l, ...) davies_bouldin(l, x, ...),
    function(l, ...) connectivity(l, x, ...),
    function(l, ...) internal_indices(l, x, indices = c("gamma", "ball_hall"), ...),
    function(l, ...) dbcv_index(l, x, ...),
    # (a silhouette object keeps its call: the rest must agree)
    function(l, ...) `attr<-`(silhouettes(l, x = x, ...), "call", NULL))
  for (f in calls) {
    expect_identical(f(tree, k = 3), f(lab))
    expect_identical(f(cluster::agnes(x, method = "average"), k = 3), f(lab))
  }
  expect_identical(silhouette_width(as.dendrogram(tree), x = x, k = 3),
                   silhouette_width(lab, x = x))
  errors <- list(
    list(quote(silhouette_width(lab, x = x, k = 3)),
         paste("`k` cuts a tree given as `labels`; leave it out for labels;",
               "`labels` is an integer vector of length 50.")),
    list(quote(dunn_index(tree, dist(x), k = 2:3)),
         "`k` must be one number of clusters to cut the tree into, not an integer vector of length 2."))
  expect_errors(errors)
})

# Memory fixtures: each limit a file as Linux writes it, in a folder of its
# own; NULL leaves the file out.
memory_fixture <- function(meminfo = NULL, address = NULL, vmsize = NULL, v2 = NULL,
                           v1 = NULL) {
  dir <- tempfile()
  dir.create(dir)
  path <- function(...) file.path(dir, ...)
  put <- function(lines, ...) {
    if (is.numeric(lines)) lines <- format(lines, scientific = FALSE)
    dir.create(dirname(path(...)), recursive = TRUE, showWarnings = FALSE)
    writeLines(lines, path(...))
  }
  if (!is.null(meminfo)) put(c("MemTotal:       32000000 kB",
                               sprintf("MemAvailable:   %.0f kB", meminfo)), "meminfo")
  if (!is.null(address)) put(c(
    "Limit                     Soft Limit           Hard Limit           Units     ",
    sprintf("Max address space         %-20s unlimited            bytes     ",
            format(address, scientific = FALSE))),
    "limits")
  if (!is.null(vmsize)) put(c("Name:\tR", sprintf("VmSize:\t%.0f kB", vmsize)), "status")
  groups <- character(0)
  if (!is.null(v2)) {
    groups <- c(groups, "0::/user/job")
    # The job's own group has no limit; its parent's applies.
    put("max", "cg", "user", "job", "memory.max")
    put("100", "cg", "user", "job", "memory.current")
    put(v2[1], "cg", "user", "memory.max")
    put(v2[2], "cg", "user", "memory.current")
  }
  if (!is.null(v1)) {
    groups <- c(groups, "4:memory:/docker/abc", "3:cpu,cpuacct:/docker/abc")
    put(v1[1], "cg", "memory", "docker", "abc", "memory.limit_in_bytes")
    put(v1[2], "cg", "memory", "docker", "abc", "memory.usage_in_bytes")
    put("9223372036854771712", "cg", "memory", "memory.limit_in_bytes")
  }
  if (length(groups)) put(groups, "cgroup")
  trovaMet:::memory_files(path("meminfo"), path("limits"), path("status"), path("cgroup"),
                          path("cg"))
}

test_that("the memory available is the least that any limit leaves", {
  gib <- 2^30
  cases <- list(
    # MemAvailable (kB), RLIMIT_AS (bytes) less VmSize (kB), cgroups
    list(memory_fixture(meminfo = 20000000), 20000000 * 1024),
    list(memory_fixture(meminfo = 20000000, address = 8 * gib, vmsize = 1048576), 7 * gib),
    list(memory_fixture(meminfo = 20000000, address = 8 * gib), 8 * gib),   # no status
    list(memory_fixture(meminfo = 20000000, address = "unlimited", vmsize = 1048576),
         20000000 * 1024),
    list(memory_fixture(meminfo = 20000000, address = 8 * gib, vmsize = 1,
                        v2 = c(3 * gib, gib)), 2 * gib),
    list(memory_fixture(meminfo = 20000000, v2 = c("max", "1073741824")), 20000000 * 1024),
    list(memory_fixture(meminfo = 20000000, v1 = c(5 * gib, 4 * gib)), gib),
    list(memory_fixture(meminfo = 1000, v1 = c(5 * gib, 4 * gib)), 1000 * 1024),
    list(memory_fixture(v1 = c("9223372036854771712", "4294967296")), NA_real_),  # no limit
    list(memory_fixture(), NA_real_)                                        # no files
  )
  for (case in cases) expect_identical(trovaMet:::available_memory(case[[1]]), case[[2]])
})

test_that("a distance matrix too large for memory stops before allocating", {
  info <- memory_fixture(meminfo = 20000000)
  e <- condition_of(trovaMet:::check_matrix_memory(1e5, quote(distance_matrix(x)),
                                                   files = info))
  expect_identical(conditionMessage(e), paste0(
    "`x` has too many rows for a distance matrix in memory; 100,000 x 100,000 ",
    "distances would need 74.5 GiB and 19.1 GiB are available; ",
    "silhouette_width(), dunn_index() and nearest_neighbours() take the data as ",
    "`x =` and need no distance matrix; cluster_validity() needs one only for ",
    "the hierarchical and PAM clusterings it makes itself."))
  expect_null(trovaMet:::check_matrix_memory(1e4, quote(f()), files = info))
  expect_null(trovaMet:::check_matrix_memory(1e5, quote(f()), files = memory_fixture()))
  # Under a cgroup's limit the same matrix of 10,000 rows is too large.
  small <- memory_fixture(meminfo = 20000000, v2 = c(2^29, 2^28))
  e <- condition_of(trovaMet:::check_matrix_memory(1e4, quote(f()), files = small))
  expect_match(conditionMessage(e), "would need 0.7 GiB and 0.2 GiB are available",
               fixed = TRUE)
})

test_that("under ulimit -v the memory check stops before R's allocator does", {
  skip_on_cran()
  skip_if_address_limited_child_fails()
  # The messages of distance_matrix(x) for each x, one a line, in one child
  # R limited to 3.8 GiB of address space, whatever the machine's MemAvailable.
  limited <- function(x) {
    code <- paste(sprintf(
      "cat(tryCatch({trovaMet::distance_matrix(%s); 'no error'}, error = conditionMessage), '\\n')",
      x), collapse = "; ")
    script <- sprintf("ulimit -v 4000000; R_LIBS=%s %s -e %s",
                      shQuote(paste(.libPaths(), collapse = ":")),
                      shQuote(file.path(R.home("bin"), "Rscript")), shQuote(code))
    suppressWarnings(system2("sh", c("-c", shQuote(script)), stdout = TRUE, stderr = TRUE))
  }
  # 35,000 rows passed a check of MemAvailable alone on a machine of 24 GB;
  # a sparse matrix whose dense copy would take 7.5 GiB.
  sparse <- requireNamespace("Matrix", quietly = TRUE)
  said <- limited(c("matrix(runif(70000), 35000)",
                    if (sparse) "Matrix::sparseMatrix(1, 1, x = 1, dims = c(1e5, 1e4))"))
  expect_match(said[1], paste(
    "^`x` has too many rows for a distance matrix in memory; 35,000 x 35,000",
    "distances would need 9.1 GiB and [0-3][.][0-9] GiB are available"))
  skip_if_not_installed("Matrix")
  expect_match(said[2], paste(
    "^`x` is too large to be made a dense matrix in the memory available; a dense",
    "100,000 x 10,000 copy would need 7.5 GiB and [0-3][.][0-9] GiB are available"))
})

test_that("counts that are not finite or beyond the integer range are refused by name", {
  # Inf == trunc(Inf): such a count once ran 2^31 - 1 k-means starts, or
  # was blamed on the memory the labels would take.
  x <- matrix(c(1, 2, 3, 10, 11, 12, 1, 3, 2, 11, 12, 10), ncol = 2)
  l <- rep(1:2, each = 3)
  calls <- list(
    B = function(v) gap_statistic(x, k = 1:2, B = v, progress = FALSE),
    M = function(v) prediction_strength(x, k = 2, M = v),
    B = function(v) cluster_stability(x, k = 2, B = v),
    B = function(v) consensus_clustering(x, k = 2, B = v),
    nstart = function(v) cluster_validity(x, k = 2, methods = "kmeans", nstart = v),
    nstart = function(v) stability_measures(x, k = 2, methods = "kmeans", nstart = v),
    threads = function(v) silhouette_width(l, x = x, threads = v),
    threads = function(v) internal_indices(l, x, threads = v, progress = FALSE),
    threads = function(v) gap_statistic(x, k = 1:2, B = 2, threads = v, progress = FALSE),
    threads = function(v) cluster_stability(x, k = 2, B = 2, threads = v),
    k = function(v) nearest_neighbours(x, k = v))
  # The gap statistic needs two reference sets for a standard error.
  lowest <- c(2, rep(1, length(calls) - 1))
  for (i in seq_along(calls)) {
    arg <- names(calls)[i]
    for (v in list(Inf, 2^31, 1e300, -Inf, NaN)) {
      if (arg == "k" && is.finite(v)) next  # beyond n - 1 neighbours is all of them
      e <- condition_of(calls[[i]](v))
      rule <- if (is.nan(v) || v < 0) {
        sprintf("whole number of at least %d", lowest[i])
      } else if (arg == "k") {
        "finite whole number of at least 1"
      } else {
        sprintf("whole number from %d to 2,147,483,647", lowest[i])
      }
      expect_identical(conditionMessage(e), sprintf("`%s` must be a single %s, not %s.",
                                                    arg, rule, format(v)),
                       label = paste(deparse(body(calls[[i]])), format(v)))
    }
  }
  expect_identical(trovaMet:::check_count(.Machine$integer.max, "B"), .Machine$integer.max)
})
