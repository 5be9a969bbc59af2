// The application's settings store, chosen once per process, and the timeline height kept in it.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "Base/DefaultsStore.h"
#include "Base/Environment.h"

namespace zoetra::ZoetraDefaults {

// The file of a settings domain in the configuration folder: "com.virovadivirur.zoetra.json" for
// the standard domain (no suite), "<suite>.json" for a suite.
QString domainFile(const QString& configFolder, const std::optional<QString>& suite);

// Whether a suite name may name its own file: not empty, no "/" or NUL, not "." or "..", and not
// the bundle identifier (which would alias the standard domain).
bool isValidSuiteName(const QString& name);

// The suite that ZOETRA_DEFAULTS_SUITE selects in `environment`; nothing when it is unset, empty or
// refused, which means the standard domain.
std::optional<QString> suiteFor(const Environment& environment);

// The standard domain, where the SDK's and the update session's keys always live. Made once.
std::shared_ptr<DefaultsStore> standard();

// The store of the application's own keys: the ZOETRA_DEFAULTS_SUITE suite when the process
// environment names a valid one, else the standard domain (the same object as standard()). Chosen
// once, on first use; safe from any thread.
std::shared_ptr<DefaultsStore> store();

inline constexpr double kDefaultTimelineHeight = 236;
inline constexpr double kMinTimelineHeight = 180;
inline constexpr double kMaxTimelineHeight = 480;

// The timeline panel's height in points as read from `store`: a missing or zero value gives 236,
// anything else is held within 180...480 (a stored NaN gives 180).
double timelineHeight(const DefaultsStore& store);
// Stores the height unchanged: the limits apply when it is read back.
void setTimelineHeight(DefaultsStore& store, double height);

// The same on store().
double timelineHeight();
void setTimelineHeight(double height);

}  // namespace zoetra::ZoetraDefaults
