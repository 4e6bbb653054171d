# The README's example code, run as a reader would: every ```r block in
# order, in one new environment. Each validity table it makes is checked
# against the clusterings it scored. The README is not installed, so this
# runs only from a source tree.

readme_code <- function(path) {
  lines <- readLines(path)
  fences <- grep("^```", lines)
  opening <- fences[grepl("^```\\{?r\\}?[[:space:]]*$", lines[fences])]
  unlist(lapply(opening, function(i) {
    end <- fences[fences > i][1]
    if (end > i + 1) lines[(i + 1):(end - 1)]
  }))
}

# Runs `code` with every call of cluster_validity() recorded: its arguments
# (by name) and its value. A binding between the new environment and the
# search path catches the calls, so the environment itself holds only what
# the code makes.
run_recording <- function(code) {
  calls <- list()
  real <- trovaMet::cluster_validity
  catcher <- new.env(parent = globalenv())
  catcher$cluster_validity <- function(...) {
    args <- as.list(match.call(real, as.call(c(quote(real), list(...)))))[-1]
    value <- real(...)
    calls[[length(calls) + 1]] <<- list(args = args, value = value)
    value
  }
  env <- new.env(parent = catcher)
  # Plots go to no file, so the tree gains no Rplots.pdf.
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  utils::capture.output(eval(parse(text = code), env))
  list(env = env, calls = calls)
}

# The clusterings a table scored, as a list of label vectors.
scored_clusterings <- function(v, args) {
  sets <- attr(v, "clusterings") %||% args$clusterings %||%
    if (is.function(args$cluster_fun)) args$cluster_fun(as.matrix(args$x))
  if (is.matrix(sets)) sets <- lapply(seq_len(ncol(sets)), function(j) sets[, j])
  if (is.atomic(sets)) sets <- list(sets)
  as.list(sets)
}

`%||%` <- function(a, b) if (is.null(a)) b else a

test_that("the README example makes validity tables that agree with their clusterings", {
  readme <- test_path("..", "..", "README.md")
  skip_if_not(file.exists(readme), "README.md is not beside the tests")
  code <- readme_code(readme)
  expect_gt(length(code), 0)
  run <- run_recording(code)

  objects <- mget(ls(run$env), run$env)
  tables <- Filter(function(o) inherits(o, "cluster_validity"), objects)
  expect_gt(length(tables), 0)
  for (name in names(tables)) {
    v <- tables[[name]]
    made <- Filter(function(call) identical(call$value, v), run$calls)
    expect_length(made, 1)
    args <- made[[1]]$args
    sets <- scored_clusterings(v, args)
    if (length(sets) == 0) {
      fail(sprintf("cannot tell which clusterings `%s` scored: keep them as attr(v, \"clusterings\")",
                   name))
      next
    }
    expect_s3_class(v, c("cluster_validity", "data.frame"), exact = TRUE)
    expect_identical(nrow(v), length(sets))
    expect_identical(v$clusters, unname(vapply(sets, function(s) length(unique(s)), 0L)))

    # The silhouette column is silhouette_width() of each clustering.
    d <- args$d %||% distance_matrix(args$x)
    expect_equal(v$silhouette, unname(vapply(sets, silhouette_width, 0, d = d)))

    # summary() names, for every index, the clustering with its best value:
    # the highest, or the lowest for the two indices where lower is better.
    s <- summary(v)
    indices <- setdiff(names(v), c("clustering", "method", "k", "clusters", "singletons"))
    expect_identical(s$index, indices)
    lower <- indices %in% c("davies_bouldin", "connectivity")
    best <- vapply(seq_along(indices), function(j) {
      if (lower[j]) which.min(v[[indices[j]]]) else which.max(v[[indices[j]]])
    }, 0L)
    expect_identical(s$clustering, v$clustering[best])
    expect_identical(s$value, unname(mapply(function(i, b) v[[i]][b], indices, best)))
  }
})
