// Fuzz target: one feedback queue entry decoded, unlinked, encoded, and read back to the same entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

#include "Models/FeedbackRecords.h"
#include "Support/JsonRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<beaconry::PendingFeedback> entry;
  try {
    entry.emplace(beaconry::PendingFeedback::fromJson(beaconry::parseJson(text)));
  } catch (const std::system_error&) {
    return 0;  // refused entries are fine; anything else escaping is a fault
  }
  // Forgetting the link never fails, whatever rules a decoded report breaks.
  entry->report = entry->report.unlinked();
  // Dates settle to the microsecond on the first read, so a second round trip changes nothing.
  const auto once = beaconry::PendingFeedback::fromJson(entry->toJson());
  const auto twice = beaconry::PendingFeedback::fromJson(once.toJson());
  if (!(once == twice)) std::abort();
  if (beaconry::dumpJson(once.toJson()) != beaconry::dumpJson(twice.toJson())) std::abort();
  return 0;
}
