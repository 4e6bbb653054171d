// The 128-bit count of pairs, and its decimal string. Pair counts pass
// 2^64 near 6e9 observations, and products of them far sooner: they are
// counted in 128 bits and rounded to doubles once. Plain C++, no R.
#ifndef TROVAMET_COUNT128_H
#define TROVAMET_COUNT128_H

#include <algorithm>
#include <string>

namespace trovamet {

__extension__ typedef unsigned __int128 Count128;

// A count in decimal.
inline std::string count_string(Count128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v > 0) {
    s.push_back(char('0' + int(v % 10)));
    v /= 10;
  }
  std::reverse(s.begin(), s.end());
  return s;
}

}  // namespace trovamet

#endif
