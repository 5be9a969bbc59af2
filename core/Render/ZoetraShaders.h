// ZoetraShaders: the effects library (the kernel manifest in the resource bundle), loaded once per
// process, and the gate every animated decoration passes.
#pragma once

#include <QString>
#include <functional>
#include <mutex>
#include <optional>

#include "Render/ShaderLibrary.h"

namespace zoetra::ZoetraShaders {

// The manifest naming every kernel entry point compiled into the library, in the bundle's "Shaders".
inline constexpr char libraryFileName[] = "effects.json";

// The effect entries the decorations need; a manifest without all four counts as no library.
inline constexpr const char* effectEntries[] = {"zoetraCheckerboard", "zoetraScan", "zoetraSpray",
                                                "zoetraDropGlow"};

// Written once to the log when the library cannot be had.
inline constexpr char unavailableMessage[] = "Zoetra shaders: library unavailable; using Qt fallbacks";

// The manifest's absolute path when the bundle holds it, else none.
std::optional<QString> libraryURL();

// One load attempt, kept for the life of the loader, a miss included. Thread-safe: concurrent first
// uses load once. The process's loader lives behind the functions below; tests make their own.
class LibraryLoader {
 public:
  using Path = std::function<std::optional<QString>()>;
  using Log = std::function<void(const char* line)>;

  LibraryLoader(Path path, Log log) : path_(std::move(path)), log_(std::move(log)) {}

  // When set before the first load, loading is skipped (and logged as unavailable).
  void setDisabledForTesting(bool disabled);
  // The library when the manifest reads and names all four effect entries.
  const std::optional<ShaderLibrary>& library();

 private:
  Path path_;
  Log log_;
  std::mutex lock_;
  bool tried_ = false;
  bool disabled_ = false;
  std::optional<ShaderLibrary> library_;
};

// The process's loader: the bundle's manifest, the log line to stderr.
LibraryLoader& processLoader();
const std::optional<ShaderLibrary>& library();
bool isAvailable();

// Whether a moving effect draws: the library is there, motion is not reduced and the window rate
// is above 0. Otherwise each effect shows its fallback.
constexpr bool animatedGate(bool available, bool reduceMotion, double rate) {
  return available && !reduceMotion && rate > 0;
}

// The effects' clock: seconds since 2001-01-01 00:00 UTC, modulo 1000, from milliseconds since
// the Unix epoch.
double effectTime(qint64 unixMilliseconds);

}  // namespace zoetra::ZoetraShaders
