// ProcessorTime: the processor time of every thread of the benchmark's process, to set beside real
// time. On a busy machine real time grows with the load; this shows the work itself, and half of it
// is the least real time two cores could take.
#pragma once

#include <sys/resource.h>

namespace zoetra::bench {

// Seconds of user and system time of the whole process so far.
inline double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace zoetra::bench
