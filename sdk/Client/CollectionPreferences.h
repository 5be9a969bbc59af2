// CollectionPreferences: the person's sharing choice as the telemetry client is given it.
#pragma once

namespace beaconry {

// A plain value. Nothing is recorded or sent while `hasChosen` is false, whatever the switches say.
struct CollectionPreferences {
  // Usage events may be recorded and sent.
  bool usage = false;
  // Diagnostic events may be recorded and sent, and the queue-health counters travel with each batch.
  bool diagnostics = false;
  // Not read by the telemetry client.
  bool automaticUpdates = false;
  bool hasChosen = false;

  friend bool operator==(const CollectionPreferences&, const CollectionPreferences&) = default;
};

}  // namespace beaconry
