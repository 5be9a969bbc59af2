// A process that arms the crash reporter over a folder and then ends as asked: a fault, an uncaught
// exception, or a clean exit reporting how many earlier reports it collected.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "Crash/CrashReporter.h"

namespace {

[[gnu::noinline]] void throwUncaught() { throw std::runtime_error("disk on fire"); }

}  // namespace

int main(int argc, char** argv) {
  using namespace beaconry;
  if (argc != 3) return 2;
  const AppContext context("3.0.1", "301", "x86_64", "12.5");
  const auto session = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
  const auto reports = CrashReporter::start(argv[1], session, context);
  const std::string_view mode = argv[2];
  if (mode == "fault") {
    // Through a volatile pointer: the compiler may neither see the address nor drop the store.
    volatile std::uintptr_t address = 0x10;
    *reinterpret_cast<volatile int*>(address) = 1;
  } else if (mode == "throw") {
    // The test looks for the throw site among the frames.
    std::printf("%p\n", reinterpret_cast<void*>(&throwUncaught));
    std::fflush(stdout);
    throwUncaught();
  } else if (mode == "collect") {
    std::printf("%zu\n", reports.size());
    return 0;
  }
  return 1;
}
