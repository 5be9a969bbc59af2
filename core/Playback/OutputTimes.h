// OutputTimes: the movie times a forward-playing preview will ask a player for next.
#pragma once

#include <cstdint>
#include <numeric>

namespace zoetra {

// A preview asks for one movie time per output frame, each a whole number of steps past the last.
// The step is learned as the greatest common divisor of the gaps seen since the last seek: a skipped
// output frame makes one gap twice as long without misleading it, and gaps that share no step (a
// speed whose times round unevenly) leave one so short that every frame counts as seen, which
// costs decoding but never a picture.
struct OutputTimes {
  int64_t last = 0;  // the newest time asked for
  int64_t step = 0;  // 0 while unknown

  void learn(int64_t gap) { step = step ? std::gcd(step, gap) : gap; }

  // Whether an output time from `last` on falls inside [start, end). Without a step every frame that
  // has not ended by `last` may be asked for.
  bool falls(int64_t start, int64_t end) const {
    if (end <= last) return false;
    if (step <= 0 || start <= last) return true;
    const int64_t steps = (start - last + step - 1) / step;
    return last + steps * step < end;
  }
};

}  // namespace zoetra
