// ExportFrameStaging: the steps the movie and image-sequence exporters share: the frames to export,
// the output size, each frame rendered and staged at that size, progress, and the receipt.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "Export/ExportPhase.h"
#include "Export/ExportReceipt.h"
#include "Export/ExportScaler.h"
#include "Export/FrameRenderer.h"

namespace zoetra {

// One per export, used by its one thread.
class ExportFrameStaging {
 public:
  using Progress = std::function<void(const ExportPhase&)>;

  // The renderer, the kept frames (every one dropped: EngineError `invalid` with the sentence), the
  // output size of the movie and image rule, one zero-filled staging buffer. Starts the clock.
  ExportFrameStaging(const QByteArray& projectJSON, const FrameRenderer::Sources& sources, double scale);

  FrameRenderer& renderer() { return *renderer_; }
  const std::vector<ZtOutputFrame>& frames() const { return frames_; }
  QSize size() const { return size_; }

  // Frame `index`: a stop check (TaskCancelled), its render, then its rows copied or scaled into
  // the staging buffer, which it answers (rows packed, width × 4 bytes).
  const uint8_t* stage(size_t index, std::stop_token stop);
  // After frame `index` went to its writer.
  void handedOver(size_t index, const Progress& progress) const;

  // The receipt of a finished export written to `output` (`bytes` long).
  ExportReceipt receipt(const QString& output, uint64_t bytes, int64_t loopCount) const;

 private:
  std::chrono::steady_clock::time_point start_;
  std::unique_ptr<FrameRenderer> renderer_;
  std::vector<ZtOutputFrame> frames_;
  QSize size_;
  std::vector<uint8_t> staging_;
  ExportScaler scaler_;
};

}  // namespace zoetra
