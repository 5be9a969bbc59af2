// ZoetraShaders: finding and loading the effects library once, and the effects' clock.
#include "Render/ZoetraShaders.h"

#include <QFileInfo>
#include <cmath>
#include <cstdio>

#include "Resources/ZoetraResources.h"

namespace zoetra::ZoetraShaders {

// Resolves the effects manifest inside the bundle's Shaders folder, loads it at most once through
// a locked loader, and computes the effects' clock. The process's loader takes libraryURL() as its
// path source, so the first library() or isAvailable() call does the lookup and the load, and
// later calls return the stored result.
std::optional<QString> libraryURL() {
  const std::optional<QString> shaders = ZoetraResources::directory(QStringLiteral("Shaders"));
  if (!shaders) return std::nullopt;
  const QString file = *shaders + QLatin1Char('/') + QLatin1String(libraryFileName);
  if (!QFileInfo(file).isFile()) return std::nullopt;
  return file;
}

void LibraryLoader::setDisabledForTesting(bool disabled) {
  std::lock_guard guard(lock_);
  disabled_ = disabled;
}

const std::optional<ShaderLibrary>& LibraryLoader::library() {
  std::lock_guard guard(lock_);
  if (tried_) return library_;
  tried_ = true;
  if (!disabled_) {
    if (const std::optional<QString> path = path_()) {
      std::optional<ShaderLibrary> loaded = ShaderLibrary::load(*path);
      bool complete = loaded.has_value();
      // The && stops before has() when the load failed, so an empty optional is not dereferenced;
      // one absent entry rejects the whole library.
      for (const char* entry : effectEntries) complete = complete && loaded->has(entry);
      if (complete) library_ = std::move(loaded);
    }
  }
  if (!library_ && log_) log_(unavailableMessage);
  return library_;
}

LibraryLoader& processLoader() {
  static LibraryLoader loader(&libraryURL, [](const char* line) { std::fprintf(stderr, "%s\n", line); });
  return loader;
}

const std::optional<ShaderLibrary>& library() { return processLoader().library(); }

bool isAvailable() { return library().has_value(); }

double effectTime(qint64 unixMilliseconds) {
  // 2001-01-01T00:00:00Z in Unix seconds.
  constexpr qint64 referenceMilliseconds = 978307200000LL;
  constexpr qint64 period = 1000 * 1000;
  qint64 since = (unixMilliseconds - referenceMilliseconds) % period;
  // The remainder of a negative number is negative in C++, so times before 2001 are shifted up:
  // one second before the reference gives -1000, then 999000, and returns 999.0.
  if (since < 0) since += period;
  return static_cast<double>(since) / 1000.0;
}

}  // namespace zoetra::ZoetraShaders
