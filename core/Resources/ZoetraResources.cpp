// ZoetraResources: the bundle lookup, its cached answer and the places it probes.
#include "Resources/ZoetraResources.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>

namespace zoetra {

namespace {

// The folder of a file path, made absolute and free of "..", or empty for an empty path.
QString folderOf(const QString& file) {
  if (file.isEmpty()) return QString();
  const QFileInfo info(file);
  const QString canonical = info.canonicalFilePath();
  return QFileInfo(canonical.isEmpty() ? info.absoluteFilePath() : canonical).absolutePath();
}

// Read from /proc rather than QCoreApplication: the render device may be made before any
// application object exists (benchmarks, command-line tools).
QString executableFolder() { return folderOf(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()); }

// The file this library was linked into: the executable itself when it is linked statically.
QString moduleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ZoetraResources::defaultPlaces), &info) == 0 || !info.dli_fname)
    return QString();
  return folderOf(QString::fromLocal8Bit(info.dli_fname));
}

QString joined(const QString& folder, const char* relative) {
  return QDir::cleanPath(folder + QLatin1Char('/') + QLatin1String(relative));
}

std::optional<QString> locate(const QStringList& places) {
  for (const QString& place : places) {
    if (place.isEmpty()) continue;
    const QFileInfo candidate(QDir(place).filePath(QLatin1String(ZoetraResources::bundleName)));
    if (candidate.isDir() && candidate.isReadable()) return candidate.absoluteFilePath();
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> BundleLookup::bundle() {
  std::lock_guard guard(lock_);
  if (!cached_) cached_ = locate(places_ ? places_() : QStringList());
  return *cached_;
}

std::optional<QString> BundleLookup::directory(const QString& name) {
  const std::optional<QString> root = bundle();
  if (!root) return std::nullopt;
  const QString path = QDir::cleanPath(*root + QLatin1Char('/') + name);
  // ".." in a name must not lead out of the bundle.
  if (!path.startsWith(*root + QLatin1Char('/')) || !QFileInfo::exists(path)) return std::nullopt;
  return path;
}

namespace ZoetraResources {

QStringList defaultPlaces() {
  const QString executable = executableFolder();
  const QString module = moduleFolder();
  QStringList places;
  const auto add = [&places](const QString& folder, const char* relative) {
    if (!folder.isEmpty()) places << (relative ? joined(folder, relative) : folder);
  };
  add(executable, "../share/zoetra");
  add(executable, nullptr);
  add(module, nullptr);
  add(module, "../share/zoetra");
  add(module, "..");
  add(executable, "..");
  return places;
}

namespace {

BundleLookup& processLookup() {
  static BundleLookup lookup(&defaultPlaces);
  return lookup;
}

}  // namespace

std::optional<QString> bundle() { return processLookup().bundle(); }

std::optional<QString> directory(const QString& name) { return processLookup().directory(name); }

}  // namespace ZoetraResources

}  // namespace zoetra
