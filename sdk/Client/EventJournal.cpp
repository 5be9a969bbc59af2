// The event journal's lines: building canonical text and scanning a journal's bytes.
#include "Client/EventJournal.h"

#include "Support/Errors.h"

namespace beaconry {

// Builds journal text one line at a time beside an index of uuids, event count and byte size, and
// turns a journal's raw bytes back into that form. scanJournal decodes a line, sets repeats aside,
// encodes the event again and asks fits before the unchecked add, so text and index grow in step.
bool JournalLines::add(const TelemetryEvent& event) {
  if (contains(event.uuid)) return false;
  add(event.uuid, event.encode());
  return true;
}

void JournalLines::add(const Uuid& uuid, std::string_view encoded) {
  text_.append(encoded);
  text_.push_back('\n');
  index_.uuids.insert(uuid);
  index_.count += 1;
  index_.bytes += static_cast<std::int64_t>(encoded.size()) + 1;
}

bool JournalLines::withinLimits() const {
  return index_.count <= EventJournal::maximumEvents && index_.bytes <= EventJournal::maximumBytes;
}

// The new line is not counted yet, hence the strict test on the count. With 1,048,500 bytes held,
// a line of 76 bytes still fits and one of 77 does not.
bool JournalLines::fits(std::int64_t lineBytes) const {
  return index_.count < EventJournal::maximumEvents && index_.bytes + lineBytes <= EventJournal::maximumBytes;
}

// The length test also finds empty lines and a missing last line feed, which no counter records.
bool JournalScan::canonical(std::size_t fileBytes) const {
  return invalidLines == 0 && duplicates == 0 && !cut &&
         lines.index().bytes == static_cast<std::int64_t>(fileBytes);
}

JournalScan scanJournal(std::string_view content) {
  JournalScan scan;
  std::unordered_set<Uuid> seen;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string_view line = content.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;

    std::optional<TelemetryEvent> event;
    try {
      event.emplace(TelemetryEvent::decode(line));
    } catch (const std::system_error& error) {
      if (!isDecodingFailure(error)) throw;
      scan.invalidLines += 1;
      continue;
    }
    // Uuids of events left out after the cut are remembered too, so their repeats are not counted
    // as further losses.
    if (!seen.insert(event->uuid).second) {
      scan.duplicates += 1;
      continue;
    }
    scan.distinct += 1;
    // Later lines are still decoded so that lost() counts them, but even a shorter one is not
    // kept.
    if (scan.cut) continue;
    // Measured as it will be written, not as it was read: the rewrite stores this encoding.
    const std::string encoded = event->encode();
    if (!scan.lines.fits(static_cast<std::int64_t>(encoded.size()) + 1)) {
      scan.cut = true;
      continue;
    }
    scan.lines.add(event->uuid, encoded);
    scan.events.push_back(std::move(*event));
  }
  return scan;
}

}  // namespace beaconry
