// Choosing the settings domain and reading the timeline height.
#include "Base/ZoetraDefaults.h"

#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Base/FolderOps.h"
#include "Base/ZoetraPaths.h"

namespace zoetra::ZoetraDefaults {
namespace {

const QString kTimelineHeightKey = QStringLiteral("timelineHeight");

QString configFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

}  // namespace

QString domainFile(const QString& folder, const std::optional<QString>& suite) {
  const QString name = suite ? *suite : QLatin1String(ZoetraPaths::bundleIdentifier);
  return folders::joined(folder, name + QStringLiteral(".json"));
}

bool isValidSuiteName(const QString& name) {
  // domainFile() puts the name into a path as it stands, so a "/" would lead to a file in another
  // folder.
  return !name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(0)) && name != u"." &&
         name != u".." && name != QLatin1String(ZoetraPaths::bundleIdentifier);
}

std::optional<QString> suiteFor(const Environment& environment) {
  const QString suite = environmentValue(environment, QStringLiteral("ZOETRA_DEFAULTS_SUITE"));
  if (suite.isEmpty()) return std::nullopt;
  if (!isValidSuiteName(suite)) {
    qCWarning(lcPaths) << "Using the standard settings: the suite name is refused:" << suite;
    return std::nullopt;
  }
  return suite;
}

std::shared_ptr<DefaultsStore> standard() {
  // A function-local static: the first call makes the store, even when several threads arrive
  // together, and later calls share it.
  static const auto instance = std::make_shared<DefaultsStore>(domainFile(configFolder(), std::nullopt));
  return instance;
}

std::shared_ptr<DefaultsStore> store() {
  // The lambda runs once, so later changes to the environment have no effect. Without a suite it
  // hands out standard() itself, not a second store on the same file.
  static const std::shared_ptr<DefaultsStore> chosen = [] {
    const std::optional<QString> suite = suiteFor(processEnvironment());
    return suite ? std::make_shared<DefaultsStore>(domainFile(configFolder(), suite)) : standard();
  }();
  return chosen;
}

double timelineHeight(const DefaultsStore& store) {
  // A missing value becomes 0 here, so one test covers both missing and zero.
  const double stored = store.number(kTimelineHeightKey).value_or(0);
  if (stored == 0) return kDefaultTimelineHeight;
  // Must come before the clamp: comparisons with NaN are false, so std::clamp would hand the NaN
  // back.
  if (std::isnan(stored)) return kMinTimelineHeight;
  // 100 gives 180, 300 stays 300 and 600 gives 480; negative and infinite values end at the nearer
  // limit.
  return std::clamp(stored, kMinTimelineHeight, kMaxTimelineHeight);
}

// A stored 0 therefore reads back as the default of 236, not as the minimum.
void setTimelineHeight(DefaultsStore& store, double height) { store.setNumber(kTimelineHeightKey, height); }

double timelineHeight() { return timelineHeight(*store()); }

void setTimelineHeight(double height) { setTimelineHeight(*store(), height); }

}  // namespace zoetra::ZoetraDefaults
