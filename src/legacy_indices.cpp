// The first routines' silhouette, contingency table, Dunn and BioS indices.
#include "legacy.h"

#include <algorithm>
#include <climits>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bios.h"
#include "labels.h"
#include "run.h"

using trovamet::LabelIds;
using trovamet::LabelRule;

// ---------------------------------------------------------------------------
// Mean silhouette width

double SilhouetteDistancecpp(const Rcpp::NumericVector& labels,
                             const Rcpp::NumericMatrix& d) {
  const int n = labels.size();
  if (d.nrow() < n || d.ncol() < n) {
    Rcpp::stop(legacy::msg::distances_too_small(d.nrow(), d.ncol(), n));
  }
  const double* L = labels.begin();
  const double* D = d.begin();
  const R_xlen_t nrow = d.nrow();

  // Only a label that is exactly a 32-bit whole number equals a cluster
  // value, so only such points are members of any cluster.
  std::vector<int> cv(n), grp(n, -1);
  LabelIds groups(LabelRule::kTruncated);
  std::vector<R_xlen_t> count;
  for (int k = 0; k < n; ++k) {
    cv[k] = trovamet::truncated_label(L[k]);
    if (L[k] == static_cast<double>(cv[k])) {
      grp[k] = groups.add(L[k]);
      if (grp[k] == static_cast<int>(count.size())) count.push_back(0);
      ++count[grp[k]];
    }
  }
  const int G = static_cast<int>(count.size());
  count.push_back(0);  // group G: a cluster value without members
  auto group_of = [&groups, G](double x) {
    const int g = groups.find(x);
    return g == LabelIds::kNone ? G : g;
  };

  // A point's other-cluster list is the list built over all points, less
  // one entry: the first appearance of the point's own value among exact
  // labels. A label that is not exact never equals a stored value, so it
  // adds an entry every time it appears.
  struct Entry {
    int value, group;
    bool exact_first;
  };
  std::vector<Entry> entries;
  {
    LabelIds seen(LabelRule::kTruncated);
    for (int j = 0; j < n; ++j) {
      const bool exact = grp[j] >= 0;
      if (exact && seen.find(L[j]) != LabelIds::kNone) continue;
      seen.add(L[j]);
      entries.push_back({cv[j], group_of(L[j]), exact});
    }
  }
  std::vector<int> own(n);
  for (int i = 0; i < n; ++i) own[i] = group_of(L[i]);

  // Sums of distances from each point to each group, in ascending member
  // order, for a block of points at a time (rows are read down columns).
  Rcpp::NumericVector s(n);
  // The sums take at most the default working memory.
  const R_xlen_t limit = R_xlen_t(trovamet::kDefaultBudget / sizeof(double));
  const R_xlen_t R =
      std::max<R_xlen_t>(1, std::min<R_xlen_t>(n, limit / (G + 1)));
  std::vector<double> acc(static_cast<std::size_t>(G + 1) * R);
  trovamet::Pacer pace;
  for (R_xlen_t r0 = 0; r0 < n; r0 += R) {
    const R_xlen_t r1 = std::min<R_xlen_t>(n, r0 + R), w = r1 - r0;
    std::fill(acc.begin(), acc.end(), 0.0);
    for (int k = 0; k < n; ++k) {
      if (grp[k] < 0) continue;
      const double* col = D + k * nrow + r0;
      double* a = acc.data() + grp[k] * R;
      for (R_xlen_t ii = 0; ii < w; ++ii) a[ii] += col[ii];
      pace(w);
    }
    for (R_xlen_t i = r0; i < r1; ++i) {
      const R_xlen_t ii = i - r0;
      const R_xlen_t m = count[own[i]];
      if (m < 2) continue;  // singleton: width 0
      const double a = acc[own[i] * R + ii] / static_cast<double>(m - 1);
      double best = NA_REAL;
      for (const Entry& e : entries) {
        if (e.exact_first && e.value == cv[i]) continue;
        const double mean =
            acc[e.group * R + ii] / static_cast<double>(count[e.group]);
        if (std::isnan(best)) {
          best = mean;
        } else if (mean < best) {
          best = mean;
        }
      }
      const double M = (best > a) ? best : a;
      s[i] = (best - a) / M;
      pace(entries.size());
    }
  }
  return Rcpp::mean(s);
}

// ---------------------------------------------------------------------------
// Contingency table

