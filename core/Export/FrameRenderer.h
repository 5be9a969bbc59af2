// FrameRenderer: one output frame of a project rendered off screen into a canvas-size BGRA buffer.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Engine/EngineProject.h"
#include "Engine/ProjectSnapshot.h"
#include "Media/ExportSourceInfo.h"
#include "zoetra_engine.h"

namespace zoetra {

class Compositor;
class FrameReadback;
class RenderDevice;
class VideoExportReader;

// Works on its own copy of everything that changes between frames (engine project, snapshot,
// compositor, readback, video readers); only the render device and the texture caches are shared
// with the preview and other renderers. No lock: one thread at a time calls render, one call at a
// time. Times may come in any order; ascending ones are cheap, a step back restarts a reader.
class FrameRenderer {
 public:
  // Media sources by asset index.
  using Sources = std::map<uint32_t, ExportSourceInfo>;

  // The pixel size a video source is decoded at for a layer.
  struct Need {
    double width = 0;
    double height = 0;
  };

  // Throws EngineError (loading or saving), SnapshotDecodeError, and RenderDevice::Failure: the shared
  // device's own failure, or pipeline("readback") when the canvas-size target cannot be had.
  FrameRenderer(const QByteArray& projectJSON, Sources sources);
  ~FrameRenderer();
  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;

  // Renders the frame at `time` (flicks) into readback() on the calling thread. Throws what making
  // a video reader throws (VideoExportReader::Failure, std::system_error), MediaAssetError
  // (unreadable) when an image or animation among the sources does not decode, and TaskCancelled
  // when `stop` is requested before a video frame is read (frames without video always finish).
  // Layers without a source or a video frame are left out; the frame still renders.
  void render(int64_t time, std::stop_token stop = {});

  // Handed to each video reader made from now on (VideoExportReader::setBeforeDecode).
  void setBeforeDecode(std::function<void()> beforeDecode) { beforeDecode_ = std::move(beforeDecode); }

  const EngineProject& project() const { return *project_; }
  const ProjectSnapshot& snapshot() const { return snapshot_; }
  // The last rendered frame: BGRA, premultiplied, sRGB, rows width × 4 bytes.
  const FrameReadback& readback() const { return *readback_; }

  // The clip's id, or "track:clip" when either index is out of range.
  static QString clipKey(const ProjectSnapshot& snapshot, const ZtLayer& layer);
  // The size at which the whole source covers the layer on the canvas, the current motion zoom
  // taken out and the peak zoom with at least 1.5× headroom put in.
  static Need decodeNeed(const ProjectSnapshot& snapshot, const ZtLayer& layer);
  // The largest scale factor the clip's enabled motion animations can reach together.
  static double peakMotionScale(const std::vector<snapshot::Animation>& animations);

#ifdef ZT_TEST_HOOKS
  // For tests: video readers made so far.
  int readersMade() const { return readersMade_; }
#endif

 private:
  struct Reader {
    std::unique_ptr<VideoExportReader> reader;
    int64_t last = 0;
  };

  // An image or animation layer whose asset is among the sources.
  bool isImageWithSource(const ZtLayer& layer) const;

  std::unique_ptr<EngineProject> project_;
  ProjectSnapshot snapshot_;
  Sources sources_;
  std::shared_ptr<const RenderDevice> device_;
  std::unique_ptr<Compositor> compositor_;
  std::unique_ptr<FrameReadback> readback_;
  std::unordered_map<QString, Reader> readers_;
  std::array<float, 4> background_{};
  int readersMade_ = 0;
  std::function<void()> beforeDecode_;
};

}  // namespace zoetra
