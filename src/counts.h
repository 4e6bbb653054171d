// The contingency table of two labellings, the pair counts read from it and
// the expected mutual information of its margins: what contingency_table()
// and every external index are computed from. Plain C++, no R: worker
// threads run all of it.
#ifndef TROVAMET_COUNTS_H
#define TROVAMET_COUNTS_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "count128.h"
#include "run.h"

namespace trovamet {

struct Cell {
  std::uint32_t row, col;
  std::uint64_t count;
};

// The table of the pairs (a[t], b[t]) that occur: the code of each row and
// column, their sums, and the cells that are not empty, ordered by row,
// then column.
struct Table {
  std::vector<std::int64_t> row_code, col_code;
  std::vector<std::uint64_t> row_sum, col_sum;
  std::vector<Cell> cells;
  bool whole = true;  // false when a double code was not a 32-bit integer
};

// Rows and columns in the order of their codes, or of their first
// appearance in the labellings (which makes the table, and every sum over
// it, the same under any renaming of the labels).
enum class TableOrder { kCode, kFirst };

namespace counts_detail {

// work(c) for the chunks c = 0 .. chunks-1, on the run's threads when
// there are several.
template <class Work>
void over_chunks(std::size_t chunks, const Run& run, Work&& work) {
  if (chunks == 1) {
    work(0);
    return;
  }
  run_blocks(chunks, run,
             [&](std::size_t c, const std::atomic<bool>&) { work(c); });
}

inline bool whole_code(int) { return true; }
inline bool whole_code(double v) {
  return v >= INT_MIN && v <= INT_MAX && v == std::floor(v);
}

struct Range {
  std::int64_t lo = INT64_MAX, hi = INT64_MIN;
  bool whole = true;
  std::uint64_t size() const { return std::uint64_t(hi - lo) + 1; }
};

// Chunk c of n elements split in `chunks` near-equal parts.
inline std::size_t chunk_begin(std::size_t c, std::size_t chunks,
                               std::size_t n) {
  return std::size_t((Count128(n) * c) / chunks);
}

template <class X>
void range_of(const X* x, std::size_t t0, std::size_t t1, Range& r) {
  std::int64_t lo = r.lo, hi = r.hi;
  bool whole = true;
  for (std::size_t t = t0; t < t1; ++t) {
    whole &= whole_code(x[t]);
    // A code outside the range is refused below; clamp it meanwhile so
    // that the conversion stays defined.
    const double v = whole ? double(x[t]) : 0.0;
    const std::int64_t k = std::int64_t(v);
    lo = std::min(lo, k);
    hi = std::max(hi, k);
  }
  r.lo = lo;
  r.hi = hi;
  r.whole = r.whole && whole;
}

// The ranks 0 .. R-1 of the codes present (present[v] != 0) in their
// order, or in the order of first appearance in x.
template <class X>
std::vector<std::int64_t> code_order(const X* x, std::size_t n, const Range& r,
                                     const std::vector<std::uint64_t>& present,
                                     TableOrder order) {
  std::vector<std::int64_t> codes;  // the code of each rank
  const std::uint64_t k = r.size();
  std::size_t used = 0;
  for (std::uint64_t v = 0; v < k; ++v) used += present[v] != 0;
  codes.reserve(used);
  if (order == TableOrder::kCode) {
    for (std::uint64_t v = 0; v < k; ++v) {
      if (present[v]) codes.push_back(std::int64_t(v) + r.lo);
    }
    return codes;
  }
  // Every code is usually seen within the first few hundred labels.
  std::vector<char> seen(k, 0);
  for (std::size_t t = 0; t < n && codes.size() < used; ++t) {
    const std::uint64_t v = std::uint64_t(std::int64_t(x[t]) - r.lo);
    if (!seen[v]) {
      seen[v] = 1;
      codes.push_back(std::int64_t(x[t]));
    }
  }
  return codes;
}

// x as ranks 0 .. R-1 (in the order asked) with the code of each rank, for
// codes too far apart for a table of their range.
template <class X>
std::vector<std::uint32_t> ranks_of(const X* x, std::size_t n, const Range& r,
                                    TableOrder order, double bytes,
                                    std::vector<std::int64_t>& codes) {
  std::vector<std::uint32_t> rank(n);
  const std::uint64_t k = r.size();
  if (dense_table(double(k), sizeof(std::uint32_t), n, bytes)) {
    const std::uint32_t none = UINT32_MAX;
    std::vector<std::uint32_t> of(k, none);
    if (order == TableOrder::kCode) {
      for (std::size_t t = 0; t < n; ++t) of[std::int64_t(x[t]) - r.lo] = 0;
      std::uint32_t next = 0;
      for (std::uint64_t v = 0; v < k; ++v) {
        if (of[v] != none) {
          of[v] = next++;
          codes.push_back(std::int64_t(v) + r.lo);
        }
      }
    }
    for (std::size_t t = 0; t < n; ++t) {
      std::uint32_t& to = of[std::int64_t(x[t]) - r.lo];
      if (to == none) {
        to = std::uint32_t(codes.size());
        codes.push_back(std::int64_t(x[t]));
      }
      rank[t] = to;
    }
    return rank;
  }
  std::unordered_map<std::int64_t, std::uint32_t> of;
  for (std::size_t t = 0; t < n; ++t) {
    auto it = of.emplace(std::int64_t(x[t]), std::uint32_t(of.size())).first;
    if (it->second == codes.size()) codes.push_back(it->first);
    rank[t] = it->second;
  }
  if (order == TableOrder::kCode) {
    std::vector<std::int64_t> sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::uint32_t> to(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
      to[i] = std::uint32_t(
          std::lower_bound(sorted.begin(), sorted.end(), codes[i]) -
          sorted.begin());
    }
    for (std::size_t t = 0; t < n; ++t) rank[t] = to[rank[t]];
    codes.swap(sorted);
  }
  return rank;
}

// The dense ka x kb table of the offsets of a and b from their lowest
// codes, counted over chunks, each into its own table, and summed in
// chunk order.
template <class A, class B>
std::vector<std::uint64_t> dense_counts(const A* a, const B* b, std::size_t n,
                                        std::int64_t alo, std::int64_t blo,
                                        std::uint64_t kb, std::uint64_t cells,
                                        std::size_t chunks, const Run& run) {
  std::vector<std::vector<std::uint64_t>> part(chunks);
  over_chunks(chunks, run, [&](std::size_t c) {
    std::vector<std::uint64_t> table(cells, 0);
    const std::size_t t1 = chunk_begin(c + 1, chunks, n);
    for (std::size_t t = chunk_begin(c, chunks, n); t < t1; ++t) {
      ++table[std::uint64_t(std::int64_t(a[t]) - alo) * kb +
              std::uint64_t(std::int64_t(b[t]) - blo)];
    }
    part[c].swap(table);
  });
  std::vector<std::uint64_t> table;
  table.swap(part[0]);
  for (std::size_t c = 1; c < chunks; ++c) {
    for (std::uint64_t key = 0; key < cells; ++key) table[key] += part[c][key];
    std::vector<std::uint64_t>().swap(part[c]);
  }
  return table;
}

// The table from the dense counts of ka x kb offsets: rows and columns in
// the order of row_code and col_code (the codes present, lowest code lo).
inline void fill_from_dense(const std::vector<std::uint64_t>& table,
                            std::uint64_t kb, std::int64_t alo,
                            std::int64_t blo, Table& out) {
  const std::size_t nr = out.row_code.size(), nc = out.col_code.size();
  std::vector<std::uint64_t> col_of(nc);
  for (std::size_t j = 0; j < nc; ++j) col_of[j] = out.col_code[j] - blo;
  out.row_sum.assign(nr, 0);
  out.col_sum.assign(nc, 0);
  for (std::size_t i = 0; i < nr; ++i) {
    const std::uint64_t* row =
        &table[std::uint64_t(out.row_code[i] - alo) * kb];
    for (std::size_t j = 0; j < nc; ++j) {
      const std::uint64_t m = row[col_of[j]];
      if (m) {
        out.cells.push_back({std::uint32_t(i), std::uint32_t(j), m});
        out.row_sum[i] += m;
        out.col_sum[j] += m;
      }
    }
  }
}

}  // namespace counts_detail

// The table of two labellings of n 32-bit whole-number codes (integers, or
// doubles checked here: Table::whole says whether they were). In one pass
// into a dense table of the codes' ranges when dense_table() allows it for
// the budget (a chunk a thread, each counting into its own table, summed
// in chunk order); else the codes are ranked first and the pairs of ranks
// counted densely or sorted. The counts are whole, so the chunks change no
// bit; R gives one thread to labellings too short to be worth threads.
template <class A, class B>
Table tabulate(const A* a, const B* b, std::size_t n, TableOrder order,
               const Run& run) {
  using namespace counts_detail;
  Table out;
  if (n == 0) return out;
  const std::size_t chunks = std::min<std::size_t>(std::max(run.threads, 1), n);
  std::vector<Range> ra(chunks), rb(chunks);
  over_chunks(chunks, run, [&](std::size_t c) {
    const std::size_t t0 = chunk_begin(c, chunks, n),
                      t1 = chunk_begin(c + 1, chunks, n);
    range_of(a, t0, t1, ra[c]);
    range_of(b, t0, t1, rb[c]);
  });
  Range rga, rgb;
  for (std::size_t c = 0; c < chunks; ++c) {
    rga.lo = std::min(rga.lo, ra[c].lo);
    rga.hi = std::max(rga.hi, ra[c].hi);
    rga.whole = rga.whole && ra[c].whole;
    rgb.lo = std::min(rgb.lo, rb[c].lo);
    rgb.hi = std::max(rgb.hi, rb[c].hi);
    rgb.whole = rgb.whole && rb[c].whole;
  }
  if (!rga.whole || !rgb.whole) {
    out.whole = false;
    return out;
  }
  const std::uint64_t ka = rga.size(), kb = rgb.size();
  const double cells = double(ka) * double(kb);
  const double bytes = run.bytes;
  if (dense_table(cells, sizeof(std::uint64_t), n, bytes)) {
    // As many chunk tables as the budget holds, one at least.
    const double fit = bytes / (cells * sizeof(std::uint64_t));
    const std::size_t tables = fit >= double(chunks)
                                   ? chunks
                                   : std::max<std::size_t>(1, std::size_t(fit));
    const std::vector<std::uint64_t> table =
        dense_counts(a, b, n, rga.lo, rgb.lo, kb, ka * kb, tables, run);
    std::vector<std::uint64_t> rows(ka, 0), cols(kb, 0);
    for (std::uint64_t i = 0; i < ka; ++i) {
      const std::uint64_t* row = &table[i * kb];
      for (std::uint64_t j = 0; j < kb; ++j) {
        rows[i] += row[j];
        cols[j] += row[j];
      }
    }
    out.row_code = code_order(a, n, rga, rows, order);
    out.col_code = code_order(b, n, rgb, cols, order);
    fill_from_dense(table, kb, rga.lo, rgb.lo, out);
    return out;
  }
  const std::vector<std::uint32_t> ia =
      ranks_of(a, n, rga, order, bytes, out.row_code);
  const std::vector<std::uint32_t> ib =
      ranks_of(b, n, rgb, order, bytes, out.col_code);
  const std::uint64_t nr = out.row_code.size(), nc = out.col_code.size();
  if (dense_table(double(nr) * double(nc), sizeof(std::uint64_t), n, bytes)) {
    const std::vector<std::uint64_t> table =
        dense_counts(ia.data(), ib.data(), n, 0, 0, nc, nr * nc, 1, run);
    std::vector<std::int64_t> row_code, col_code;
    row_code.swap(out.row_code);
    col_code.swap(out.col_code);
    for (std::uint64_t i = 0; i < nr; ++i)
      out.row_code.push_back(std::int64_t(i));
    for (std::uint64_t j = 0; j < nc; ++j)
      out.col_code.push_back(std::int64_t(j));
    fill_from_dense(table, nc, 0, 0, out);
    out.row_code.swap(row_code);
    out.col_code.swap(col_code);
    return out;
  }
  // Too many cells for a table: the pairs sorted by two stable counting
  // sorts (by column, then by row), and the runs of equal pairs counted.
  out.row_sum.assign(nr, 0);
  out.col_sum.assign(nc, 0);
  for (std::size_t t = 0; t < n; ++t) {
    ++out.row_sum[ia[t]];
    ++out.col_sum[ib[t]];
  }
  auto starts = [](const std::vector<std::uint64_t>& sums) {
    std::vector<std::uint64_t> at(sums.size() + 1, 0);
    for (std::size_t i = 0; i < sums.size(); ++i) at[i + 1] = at[i] + sums[i];
    return at;
  };
  const std::vector<std::uint64_t> row_start = starts(out.row_sum);
  std::vector<std::uint32_t> cols_by_row(n);
  {
    const std::vector<std::uint64_t> col_start = starts(out.col_sum);
    std::vector<std::uint32_t> rows_by_col(n);
    std::vector<std::uint64_t> at(col_start.begin(), col_start.end() - 1);
    for (std::size_t t = 0; t < n; ++t) rows_by_col[at[ib[t]]++] = ia[t];
    at.assign(row_start.begin(), row_start.end() - 1);
    for (std::uint64_t j = 0; j < nc; ++j) {
      for (std::uint64_t u = col_start[j]; u < col_start[j + 1]; ++u) {
        cols_by_row[at[rows_by_col[u]]++] = std::uint32_t(j);
      }
    }
  }
  out.cells.reserve(std::min<double>(double(n), double(nr) * double(nc)));
  for (std::uint64_t i = 0; i < nr; ++i) {
    for (std::uint64_t t = row_start[i]; t < row_start[i + 1];) {
      std::uint64_t u = t + 1;
      while (u < row_start[i + 1] && cols_by_row[u] == cols_by_row[t]) ++u;
      out.cells.push_back({std::uint32_t(i), cols_by_row[t], u - t});
      t = u;
    }
  }
  return out;
}

// The pairs of observations that both labellings join (yy), that only the
// first joins (yn), only the second (ny), neither (nn), and those that each
// joins and all pairs, exactly.
struct PairCounts {
  Count128 yy, yn, ny, nn, a, b, all;
  bool cross_exact;  // whether cross() fits, as up to about 6e9 observations
  // yy nn - yn ny, the numerator of the Hubert and phi indices, exactly
  // while the counts are below 2^64, where their products fit.
  double cross() const;
};

inline Count128 pairs_of(std::uint64_t m) {
  return m < 2 ? 0 : Count128(m) * (m - 1) / 2;
}

template <class Cells, class Rows, class Cols>
PairCounts pair_counts(const Cells& cells, const Rows& rows, const Cols& cols,
                       std::uint64_t n) {
  PairCounts p;
  p.yy = p.a = p.b = 0;
  for (const auto& m : cells) p.yy += pairs_of(m);
  for (const auto& m : rows) p.a += pairs_of(m);
  for (const auto& m : cols) p.b += pairs_of(m);
  p.all = pairs_of(n);
  p.yn = p.a - p.yy;
  p.ny = p.b - p.yy;
  p.nn = p.all - p.a - p.b + p.yy;
  p.cross_exact = (p.all >> 64) == 0;
  return p;
}

inline double PairCounts::cross() const {
  if (!cross_exact) {
    return double(yy) * double(nn) - double(yn) * double(ny);
  }
  const Count128 plus = yy * nn, minus = yn * ny;
  return plus >= minus ? double(plus - minus) : -double(minus - plus);
}

// log(m!) for whole m >= 0: summed logs up to 255, Stirling's series
// beyond (its next term is below 1e-20 there). lgamma() may write a global
// (signgam), so the workers use this instead.
class LogFactorial {
 public:
  LogFactorial() : small_(256, 0.0) {
    for (int m = 2; m < 256; ++m)
      small_[m] = small_[m - 1] + std::log(double(m));
  }
  double operator()(double m) const {
    if (m < 256) return small_[std::size_t(m)];
    const double x = m + 1, r = 1 / x, r2 = r * r;
    return (x - 0.5) * std::log(x) - x + 0.91893853320467274178 +
           r * (1.0 / 12 - r2 * (1.0 / 360 - r2 * (1.0 / 1260 - r2 / 1680)));
  }

