// ZoetraFontRegistry: registers the bundle's font files for the process and answers which faces,
// by PostScript name, can be made.
#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

namespace zoetra {

// One registry over one fonts folder. All state sits behind one lock: registration runs once,
// while the lock is held, and availability answers are kept per name for the registry's life.
// Thread-safe; faces it registers are seen by every later font lookup of the process.
class FontRegistry {
 public:
  struct Report {
    QStringList registered;  // file names registered, or registered before
    QStringList failed;      // file names that did not register
    bool bundleFound = false;
    bool operator==(const Report&) const = default;
  };

  // Where a face comes from: the family and weight that make it through QFont.
  struct Face {
    QString family;
    int weight = 400;  // OpenType scale
  };

  // Gives the fonts folder (none: the bundle has none); asked once, at registration.
  using FontsFolder = std::function<std::optional<QString>()>;
  explicit FontRegistry(FontsFolder folder) : folder_(std::move(folder)) {}

  // Registers every .ttf and .otf file under the folder (any depth, any case of the extension)
  // the first time; later calls return the same report. A missing folder or a failed file writes
  // one line to stderr, once.
  Report registerBundledFonts();

  // Whether a face of that PostScript name can be made: one of the files registered here, or a
  // face installed on the system. Kept per name; a name asked before registration keeps its answer.
  bool isAvailable(const QString& postScriptName);
  // The face for a PostScript name when it is available.
  std::optional<Face> face(const QString& postScriptName);

 private:
  std::optional<Face> lookUp(const QString& postScriptName) const;

  FontsFolder folder_;
  std::mutex lock_;
  std::optional<Report> report_;
  QHash<QString, Face> registeredFaces_;
  QHash<QString, std::optional<Face>> availability_;
};

namespace ZoetraFontRegistry {

using Report = FontRegistry::Report;
// The process's registry, over the process's bundle's "Fonts" folder.
FontRegistry& shared();
Report registerBundledFonts();
bool isAvailable(const QString& postScriptName);

}  // namespace ZoetraFontRegistry

}  // namespace zoetra
