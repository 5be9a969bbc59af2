// ExportParameters: what every exporter is handed for one export.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <stop_token>

#include "Export/ExportFormat.h"
#include "Export/ExportPhase.h"
#include "Export/FrameRenderer.h"

namespace zoetra {

// A plain value: copies are independent, so a search can vary the project and the scale of its own.
// Every field has a default, so callers name only what they set. Exporters name the fields they use as
// references rather than one structured binding: clang 14 cannot capture a binding in a lambda.
struct ExportParameters {
  // The kind of file to write; an exporter refuses a format it does not write.
  ExportFormat format = ExportFormat::gif;
  QByteArray projectJSON{};
  FrameRenderer::Sources sources{};
  // Of the canvas size (1: the canvas itself).
  double scale = 1;
  // The file written, or the folder of a PNG sequence.
  QString path{};
  // Called from the exporting thread; may be empty.
  std::function<void(const ExportPhase&)> progress{};
  std::stop_token stop{};
};

}  // namespace zoetra
