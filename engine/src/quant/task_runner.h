// A "parallel for" handed to the colour analysis, so that it runs on whatever pool the caller has.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace zt::quant {

// Runs body(task) for every task number in [0, count) and returns when all have finished. The
// runner may run tasks on other threads and on the calling thread; bodies must not block on each
// other and must not throw (the analysis allocates nothing inside a task). A default-constructed
// runner runs everything on the calling thread, in order.
struct TaskRunner {
  using Body = void (*)(void* arg, size_t task);
  using RunFn = void (*)(void* self, size_t count, Body body, void* arg);

  // Threads that can run tasks at once; the analysis makes min(workers, frames) histograms.
  size_t workers = 1;
  RunFn run = nullptr;
  void* self = nullptr;

  template <typename F>
  void forEach(size_t count, F&& fn) const {
    if (count == 0) return;
    if (run == nullptr || count == 1) {
      for (size_t i = 0; i < count; ++i) fn(i);
      return;
    }
    using Fn = std::remove_reference_t<F>;
    run(
        self, count, [](void* arg, size_t task) { (*static_cast<Fn*>(arg))(task); },
        const_cast<void*>(static_cast<const void*>(&fn)));
  }
};

// The process's worker pool as a runner (the pool is created here if needed, which fixes the
// worker count); a sequential runner when no pool could be created.
TaskRunner poolRunner();

}  // namespace zt::quant
