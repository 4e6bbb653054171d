# How long Ctrl-C takes to give the prompt back, for the long call of each
# exported function. Each call runs in its own interactive R (the package
# from R_LIBS), which marks when the call starts; after a fixed delay this
# session writes the time into a file and sends SIGINT; the child's
# interrupt handler reads that time and writes how long it took. A call that
# finished before the signal says so: its size is too small.
#
#   Rscript bench/interrupts.R [delay=3] [limit=20] [threads=3] [name ...]

args <- commandArgs(TRUE)
setting <- function(name, default) {
  given <- sub(paste0("^", name, "="), "", grep(paste0("^", name, "="), args, value = TRUE))
  as.numeric(if (length(given)) given[1] else default)
}
delay <- setting("delay", 3)     # seconds from the call's start to the signal
limit <- setting("limit", 20)    # seconds after the signal before the child is killed
threads <- setting("threads", 3)
chosen <- grep("=", args, value = TRUE, invert = TRUE)

# Well-separated Gaussian blobs and their classes, in the child.
blobs <- function(n, p, k = 8) {
  sprintf(paste("set.seed(1); centres <- matrix(rnorm(%d * %d, sd = 4), %d);",
                "l <- sample(%d, %d, replace = TRUE);",
                "x <- centres[l, ] + matrix(rnorm(%d * %d), %d)"), k, p, k, k, n, n, p, n)
}
km_range <- paste("km <- function(y) sapply(2:6, function(k)",
                  "stats::kmeans(y, k, iter.max = 50)$cluster)")
two_workers <- "future::plan(future::multisession, workers = 2); future::value(future::future(1))"

# name, the call as written, its size, and what the child sets up first.
case <- function(name, call, size, setup, after_future = FALSE) {
  list(name = name, call = call, size = size, setup = setup, after_future = after_future)
}
cases <- list(
  case("silhouette_width", "silhouette_width(l, x = x)", "100,000 x 10", blobs(1e5, 10)),
  case("silhouettes", "silhouettes(l, x = x)", "100,000 x 10", blobs(1e5, 10)),
  case("dunn_index", "dunn_index(l, x = x)", "100,000 x 10", blobs(1e5, 10)),
  case("internal_indices", "internal_indices(l, x)", "40,000 x 10", blobs(4e4, 10)),
  case("pairwise family", 'internal_indices(l, x, indices = c("gamma", "tau", "c_index"))',
       "45,000 x 10", blobs(45000, 10)),
  case("nearest_neighbours", "nearest_neighbours(x, 10, progress = TRUE)", "200,000 x 20",
       blobs(2e5, 20)),
  case("connectivity", "connectivity(l, x, progress = TRUE)", "200,000 x 20",
       blobs(2e5, 20)),
  case("distance_matrix", "distance_matrix(x)", "15,000 x 1,000", blobs(15000, 1000)),
  case("cluster_validity", 'cluster_validity(x, k = 2:3, methods = "hclust")',
       "60,000 x 5", blobs(6e4, 5, 4)),
  case("cluster_validity", 'cluster_validity(x, k = 2:3, methods = "pam")',
       "100,000 x 5", blobs(1e5, 5, 4)),
  case("consensus_clustering", 'consensus_clustering(x, k = 2:3, B = 10, method = "hclust")',
       "20,000 x 5", blobs(2e4, 5, 4)),
  case("gap_statistic", "gap_statistic(x, k = 1:8, B = 40)", "20,000 x 5", blobs(2e4, 5, 4)),
  case("stability_measures", 'stability_measures(x, k = 2:6, methods = "hclust")',
       "20,000 x 5", blobs(2e4, 5, 4)),
  case("cluster_stability", 'cluster_stability(x, k = 4, method = "hclust", B = 40)',
       "10,000 x 5", blobs(1e4, 5, 4)),
  case("prediction_strength", "prediction_strength(x, k = 2:6, M = 50)", "20,000 x 5",
       blobs(2e4, 5, 4)),
  case("leave_one_out", "leave_one_out(x, km)", "2,000 x 5", c(blobs(2000, 5, 4), km_range)),
  case("bios_index", "bios_index(l, classes, loo)", "8,000, 5 clusters",
       c("set.seed(1); n <- 8000; l <- sample(5, n, TRUE); classes <- sample(4, n, TRUE)",
         "loo <- lapply(seq_len(n), function(i) sample(5, n - 1, TRUE))")),
  # Its cost grows with the clusters, not the observations (10^8 of 50 take 2 s).
  case("external_indices", "external_indices(a, b)", "10^6, 5,000 x 5,000",
       "set.seed(1); a <- sample(5000L, 1e6, TRUE); b <- sample(5000L, 1e6, TRUE)"),
  case("gap_statistic", "gap_statistic(x, k = 1:8, B = 40)", "20,000 x 5, 2 workers",
       c(blobs(2e4, 5, 4), two_workers), after_future = TRUE))
