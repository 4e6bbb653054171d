// The row engine: rows of the distance matrix, a block of rows at a time,
// computed from the data or read in place from a `dist` object's lower
// triangle or a square matrix, and handed to a consumer column by column.
// Plain C++ on std types, no R: worker threads run all of it. Memory is
// O(block x clusters + n p), never n x n.
#ifndef TROVAMET_ENGINE_H
#define TROVAMET_ENGINE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#if defined(__unix__)
#include <pthread.h>
#include <signal.h>
#endif

#include "budget.h"
#include "kernel.h"
#include "metric.h"

namespace trovamet {

// Where the distances come from: the data (p x n), a dist object's lower
// triangle, or an n x n matrix. The values cross from R (source_kinds in
// R/engine.R), so they are fixed.
enum class SourceKind { kData = 0, kDist = 1, kMatrix = 2 };

// The distances of n points. D(i, j) is read as row i, column j.
struct DistanceSource {
  SourceKind kind;
  std::size_t n;         // points
  const double* mem;     // data (p x n), a dist's lower triangle, or n x n
  std::size_t p;         // coordinates, for data
  const Panels* panels;  // the data repacked, for data
  // For data, the metric; none is the Euclidean kernel of kernel.h. With a
  // metric, panels (if any) repack the metric's points.
  const Metric* metric = nullptr;

  // D(i, j) for the rows i = i0 .. i1-1 and the columns j = j0 .. j1-1
  // into out ((i1 - i0) x (j1 - j0), column-major); a point against itself
  // is 0 for data and dist.
  void columns(std::size_t j0, std::size_t j1, std::size_t i0, std::size_t i1,
               double* out) const;

  // As columns(), but for data each entry is the pair's key (see
  // PairOutput), and +inf for a point against itself.
  void keys(std::size_t j0, std::size_t j1, std::size_t i0, std::size_t i1,
            double* out) const;
};

// What R calls missing, passed in so that the engine needs no R headers.
struct Missing {
  double real;  // NA_REAL
  int integer;  // NA_INTEGER
};

// Runs work(block, stop) for block = 0 .. nblocks-1, each block wholly on
// one of `threads` threads started here and joined before returning. The
// calling thread does no blocks: about every 50 ms, and once at the end,
// it calls poll(done) with the number of blocks finished, and only it does.
// If poll or a block throws, the other threads are told to stop (work must
// look at `stop` now and then), all are joined, and the exception of the
// lowest block (or poll's) is rethrown here.
template <class Work, class Poll>
void run_blocks(std::size_t nblocks, int threads, Work&& work, Poll&& poll) {
  std::atomic<bool> stop(false);
  std::atomic<std::size_t> next(0), done(0);
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<std::exception_ptr> failed(nblocks);
  std::size_t nthreads = threads < 1 ? 1 : static_cast<std::size_t>(threads);
  if (nthreads > nblocks) nthreads = nblocks;

  auto worker = [&]() {
    for (;;) {
      const std::size_t b = next.fetch_add(1);
      if (b >= nblocks || stop.load()) break;
      try {
        work(b, stop);
      } catch (...) {
        failed[b] = std::current_exception();
        stop.store(true);
      }
      done.fetch_add(1);
      std::lock_guard<std::mutex> lock(mutex);
      wake.notify_one();
    }
    std::lock_guard<std::mutex> lock(mutex);
    wake.notify_one();
  };

  std::vector<std::thread> pool;
  pool.reserve(nthreads);
  std::exception_ptr polled;
  {
#if defined(__unix__)
    // Signals (Ctrl-C) go to the calling thread, which R's handler expects.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
#endif
    try {
      for (std::size_t t = 0; t < nthreads; ++t) pool.emplace_back(worker);
    } catch (...) {
      polled = std::current_exception();  // no thread to be had
      stop.store(true);
    }
#if defined(__unix__)
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
#endif
  }
  try {
    while (!polled && done.load() < nblocks && !stop.load()) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(50));
      }
      poll(done.load());
    }
  } catch (...) {
    polled = std::current_exception();
    stop.store(true);
  }
  for (std::thread& t : pool) t.join();
  if (polled) std::rethrow_exception(polled);
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }
  poll(done.load());
}

// Rows r0 .. r1-1 in blocks of `size` rows (the last one shorter).
struct RowBlocks {
  std::size_t r0, r1, size;
  std::size_t count() const { return (r1 - r0 + size - 1) / size; }
  std::size_t begin(std::size_t b) const { return r0 + b * size; }
  std::size_t end(std::size_t b) const {
    return begin(b) + size < r1 ? begin(b) + size : r1;
  }
};

