// Fuzz target: the stored sharing choice and the kernel's process status line. A choice that decodes
// writes back to text that decodes to the same choice; a start field that parses is never negative
// unless the text said so.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Analytics/CollectionOptions.h"
#include "Analytics/ProcessClock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace beaconry;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto ticks = ProcessClock::startTicks(text)) {
    if (*ticks < 0 && text.find('-') == std::string_view::npos) std::abort();
  }

  CollectionPreferences choice;
  try {
    choice = decodePreferences(text);
  } catch (const std::system_error&) {
    return 0;
  }
  if (decodePreferences(encodePreferences(choice)) != choice) std::abort();
  return 0;
}
