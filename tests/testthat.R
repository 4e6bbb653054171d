library(testthat)
library(trovaMet)

test_check("trovaMet")
