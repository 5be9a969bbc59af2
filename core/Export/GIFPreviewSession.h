// GIFPreviewSession: an engine GIF encoder primed with the middle of a project's output, for the
// size estimate and the GIF colour preview.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <utility>

#include "Export/FrameRenderer.h"
#include "Export/PreviewQuantizer.h"

namespace zoetra {

class GIFEncoderSession;

// Immutable after build except for the encoder's own state, which `quantize` reaches under the
// session's lock: the preview may quantise on the main thread while estimates are built elsewhere.
class GIFPreviewSession : public PreviewQuantizer {
 public:
  static constexpr size_t windowFrames = 16;

  // Renders at most 16 kept times from the middle of the output at the GIF output size for
  // `scale`, pushes each with a delay of 10 cs, and asks the engine for the size of the whole
  // output (every kept frame counted, shared times included). Runs on the calling thread. Throws
  // the renderer's and the engine's errors (no kept frame: EngineError `invalid` without a message)
  // and TaskCancelled for a stop before a frame. `beforeDecode` runs before each video frame is
  // decoded (FrameRenderer::setBeforeDecode) and may throw the same.
  static std::shared_ptr<GIFPreviewSession> build(const QByteArray& projectJSON,
                                                  const FrameRenderer::Sources& sources, double scale,
                                                  std::stop_token stop = {},
                                                  std::function<void()> beforeDecode = {});

  // The positions [first, end) of the sorted kept times that are sampled: the middle min(n, 16).
  static std::pair<size_t, size_t> sampleRange(size_t keptFrames);

  ~GIFPreviewSession() override;

  uint64_t estimatedBytes() const { return estimatedBytes_; }
  int width() const override { return width_; }
  int height() const override { return height_; }

  // The frame (width × height BGRA, rows bytesPerRow apart) in the GIF's colours, into `out`
  // (width × height × 4 packed bytes). False when the encoder refuses it: the preview then shows
  // the frame as drawn. Any thread.
  bool quantize(const uint8_t* bgra, int64_t bytesPerRow, std::span<uint8_t> out) override;

#ifdef ZT_TEST_HOOKS
  // For tests: the frame count the estimate was asked for.
  int64_t estimatedFrames() const { return estimatedFrames_; }
#endif

 private:
  GIFPreviewSession(uint64_t estimatedBytes, int width, int height,
                    std::unique_ptr<GIFEncoderSession> session, int64_t estimatedFrames);

  uint64_t estimatedBytes_;
  int width_;
  int height_;
  std::unique_ptr<GIFEncoderSession> session_;
  std::mutex lock_;
  int64_t estimatedFrames_;
};

}  // namespace zoetra
