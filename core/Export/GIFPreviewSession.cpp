// GIFPreviewSession: the sampled window, the estimate and quantising under the lock.
#include "Export/GIFPreviewSession.h"

#include <algorithm>

#include "Engine/GIFEncoderSession.h"
#include "Export/GIFFrameFeed.h"

namespace zoetra {

// Primes an encoder with a sample of the output and keeps it for colour previews. The build
// renders and pushes the sample, asks for the estimate and hands the encoder to the new session;
// its renderer ends with the build. After that, quantising touches only the encoder, one call at a
// time.
GIFPreviewSession::GIFPreviewSession(uint64_t estimatedBytes, int width, int height,
                                     std::unique_ptr<GIFEncoderSession> session, int64_t estimatedFrames)
    : estimatedBytes_(estimatedBytes),
      width_(width),
      height_(height),
      session_(std::move(session)),
      estimatedFrames_(estimatedFrames) {}

GIFPreviewSession::~GIFPreviewSession() = default;

// With 100 kept frames the range is [42, 58); with 5 it is [0, 5), and with none it is empty.
std::pair<size_t, size_t> GIFPreviewSession::sampleRange(size_t keptFrames) {
  const size_t count = std::min(keptFrames, windowFrames);
  const size_t first = (keptFrames - count) / 2;
  return {first, first + count};
}

std::shared_ptr<GIFPreviewSession> GIFPreviewSession::build(const QByteArray& projectJSON,
                                                            const FrameRenderer::Sources& sources,
                                                            double scale, std::stop_token stop,
                                                            std::function<void()> beforeDecode) {
  FrameRenderer renderer(projectJSON, sources);
  // Set before the first render, since only readers made afterwards receive it.
  renderer.setBeforeDecode(std::move(beforeDecode));
  const std::vector<ZtOutputFrame> kept = GIFFrameFeed::keptFrames(renderer.project());
  if (kept.empty()) throw EngineError(EngineError::Kind::invalid, QString(), QString());

  const ProjectSnapshot& snapshot = renderer.snapshot();
  const GIFFrameFeed::Size size =
      GIFFrameFeed::outputSize(snapshot.canvas.width, snapshot.canvas.height, scale);
  EncodeSettings settings = GIFFrameFeed::encodeSettings(snapshot, size);
  auto session = std::make_unique<GIFEncoderSession>(settings);

  // Equal times are not merged: the sample is the middle of the output as it plays.
  std::vector<int64_t> times;
  for (const ZtOutputFrame& frame : kept) times.push_back(frame.time);
  // Ascending order lets the renderer keep its video readers, and the sample range counts
  // positions in this order.
  std::sort(times.begin(), times.end());
  const auto [first, end] = sampleRange(times.size());
  const std::vector<int64_t> sample(times.begin() + std::ptrdiff_t(first),
                                    times.begin() + std::ptrdiff_t(end));
  GIFFrameFeed::renderAndPush(renderer, *session, size, scale < 1, sample,
                              [](size_t) { return uint16_t(10); }, stop, {});
  const int64_t total = int64_t(kept.size());
  // Asked after the pushes, and for all kept frames: 100 kept frames give a total of 100 although
  // 16 were pushed.
  const uint64_t estimate = session->estimate(total);
  // The constructor is private, so make_shared could not reach it.
  return std::shared_ptr<GIFPreviewSession>(
      new GIFPreviewSession(estimate, size.width, size.height, std::move(session), total));
}

bool GIFPreviewSession::quantize(const uint8_t* bgra, int64_t bytesPerRow, std::span<uint8_t> out) {
  // Held for the whole call, because quantising uses the encoder's own state.
  std::lock_guard guard(lock_);
  try {
    session_->quantizePreview(bgra, bytesPerRow, out);
    return true;
  } catch (const EngineError&) {
    // The caller shows the unquantized frame for this one; the preview stays a preview.
    return false;
  }
}

}  // namespace zoetra