arma::mat create_contingency_table(Rcpp::NumericVector a,
                                   Rcpp::NumericVector b) {
  const R_xlen_t n = a.size();
  if (b.size() < n) {
    legacy::out_of_bounds(b.size(), b.size());
    Rcpp::stop(legacy::msg::second_labelling_short(b.size(), n));
  }
  std::vector<int> x(n), y(n);
  int xmin = INT_MAX, xmax = INT_MIN, ymin = INT_MAX, ymax = INT_MIN;
  for (R_xlen_t i = 0; i < n; ++i) {
    x[i] = trovamet::truncated_label(a[i]);
    y[i] = trovamet::truncated_label(b[i]);
    xmin = std::min(xmin, x[i]);
    xmax = std::max(xmax, x[i]);
    ymin = std::min(ymin, y[i]);
    ymax = std::max(ymax, y[i]);
  }
  std::vector<std::pair<std::pair<int, int>, int>> rows;
  const double span =
      n ? (double(xmax) - xmin + 1) * (double(ymax) - ymin + 1) : 0.0;
  if (n &&
      trovamet::dense_table(span, sizeof(int), n, trovamet::kDefaultBudget)) {
    // A dense grid walked in (first, second) order gives the keys sorted.
    const R_xlen_t ny = R_xlen_t(ymax) - ymin + 1;
    const R_xlen_t nx = R_xlen_t(xmax) - xmin + 1;
    std::vector<int> grid(static_cast<std::size_t>(nx * ny), 0);
    for (R_xlen_t i = 0; i < n; ++i) {
      ++grid[(R_xlen_t(x[i]) - xmin) * ny + (R_xlen_t(y[i]) - ymin)];
    }
    for (R_xlen_t g = 0; g < nx * ny; ++g) {
      if (grid[g]) {
        rows.push_back({{int(g / ny + xmin), int(g % ny + ymin)}, grid[g]});
      }
    }
  } else if (n) {
    std::map<std::pair<int, int>, int> tally;
    for (R_xlen_t i = 0; i < n; ++i) ++tally[{x[i], y[i]}];
    rows.assign(tally.begin(), tally.end());
  }
  arma::mat out(rows.size(), 3, arma::fill::zeros);
  for (arma::uword r = 0; r < rows.size(); ++r) {
    out(r, 0) = rows[r].first.first;
    out(r, 1) = rows[r].first.second;
    out(r, 2) = rows[r].second;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Dunn index

// Members of a label value as 0-based indices, found by R's which().
static arma::uvec members(const Rcpp::Function& which,
                          const Rcpp::NumericVector& labels, double v) {
  Rcpp::IntegerVector w = which(labels == v);
  arma::uvec idx = Rcpp::as<arma::uvec>(w);
  return idx - 1;
}

// Armadillo's checks for the block d(rows, cols): every column index is
// tested, and row indices only when there is a column to read.
static void check_block(const arma::mat& d, const arma::uvec& rows,
                        const arma::uvec& cols) {
  for (arma::uword c : cols) {
    if (c >= d.n_cols) throw std::out_of_range(legacy::msg::kElemOutOfBounds);
  }
  if (cols.n_elem == 0) return;
  for (arma::uword r : rows) {
    if (r >= d.n_rows) throw std::out_of_range(legacy::msg::kElemOutOfBounds);
  }
}

double DunnIndexCpp(Rcpp::NumericVector labels, arma::mat d) {
  Rcpp::Environment base = Rcpp::Environment::base_env();
  Rcpp::Function which = base["which"];
  // + 0.0 turns -0 into 0, so both are one label; NA and NaN stay apart.
  Rcpp::NumericVector U = Rcpp::unique(labels + 0.0);
  const int k = U.size();
  if (k == 1) return 0.0;

  // With few clusters, one pass down the columns of d gives, for every
  // column c and cluster t, the running minimum over the rows of t, and the
  // running maximum over the rows of c's own cluster. A block's running
  // minimum (columns, then rows, ascending; only a strictly smaller entry
  // replaces it, so NaN never counts) is then the running minimum of its
  // columns' values: the first smallest entry wins either way.
  const R_xlen_t n = labels.size();
  const bool summarise = k <= 256;
  const arma::uword nr = std::min<R_xlen_t>(n, d.n_rows);
  const arma::uword nc = std::min<R_xlen_t>(n, d.n_cols);
  std::vector<double> lo, hi;
  if (summarise) {
    // g[q]: the position in U of point q's label, -1 for NaN.
    LabelIds ids(LabelRule::kExact);
    std::vector<int> position;
    for (int t = 0; t < k; ++t) {
      if (ids.add(U[t]) != LabelIds::kNone) position.push_back(t);
    }
    std::vector<int> g(n, -1);
    for (R_xlen_t q = 0; q < n; ++q) {
      const int id = ids.find(labels[q]);
      if (id != LabelIds::kNone) g[q] = position[id];
    }
    lo.assign(static_cast<std::size_t>(nc) * k, arma::Datum<double>::inf);
    hi.assign(nc, -arma::Datum<double>::inf);
    for (arma::uword c = 0; c < nc; ++c) {
      const double* col = d.colptr(c);
      double* lo_c = lo.data() + static_cast<std::size_t>(c) * k;
      for (arma::uword r = 0; r < nr; ++r) {
        const int t = g[r];
        if (t < 0) continue;
        const double v = col[r];
        if (v < lo_c[t]) lo_c[t] = v;
        if (t == g[c] && v > hi[c]) hi[c] = v;
      }
    }
  }

  std::vector<double> S;
  S.reserve(std::size_t(k) * (k - 1) / 2);
  for (int i = 0; i + 1 < k; ++i) {
    for (int j = i + 1; j < k; ++j) {
      const arma::uvec A = members(which, labels, U[i]);
      const arma::uvec B = members(which, labels, U[j]);
      check_block(d, A, B);
      if (A.n_elem == 0 || B.n_elem == 0) {
        throw std::logic_error(legacy::msg::kMinEmpty);
      }
      double m = arma::Datum<double>::inf;
      for (arma::uword c : B) {
        if (summarise) {
          const double v = lo[static_cast<std::size_t>(c) * k + i];
          if (v < m) m = v;
        } else {
          const double* col = d.colptr(c);
          for (arma::uword r : A) {
            if (col[r] < m) m = col[r];
          }
        }
      }
      S.push_back(m);
    }
  }
  if (S.empty()) throw std::logic_error(legacy::msg::kMatMinEmpty);
  double dmin = arma::Datum<double>::inf;
  for (double v : S) {
    if (v < dmin) dmin = v;
  }

  double dmax = -arma::Datum<double>::inf;
  for (int t = 0; t < k; ++t) {
    const arma::uvec M = members(which, labels, U[t]);
    check_block(d, M, M);
    if (M.n_elem == 0) throw std::logic_error(legacy::msg::kMaxEmpty);
    double m = -arma::Datum<double>::inf;
    for (arma::uword c : M) {
      if (summarise) {
        if (hi[c] > m) m = hi[c];
      } else {
        const double* col = d.colptr(c);
        for (arma::uword r : M) {
          if (col[r] > m) m = col[r];
        }
      }
    }
    if (m > dmax) dmax = m;
  }
  return dmin / dmax;
}

// ---------------------------------------------------------------------------
// BioS index

double BioSIndexCpp(const arma::colvec& clusterLabels,
                    const arma::colvec& classLabels,
                    const Rcpp::List& leaveOneOutLabels) {
  const arma::uword n = clusterLabels.n_elem;
  const R_xlen_t nl = leaveOneOutLabels.size();
  const trovamet::BiosIndex bios({nullptr, clusterLabels.memptr()}, n,
                                 classLabels.memptr(), classLabels.n_elem);
  trovamet::BiosStep st;
  trovamet::BiosStep* const step = &st;
  double total = 0.0;
  trovamet::Pacer pace;
  for (arma::uword i = 0; i < n; ++i) {
    if (R_xlen_t(i) >= nl) {
      legacy::out_of_bounds(i, nl);
      Rcpp::stop(legacy::msg::too_few_labellings(nl, n));
    }
    const Rcpp::NumericVector L(
        trovamet::coerce_protected(leaveOneOutLabels[i], REALSXP));
    try {
      bios.begin(i, {nullptr, L.begin()}, L.size(), st,
                 legacy::find_nan_warning,
                 trovamet::bios_step_bytes({trovamet::kDefaultBudget, 1}));
    } catch (const trovamet::BiosError& e) {
      switch (e.fault) {
        case trovamet::BiosFault::kNoClass:
          throw std::out_of_range(legacy::msg::kShedRowOutOfBounds);
        case trovamet::BiosFault::kNaNClass:
          throw std::logic_error(legacy::msg::kUniqueNaN);
        case trovamet::BiosFault::kPastEnd:
          throw std::out_of_range(legacy::msg::kOperatorOutOfBounds);
      }
    }
    trovamet::bios_pair_sums(&step, 1);
    total += trovamet::bios_step_value(st);
    pace(st.work());
  }
  return total / n;
}
