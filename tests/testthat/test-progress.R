# Every exported function that takes `progress` follows one rule: TRUE,
# FALSE, or NULL for interactive(), which is also the default.

x <- scale(USArrests)[1:20, ]
tree3 <- function(y) cutree(hclust(dist(y)), 3)
labels <- tree3(x)

# One call per function, `progress` left for the loop to fill in.
progress_calls <- list(
  silhouette_width = quote(silhouette_width(labels, x = x)),
  dunn_index = quote(dunn_index(labels, dist(x))),
  silhouettes = quote(silhouettes(labels, x = x)),
  connectivity = quote(connectivity(labels, x)),
  internal_indices = quote(internal_indices(labels, x)),
  distance_matrix = quote(distance_matrix(x)),
  nearest_neighbours = quote(nearest_neighbours(x, 2)),
  bios_index = quote(bios_index(labels, labels, lapply(seq_len(20), function(i) labels[-i]))),
  leave_one_out = quote(leave_one_out(x, tree3)),
  cluster_validity = quote(cluster_validity(x, k = 2:3, methods = "hclust")),
  gap_statistic = quote(gap_statistic(x, k = 1:3, B = 2, seed = 1)),
  stability_measures = quote(stability_measures(x, k = 2:3, methods = "hclust")),
  cluster_stability = quote(cluster_stability(x, k = 2, B = 2, seed = 1)),
  prediction_strength = quote(prediction_strength(x, k = 2:3, M = 2, seed = 1)),
  consensus_clustering = quote(consensus_clustering(x, k = 2:3, B = 2, seed = 1)),
  dbcv_index = quote(dbcv_index(labels, x)),
  cluster_tendency = quote(cluster_tendency(x, B = 2, seed = 1)),
  cluster_significance = quote(cluster_significance(x, nsim = 2, seed = 1)),
  cluster_sweep = quote(cluster_sweep(x, "hclust", 2:3, B = 2, seed = 1))
)

# `call` with `progress = value`; a NULL value is kept as the argument.
with_progress_arg <- function(call, value) {
  call["progress"] <- list(value)
  call
}

test_that("every function that takes `progress` is in the table, defaulting to interactive()", {
  ns <- asNamespace("trovaMet")
  takes <- Filter(function(f) {
    fn <- get(f, ns)
    is.function(fn) && "progress" %in% names(formals(fn))
  }, getNamespaceExports("trovaMet"))
  expect_setequal(takes, names(progress_calls))
  for (f in takes) {
    expect_identical(formals(get(f, ns))$progress, quote(interactive()), label = f)
  }
})

test_that("`progress` other than TRUE, FALSE or NULL is refused by every function", {
  for (value in list("yes", NA, 1, c(TRUE, TRUE))) {
    cases <- lapply(progress_calls, function(call) {
      list(with_progress_arg(call, value),
           sprintf("`progress` must be TRUE, FALSE or NULL, not %s.",
                   trovaMet:::describe(value)))
    })
    expect_errors(cases)
  }
})

test_that("NULL is FALSE outside an interactive session, for the same result", {
  skip_if(interactive())
  for (f in c("silhouette_width", "distance_matrix", "stability_measures")) {
    call <- progress_calls[[f]]
    expect_identical(suppressMessages(eval(with_progress_arg(call, NULL))),
                     suppressMessages(eval(with_progress_arg(call, FALSE))), label = f)
    expect_equal(steps_of(eval(with_progress_arg(call, NULL))), 0, label = f)
  }
})
