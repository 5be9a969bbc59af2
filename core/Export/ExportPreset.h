// ExportPreset: a named export target with size, dimension and frame-rate limits, and the
// "Presets.json" file in the data folder that keeps the user's list.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "Export/ExportFormat.h"

namespace zoetra {

// A plain value compared field by field.
struct ExportPreset {
  QString id;
  QString name;
  ExportFormat format = ExportFormat::gif;
  std::optional<uint64_t> maxBytes;
  std::optional<int64_t> maxWidth;
  std::optional<int64_t> maxHeight;
  std::optional<int64_t> maxFPS;
  QString notes;
  bool verified = false;
  std::optional<QString> lastChecked;

  // The scale (at most 1) that keeps a canvas of that size within maxWidth and maxHeight; a side of
  // 0 or less counts as 1.
  double scale(QSize canvas) const;

  // The six built-in presets, in the order they are listed.
  static const std::vector<ExportPreset>& defaults();

  friend bool operator==(const ExportPreset&, const ExportPreset&) = default;
};

// Covers every field, so presets can key QSet and QHash.
size_t qHash(const ExportPreset& preset, size_t seed = 0);

namespace ExportPresets {

inline constexpr char fileName[] = "Presets.json";
// Where an undecodable file is moved before the defaults replace it.
inline constexpr char backupFileName[] = "Presets.json.bak";

// "Presets.json" in the data folder, which is created first.
QString file();

// An array of preset objects. Required: "id", "name", "format" (a format's raw value), "notes",
// "verified"; "maxBytes" (unsigned 64-bit), "maxWidth", "maxHeight", "maxFPS" (64-bit) and
// "lastChecked" may be missing or null. Integers must be written as JSON integers; unknown keys are
// ignored. Any fault refuses the whole file: std::system_error of FileError::corruptData.
std::vector<ExportPreset> decode(const QByteArray& json);
// Indented, keys sorted, optional fields that are none left out.
QByteArray encode(const std::vector<ExportPreset>& presets);

// The file's presets. A missing file, or one holding no preset, is replaced by the defaults; a file
// that cannot be decoded is first moved to "Presets.json.bak" so the user's edits are not lost; a
// file that cannot be read is left alone. In every such case the defaults are returned. A failed
// write is noted as "presets.save" from the main thread's event loop, after this returns. Never
// throws; any thread.
std::vector<ExportPreset> load();
// Replaces the file atomically. Throws std::system_error; any thread.
void save(const std::vector<ExportPreset>& presets);
void restoreDefaults();

using Failure = std::function<void(const std::exception& error)>;

// The question asked before the defaults replace the file. `action` runs on the main thread when
// the person confirms: it notes the command, writes the defaults and publishes them in the shared
// store; a failed write is noted as "presets.restore" and handed to `failed`, changing nothing.
struct RestoreConfirmation {
  QString title;
  QString message;
  QString confirm;
  std::function<void()> action;
};
RestoreConfirmation restoreConfirmation(Failure failed);

}  // namespace ExportPresets

}  // namespace zoetra
