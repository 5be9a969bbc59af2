// NativeEvent: the legacy mapping of every built-in event.
#include "Models/NativeEvent.h"

#include "Models/EventRules.h"
#include "Support/Text.h"

namespace beaconry {
namespace {

// Every "durationMs" below goes through here, so its clamp to 0 ... 86,400,000 rests on
// BeaconryValue::duration alone; the payload structs take any 64-bit count.
BeaconryValue durationMs(std::int64_t milliseconds) { return BeaconryValue::duration(milliseconds); }

// Looks the case up in its RawValues table. A case left out of that table would be recorded as an
// empty text, without an error.
template <RawTextEnum E>
BeaconryValue raw(E value) {
  return BeaconryValue(rawValue(value));
}

// A failed generation never reports success or cancellation as its outcome.
EventOutcome failureOutcome(EventOutcome outcome) {
  // There is no default label, so a compiler that warns about unhandled cases can point here when
  // EventOutcome grows. Until it is listed, a new outcome is reported as operationFailed, just as
  // success is now.
  switch (outcome) {
    case EventOutcome::unavailable:
    case EventOutcome::invalidInput:
    case EventOutcome::operationFailed:
      return outcome;
    case EventOutcome::success:
    case EventOutcome::cancelled:
      break;
  }
  return EventOutcome::operationFailed;
}

}  // namespace

// Picks one Visitor overload by the case held. std::visit needs an overload for every alternative
// of Case, so a new built-in event does not compile until its mapping is written here.
NativeEvent::Mapping NativeEvent::legacyMapping() const {
  using enum EventCategory;
  struct Visitor {
    Mapping operator()(const UpdateObserved& e) const {
      // Longer build texts would make the event unflat and unbuildable; the head identifies the build.
      const std::string_view build = graphemePrefix(e.targetBuild, EventRules::maximumTextCharacters);
      // The attempt id goes out in lower case, whereas the event's own UUID fields are written in
      // upper case.
      return {"update.observed",
              diagnostics,
              {{"attemptId", e.attemptId.lowercaseText()}, {"targetBuild", build}, {"stage", raw(e.stage)}}};
    }
    Mapping operator()(const SessionEnded& e) const {
      return {"app.session.ended", usage, {{"durationMs", durationMs(e.milliseconds)}}};
    }
    // The outcome passes through as given: unlike a failed generation, a startup may report
    // success or cancellation.
    Mapping operator()(const Startup& e) const {
      return {"app.startup",
              diagnostics,
              {{"durationMs", durationMs(e.milliseconds)}, {"outcome", raw(e.outcome)}}};
    }
    Mapping operator()(const GenerationCompleted& e) const {
      return {"generation.completed",
              diagnostics,
              {{"durationMs", durationMs(e.milliseconds)},
               {"audioDurationBucket", raw(e.audio)},
               {"outcome", raw(EventOutcome::success)}}};
    }
    // Passing the outcome through failureOutcome keeps the properties consistent with the name: a
    // caller giving cancelled still yields "operationFailed".
    Mapping operator()(const GenerationFailed& e) const {
      return {"generation.failed",
              diagnostics,
              {{"durationMs", durationMs(e.milliseconds)}, {"outcome", raw(failureOutcome(e.outcome))}}};
    }
    Mapping operator()(const GenerationCancelled& e) const {
      return {"generation.cancelled",
              diagnostics,
              {{"durationMs", durationMs(e.milliseconds)}, {"outcome", raw(EventOutcome::cancelled)}}};
    }
    Mapping operator()(const EngineRestarted& e) const {
      return {"engine.restarted", diagnostics, {{"outcome", raw(e.outcome)}}};
    }
    Mapping operator()(const DocumentOpened& e) const {
      return {"document.open.completed",
              diagnostics,
              {{"durationMs", durationMs(e.milliseconds)},
               {"sizeBucket", raw(e.size)},
               {"documentKind", "markdown"},
               {"outcome", raw(EventOutcome::success)}}};
    }
    // The payload carries no reason for the failure, so the outcome is fixed.
    Mapping operator()(const DocumentFailed& e) const {
      return {"document.open.failed",
              diagnostics,
              {{"durationMs", durationMs(e.milliseconds)},
               {"documentKind", "markdown"},
               {"outcome", raw(EventOutcome::operationFailed)}}};
    }
    // An empty map is enough here: the TelemetryEvent constructor merges the context properties
    // into every mapping.
    Mapping operator()(const SessionStarted&) const { return {"app.session.started", usage, {}}; }
    Mapping operator()(const GenerationStarted&) const { return {"generation.started", usage, {}}; }
    Mapping operator()(const ExportCompleted&) const {
      return {"export.completed", usage, {{"outcome", raw(EventOutcome::success)}}};
    }
    Mapping operator()(const ExportFailed&) const {
      return {"export.failed", diagnostics, {{"outcome", raw(EventOutcome::operationFailed)}}};
    }
    Mapping operator()(const FindInvoked&) const { return {"find.invoked", usage, {}}; }
  };
  return std::visit(Visitor{}, case_);
}

}  // namespace beaconry
