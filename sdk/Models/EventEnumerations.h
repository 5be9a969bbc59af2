// The raw-text enumerations of events: category, outcome, size and duration buckets, update stage.
#pragma once

#include <string_view>
#include <utility>

#include "Models/RawValue.h"

namespace beaconry {

// Each category has its own sharing switch.
enum class EventCategory { usage, diagnostics };
// The enumerator names stay inside the program; the text that represents each one comes from its
// RawValues table below, and the two can differ, as invalidInput and "invalid_input" do.
enum class EventOutcome { success, cancelled, unavailable, invalidInput, operationFailed };
enum class DocumentSizeBucket { small, medium, large };
// The trailing underscores are needed because short and long are C++ keywords; they do not appear
// in the texts.
enum class AudioDurationBucket { short_, medium, long_ };
enum class UpdateStage { available, downloaded, installRequested, installed, failed, deferred };

template <>
struct RawValues<EventCategory> {
  static constexpr std::pair<EventCategory, std::string_view> table[] = {
      {EventCategory::usage, "usage"},
      {EventCategory::diagnostics, "diagnostics"},
  };
};

template <>
struct RawValues<EventOutcome> {
  // Multi-word outcomes are spelled with underscores here, while UpdateStage keeps
  // "installRequested" in camel case, so a text cannot be derived from a naming rule and must be
  // looked up.
  static constexpr std::pair<EventOutcome, std::string_view> table[] = {
      {EventOutcome::success, "success"},
      {EventOutcome::cancelled, "cancelled"},
      {EventOutcome::unavailable, "unavailable"},
      {EventOutcome::invalidInput, "invalid_input"},
      {EventOutcome::operationFailed, "operation_failed"},
  };
};

template <>
struct RawValues<DocumentSizeBucket> {
  // The size limits exist only as words in these texts. Nothing here measures a document, so the
  // code that picks the enumerator must keep to the same limits.
  static constexpr std::pair<DocumentSizeBucket, std::string_view> table[] = {
      {DocumentSizeBucket::small, "under_100kb"},
      {DocumentSizeBucket::medium, "100kb_1mb"},
      {DocumentSizeBucket::large, "over_1mb"},
  };
};

template <>
struct RawValues<AudioDurationBucket> {
  static constexpr std::pair<AudioDurationBucket, std::string_view> table[] = {
      {AudioDurationBucket::short_, "under_10s"},
      {AudioDurationBucket::medium, "10s_60s"},
      {AudioDurationBucket::long_, "over_60s"},
  };
};

template <>
struct RawValues<UpdateStage> {
  static constexpr std::pair<UpdateStage, std::string_view> table[] = {
      {UpdateStage::available, "available"},
      {UpdateStage::downloaded, "downloaded"},
      {UpdateStage::installRequested, "installRequested"},
      {UpdateStage::installed, "installed"},
      {UpdateStage::failed, "failed"},
      {UpdateStage::deferred, "deferred"},
  };
};

}  // namespace beaconry
