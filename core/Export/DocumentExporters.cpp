// DocumentExporters: the real exporters behind a document's export and size estimate, and the choice
// of one by format.
#include "Export/DocumentExporters.h"

#include "Base/PlaybackGate.h"
#include "Engine/EngineError.h"
#include "Export/GIFExporter.h"
#include "Export/GIFPreviewSession.h"
#include "Export/ImageSequenceExporter.h"
#include "Export/MovieExporter.h"
#include "Export/TargetSizeSolver.h"
#include "Export/TaskCancelled.h"

namespace zoetra {

DocumentExporters DocumentExporters::completed() const {
  DocumentExporters exporters = *this;
  if (!exporters.gif) exporters.gif = &GIFExporter::exportProject;
  if (!exporters.fitGIF)
    exporters.fitGIF = [](const ExportParameters& parameters, uint64_t targetBytes) {
      TargetSizeSolver::Result result = TargetSizeSolver::solve(parameters, targetBytes, std::nullopt);
      return Outcome{std::move(result.receipt), std::move(result.message)};
    };
  if (!exporters.movie) exporters.movie = &MovieExporter::exportProject;
  if (!exporters.images)
    exporters.images = [](const ExportParameters& parameters) {
      return ImageSequenceExporter::exportProject(parameters);
    };
  if (!exporters.estimate)
    exporters.estimate = [](const QByteArray& json, const Sources& sources, double scale,
                            std::stop_token stop) {
      // An estimate is not waited for: its decoding stands aside, between frames, while a preview
      // plays or is scrubbed. An export never does.
      auto standAside = [stop] {
        PlaybackGate::waitUntilIdle(stop);
        throwIfCancelled(stop);
      };
      std::shared_ptr<GIFPreviewSession> session =
          GIFPreviewSession::build(json, sources, scale, stop, std::move(standAside));
      const uint64_t bytes = session->estimatedBytes();
      return Estimate{std::move(session), bytes};
    };
  return exporters;
}

DocumentExporters::Outcome DocumentExporters::run(const ExportParameters& parameters,
                                                  std::optional<uint64_t> targetBytes) const {
  switch (parameters.format) {
    case ExportFormat::gif:
      if (targetBytes) return fitGIF(parameters, *targetBytes);
      return Outcome{gif(parameters), std::nullopt};
    case ExportFormat::mp4:
    case ExportFormat::hevc:
    case ExportFormat::hevcAlpha:
      return Outcome{movie(parameters), std::nullopt};
    case ExportFormat::apng:
    case ExportFormat::pngSequence:
    case ExportFormat::webp:
      return Outcome{images(parameters), std::nullopt};
  }
  throw EngineError(EngineError::Kind::invalid, QString(), QString());
}

}  // namespace zoetra