if (length(chosen)) cases <- Filter(function(cs) cs$name %in% chosen, cases)

# The child: the package, the data, a mark, the call in a handler that
# writes the seconds from the signal (read from `signal`) to the handler.
child_script <- function(cs, status, signal) {
  lines <- c(
    "suppressPackageStartupMessages(library(trovaMet))",
    sprintf("options(trovaMet.threads = %d)", threads),
    sprintf("status <- %s; signal <- %s", deparse(status), deparse(signal)),
    "mark <- function(...) cat(..., '\\n', file = status, append = TRUE)",
    sprintf("if (!exists(%s)) { mark('absent'); quit('no') }",
            deparse(sub("\\(.*", "", cs$call))),
    cs$setup,
    "since_signal <- function() as.double(Sys.time()) - as.double(readLines(signal))",
    "mark('started')",
    "begun <- as.double(Sys.time())",
    sprintf(paste("r <- tryCatch({%s; sprintf('finished %%.2f', as.double(Sys.time()) - begun)},",
                  "interrupt = function(e) sprintf('interrupted %%.3f', since_signal()),",
                  "error = function(e) paste('error', gsub('\\n', ' ', conditionMessage(e))))"),
            cs$call),
    "mark('result', r)")
  if (cs$after_future) {
    lines <- c(lines, "t <- system.time(future::value(future::future(1)))[['elapsed']]",
               "mark('future', sprintf('%.3f', t))")
  }
  script <- tempfile(fileext = ".R")
  writeLines(c(lines, "mark('end')"), script)
  script
}

# One row: start the child, wait for its mark, signal after `delay`, and
# wait for the handler (killing the child after `limit`).
measure <- function(cs) {
  status <- tempfile()
  signal <- tempfile()
  out <- tempfile()
  file.create(status)
  script <- child_script(cs, status, signal)
  pid <- as.integer(system(sprintf("R --interactive --vanilla --no-echo < %s > %s 2>&1 & echo $!",
                                   shQuote(script), shQuote(out)), intern = TRUE))
  # The child's own children (workers, a tree's process) go with it.
  on.exit({
    below <- suppressWarnings(system(sprintf("ps -o pid= --ppid %d", pid), intern = TRUE))
    tools::pskill(c(as.integer(below), pid), tools::SIGKILL)
  })
  marks <- function() readLines(status, warn = FALSE)
  field <- function(key) {
    hit <- grep(paste0("^", key, " "), marks(), value = TRUE)
    if (length(hit)) trimws(sub(paste0("^", key, " "), "", hit[1])) else NA_character_
  }
  started <- sent <- NA_real_
  give_up <- Sys.time() + 240
  repeat {
    now <- as.double(Sys.time())
    m <- marks()
    if (any(m == "absent ")) return(c(result = "absent from this build", future = NA))
    if (is.na(started) && any(m == "started ")) started <- now
    result <- field("result")
    waiting <- cs$after_future && grepl("^interrupted", result) && is.na(field("future"))
    if (!is.na(result) && !waiting) break
    if (!is.na(result) && now > sent + 2 * limit) {
      return(c(result = result, future = sprintf("> %g", limit)))
    }
    if (is.na(sent) && !is.na(started) && now >= started + delay) {
      sent <- as.double(Sys.time())
      writeLines(format(sent, digits = 17), signal)
      tools::pskill(pid, tools::SIGINT)
    }
    if (is.na(result) && !is.na(sent) && now > sent + limit) {
      return(c(result = sprintf("no prompt after %g s (killed)", limit), future = NA))
    }
    if (now > as.double(give_up)) {
      return(c(result = paste("no start;", tail(readLines(out, warn = FALSE), 1)), future = NA))
    }
    Sys.sleep(0.01)
  }
  c(result = field("result"), future = field("future"))
}

cat(sprintf("SIGINT %g s after the call starts, %d threads; package %s from %s\n", delay,
            threads, utils::packageVersion("trovaMet"), find.package("trovaMet")))
rows <- lapply(cases, function(cs) {
  r <- measure(cs)
  seconds <- if (grepl("^interrupted", r[["result"]])) sub("^interrupted ", "", r[["result"]])
  note <- if (is.null(seconds)) r[["result"]] else ""
  if (!is.na(r[["future"]])) note <- sprintf("next future after %s s", r[["future"]])
  row <- data.frame(`function` = cs$name, call = cs$call, size = cs$size,
                    seconds = if (is.null(seconds)) NA_character_ else seconds, note = note,
                    check.names = FALSE)
  cat(sprintf("  %-20s %-8s %s\n", cs$name, row$seconds, note))
  row
})
options(width = 200)
table <- do.call(rbind, rows)
cat("\nseconds from Ctrl-C to the prompt\n")
print(table, right = FALSE, row.names = FALSE)
