// ZoetraResources: finds the application's resource bundle once and hands out folders inside it.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

namespace zoetra {

// One bundle lookup: probes its places in order for a folder named ZoetraResources::bundleName and
// remembers the answer, a miss included, for its whole life. Thread-safe: concurrent first uses
// probe once. The process's lookup lives behind ZoetraResources; tests make their own with their
// own places.
class BundleLookup {
 public:
  // Gives the folders to probe, first match wins. Called at most once per lookup.
  using Places = std::function<QStringList()>;

  explicit BundleLookup(Places places) : places_(std::move(places)) {}

  // The bundle folder's absolute path, or none when no place holds the bundle.
  std::optional<QString> bundle();
  // The absolute path of `name` (may contain slashes) inside the bundle when something exists
  // there; none when it does not or when there is no bundle.
  std::optional<QString> directory(const QString& name);

 private:
  Places places_;
  std::mutex lock_;
  // Outer empty: not looked up yet; inner empty: looked up and not found.
  std::optional<std::optional<QString>> cached_;
};

namespace ZoetraResources {

inline constexpr char bundleName[] = "Zoetra_ZoetraCore.bundle";

// The places the application's bundle may sit, in probing order: the executable's folder/../share/
// zoetra, the executable's folder, the folder of the module holding this library, that folder/../
// share/zoetra, its parent, and the executable folder's parent. A place that cannot be worked out
// (no executable path, no module path) is left out.
QStringList defaultPlaces();

// The process's bundle, located on first use from defaultPlaces() and cached; safe from any thread.
std::optional<QString> bundle();
// A folder (or file) inside the process's bundle; see BundleLookup::directory.
std::optional<QString> directory(const QString& name);

}  // namespace ZoetraResources

}  // namespace zoetra
