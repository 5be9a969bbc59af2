// ExportRequest: what one export is asked to write, and what its events report about why.
#pragma once

#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>

#include "Export/ExportOptions.h"

namespace zoetra {

// Every field has an initializer so that a request may name only the fields it sets.
struct ExportRequest {
  // A file, or a folder for a PNG sequence.
  QUrl destination = {};
  ExportOptions options = {};
  // The id of the preset the options came from, if any.
  std::optional<QString> preset = {};
  // The file goes onto the clipboard once written.
  bool toClipboard = false;
  // What asked for it ("sheet", "create", "clipboard", "batch"); for the events only.
  QString trigger = {};
  // How many exports the batch it belongs to has; 1 for a single export. For the events only.
  std::int64_t batchSize = 1;
};

}  // namespace zoetra
