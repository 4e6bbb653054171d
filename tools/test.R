# Runs the whole test suite against the installed package and ends with one
# line that sums it up: "N passed, N failed".
suppressPackageStartupMessages(library(testthat))
# Not a CRAN run: also the tests that start worker processes.
Sys.setenv(NOT_CRAN = "true")
results <- test_dir("tests/testthat", package = "trovaMet",
                    load_package = "installed", reporter = "progress",
                    stop_on_failure = FALSE)
df <- as.data.frame(results)
passed <- sum(df$passed)
failed <- sum(df$failed) + sum(df$error)
cat(sprintf("%d passed, %d failed\n", passed, failed))
quit(status = if (failed > 0) 1 else 0)
