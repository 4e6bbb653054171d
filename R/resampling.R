# The resampling driver that the stability schemes share: columns left
# out (stability_measures()), resampled or jittered observations
# (cluster_stability()), halves predicting each other
# (prediction_strength()) and subsamples (consensus_clustering()). Every
# scheme runs its resamples on the workers of the future plan (run_jobs()),
# each with its own stream of random numbers.

# The clustering plan of `method(s)` for data that change from resample to
# resample: no distances are held for all observations, each resample
# computes those of its own data where it is clustered.
# With `fast_trees`, the trees of the distances are fastcluster::hclust()'s,
# which makes stats::hclust()'s merges (up to the order of tied ones) in a
# fifth of the time: each resample clusters once more.
resample_plan <- function(x, k, methods, hclust_method, nstart, seed, threads, call,
                          fast_trees = FALSE, method_args = NULL, arg = "methods") {
  none <- as_dist(numeric(0), 0L)
  plan <- clustering_plan(methods, k, nrow(x), x, none, hclust_method, nstart, seed,
                          threads, FALSE, call, method_args = method_args, arg = arg)
  plan$dd <- NULL
  plan$fast_trees <- fast_trees
  plan
}

# The clusterings of the data `y` by the plan (named "METHOD k"), with the
# distances of `y` computed on `threads` when trees or medoids need them;
# the user's functions as the job received them (see user_dispatcher()).
cluster_data <- function(plan, y, threads, user = NULL) {
  plan <- with_user(plan, user)
  plan$x <- y
  # Large data make their trees and medoids from the data (see
  # clustering_plan()), without the distances.
  from_data <- names(plan$from_data)[plan$from_data]
  if (length(setdiff(intersect(c("hclust", "pam"), plan$methods), from_data))) {
    plan$dd <- as_dist(lower_distances(t(y), threads, FALSE), nrow(y))
  }
  cluster_rows(plan, seq_len(nrow(y)))
}

# The checked settings every resampling scheme shares: `method`, `threads`,
# `progress` and `seed`, and cluster(y, user), the clusterings of the data
# `y` of a resample by the plan of `method` (its trees by fastcluster), on
# the threads of each resample; `user`, the dispatcher of the user's
# functions that the jobs receive (run_resamples()). Where `what` is
# given, a clusterer without k is refused (see check_k_methods()).
resampling <- function(x, k, method, hclust_method, nstart, seed, threads, progress, call,
                       method_args = NULL, what = NULL) {
  clusterers <- check_method(method, call, method_args)
  threads <- check_threads(threads, call)
  progress <- check_progress(progress, call)
  seed <- check_seed(seed, call)
  plan <- resample_plan(x, k, clusterers, hclust_method, nstart, seed, threads, call,
                        fast_trees = TRUE, arg = "method")
  if (!is.null(what)) check_k_methods(plan, "method", what, call)
  wthreads <- resample_threads(threads)
  list(threads = threads, progress = progress, seed = seed, method = clusterers$names,
       plan = plan, user = user_dispatcher(plan$funs),
       cluster = function(y, user = NULL) cluster_data(plan, y, wthreads, user))
}

# Threads for the distances of each resample: the ones asked for, else one
# per worker when several workers share the machine.
resample_threads <- function(threads) {
  if (!is.null(threads)) return(threads)
  if (future::nbrOfWorkers() > 1) 1L else resolve_threads(NULL)
}

# fun(b, user) for the resamples b = 1 .. B on the workers of the future plan,
# resample b drawing its random numbers from its own L'Ecuyer-CMRG stream
# made from `seed`, so that every plan gives the same results; `full()`,
# the clustering of all observations, runs beside them as one more future
# (element B + 1 of the result) rather than before them in the session.
# Progress counts the resamples. A failing clustering names `arg` and the
# resample; a dead worker says so. `user`, the dispatcher of the user's
# clusterers, goes to the jobs with what they use (user_dispatcher()).
run_resamples <- function(B, fun, seed, progress, arg, label, call, full = NULL,
                          user = NULL) {
  job <- function(b, user) if (b > B) full(user) else fun(b, user)
  run_jobs(B + !is.null(full), job, arg, call, label, seed = seed, progress = progress,
           steps = B, fun = user, what = function(b) {
             if (b > B) "all the observations" else sprintf("resample %d", b)
           })
}

# `B`, a count of resamples (or reference sets, splits), by check_count()'s
# rule and two more: at most one less than the largest integer, for the
# clustering of all observations may run as job B + 1; and few enough that
# their seeds and results fit in the memory available, `bytes` being what
# the result of one takes (with the caller's table of them) beside its
# L'Ecuyer seed and its place in the list of results (about 150 bytes).
check_resamples <- function(B, arg, call, bytes, what, min = 1) {
  count <- check_count(B, arg, min, call)
  most <- .Machine$integer.max - 1
  if (B > most) {
    abort(arg, sprintf("must be at most %s", format_count(most)), describe(B), call = call)
  }
  check_memory(count * (150 + as.double(bytes)), call, arg,
               what = sprintf("the seeds and results of %s %s", format_count(count), what))
  count
}
