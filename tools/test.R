# Runs the test suite against the installed package and ends with one line
# that sums it up: "N passed, N failed".
#
#   Rscript tools/test.R            # every test file
#   Rscript tools/test.R 'gap|dunn' # the files whose names match (testthat's filter)
suppressPackageStartupMessages(library(testthat))
filter <- commandArgs(TRUE)
filter <- if (length(filter) && nzchar(filter[1])) filter[1] else NULL
# Not a CRAN run: also the tests that start worker processes, unless the
# caller says otherwise (NOT_CRAN=false).
if (!nzchar(Sys.getenv("NOT_CRAN"))) Sys.setenv(NOT_CRAN = "true")
results <- test_dir("tests/testthat", package = "trovaMet", filter = filter,
                    load_package = "installed", reporter = "progress",
                    stop_on_failure = FALSE)
df <- as.data.frame(results)
passed <- sum(df$passed)
failed <- sum(df$failed) + sum(df$error)
cat(sprintf("%d passed, %d failed\n", passed, failed))
quit(status = if (failed > 0) 1 else 0)
