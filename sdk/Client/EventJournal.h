// The event journal's lines: its limits, its in-memory index, and reading a journal's bytes into the
// events it may keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Models/TelemetryEvent.h"
#include "Support/Uuid.h"

namespace beaconry {

namespace EventJournal {
inline constexpr std::size_t maximumEvents = 1'000;
inline constexpr std::int64_t maximumBytes = 1'048'576;
// A journal larger than this is deleted unread: it cannot be one this SDK wrote.
inline constexpr std::int64_t unreadableBytes = 2'097'152;
}  // namespace EventJournal

// What the journal holds, kept so that recording needs no read of the file. Valid only while the
// file's size on disk equals `bytes`.
struct JournalIndex {
  std::unordered_set<Uuid> uuids;
  std::size_t count = 0;
  std::int64_t bytes = 0;
};

// Journal text being built: one compact JSON line per event, the first event of each uuid only.
class JournalLines {
 public:
  // Adds the event's line unless its uuid is already in; false for a repeat. Throws
  // EncodingError::invalidValue when the event cannot be encoded (nothing is added then).
  bool add(const TelemetryEvent& event);
  // Adds a line already encoded (without its line feed) for an event whose uuid is new.
  void add(const Uuid& uuid, std::string_view encoded);
  bool contains(const Uuid& uuid) const { return index_.uuids.contains(uuid); }

  // Within both limits of the journal.
  bool withinLimits() const;
  // Whether one more line of `lineBytes` (line feed included) keeps the text within both limits.
  bool fits(std::int64_t lineBytes) const;

  const std::string& text() const { return text_; }
  const JournalIndex& index() const { return index_; }
  JournalIndex takeIndex() { return std::move(index_); }

 private:
  std::string text_;
  JournalIndex index_;
};

// A journal's bytes as read: the events kept, their canonical text, and what was lost on the way.
struct JournalScan {
  // The kept events in file order, and their lines re-encoded.
  std::vector<TelemetryEvent> events;
  JournalLines lines;
  // Non-empty lines that are not an event.
  std::size_t invalidLines = 0;
  // Events whose uuid an earlier line already had; these are not losses.
  std::size_t duplicates = 0;
  // Distinct events decoded, kept or not.
  std::size_t distinct = 0;
  // Whether events were left out because the limits were reached.
  bool cut = false;

  // Events lost to damage or the limits: what the queue-health counter `dropped` is raised by.
  std::size_t lost() const { return invalidLines + distinct - events.size(); }
  // The file needs no rewrite: nothing lost or repeated, and the kept lines are as long as the file.
  // Only lengths are compared, so reordered object keys still count as canonical.
  bool canonical(std::size_t fileBytes) const;
};

// Splits `content` at line feed bytes (empty lines left out), decodes each line as an event, and keeps
// the first event of each uuid while fewer than 1,000 are kept and their lines stay within 1,048,576
// bytes; it stops at the first event that does not fit. Undecodable lines are counted, never thrown;
// an event that decodes but cannot be encoded again throws EncodingError::invalidValue.
JournalScan scanJournal(std::string_view content);

}  // namespace beaconry
