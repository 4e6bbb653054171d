// The ground floor of every computation: the thread count, the working
// memory and the poll of one call (a Run), and the runner that spreads
// blocks of work over the threads. Plain C++ on std types, no R.
#ifndef TROVAMET_RUN_H
#define TROVAMET_RUN_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#if defined(__unix__)
#include <pthread.h>
#include <signal.h>
#endif

namespace trovamet {

// Called on the calling thread between blocks with the number of blocks
// done; it may throw to end the call (an interrupt).
typedef std::function<void(std::size_t)> Poll;

// One call's run: the working memory that the sizes of blocks, chunks and
// tables derive from (as scikit-learn's working_memory; R passes it in
// bytes, from options(trovaMet.working_memory =) in MB), the threads, and
// the poll. Results never depend on the memory or the threads.
struct Run {
  double bytes;  // all the blocks running at once together
  int threads;
  Poll poll;

  // Bytes one of the blocks running at once may take (a block takes at
  // least one row, whatever its share).
  std::size_t share() const {
    const double each = bytes / std::max(threads, 1);
    return each < 1.0 ? 1 : static_cast<std::size_t>(each);
  }

  // The same run, with progress counted otherwise.
  Run polled(Poll other) const { return {bytes, threads, std::move(other)}; }
};

// The working memory of the eight first routines, which take none from R:
// the option's default, 64 MB.
const double kDefaultBudget = 64.0 * 1024 * 1024;

// A tile of distances, kept in the first-level cache from their
// computation to their use: at most kTileRows rows (of the points they
// are computed against, so that those stay in cache too) and kTileBytes
// in all. A cache size, not a share of the budget, so the tiles stay fast
// whatever the budget; the budget can only make blocks smaller.
const std::size_t kTileBytes = 16384;
const std::size_t kTileRows = 64;

// Whether a dense table of `cells` cells of `cell` bytes each is worth it
// for n entries: within the budget, or no larger than a few entries each
// (the sorted entries take as much).
inline bool dense_table(double cells, std::size_t cell, std::size_t n,
                        double bytes) {
  return cells * cell <= bytes || cells <= 4.0 * n;
}

// Runs work(block, stop) for block = 0 .. nblocks-1, each block wholly on
// one of the run's threads, started here and joined before returning. The
// calling thread does no blocks: about every 50 ms, and once at the end,
// it calls the run's poll(done) with the number of blocks finished, and
// only it does. If the poll or a block throws, the other threads are told
// to stop (work must look at `stop` now and then), all are joined, and the
// exception of the lowest block (or the poll's) is rethrown here.
template <class Work>
void run_blocks(std::size_t nblocks, const Run& run, Work&& work) {
  std::atomic<bool> stop(false);
  std::atomic<std::size_t> next(0), done(0);
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<std::exception_ptr> failed(nblocks);
  std::size_t nthreads =
      run.threads < 1 ? 1 : static_cast<std::size_t>(run.threads);
  if (nthreads > nblocks) nthreads = nblocks;
  auto poll = [&run](std::size_t d) {
    if (run.poll) run.poll(d);
  };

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
inline RowBlocks block_rows(std::size_t r0, std::size_t r1,
                            std::size_t row_bytes, std::size_t multiple,
                            const Run& run) {
  const std::size_t fit = run.share() / std::max<std::size_t>(row_bytes, 1);
  const std::size_t threads = std::max(run.threads, 1);
  const std::size_t even = (r1 - r0 + 4 * threads - 1) / (4 * threads);
  const std::size_t rows =
      std::min(std::min(fit, even), kTileRows) / multiple * multiple;
  return {r0, r1, std::max(rows, multiple)};
}

}  // namespace trovamet

#endif