 private:
  std::vector<double> small_;
};

// The expected mutual information, in nats, of two labellings of n
// observations drawn at random with these cluster sizes (the
// hypergeometric model of Vinh, Epps and Bailey 2010): the sum over cells
// (i, j) and counts k of P(k) k / n log(n k / (a_i b_j)). From the mode of
// P the probabilities are walked outwards by their ratios until they
// vanish in double precision: the terms beyond are 0 in any literal sum
// too. Rows in blocks on the threads, each row summed in column order, the
// rows in row order.
inline double expected_mutual_info(const std::vector<double>& rows,
                                   const std::vector<double>& cols, double n,
                                   const Run& run) {
  const std::size_t nr = rows.size(), nc = cols.size();
  std::vector<double> per_row(nr, 0.0);
  const LogFactorial lf;
  const double log_n = std::log(n), lf_n = lf(n);
  run_blocks(nr, run, [&](std::size_t i, const std::atomic<bool>&) {
    const double ai = rows[i], log_a = std::log(ai);
    const double lf_a = lf(ai) + lf(n - ai) - lf_n;
    double sum = 0;
    for (std::size_t j = 0; j < nc; ++j) {
      const double bj = cols[j], log_b = std::log(bj);
      const double lo = std::max(1.0, ai + bj - n), hi = std::min(ai, bj);
      if (lo > hi) continue;
      const double rest = n - ai - bj;
      const double k0 =
          std::min(hi, std::max(lo, std::floor((ai + 1) * (bj + 1) / (n + 2))));
      const double p0 = std::exp(lf_a + lf(bj) + lf(n - bj) - lf(k0) -
                                 lf(ai - k0) - lf(bj - k0) - lf(rest + k0));
      auto term = [&](double k, double p) {
        return p * (k / n) * (log_n + std::log(k) - log_a - log_b);
      };
      double cell = term(k0, p0), p = p0;
      for (double k = k0; k < hi && p > 0; k += 1) {
        p *= (ai - k) * (bj - k) / ((k + 1) * (rest + k + 1));
        cell += term(k + 1, p);
      }
      p = p0;
      for (double k = k0; k > lo && p > 0; k -= 1) {
        p *= k * (rest + k) / ((ai - k + 1) * (bj - k + 1));
        cell += term(k - 1, p);
      }
      sum += cell;
    }
    per_row[i] = sum;
  });
  double emi = 0;
  for (std::size_t i = 0; i < nr; ++i) emi += per_row[i];
  return emi;
}

}  // namespace trovamet

#endif
