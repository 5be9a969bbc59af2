// Fuzz target: one journal line decoded as an event, validated, and encoded again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "Models/EventRules.h"
#include "Models/TelemetryEvent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::optional<beaconry::TelemetryEvent> event;
  try {
    event.emplace(beaconry::TelemetryEvent::decode(line));
  } catch (const std::system_error&) {
    return 0;  // refused lines are fine; anything else escaping is a fault
  }
  // Whatever was read encodes (no non-finite numbers or ill-formed text can come out of JSON), the
  // checks give a verdict without failing, and the encoding is stable.
  const std::string encoded = event->encode();
  const auto verdict =
      beaconry::EventRules::validateMerged(*event, static_cast<std::int64_t>(encoded.size()));
  if (verdict && verdict->kind == beaconry::ValidationError::Kind::tooLarge &&
      verdict->count != static_cast<std::int64_t>(encoded.size())) {
    std::abort();
  }
  if (beaconry::TelemetryEvent::decode(encoded).encode() != encoded) std::abort();
  return 0;
}
