#include "trovaMet.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "glue.h"
#include "kernel.h"

Rcpp::List list_nn(const arma::mat& X, int k) {
  const arma::uword n = X.n_cols;
  // The n x n distance matrix is never built, but its size limit holds.
  trovamet::check_elements(double(n) * n);
  Rcpp::List out(n);
  if (n == 0) return out;

  const std::int64_t len = std::int64_t(n) - 1;
  const std::int64_t kk = k;  // k - 1 would overflow for NA
  const std::int64_t keep = kk < len ? kk : len;
  const trovamet::Panels P(X.memptr(), X.n_rows, n);
  trovamet::Pacer pace;
  std::vector<double> row(n), next(n);
  typedef std::pair<double, arma::uword> Candidate;  // (distance, point)
  std::vector<Candidate> best;
  best.reserve(static_cast<std::size_t>(std::max<std::int64_t>(keep, 0)) + 1);
  for (arma::uword i = 0; i < n; ++i) {
    // Rows come two at a time; the second waits in `next`.
    if (i % 2 == 0) {
      trovamet::distances_from(X.memptr(), P, i, i + 1 < n, 0, n, row.data(),
                               next.data());
      pace(2 * n * (X.n_rows + 1));
    } else {
      row.swap(next);
    }
    row[i] = 0.0;
    for (arma::uword j = 0; j < n; ++j) {
      if (std::isnan(row[j])) {
        throw std::logic_error(trovamet::msg::kSortIndexNaN);
      }
    }
    if (kk < len && kk - 1 < 0) {
      throw std::range_error(trovamet::msg::kRangeBounds);
    }
    // The keep nearest others by (distance, point number), kept in a
    // max-heap: nearest first with ties in ascending point order, as a
    // stable sort of the whole row gives them.
    best.clear();
    for (arma::uword j = 0; j < n; ++j) {
      if (j == i) continue;
      const Candidate c(row[j], j);
      if (std::int64_t(best.size()) < keep) {
        best.push_back(c);
        std::push_heap(best.begin(), best.end());
      } else if (keep > 0 && c < best.front()) {
        std::pop_heap(best.begin(), best.end());
        best.back() = c;
        std::push_heap(best.begin(), best.end());
      }
    }
    std::sort_heap(best.begin(), best.end());
    Rcpp::IntegerVector nn(best.size());
    for (std::size_t t = 0; t < best.size(); ++t) {
      nn[t] = int(best[t].second) + 1;
    }
    out[i] = nn;
  }
  return out;
}
