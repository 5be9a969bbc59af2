// Fuzz target: a whole journal file scanned into the events it keeps; the rewrite it would make is
// within the limits and reads back unchanged with nothing lost.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "Client/EventJournal.h"
#include "Support/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace beaconry;
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  std::optional<JournalScan> scan;
  try {
    scan.emplace(scanJournal(content));
  } catch (const std::system_error&) {
    // Only an event that decodes and cannot be encoded again may be thrown, and JSON cannot hold one.
    std::abort();
  }
  const JournalIndex& index = scan->lines.index();
  if (index.count != scan->events.size() || index.uuids.size() != index.count) std::abort();
  if (index.bytes != static_cast<std::int64_t>(scan->lines.text().size())) std::abort();
  if (!scan->lines.withinLimits()) std::abort();
  if (scan->lost() > scan->invalidLines + scan->distinct) std::abort();

  const JournalScan again = scanJournal(scan->lines.text());
  if (!again.canonical(scan->lines.text().size()) || again.lost() != 0) std::abort();
  if (again.lines.text() != scan->lines.text()) std::abort();
  return 0;
}
