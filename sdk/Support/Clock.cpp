// Clock: the machine's wall and boot-time clocks.
#include "Support/Clock.h"

#include <time.h>

namespace beaconry {
namespace {

class SystemClock final : public Clock {
 public:
  Date now() const override {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  }
  std::chrono::nanoseconds continuous() const override {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds{ts.tv_sec} + std::chrono::nanoseconds{ts.tv_nsec};
  }
};

}  // namespace

const Clock& Clock::system() {
  static const SystemClock clock;
  return clock;
}

}  // namespace beaconry
