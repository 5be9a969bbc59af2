// ExportOptions: what to export (format, scale, optional size target) and the output-size rule.
#pragma once

#include <QSize>
#include <cstdint>
#include <optional>

#include "Export/ExportFormat.h"

namespace zoetra {

// A plain value compared field by field.
struct ExportOptions {
  ExportFormat format = ExportFormat::gif;
  double scale = 1.0;                   // relative to the canvas; used clamped to 0.05 ... 1
  std::optional<uint64_t> targetBytes;  // fit a GIF under this many bytes; none: no target

  // The output size of a canvas at a scale: even and at least 2 in each direction, as the movie
  // encoders' 4:2:0 sampling needs. A scale below 0.05 or not a number counts as 0.05, one above 1
  // as 1.
  static QSize size(QSize canvas, double scale);

  friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

}  // namespace zoetra
