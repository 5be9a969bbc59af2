// ExportFrameStaging: preparation, per-frame staging and the receipt of movie and image exports.
#include "Export/ExportFrameStaging.h"

#include <set>

#include "Export/ExportOptions.h"
#include "Export/GIFExporter.h"
#include "Export/GIFFrameFeed.h"
#include "Export/TaskCancelled.h"
#include "Render/Compositor.h"

namespace zoetra {

ExportFrameStaging::ExportFrameStaging(const QByteArray& projectJSON, const FrameRenderer::Sources& sources,
                                       double scale)
    : start_(std::chrono::steady_clock::now()),
      renderer_(std::make_unique<FrameRenderer>(projectJSON, sources)) {
  frames_ = GIFFrameFeed::keptFrames(renderer_->project());
  if (frames_.empty())
    throw EngineError(EngineError::Kind::invalid, QString(), GIFExporter::everyFrameDropped);
  const ProjectSnapshot& snapshot = renderer_->snapshot();
  size_ = ExportOptions::size(QSize(int(snapshot.canvas.width), int(snapshot.canvas.height)), scale);
  staging_.assign(size_t(size_.width()) * size_t(size_.height()) * 4, 0);
}

const uint8_t* ExportFrameStaging::stage(size_t index, std::stop_token stop) {
  throwIfCancelled(stop);
  renderer_->render(frames_[index].time, stop);
  const FrameReadback& frame = renderer_->readback();
  if (!scaler_.scale(frame.bytes(), frame.width(), frame.height(), frame.bytesPerRow(), staging_.data(),
                     size_.width(), size_.height(), int64_t(size_.width()) * 4))
    throw EngineError(EngineError::Kind::invalid, QString(), QString());
  return staging_.data();
}

void ExportFrameStaging::handedOver(size_t index, const Progress& progress) const {
  if (progress) progress(ExportPhase::rendering(int64_t(index + 1), int64_t(frames_.size())));
}

ExportReceipt ExportFrameStaging::receipt(const QString& output, uint64_t bytes, int64_t loopCount) const {
  ExportReceipt receipt;
  receipt.output = output;
  receipt.width = size_.width();
  receipt.height = size_.height();
  receipt.frames = int64_t(frames_.size());
  std::set<int64_t> times;
  for (const ZtOutputFrame& frame : frames_) {
    times.insert(frame.time);
    receipt.delaysCs.push_back(frame.delay_cs);
  }
  receipt.uniqueFrames = int64_t(times.size());
  receipt.bytes = bytes;
  receipt.dither = QStringLiteral("none");
  receipt.loopCount = loopCount;
  receipt.msRender =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  receipt.engineVersion = QString::fromUtf8(zt_version());
  receipt.writtenFrames = int64_t(frames_.size());
  return receipt;
}

}  // namespace zoetra
