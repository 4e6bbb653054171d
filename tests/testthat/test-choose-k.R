# The table NbClust's clusterings give (ward.D2 on the Euclidean distances,
# k = 2..8), with NbClust's own values of its indices as the columns and
# its critical values as the attribute, as cluster_validity() will give
# them; and NbClust's result for the same data.
nbclust_table <- function(x) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  utils::capture.output(nb <- suppressWarnings(NbClust::NbClust(
    x, distance = "euclidean", min.nc = 2, max.nc = 8, method = "ward.D2",
    index = "all")))
  v <- cluster_validity(x, k = 2:8, methods = "hclust", hclust_method = "ward.D2",
                        indices = c("silhouette", "dunn", "calinski_harabasz",
                                    "davies_bouldin", "point_biserial"))
  for (nm in names(nbclust_names)) v[[nm]] <- unname(nb$All.index[, nbclust_names[[nm]]])
  cv <- nb$All.CriticalValues
  attr(v, "critical") <- data.frame(clustering = v$clustering, duda = cv[, 1],
                                    pseudot2 = cv[, 2], beale = cv[, 3])
  list(v = v, nb = nb)
}

# Our names of NbClust's columns (All.index), for the indices whose rule
# is NbClust's or the same as NbClust's.
nbclust_names <- c(kl = "KL", hartigan = "Hartigan", ccc = "CCC", scott = "Scott",
                   marriot = "Marriot", trcovw = "TrCovW", trace_w = "TraceW",
                   friedman = "Friedman", rubin = "Rubin", c_index = "Cindex",
                   duda = "Duda", pseudot2 = "Pseudot2", beale = "Beale",
                   ratkowsky_lance = "Ratkowsky", frey = "Frey", mcclain_rao = "McClain", sdindex = "SDindex",
                   s_dbw = "SDbw")
# Their names in Best.nc, with the indices we compute ourselves (not
# davies_bouldin: NbClust's differs from the published index; our
# point-biserial has the opposite sign of NbClust's and the opposite rule).
# Not frey: NbClust's rule takes the k before the first index below 1, ours
# Milligan and Cooper's (the k after the run below 1).
best_names <- nbclust_names[names(nbclust_names) != "frey"]
best_names[c("calinski_harabasz", "silhouette", "dunn", "pseudot2", "point_biserial")] <-
  c("CH", "Silhouette", "Dunn", "PseudoT2", "PtBiserial")

test_that("each index's choice is NbClust's Best.nc, and the vote its majority", {
  skip_if_not_installed("NbClust")
  for (data in list(as.matrix(iris[, 1:4]), scale(USArrests))) {
    t <- nbclust_table(data)
    ch <- choose_k(t$v)
    got <- as.data.frame(ch)
    got <- got[got$index %in% names(best_names), ]
    want <- t$nb$Best.nc["Number_clusters", best_names[got$index]]
    expect_identical(got$k, as.integer(unname(want)), info = paste(got$index, collapse = " "))
    # NbClust's vote over the same indices, with our davies_bouldin's and
    # frey's choices (Ball's rule is clusterCrit's here; Hubert and the D
    # index vote for 0, outside the range).
    own <- as.data.frame(ch)
    own <- own$k[own$index %in% c("davies_bouldin", "frey")]
    votes <- table(factor(c(want, own), levels = 2:8))
    expect_identical(ch$best[["hclust"]], 1L + unname(which.max(votes)))
    expect_identical(ch$partition$hclust,
                     attr(t$v, "clusterings")[[sprintf("hclust %d", ch$best[["hclust"]])]])
  }
})

test_that("clusterCrit's criteria are chosen as bestCriterion() chooses them", {
  skip_if_not_installed("clusterCrit")
  x <- as.matrix(iris[, 1:4])
  v <- cluster_validity(x, k = 2:8, methods = "kmeans", seed = 1, indices = "dunn")
  names <- clusterCrit::getCriteriaNames(TRUE)
  values <- sapply(attr(v, "clusterings"), function(l) {
    unlist(clusterCrit::intCriteria(x, l, names))
  })
  for (i in seq_along(names)) v[[tolower(names[i])]] <- unname(values[i, ])
  got <- as.data.frame(choose_k(v))
  # bestCriterion() takes the largest point-biserial, which its sign makes
  # the worst, and the largest second difference of trace_wib, which rises
  # with k: the opposite ends here.
  flipped <- c("Point_Biserial", "Trace_WiB")
  for (i in seq_along(names)) {
    y <- if (names[i] %in% flipped) -values[i, ] else values[i, ]
    best <- clusterCrit::bestCriterion(y, names[i])
    if (is.na(best)) next
    expect_identical(got$k[got$index == tolower(names[i])], v$k[best], info = names[i])
  }
})

