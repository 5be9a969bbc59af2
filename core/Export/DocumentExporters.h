// DocumentExporters: the exporters and the size-estimate builder a document model hands its work
// to, as replaceable functions so the model's own steps can be tried without encoding.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "Export/ExportParameters.h"
#include "Export/ExportPhase.h"
#include "Export/ExportReceipt.h"
#include "Export/FrameRenderer.h"
#include "Export/PreviewQuantizer.h"

namespace zoetra {

// Every function runs on a worker thread, is called with its stop token and reports progress
// through a function that may be called from that thread. An empty field is the real one.
struct DocumentExporters {
  using Progress = std::function<void(const ExportPhase&)>;
  using Sources = FrameRenderer::Sources;

  // A written export, and the sentence to show after it when the search for a size left one.
  struct Outcome {
    ExportReceipt receipt;
    std::optional<QString> note;
  };

  // A sampled GIF of the project: what the preview quantises with and the size it predicts.
  struct Estimate {
    std::shared_ptr<PreviewQuantizer> session;
    uint64_t estimatedBytes = 0;
  };

  std::function<ExportReceipt(const ExportParameters& parameters)> gif;
  // A GIF searched to fit under `targetBytes`, at most the parameters' scale.
  std::function<Outcome(const ExportParameters& parameters, uint64_t targetBytes)> fitGIF;
  // The movie formats, and the animated-image and PNG-sequence formats.
  std::function<ExportReceipt(const ExportParameters&parameters)> movie, images;
  std::function<Estimate(const QByteArray& json, const Sources& sources, double scale, std::stop_token stop)>
      estimate;

  // Each empty field filled with the real exporter.
  DocumentExporters completed() const;

  // The export of the parameters' format: the fit-under-size search for a GIF with a target, else the
  // format's exporter. Throws what that exporter throws.
  Outcome run(const ExportParameters& parameters, std::optional<uint64_t> targetBytes) const;
};

}  // namespace zoetra
