// NativeEvent: the SDK's built-in events and their legacy mapping to name, category and properties.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "Models/BeaconryValue.h"
#include "Models/EventEnumerations.h"
#include "Support/Uuid.h"

namespace beaconry {

// One built-in event; each case is a struct of its payload. Durations are milliseconds.
class NativeEvent {
 public:
  struct UpdateObserved {
    Uuid attemptId;
    std::string targetBuild;
    UpdateStage stage;
  };
  struct SessionEnded {
    std::int64_t milliseconds;
  };
  struct Startup {
    std::int64_t milliseconds;
    EventOutcome outcome;
  };
  struct GenerationCompleted {
    std::int64_t milliseconds;
    AudioDurationBucket audio;
  };
  struct GenerationFailed {
    std::int64_t milliseconds;
    EventOutcome outcome;
  };
  struct GenerationCancelled {
    std::int64_t milliseconds;
  };
  struct EngineRestarted {
    EventOutcome outcome;
  };
  struct DocumentOpened {
    std::int64_t milliseconds;
    DocumentSizeBucket size;
  };
  struct DocumentFailed {
    std::int64_t milliseconds;
  };
  struct SessionStarted {};
  struct GenerationStarted {};
  struct ExportCompleted {};
  struct ExportFailed {};
  struct FindInvoked {};

  using Case = std::variant<UpdateObserved, SessionEnded, Startup, GenerationCompleted, GenerationFailed,
                            GenerationCancelled, EngineRestarted, DocumentOpened, DocumentFailed,
                            SessionStarted, GenerationStarted, ExportCompleted, ExportFailed, FindInvoked>;

  template <class T>
  requires std::is_constructible_v<Case, T> NativeEvent(T value) : case_(std::move(value)) {}

  const Case& value() const noexcept { return case_; }

  // What the built-in event records.
  struct Mapping {
    std::string name;
    EventCategory category;
    PropertyMap properties;
  };
  // Every "durationMs" is an integer clamped to 0 ... 86,400,000; every other value a string. Every
  // mapping passes the caller rules: a target build longer than 1,024 characters keeps its first 1,024.
  Mapping legacyMapping() const;

 private:
  Case case_;
};

}  // namespace beaconry
