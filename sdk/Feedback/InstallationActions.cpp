// The privacy actions' and durable recording's client work, off the main thread.
#include "Feedback/InstallationActions.h"

#include <new>
#include <system_error>

#include "Models/EventRules.h"
#include "Support/Errors.h"

namespace beaconry {

DeletionOutcome deleteInstallation(TelemetryClient& telemetry, FeedbackClient* feedback,
                                   const AppContext& context) {
  try {
    telemetry.deleteRemoteData(context);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // Only a marker the client wrote counts: anything else in its place (a folder, say) means the
    // client never got as far as recording that a deletion is owed.
    std::error_code error;
    return {.deleted = false,
            .markerKept = std::filesystem::is_regular_file(telemetry.deletionMarker(), error)};
  }
  if (feedback != nullptr) {
    try {
      feedback->forgetActivityLinks();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      // The remote data is deleted, which is what was asked; stale activity links only go unused.
    }
  }
  return {.deleted = true, .markerKept = false};
}

std::optional<FeedbackLink> activityLink(TelemetryClient& telemetry, const std::optional<Uuid>& sessionId) {
  std::optional<std::string> id;
  try {
    id = telemetry.feedbackDistinctId();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // No identity, no link: the report is sent unlinked.
    return std::nullopt;
  }
  if (!id || !EventRules::legalDistinctId(*id)) return std::nullopt;
  return FeedbackLink(std::move(*id), sessionId);
}

bool exportInstallation(TelemetryClient& telemetry, const std::filesystem::path& destination) {
  try {
    telemetry.exportRemoteData(destination);
    return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // The caller tells the person the export failed.
    return false;
  }
}

bool resetInstallationIdentity(TelemetryClient& telemetry) {
  try {
    telemetry.resetIdentity();
    return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // The caller tells the person the reset failed.
    return false;
  }
}

TelemetryEvent durableEvent(const NativeEvent& event, const AppContext& context, const Uuid& sessionId,
                            Date at) {
  try {
    return TelemetryEvent(event, context, sessionId, at);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    raise(ClientError::invalidReport, "built-in event");
  }
}

}  // namespace beaconry
