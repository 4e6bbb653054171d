// Labels as small dense ids, one scheme for every index. Plain C++, no R.
#ifndef TROVAMET_LABELS_H
#define TROVAMET_LABELS_H

#include <climits>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace trovamet {

// A label truncated toward zero to a 32-bit cluster number; NaN (R's NA) and
// values outside the 32-bit range all become INT_MIN (a plain cast would be
// undefined).
inline std::int32_t truncated_label(double x) {
  if (std::isnan(x)) return INT_MIN;
  const double t = std::trunc(x);
  if (t < -2147483648.0 || t > 2147483647.0) return INT_MIN;
  return static_cast<std::int32_t>(t);
}

// When two labels are the same label.
enum class LabelRule {
  // Equal after truncated_label(); every value has an id.
  kTruncated,
  // Equal as doubles (-0 and 0 are one label); NaN equals nothing and so
  // has no id.
  kExact,
};

// Dense ids 0, 1, ... for the distinct labels, in order of first addition.
class LabelIds {
 public:
  static const int kNone = -1;

  explicit LabelIds(LabelRule rule) : rule_(rule) {}

  int size() const { return static_cast<int>(ids_.size()); }

  // The id of x, given a new one when x is new; kNone when x has none.
  int add(double x) {
    if (rule_ == LabelRule::kExact && std::isnan(x)) return kNone;
    return ids_.emplace(key(x), size()).first->second;
  }

  // The id of x if it was added, else kNone.
  int find(double x) const {
    if (rule_ == LabelRule::kExact && std::isnan(x)) return kNone;
    const auto it = ids_.find(key(x));
    return it == ids_.end() ? kNone : it->second;
  }

 private:
  double key(double x) const {
    return rule_ == LabelRule::kTruncated ? truncated_label(x) : x + 0.0;
  }

  LabelRule rule_;
  std::unordered_map<double, int> ids_;
};

}  // namespace trovamet

#endif
