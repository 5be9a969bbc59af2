// MovieExporter: staged frames flattened and handed to the movie writer.
#include "Export/MovieExporter.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "Export/ExportFrameStaging.h"
#include "Export/MovieWriter.h"
#include "Render/TextRasterizer.h"

namespace zoetra::MovieExporter {

namespace {

EngineError invalid(const QString& message) {
  return EngineError(EngineError::Kind::invalid, QString(), message);
}

// The movie's writer: libx264 in MP4, libx265 in QuickTime, on a centisecond timeline.
MovieWriter::Params movieParams(ExportFormat format, QSize size, double fps, const QString& path) {
  MovieWriter::Params params;
  params.path = path;
  params.partialSuffix = QStringLiteral(".") + fileExtension(format);
  params.muxer = format == ExportFormat::hevc ? "mov" : "mp4";
  params.codec = format == ExportFormat::hevc ? "libx265" : "libx264";
  params.size = size;
  params.fps = fps;
  return params;
}

// Whether every one of `count` BGRA pixels has an alpha of 255.
bool allOpaque(const uint8_t* bgra, size_t count) {
  // Whole pixels ANDed together, so that the loop runs a vector of them per step; the alpha byte of
  // the result is 255 only if every pixel's is.
  uint32_t together = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) {
    uint32_t pixel;
    std::memcpy(&pixel, bgra + 4 * i, sizeof pixel);
    together &= pixel;
  }
  uint8_t bytes[4];
  std::memcpy(bytes, &together, sizeof bytes);
  return bytes[3] == 255;
}

}  // namespace

void flattenRow(uint8_t* row, int count, QStringView background) {
  const std::array<float, 4> colour = TextRasterizer::rgba(background);
  const int blue = int(colour[2] * 255), green = int(colour[1] * 255), red = int(colour[0] * 255);
  for (int x = 0; x < count; ++x) {
    uint8_t* p = row + 4 * x;
    if (p[3] == 255) continue;
    const int m = 255 - p[3];
    p[0] = uint8_t(std::min(255, p[0] + (blue * m + 127) / 255));
    p[1] = uint8_t(std::min(255, p[1] + (green * m + 127) / 255));
    p[2] = uint8_t(std::min(255, p[2] + (red * m + 127) / 255));
    p[3] = 255;
  }
}

ExportReceipt exportProject(const ExportParameters& parameters) {
  const auto& format = parameters.format;
  const auto& projectJSON = parameters.projectJSON;
  const auto& sources = parameters.sources;
  const auto& scale = parameters.scale;
  const auto& path = parameters.path;
  const auto& progress = parameters.progress;
  const auto& stop = parameters.stop;
  ExportFrameStaging staging(projectJSON, sources, scale);
  if (ExportFormats::unwritableReason(format))
    throw invalid(QStringLiteral("This computer can't write %1.").arg(title(format)));
  if (!isMovie(format)) throw invalid(QStringLiteral("This computer can't write %1.").arg(title(format)));
  const ProjectSnapshot& snapshot = staging.renderer().snapshot();
  const double fps = double(snapshot.output.fpsNum) / double(std::max<int64_t>(snapshot.output.fpsDen, 1));
  const QSize size = staging.size();
  std::optional<MovieWriter> writer;
  try {
    writer.emplace(movieParams(format, size, fps > 0 ? fps : 10, path));
  } catch (const MovieWriter::CodecMissing&) {
    throw invalid(QStringLiteral("This computer can't write %1.").arg(title(format)));
  }
  const size_t bytes = size_t(size.width()) * size_t(size.height()) * 4;
  std::vector<uint8_t> opaque;
  int64_t t = 0;
  for (size_t i = 0; i < staging.frames().size(); ++i) {
    const uint8_t* staged = staging.stage(i, stop);
    // A frame over an opaque background (the usual case) has nothing to flatten: it goes to the
    // writer as it was staged, without a copy.
    if (!allOpaque(staged, bytes / 4)) {
      opaque.assign(staged, staged + bytes);
      for (int y = 0; y < size.height(); ++y)
        flattenRow(opaque.data() + size_t(y) * size_t(size.width()) * 4, size.width(),
                   snapshot.canvas.background);
      staged = opaque.data();
    }
    const int delay = staging.frames()[i].delay_cs;
    writer->append(staged, std::ptrdiff_t{size.width()} * 4, t, delay);
    t += delay;
    staging.handedOver(i, progress);
  }
  writer->finish();
  return staging.receipt(path, uint64_t(std::max<qint64>(QFileInfo(path).size(), 0)), 1);
}

}  // namespace zoetra::MovieExporter