test_that("the rules treat the ends, NA and ties as NbClust does", {
  x <- as.matrix(iris[, 1:4])
  v <- cluster_validity(x, k = 2:6, methods = "hclust", indices = "dunn")
  cases <- list(
    # |first differences| NA, 4, 3, 6, 5: the largest at k = 5.
    list(index = "hartigan", y = c(1, 5, 2, 8, 3), k = 5L),
    # The largest |difference| would be from k = 2, which it cannot choose.
    list(index = "scott", y = c(100, 1, 1.5, 1.6, 1.7), k = 3L),
    # Second differences NA, 8.5, 0.4, 0, NA: never an end.
    list(index = "marriot", y = c(10, 1, 0.5, 0.4, 0.3), k = 3L),
    list(index = "rubin", y = c(10, 1, 0.5, 0.4, 0.3), k = 5L),
    # NA skipped, ties to the smaller k.
    list(index = "kl", y = c(NA, 3, 1, 3, 2), k = 3L),
    list(index = "sdindex", y = c(2, 1, 1, NA, 5), k = 3L),
    # Frey: the k after the first run below 1; none where no index is
    # below 1 or the run reaches the largest k.
    list(index = "frey", y = c(2, 1.5, 0.9, 0.2, 3), k = 6L),
    list(index = "frey", y = c(0.5, 0.2, 3, 0.1, 2), k = 4L),
    list(index = "frey", y = c(2, 1.5, 1, 1.2, 3), k = NA_integer_),
    list(index = "frey", y = c(2, 1.5, 0.3, 0.2, 0.1), k = NA_integer_),
    list(index = "connectivity", y = rep(NA_real_, 5), k = NA_integer_)
  )
  for (case in cases) {
    w <- v
    w[[case$index]] <- case$y
    got <- as.data.frame(choose_k(w))
    expect_identical(got$k[got$index == case$index], case$k, info = case$index)
  }
  # The tests take the smallest k that passes its critical value.
  w <- v
  w$duda <- c(0.1, 0.2, 0.9, 0.95, 0.3)
  w$pseudot2 <- c(50, 40, 10, 5, 50)
  w$beale <- 1:5
  attr(w, "critical") <- data.frame(clustering = rev(w$clustering),
                                    duda = rev(c(0.5, 0.5, 0.5, 0.5, 0.5)),
                                    pseudot2 = rev(c(20, 20, 20, 20, 60)),
                                    beale = rev(c(0.01, 0.05, 0.2, 0.5, 0.01)))
  got <- as.data.frame(choose_k(w))
  expect_identical(got$k[match(c("duda", "pseudot2", "beale"), got$index)], c(4L, 4L, 4L))
})

test_that("clusterings that are not a sequence in k give NA for the difference rules", {
  x <- as.matrix(iris[, 1:4])
  cuts <- cutree(hclust(dist(x), "ward.D2"), k = c(2, 3, 5))
  colnames(cuts) <- paste("h", c(2, 3, 5))
  v <- cluster_validity(x, cuts, indices = c("silhouette", "calinski_harabasz"))
  v$hartigan <- c(1, 5, 2)
  expect_message(ch <- choose_k(v), "not one for each k of a sequence \\(k = 2, 3, 5\\)")
  got <- as.data.frame(ch)
  expect_identical(got$k[got$index == "hartigan"], NA_integer_)
  expect_identical(got$k[got$index == "silhouette"], v$k[which.max(v$silhouette)])
})

test_that("the elbow is the knee of W(k), from the data or the table", {
  # Four separated groups: W(k) falls steeply to k = 4, then flattens.
  set.seed(2)
  centres <- cbind(c(0, 10, 0, 10), c(0, 0, 10, 10))
  x <- centres[rep(1:4, each = 30), ] + matrix(rnorm(240), ncol = 2)
  v <- cluster_validity(x, k = 2:9, methods = "kmeans", seed = 1,
                        indices = c("calinski_harabasz", "silhouette"))
  from_x <- as.data.frame(choose_k(v, x))
  from_ch <- as.data.frame(choose_k(v))
  expect_identical(from_x$k[from_x$index == "elbow"], 4L)
  expect_identical(from_ch$k[from_ch$index == "elbow"], 4L)
  expect_identical(from_x$rule[from_x$index == "elbow"], "kneedle")
  # A straight line has no knee.
  w <- v[, c("clustering", "method", "k", "clusters", "silhouette")]
  w$trace_w <- 10 - w$k
  got <- as.data.frame(choose_k(w))
  expect_identical(got$k[got$index == "elbow"], NA_integer_)
})

