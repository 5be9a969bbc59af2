// Surveys: the survey records as the service sends them and the installation's survey record.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Models/BeaconryValue.h"
#include "Models/RawValue.h"
#include "Support/JsonType.h"

namespace beaconry {

// One question of a survey. Equal when every field is equal.
struct SurveyQuestion {
  enum class Kind { open, rating, single, multiple };

  std::string id;
  Kind type = Kind::open;
  std::string prompt;
  std::optional<std::int64_t> scale;
  std::optional<std::vector<std::string>> options;

  friend bool operator==(const SurveyQuestion&, const SurveyQuestion&) = default;

  Json toJson() const;
  // A question type outside the four is a DecodingError, which fails the survey holding it.
  static SurveyQuestion fromJson(const Json& json);
};

template <>
struct RawValues<SurveyQuestion::Kind> {
  static constexpr std::pair<SurveyQuestion::Kind, std::string_view> table[] = {
      {SurveyQuestion::Kind::open, "open"},
      {SurveyQuestion::Kind::rating, "rating"},
      {SurveyQuestion::Kind::single, "single"},
      {SurveyQuestion::Kind::multiple, "multiple"},
  };
};

// When a survey may be shown. Every condition but `once` is optional; an absent one always holds.
struct SurveyConditions {
  // At least `count` recorded events named `name`.
  struct EventCount {
    std::string name;
    std::int64_t count = 0;

    friend bool operator==(const EventCount&, const EventCount&) = default;

    Json toJson() const;
    // Both keys required.
    static EventCount fromJson(const Json& json);
  };

  std::optional<std::vector<std::string>> platforms;
  std::optional<std::string> minBuild;
  std::optional<std::string> maxBuild;
  std::optional<std::string> minVersion;
  std::optional<EventCount> event;
  std::optional<std::int64_t> waitDays;
  bool once = false;

  friend bool operator==(const SurveyConditions&, const SurveyConditions&) = default;

  Json toJson() const;
  // "once" is required although every other key is optional.
  static SurveyConditions fromJson(const Json& json);
};

// One survey as the service offers it. Equal when every field is equal.
struct Survey {
  std::string id;
  std::string name;
  std::vector<SurveyQuestion> questions;
  SurveyConditions conditions;
  // ISO 8601 with fractional seconds; the telemetry client reads it, the rules here never do.
  std::optional<std::string> endsAt;

  friend bool operator==(const Survey&, const Survey&) = default;

  // Required fields always, absent optionals left out (never null).
  Json toJson() const;
  // Strict: a missing required key or a wrong JSON type anywhere throws DecodingError. Null optionals
  // read as absent; integers must be integral numbers that fit int64; unknown keys are ignored.
  static Survey fromJson(const Json& json);
};

// A person's answer to one question. `Choice` and `Text` both hold text but are different answers: the
// question's type decides which one fits.
struct SurveyResponse {
  struct Rating {
    std::int64_t value = 0;
    friend bool operator==(const Rating&, const Rating&) = default;
  };
  struct Choice {
    std::string value;
    friend bool operator==(const Choice&, const Choice&) = default;
  };
  struct Choices {
    std::vector<std::string> values;
    friend bool operator==(const Choices&, const Choices&) = default;
  };
  struct Text {
    std::string value;
    friend bool operator==(const Text&, const Text&) = default;
  };

  std::variant<Rating, Choice, Choices, Text> answer;

  friend bool operator==(const SurveyResponse&, const SurveyResponse&) = default;

  // The event property recorded with the answer: an integer, a string or an array of strings.
  BeaconryValue value() const;
};

// The installation's survey state. Equal when every field is equal.
struct SurveyState {
  // Milliseconds since 1970 when the state was made; every `waitDays` period starts here.
  double firstSeenAt = 0;
  std::map<std::string, std::int64_t, std::less<>> counts;
  // Oldest first, each id once, at most SurveyStore::maximumMarks.
  std::vector<std::string> shown;
  std::vector<std::string> responded;

  friend bool operator==(const SurveyState&, const SurveyState&) = default;

  Json toJson() const;
  // All four keys are required.
  static SurveyState fromJson(const Json& json);
};

// The whole content of the survey file the telemetry client keeps.
struct SurveyStore {
  // The most ids either list keeps.
  static constexpr std::size_t maximumMarks = 200;

  SurveyState state;
  // Milliseconds since 1970 of the last fetch; absent before the first.
  std::optional<double> fetchedAt;
  std::optional<std::vector<Survey>> surveys;

  friend bool operator==(const SurveyStore&, const SurveyStore&) = default;

  // The fresh record of an installation that has no readable file.
  static SurveyStore fresh(double nowMs);

  // Records `id` as shown, or as answered when `responded`: moved to the end of that list only, the
  // oldest ids dropped past maximumMarks.
  void mark(std::string_view id, bool responded);

  Json toJson() const;
  static SurveyStore fromJson(const Json& json);
  // Compact JSON text; EncodingError::invalidValue for a non-finite time or text that is not UTF-8.
  std::string encode() const;
  // Strict: one survey that does not decode fails the whole file (DecodingError), so the client starts
  // afresh instead of acting on part of a record.
  static SurveyStore decode(std::string_view bytes);
};

}  // namespace beaconry
