# The same doubles down to the last bit (NA payloads, NaN signs, -0).
expect_bits <- function(object, expected) {
  act <- quasi_label(rlang::enquo(object), arg = "object")
  expect_identical(attributes(act$val), attributes(expected))
  expect_identical(writeBin(as.double(act$val), raw()),
                   writeBin(as.double(expected), raw()),
                   label = paste("bits of", act$lab))
  invisible(act$val)
}

# Equal values, told apart as R tells them: NA from NaN and -0 from 0. A
# NaN's sign bit depends on how it arose (0/0 at run time is negative on
# x86), so hand-written NaN expectations are compared this way.
expect_same <- function(object, expected) {
  act <- quasi_label(rlang::enquo(object), arg = "object")
  expect_identical(act$val, expected)
  expect_identical(is.nan(act$val), is.nan(expected), label = paste("NaN in", act$lab))
  sign <- function(x) ifelse(is.na(x) | x != 0, 0, 1 / x)
  expect_identical(sign(act$val), sign(expected), label = paste("signed zeros in", act$lab))
  invisible(act$val)
}

# The condition an expression signals, or NULL.
condition_of <- function(expr) {
  tryCatch({
    force(expr)
    NULL
  }, error = function(e) e)
}

# Expects an error with exactly this message and, when given, this first
# class; C++ errors also end in "C++Error", "error", "condition".
expect_cpp_error <- function(expr, message, class = NULL) {
  e <- condition_of(expr)
  expect_false(is.null(e), label = "an error was signalled")
  if (is.null(e)) return(invisible())
  expect_identical(conditionMessage(e), message)
  if (!is.null(class)) {
    expect_identical(class(e), c(class, "C++Error", "error", "condition"))
  }
}

under_valgrind <- function() grepl("vgpreload", Sys.getenv("LD_PRELOAD"))
under_sanitizer <- function() grepl("asan", Sys.getenv("LD_PRELOAD"))

# Checks a table of error cases, each a list of a quoted call and its exact
# message: the call must stop with that message and, unless `check_call` is
# FALSE, report the user's call (not an internal helper's).
expect_errors <- function(cases, check_call = TRUE, env = parent.frame()) {
  for (case in cases) {
    e <- condition_of(eval(case[[1]], env))
    expect_false(is.null(e), label = paste("an error from", deparse(case[[1]])))
    if (is.null(e)) next
    expect_identical(conditionMessage(e), case[[2]])
    if (check_call) expect_identical(deparse(conditionCall(e)), deparse(case[[1]]))
  }
}

# The number of progress steps a call reports to handlers the user chose.
steps_of <- function(expr) {
  old <- options(progressr.handlers = list(progressr::handler_void))
  on.exit(options(old))
  n <- 0
  withCallingHandlers(expr, progression = function(p) {
    if (identical(p$type, "update")) n <<- n + p$amount
  })
  n
}

# NbClust's indices include S_Dbw, which is NA with a warning where no point
# lies within sigma of a pair of centroids, as on most of the data the
# peers' comparisons use; other warnings still reach the test.
without_s_dbw_warnings <- function(expr) {
  withCallingHandlers(expr, warning = function(w) {
    if (startsWith(conditionMessage(w), "s_dbw is NA")) invokeRestart("muffleWarning")
  })
}

# That runs() gives identical() results under the sequential plan and on
# two multisession workers, each result by its name.
expect_same_on_workers <- function(runs) {
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  here <- runs()
  future::plan(future::multisession, workers = 2)
  there <- runs()
  for (name in names(here)) expect_identical(there[[name]], here[[name]], label = name)
}
