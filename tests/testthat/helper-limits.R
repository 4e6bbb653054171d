# Skips a test that runs a child R under `ulimit -v`: AddressSanitizer's
# runtime reserves far more address space than such a limit allows, so the
# child cannot start ("Failed to mmap").
skip_if_address_limited_child_fails <- function() {
  skip_on_os("windows")
  skip_if(under_sanitizer(), "under AddressSanitizer")
  ok <- suppressWarnings(system2("sh", c("-c", shQuote("ulimit -v 4000000")),
                                 stdout = FALSE, stderr = FALSE))
  skip_if(ok != 0, "ulimit -v is not available")
}
