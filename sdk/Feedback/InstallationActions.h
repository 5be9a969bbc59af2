// The client work of the installation's privacy actions and of durable recording, run off the main
// thread; the session publishes what comes back as its sentences and flags.
#pragma once

#include <filesystem>
#include <optional>

#include "Client/TelemetryClient.h"
#include "Feedback/FeedbackClient.h"
#include "Models/AppContext.h"
#include "Models/FeedbackRecords.h"
#include "Models/NativeEvent.h"
#include "Models/TelemetryEvent.h"
#include "Support/Clock.h"
#include "Support/Uuid.h"

namespace beaconry {

struct DeletionOutcome {
  bool deleted = false;
  // After a failure: the deletion marker is on disk, so the deletion is owed and collection blocked.
  // False when the marker could not even be written: the deletion never started.
  bool markerKept = false;
};

// Asks the telemetry client to delete the installation's data. Once the service confirmed, the reports
// still in `feedback`'s queue lose their link to the installation; a failure there does not undo the
// deletion, so it is not reported. Never throws but for lack of memory.
DeletionOutcome deleteInstallation(TelemetryClient& telemetry, FeedbackClient* feedback,
                                   const AppContext& context);

// The link a report made now may carry: the telemetry client's feedback distinct id with the session
// current when the report is written. Nothing when the client hands out no id (nothing shared, a
// privacy action running, a deletion owed), when reading it fails or when it is not a legal distinct
// id: a report is never held back for want of a link.
std::optional<FeedbackLink> activityLink(TelemetryClient& telemetry, const std::optional<Uuid>& sessionId);

// Whether the export was saved at `destination`.
bool exportInstallation(TelemetryClient& telemetry, const std::filesystem::path& destination);

// Whether the installation identity was reset here and at the service.
bool resetInstallationIdentity(TelemetryClient& telemetry);

// A built-in event as the telemetry client records it. A conversion that fails for any reason of the
// event's own throws ClientError::invalidReport, so the caller meets one error for an event that
// cannot be recorded, whatever broke.
TelemetryEvent durableEvent(const NativeEvent& event, const AppContext& context, const Uuid& sessionId,
                            Date at);

}  // namespace beaconry
