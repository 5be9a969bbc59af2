// SpoolReader: imports events that other writers leave as newline-delimited JSON files in the spool
// folder into the telemetry client's journal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "Client/TelemetryClient.h"
#include "Models/AppContext.h"
#include "Models/TelemetryEvent.h"

namespace beaconry {

// Keeps no state between drains: the folder is the state. A file waiting ("<name>.ndjson") is claimed
// by renaming it to "<name>.ndjson.claimed-<UPPER UUID>" before it is read, so of two drains (threads
// or processes) only one takes each file. Files that cannot be read go to "quarantine" (at most 20
// kept; the rest are deleted). Drains may run on any thread at once.
class SpoolReader {
 public:
  static constexpr std::size_t maximumFiles = 1'000;
  static constexpr std::int64_t maximumFileBytes = 1'048'576;
  // Events older than this at import are left out.
  static constexpr std::chrono::seconds maximumAge{604'800};

  struct Result {
    // Events the client took (newly stored, or already in its journal).
    std::int64_t accepted = 0;
    // Events the client refused, or whose recording failed.
    std::int64_t dropped = 0;
    // Unreadable files, moved to the quarantine or deleted when it was full.
    std::int64_t quarantined = 0;
    // Lines in readable files that gave no event.
    std::int64_t invalidLines = 0;

    friend bool operator==(const Result&, const Result&) = default;
  };

  // The session of an event time; called once per line that reaches it. Must not throw.
  using SessionResolver = std::function<std::optional<Uuid>(Date)>;

  // Works in `dataFolder`/"spool", which it never creates. `clock` decides the age of events and the
  // build time of imported ones; `sources` gives claim identifiers and the importer's host facts.
  explicit SpoolReader(const std::filesystem::path& dataFolder, const Clock& clock = Clock::system(),
                       EventSources sources = {});

  const std::filesystem::path& directory() const { return directory_; }

  // Imports up to 1,000 waiting files in byte order of their names. Never throws: every failure ends
  // in a count.
  Result drain(TelemetryClient& client, const AppContext& context, const SessionResolver& session) const;
  Result drain(TelemetryClient& client, const AppContext& context, std::optional<Uuid> sessionId) const;

  // One spool line made an event with the importer's context, keeping the line's uuid and timestamp
  // text; nothing for a line that is not one. Ages are not judged here.
  static std::optional<TelemetryEvent> eventFromLine(std::string_view line, const AppContext& context,
                                                     const SessionResolver& session, Date now,
                                                     const EventSources& sources);

 private:
  std::filesystem::path directory_;
  const Clock* clock_;
  EventSources sources_;
};

}  // namespace beaconry
