// GIFExporter: kept frames and distinct times, render and push, the sequence, the engine's finish.
#include "Export/GIFExporter.h"

#include <chrono>
#include <map>

#include "Engine/GIFEncoderSession.h"
#include "Export/GIFFrameFeed.h"
#include "Export/TaskCancelled.h"

namespace zoetra::GIFExporter {

namespace {

constexpr uint64_t memoryBudget = 67'108'864;

void report(const std::function<void(const ExportPhase&)>& progress, const ExportPhase& phase) {
  if (progress) progress(phase);
}

}  // namespace

ExportReceipt exportProject(const ExportParameters& parameters) {
  const auto& format = parameters.format;
  const auto& projectJSON = parameters.projectJSON;
  const auto& sources = parameters.sources;
  const auto& scale = parameters.scale;
  const auto& path = parameters.path;
  const auto& progress = parameters.progress;
  const auto& stop = parameters.stop;
  if (format != ExportFormat::gif) {
    throw EngineError(EngineError::Kind::invalid, QString(),
                      QStringLiteral("This computer can't write %1.").arg(title(format)));
  }
  FrameRenderer renderer(projectJSON, sources);
  const ProjectSnapshot& snapshot = renderer.snapshot();
  const std::vector<ZtOutputFrame> kept = GIFFrameFeed::keptFrames(renderer.project());
  if (kept.empty()) throw EngineError(EngineError::Kind::invalid, QString(), everyFrameDropped);

  // Each distinct time is rendered and pushed once, with the delay of its first kept frame; the
  // sequence then shows pushed images as often and as long as the output frames ask.
  std::map<int64_t, uint32_t> indexByTime;
  std::map<int64_t, uint16_t> delayByTime;
  for (const ZtOutputFrame& frame : kept) {
    indexByTime.emplace(frame.time, 0);
    delayByTime.emplace(frame.time, frame.delay_cs);
  }
  std::vector<int64_t> times;
  for (auto& [time, index] : indexByTime) {
    index = uint32_t(times.size());
    times.push_back(time);
  }

  const GIFFrameFeed::Size size =
      GIFFrameFeed::outputSize(snapshot.canvas.width, snapshot.canvas.height, scale);
  EncodeSettings settings = GIFFrameFeed::encodeSettings(snapshot, size);
  settings.memoryBudget = memoryBudget;
  GIFEncoderSession session(settings);

  const auto start = std::chrono::steady_clock::now();
  GIFFrameFeed::renderAndPush(
      renderer, session, size, scale < 1, times, [&](size_t k) { return delayByTime.at(times[k]); }, stop,
      [&](size_t done) { report(progress, ExportPhase::rendering(int64_t(done), int64_t(times.size()))); });
  const double msRender =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  std::vector<uint32_t> indices;
  std::vector<uint16_t> delays;
  for (const ZtOutputFrame& frame : kept) {
    indices.push_back(indexByTime.at(frame.time));
    delays.push_back(frame.delay_cs);
  }
  session.setSequence(indices, delays);
  throwIfCancelled(stop);
  {
    // A stop from here on reaches the engine, which stops and throws `cancelled`; the callback runs
    // on whichever thread asks for the stop, and cancel() is the one encoder call made for that.
    const std::stop_callback cancelEngine(stop, [&session] { session.cancel(); });
    session.finish(path, [&](EncodeStage stage, int64_t done, int64_t total) {
      report(progress, ExportPhase::encoding(stage, done, total));
    });
  }

  const ZtEncodeStats stats = session.stats();
  ExportReceipt receipt;
  receipt.output = path;
  receipt.width = size.width;
  receipt.height = size.height;
  receipt.frames = stats.frames;
  receipt.uniqueFrames = int64_t(times.size());
  receipt.bytes = stats.bytes;
  receipt.paletteSize = stats.palette_size;
  receipt.colors = snapshot.output.colors;
  receipt.dither = QString::fromLatin1(snapshot::rawValue(snapshot.output.dither).data(),
                                       qsizetype(snapshot::rawValue(snapshot.output.dither).size()));
  receipt.loopCount = snapshot.output.loopCount;
  for (const uint16_t delay : delays) receipt.delaysCs.push_back(delay);
  receipt.spilled = stats.spilled != 0;
  receipt.msRender = msRender;
  receipt.msAnalyze = double(stats.analyze_ns) / 1e6;
  receipt.msPalette = double(stats.palette_ns) / 1e6;
  receipt.msEncode = double(stats.compress_ns) / 1e6;
  receipt.msWrite = double(stats.write_ns) / 1e6;
  receipt.engineVersion = QString::fromUtf8(zt_version());
  receipt.writtenFrames = stats.written_frames;
  return receipt;
}

}  // namespace zoetra::GIFExporter
