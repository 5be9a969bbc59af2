// CollectionOptions: what the SDK collects before and after the sharing choice, how sessions are cut,
// which lifecycle recorders start, and the sharing choice's stored JSON form.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Client/CollectionPreferences.h"
#include "Models/DeviceProfile.h"
#include "Support/JsonType.h"

namespace beaconry {

// How the analytics session is cut. A plain value; equal when the case and the minutes are equal.
class SessionPolicy {
 public:
  // A new session when the application becomes active after at least `minutes` idle; events carry
  // "$session_seq".
  static constexpr SessionPolicy inactivity(std::int64_t minutes) { return SessionPolicy(minutes); }
  // One session for the process; no sequence numbers at all.
  static constexpr SessionPolicy perProcess() { return SessionPolicy(std::nullopt); }

  constexpr bool isPerProcess() const { return !minutes_.has_value(); }
  // The idle period of `inactivity`; nothing under `perProcess`.
  constexpr std::optional<std::int64_t> minutes() const { return minutes_; }

  friend constexpr bool operator==(const SessionPolicy&, const SessionPolicy&) = default;

 private:
  constexpr explicit SessionPolicy(std::optional<std::int64_t> minutes) : minutes_(minutes) {}
  std::optional<std::int64_t> minutes_;
};

// Which lifecycle recorders the session starts. A set over a signed 64-bit raw value.
struct LifecycleOptions {
  std::int64_t rawValue = 0;

  static const LifecycleOptions installs;
  static const LifecycleOptions foreground;
  static const LifecycleOptions crashes;
  static const LifecycleOptions metrics;
  // installs, foreground and crashes; metrics are left out on purpose.
  static const LifecycleOptions all;

  constexpr LifecycleOptions() = default;
  constexpr explicit LifecycleOptions(std::int64_t raw) : rawValue(raw) {}
  // Members combined by bitwise OR.
  constexpr LifecycleOptions(std::initializer_list<LifecycleOptions> members) {
    for (const auto member : members) rawValue |= member.rawValue;
  }

  constexpr bool contains(LifecycleOptions member) const {
    return (rawValue & member.rawValue) == member.rawValue;
  }
  constexpr bool isEmpty() const { return rawValue == 0; }
  constexpr bool isSubset(LifecycleOptions other) const { return (rawValue & ~other.rawValue) == 0; }
  constexpr bool isSuperset(LifecycleOptions other) const { return other.isSubset(*this); }
  constexpr bool isDisjoint(LifecycleOptions other) const { return (rawValue & other.rawValue) == 0; }

  constexpr LifecycleOptions unionWith(LifecycleOptions other) const {
    return LifecycleOptions(rawValue | other.rawValue);
  }
  constexpr LifecycleOptions intersection(LifecycleOptions other) const {
    return LifecycleOptions(rawValue & other.rawValue);
  }
  constexpr LifecycleOptions symmetricDifference(LifecycleOptions other) const {
    return LifecycleOptions(rawValue ^ other.rawValue);
  }
  constexpr LifecycleOptions subtracting(LifecycleOptions other) const {
    return LifecycleOptions(rawValue & ~other.rawValue);
  }
  // Whether `member` was absent before.
  constexpr bool insert(LifecycleOptions member) {
    const bool inserted = !contains(member);
    rawValue |= member.rawValue;
    return inserted;
  }
  // The members of `member` that were present, removed.
  constexpr std::optional<LifecycleOptions> remove(LifecycleOptions member) {
    const auto present = intersection(member);
    rawValue &= ~member.rawValue;
    if (present.isEmpty()) return std::nullopt;
    return present;
  }
  constexpr void formUnion(LifecycleOptions other) { rawValue |= other.rawValue; }
  constexpr void formIntersection(LifecycleOptions other) { rawValue &= other.rawValue; }
  constexpr void formSymmetricDifference(LifecycleOptions other) { rawValue ^= other.rawValue; }
  constexpr void subtract(LifecycleOptions other) { rawValue &= ~other.rawValue; }

  friend constexpr bool operator==(LifecycleOptions, LifecycleOptions) = default;
};

inline constexpr LifecycleOptions LifecycleOptions::installs{std::int64_t{1}};
inline constexpr LifecycleOptions LifecycleOptions::foreground{std::int64_t{2}};
inline constexpr LifecycleOptions LifecycleOptions::crashes{std::int64_t{4}};
inline constexpr LifecycleOptions LifecycleOptions::metrics{std::int64_t{8}};
inline constexpr LifecycleOptions LifecycleOptions::all{std::int64_t{7}};

// Fixed for the life of a session. A plain value; every field may be changed before it is handed over.
struct CollectionOptions {
  // The choice in force while no decodable choice is stored; nothing means all four switches off.
  std::optional<CollectionPreferences> defaultPreferences;
  SessionPolicy sessionPolicy;
  // Hold captured events in memory until the first choice, then replay them.
  bool bufferBeforeChoice;
  // Keep crash reports on disk until a choice with diagnostics on.
  bool keepCrashesUntilChoice;
  DeviceProfileMode deviceProfile;
  // Nothing: the session measures it after start (unless the profile is off).
  std::optional<double> gpuWorkingSetGB;

  CollectionOptions(std::optional<CollectionPreferences> defaultPreferences, SessionPolicy sessionPolicy,
                    bool bufferBeforeChoice, bool keepCrashesUntilChoice, DeviceProfileMode deviceProfile,
                    std::optional<double> gpuWorkingSetGB = std::nullopt)
      : defaultPreferences(defaultPreferences),
        sessionPolicy(sessionPolicy),
        bufferBeforeChoice(bufferBeforeChoice),
        keepCrashesUntilChoice(keepCrashesUntilChoice),
        deviceProfile(deviceProfile),
        gpuWorkingSetGB(gpuWorkingSetGB) {}

  // Per-process sessions, no buffer, no kept crashes, no device profile.
  static const CollectionOptions standard;
};

inline const CollectionOptions CollectionOptions::standard{std::nullopt, SessionPolicy::perProcess(), false,
                                                           false, DeviceProfileMode::off};

// The sharing choice as stored: an object with the four booleans "usage", "diagnostics",
// "automaticUpdates", "hasChosen", written in that order.
Json preferencesToJson(const CollectionPreferences& preferences);
// All four members are required and must be JSON booleans (DecodingError otherwise); any order, other
// members ignored. No member has a default, so a partial object never half-applies.
CollectionPreferences preferencesFromJson(const Json& json);
// Compact text of preferencesToJson.
std::string encodePreferences(const CollectionPreferences& preferences);
// From stored bytes; text that is not JSON throws DecodingError::dataCorrupted.
CollectionPreferences decodePreferences(std::string_view text);

}  // namespace beaconry
