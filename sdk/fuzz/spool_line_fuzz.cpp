// Fuzz target: one spool line made an event with the importer's context. Whatever comes out carries
// the importer's context, keeps the exception-list rule and survives the journal's round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Client/SpoolReader.h"
#include "Support/Iso8601.h"
#include "Support/JsonRecord.h"

// Offers the input as one spool line to SpoolReader::eventFromLine under a fixed app context, host
// and clock value. A line that yields no event ends the run; an event is checked for its time,
// properties and missing ids, then put through encode() and decode(). The seeded random source is
// static, so its state carries over from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace beaconry;
  static const AppContext context("2.1.0", "210", "x86_64", "12.5");
  static const HostEnvironment host{[](const char*) { return std::optional<std::string>(); }, "/nonexistent"};
  static SeededRandomSource random(1);
  const Date now{std::chrono::seconds{1'780'000'000}};
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  // Stays empty until the reader asks for an identity, so the check below proves both that it
  // asked and that it asked for the event's own time.
  std::optional<Date> asked;
  const auto event = SpoolReader::eventFromLine(line, context,
                                                [&](Date at) {
                                                  asked = at;
                                                  return std::optional<Uuid>();
                                                },
                                                now, {&random, &host});
  if (!event) return 0;

  if (!asked || parseIso8601(event->timestamp) != asked) std::abort();
  if (event->properties.at("$app_version") != BeaconryValue("2.1.0")) std::abort();
  if ((event->event == "$exception") != event->properties.contains("$exception_list")) std::abort();
  if (event->distinctId || event->sessionId) std::abort();
  const std::string encoded = event->encode();
  const TelemetryEvent back = TelemetryEvent::decode(encoded);
  // Comparing the encoded text covers the whole event without needing equality on TelemetryEvent.
  if (back.uuid != event->uuid || back.encode() != encoded) std::abort();
  return 0;
}