test_that("choose_k() prints, plots in a device and refuses what is not a table", {
  x <- scale(USArrests)
  v <- cluster_validity(x, k = 2:6, methods = c("hclust", "kmeans"), seed = 1)
  ch <- choose_k(v, x)
  expect_s3_class(ch, "k_choice")
  expect_identical(names(as.data.frame(ch)), c("method", "index", "k", "value", "rule"))
  expect_identical(names(ch$best), c("hclust", "kmeans"))
  expect_output(print(ch), "hclust: [0-9]+ \\([0-9]+ of 5 indices\\)")
  expect_output(print(ch), "Indices choosing each k")
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  expect_identical(plot(ch, main = "votes"), ch)
  grDevices::dev.off()
  expect_gt(file.size(path), 1000)
  errors <- list(
    list(quote(choose_k(1:3)),
         "`v` must be a validity table from cluster_validity(), not an integer vector of length 3."),
    list(quote(choose_k(v, x[1:10, ])),
         "`x` must have the table's 50 observations, not 10."),
    list(quote(choose_k()), "`v` must be given, not missing."),
    list(quote(choose_k(no_k)),
         "`v` must have whole numbers of at least 1 in its column `k`; row 1 has k = NA."),
    list(quote(choose_k(half_k)),
         "`v` must have whole numbers of at least 1 in its column `k`; row 3 has k = 2.5.")
  )
  no_k <- v
  no_k$k <- NA
  half_k <- v
  half_k$k[3] <- 2.5
  expect_errors(errors)
})

test_that("plot() of a table draws the stability measures, and refuses no rows", {
  x <- scale(USArrests)[1:20, ]
  # Each measure's best is its lowest value, as clValid reads it.
  v <- cluster_validity(x, k = 2:4, methods = "kmeans", indices = c("apn", "ad", "adm", "fom"),
                        seed = 1, nstart = 1)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(v), v)
  expect_identical(trovaMet:::chosen_rows(v, "fom", v$method), which.min(v$fom))
  empty <- v[0, ]
  expect_errors(list(list(quote(plot(empty)),
                          "`x` must have a row to plot, not a validity table of 0 rows.")),
                check_call = FALSE)
})

test_that("plot() of a table circles each method's choice by the index's rule", {
  x <- scale(USArrests)
  v <- cluster_validity(x, k = 2:5, methods = c("hclust", "kmeans"), seed = 1,
                        indices = c("silhouette", "davies_bouldin"))
  ch <- as.data.frame(choose_k(v))
  marked <- new.env()
  marked$text <- character(0)
  suppressMessages(trace("mtext", bquote(assign("text", c(get("text", .(marked)), text),
                                                 envir = .(marked))),
                         where = asNamespace("graphics"), print = FALSE))
  on.exit(suppressMessages(untrace("mtext", where = asNamespace("graphics"))))
  grDevices::pdf(tempfile(fileext = ".pdf"))
  plot(v)
  grDevices::dev.off()
  want <- vapply(c("silhouette", "davies_bouldin"), function(i) {
    paste("best:", paste(paste(c("hclust", "kmeans"),
                               ch$k[ch$index == i]), collapse = ", "))
  }, "")
  expect_identical(marked$text, unname(want))
})

test_that("each index's rule picks the true k of separated mixtures more often than chance", {
  # Gaussian mixtures of k = 2..5 groups (sd 1) whose centres are the
  # origin and 8 times the unit vectors, so every two are 8 or 11.3 apart;
  # each is clustered by Ward's linkage and k-means at k = 2:8.
  cases <- lapply(2:5, function(k) {
    set.seed(k)
    centres <- cbind(8 * rbind(0, diag(k - 1)), if (k == 2) 0)
    size <- 20 + 5 * seq_len(k)
    x <- centres[rep(seq_len(k), size), ] + stats::rnorm(sum(size) * ncol(centres))
    v <- suppressWarnings(cluster_validity(x, k = 2:8, methods = c("hclust", "kmeans"),
                                           seed = 1, indices = "all", progress = FALSE))
    cbind(as.data.frame(choose_k(v, x)), truth = k)
  })
  ch <- do.call(rbind, cases)
  hits <- tapply(ch$k %in% 2:8 & ch$k == ch$truth, ch$index, sum)
  # Chance is 8 cases in 7 k. These lean to the largest k by their nature.
  edge <- c("banfeld_raftery", "scott_symons", "sd_scat", "mcclain_rao")
  expect_true(all(hits[setdiff(names(hits), edge)] >= 2),
              label = paste(names(which(hits[setdiff(names(hits), edge)] < 2)), collapse = ", "))
  leaning <- tapply(ch$k == 8, ch$index, mean, na.rm = TRUE)[edge]
  expect_true(all(leaning >= 3 / 4), label = paste(edge, round(leaning, 2), collapse = ", "))
})

test_that("the point-biserial's best is its smallest value, in choose_k() and summary()", {
  # Three separated groups, the silhouette's choice 3.
  set.seed(1)
  z <- rbind(matrix(rnorm(100, 0), 50), matrix(rnorm(100, 6), 50),
             matrix(rnorm(100, c(0, 12)), 50, byrow = TRUE))
  v <- cluster_validity(z, k = 2:8, methods = "hclust",
                        indices = c("silhouette", "point_biserial"))
  got <- as.data.frame(choose_k(v))
  expect_identical(got$k[got$index %in% c("silhouette", "point_biserial")], c(3L, 3L))
  expect_identical(got$rule[got$index == "point_biserial"], "min")
  expect_lt(max(v$point_biserial), 0)
  s <- summary(v)
  expect_identical(s$better[s$index == "point_biserial"], "lower")
  expect_identical(s$clusters[s$index == "point_biserial"], 3L)
})
