// The uncaught-exception path: std::terminate records the exception in flight, then ends as before.
#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "Crash/CrashReporter.h"

namespace beaconry::CrashReporter {

namespace {

std::atomic<std::terminate_handler> previousHandler{nullptr};
std::atomic<bool> previousStored{false};

std::string demangledName(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

// Must never return and never throw: anything that fails (memory, disk) leaves the file unwritten and
// the process still ends the way it would have without us.
[[noreturn]] void onTerminate() noexcept {
  try {
    if (const auto current = std::current_exception()) {
      const std::type_info* type = abi::__cxa_current_exception_type();
      const std::string name = type != nullptr ? demangledName(type->name()) : std::string("NSException");
      std::optional<std::string> reason;
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& error) {
        reason = error.what();
      } catch (...) {
        // Not a standard exception: it has no reason to record.
      }
      // The throw site is still on this stack: the runtime calls terminate without unwinding.
      void* frames[exceptionAddressLimit];
      const int count = ::backtrace(frames, static_cast<int>(exceptionAddressLimit));
      std::vector<std::uintptr_t> addresses;
      for (int i = 0; i < count; ++i) addresses.push_back(reinterpret_cast<std::uintptr_t>(frames[i]));
      recordException(name, reason, addresses);
    }
  } catch (...) {
    // Nothing may escape a terminate handler: the previous handler and the abort below still run.
  }
  if (const auto previous = previousHandler.load()) previous();
  std::abort();
}

}  // namespace

void installTerminateHandler() {
  const std::terminate_handler current = std::get_terminate();
  if (!previousStored.exchange(true) && current != &onTerminate) previousHandler = current;
  std::set_terminate(&onTerminate);
}

}  // namespace beaconry::CrashReporter
