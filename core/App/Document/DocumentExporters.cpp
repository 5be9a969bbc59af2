// DocumentExporters: the real exporters behind a document's export and size estimate.
#include "App/Document/DocumentExporters.h"

#include "Engine/EngineError.h"
#include "Export/GIFExporter.h"
#include "Export/GIFPreviewSession.h"
#include "Export/ImageSequenceExporter.h"
#include "Export/MovieExporter.h"
#include "Export/TargetSizeSolver.h"

namespace zoetra {

DocumentExporters DocumentExporters::completed() const {
  DocumentExporters exporters = *this;
  if (!exporters.gif) exporters.gif = &GIFExporter::exportProject;
  if (!exporters.fitGIF)
    exporters.fitGIF = [](const QByteArray& json, const Sources& sources, uint64_t targetBytes, double scale,
                          const QString& path, const Progress& progress, std::stop_token stop) {
      TargetSizeSolver::Result result =
          TargetSizeSolver::solve(json, sources, targetBytes, scale, std::nullopt, path, progress, stop);
      return Outcome{std::move(result.receipt), std::move(result.message)};
    };
  if (!exporters.movie) exporters.movie = &MovieExporter::exportProject;
  if (!exporters.images)
    exporters.images = [](ExportFormat format, const QByteArray& json, const Sources& sources, double scale,
                          const QString& path, const Progress& progress, std::stop_token stop) {
      return ImageSequenceExporter::exportProject(format, json, sources, scale, path, progress, stop);
    };
  if (!exporters.estimate)
    exporters.estimate = [](const QByteArray& json, const Sources& sources, double scale,
                            std::stop_token stop) {
      std::shared_ptr<GIFPreviewSession> session = GIFPreviewSession::build(json, sources, scale, stop);
      const uint64_t bytes = session->estimatedBytes();
      return Estimate{std::move(session), bytes};
    };
  return exporters;
}

DocumentExporters::Outcome DocumentExporters::run(ExportFormat format, std::optional<uint64_t> targetBytes,
                                                  const QByteArray& json, const Sources& sources,
                                                  double scale, const QString& path, const Progress& progress,
                                                  std::stop_token stop) const {
  switch (format) {
    case ExportFormat::gif:
      if (targetBytes) return fitGIF(json, sources, *targetBytes, scale, path, progress, stop);
      return Outcome{gif(json, sources, path, scale, progress, stop), std::nullopt};
    case ExportFormat::mp4:
    case ExportFormat::hevc:
    case ExportFormat::hevcAlpha:
      return Outcome{movie(format, json, sources, scale, path, progress, stop), std::nullopt};
    case ExportFormat::apng:
    case ExportFormat::pngSequence:
    case ExportFormat::webp:
      return Outcome{images(format, json, sources, scale, path, progress, stop), std::nullopt};
  }
  throw EngineError(EngineError::Kind::invalid, QString(), QString());
}

}  // namespace zoetra
