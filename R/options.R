# The options of the package, each with its default and its rule, read in
# one place: option(name). A value that breaks the rule stops the user's
# call, naming `getOption("NAME")`. Options are read where the work runs
# (in the session or on a worker of the future plan), never cached.
#
# * trovaMet.working_memory: MB for the blocks, chunks and tables of the
#   routines (results never depend on it);
# * trovaMet.direct_max: the most observations "hclust" and "pam" cluster
#   from their distances;
# * trovaMet.threads: the threads of every routine when `threads` is not
#   given (NULL: every core this process may use);
# * trovaMet.futures: whether rows of the data go to the workers of the
#   future plan (NULL: decided by the size of the work and the plan);
# * trovaMet.tree, trovaMet.gemm: force the k-d tree, or the candidates of
#   a matrix product, of the neighbour search on or off (NA: decided by the
#   routine).
option_table <- function() {
  switch_rule <- "must be TRUE, FALSE or NULL"
  is_switch <- function(v) isTRUE(v) || isFALSE(v)
  list(
    trovaMet.working_memory = list(
      default = 64, rule = "must be a positive number of MB",
      ok = function(v) is.numeric(v) && length(v) == 1 && is.finite(v) && v > 0),
    trovaMet.direct_max = list(
      default = 10000, rule = "must be a whole number of at least 0",
      ok = function(v) is_whole_number(v) && v >= 0),
    trovaMet.threads = list(
      default = NULL,
      check = function(v, arg, call) if (is.null(v)) v else check_count(unname(v), arg, 1, call)),
    trovaMet.futures = list(default = NULL, rule = switch_rule,
                            ok = function(v) is.null(v) || is_switch(v)),
    trovaMet.tree = list(default = NA, rule = switch_rule,
                         ok = function(v) identical(v, NA) || is_switch(v)),
    trovaMet.gemm = list(default = NA, rule = switch_rule,
                         ok = function(v) identical(v, NA) || is_switch(v))
  )
}

# The value of option `name` (one of option_table()), or its default.
option <- function(name) {
  entry <- option_table()[[name]]
  value <- getOption(name, entry$default)
  arg <- sprintf("getOption(\"%s\")", name)
  if (!is.null(entry$check)) return(entry$check(value, arg, user_call()))
  if (!entry$ok(value)) abort(arg, entry$rule, describe(value), call = user_call())
  value
}