// Rows r0 .. r1-1 in blocks whose rows take row_bytes of scratch each:
// within a block's share of the budget, a multiple of `multiple` (at least
// one), at most a tile's rows, and no more than a quarter of each thread's
// rows, so that the threads share the work evenly and progress moves.
RowBlocks block_rows(std::size_t r0, std::size_t r1, std::size_t row_bytes,
                     std::size_t multiple, const Budget& budget);

// m clusterings of the n points: codes 1 .. G_c, column c of an n x m
// matrix, with the number of clusters and the sizes of each.
struct Clusterings {
  const int* codes;
  std::size_t n, m;
  std::vector<int> G;                           // clusters of each
  std::vector<std::vector<std::int64_t>> size;  // members of each cluster
  Clusterings(const int* codes, std::size_t n, std::size_t m);
};

struct ScoreOutput {
  double* width;
  int* neighbour;
  double* separation;
  double* diameter;
};

// The scratch of one row of a block of score_rows(), to size the blocks.
std::size_t score_row_bytes(const Clusterings& cl, bool silhouette, bool dunn);

// Called on the calling thread between blocks with the number of blocks
// done; it may throw to end the call (an interrupt).
typedef std::function<void(std::size_t)> Poll;

// For rows r0 .. r1-1: the silhouette width and the nearest other cluster
// of every row and clustering (into out.width and out.neighbour, both
// (r1 - r0) x m column-major, unless null), and the smallest distance
// between clusters and the largest within one (out.separation and
// out.diameter, m each, unless null).
void score_rows(const DistanceSource& src, const Clusterings& cl,
                const RowBlocks& rows, const Missing& na, ScoreOutput out,
                int threads, const Poll& poll);

// The scratch of one row of a block of neighbour_rows() (and of the tree's
// blocks), to size the blocks.
inline std::size_t neighbour_row_bytes(std::size_t keep) {
  return (keep + 1) * (sizeof(double) + sizeof(std::size_t)) + sizeof(double);
}

// The k nearest other points of rows r0 .. r1-1, nearest first, ties to the
// lower point, as 1-based point numbers: keep = min(k, n - 1) per row, into
// index (keep x (r1 - r0), column-major). A NaN distance fails the call
// with a std::domain_error saying kNaNDistance.
extern const char* const kNaNDistance;
void neighbour_rows(const DistanceSource& src, std::size_t k,
                    const RowBlocks& rows, int* index, int threads,
                    const Poll& poll);

// The mean of each of the nr rows of x (nr x nc, column-major) into out:
// one running sum per row, added in column order from 0 (a single column
// is copied, so -0 stays), then divided by nc.
void row_means(const double* x, std::size_t nr, std::size_t nc, double* out);

// The n x n distance matrix of the data into D (column-major), the same bits
// as fill_distances(), blocks of columns on `threads` threads.
void distance_matrix_threads(const double* X, std::size_t p, std::size_t n,
                             double* D, int threads, const Poll& poll);

// The distances of every pair of the n points of X (p x n) into tri, in the
// lower-triangle order of a dist object (n (n - 1) / 2 of them, column j
// holding D(j + 1 .. n-1, j)), the same bits as distance_matrix_threads(),
// blocks of columns on `threads` threads.
void dist_threads(const double* X, std::size_t p, std::size_t n, double* tri,
                  int threads, const Poll& poll);

// The distances of every pair of src's points (data with a metric), blocks
// of columns on `threads` threads: the n x n matrix into D (column-major)
// or, with `lower`, its lower triangle in a dist object's order.
void metric_distances(const DistanceSource& src, double* D, bool lower,
                      int threads, const Poll& poll);

// The first entry of a distance matrix (n x n, column-major) or of a dist
// object's lower triangle (dist) that is not a finite, non-negative number,
// or (matrix) whose mirror entry differs by more than rounding:
// |d[i, j] - d[j, i]| > kSymmetric * max(1, d[i, j], d[j, i]). "First" is in
// column-major order; i and j are 0-based rows and columns. A dist is read
// in stretches on `threads` threads, poll as for run_blocks().
struct BadDistance {
  enum Kind { kNone = 0, kValue = 1, kAsymmetric = 2 };
  Kind kind;
  std::size_t i, j;
};
const double kSymmetric = 1e-12;
BadDistance check_distances(const double* d, std::size_t n, bool dist,
                            int threads, const Poll& poll);

}  // namespace trovamet

#endif
