// The k nearest candidates of one point, the one heap that every
// neighbour search shares (the brute rows, the k-d tree, list_nn). Plain
// C++, no R.
#ifndef TROVAMET_NEAREST_H
#define TROVAMET_NEAREST_H

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace trovamet {

// The `keep` nearest candidates offered so far, ranked by (distance, point)
// so that ties go to the lower point, in a max-heap: its top is the one a
// nearer candidate replaces.
class NearestHeap {
 public:
  explicit NearestHeap(std::size_t keep) : keep_(keep) {
    heap_.reserve(keep + 1);
  }

  bool full() const { return heap_.size() == keep_; }
  // The distance of the farthest kept, once full().
  double top() const { return heap_.front().first; }

  // Keeps point j at distance d when there is room or it ranks before the
  // top; whether it was kept.
  bool offer(double d, std::size_t j) {
    const Candidate c(d, j);
    if (heap_.size() < keep_) {
      heap_.push_back(c);
      std::push_heap(heap_.begin(), heap_.end());
      return true;
    }
    if (keep_ == 0 || !(c < heap_.front())) return false;
    std::pop_heap(heap_.begin(), heap_.end());
    heap_.back() = c;
    std::push_heap(heap_.begin(), heap_.end());
    return true;
  }

  // How many are kept.
  std::size_t size() const { return heap_.size(); }

  // The kept points, nearest first, 1-based, into out[0 .. size()-1]; the
  // heap is left empty for the next point.
  void take(int* out) {
    std::sort_heap(heap_.begin(), heap_.end());
    for (std::size_t t = 0; t < heap_.size(); ++t) {
      out[t] = static_cast<int>(heap_[t].second) + 1;
    }
    heap_.clear();
  }

 private:
  typedef std::pair<double, std::size_t> Candidate;  // (distance, point)
  std::size_t keep_;
  std::vector<Candidate> heap_;
};

}  // namespace trovamet

#endif
