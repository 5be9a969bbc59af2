// PreviewComposer: the thread that composes the preview's pictures, so the main thread only takes
// finished ones.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Engine/ProjectSnapshot.h"
#include "Export/PreviewQuantizer.h"
#include "Playback/PreviewView.h"
#include "Render/Compositor.h"
#include "zoetra_engine.h"

namespace zoetra {

class EngineProject;
class RenderDevice;

// One per preview controller. Made, fed and released on the main thread; a thread of its own
// composes: the canvas with its layers' effects, the GIF look or the source view, and the reduction
// of that picture into the view's drawable. A frame handed in while another waits replaces it: only
// the newest picture matters, and the replaced frame's presented handlers go with the newer one.
// Finished frames come back in order, on the main thread, through `deliver`, never after the
// composer is gone.
class PreviewComposer {
 public:
  // The source view's widest picture.
  static constexpr int sourceViewWidth = 960;

  struct Frame {
    std::vector<ZtLayer> layers;
    std::unordered_map<uint32_t, LayerSource> sources;
    std::shared_ptr<const ProjectSnapshot> snapshot;
    std::shared_ptr<EngineProject> project;
    int64_t time = 0;  // flicks
    std::array<float, 4> background{0, 0, 0, 1};
    int canvasWidth = 0;
    int canvasHeight = 0;
    // Shows this layer's source alone, upright and at most sourceViewWidth wide, when it has a source.
    std::optional<uint32_t> sourceLayer;
    // Quantises the canvas when its size matches; never for the source view or a source clip set.
    std::shared_ptr<PreviewQuantizer> gifSession;
    // Composes the canvas straight at the drawable's size when that is smaller and no layer has
    // effects (whose sizes are the canvas's pixels), without the GIF look: a frame of playback, where
    // a full-size canvas only costs its reduction. The picture shown is then of the drawable's size.
    bool atDrawableSize = false;
    std::shared_ptr<PreviewDrawable> drawable;
    // Run on the main thread once the picture is on screen, with the view's presentation time.
    std::vector<std::function<void(double)>> presented;
    // New output frames of playback this picture stands for (a replaced picture of the same time
    // among them), and those replaced by a picture of another time before they were composed.
    int64_t newFrames = 0;
    int64_t replacedFrames = 0;
    // The host time of the scrub this picture ends, when it ends one.
    std::optional<double> scrubStarted;
  };
  struct Composed {
    Frame frame;
    // The picture the drawable shows before its reduction (canvas, GIF look or source view); not
    // written again until handed back through recycle(). Null when nothing could be drawn.
    Texture shown;
  };
  using Deliver = std::function<void(Composed)>;

  struct Options {
    // Called on the composing thread each time it has told the main thread that pictures are
    // finished, before it takes the next frame.
    std::function<void()> afterTelling;
  };

  // The scale (across, down) at which a frame with atDrawableSize composes a canvas into a drawable of
  // the given size; none when the canvas is composed at its own size.
  static std::optional<std::pair<double, double>> drawableScale(int canvasWidth, int canvasHeight,
                                                                int drawableWidth, int drawableHeight);
  // `layer` as drawn on a canvas scaled by sx across and sy down.
  static ZtLayer scaledLayer(const ZtLayer& layer, double sx, double sy);

  PreviewComposer(std::shared_ptr<RenderDevice> device, Deliver deliver, Options options = {});
  // Drops the frames not yet delivered; the one being composed is finished and dropped on the
  // composing thread, which the main thread does not wait for (ThreadReaper joins it).
  ~PreviewComposer();
  PreviewComposer(const PreviewComposer&) = delete;
  PreviewComposer& operator=(const PreviewComposer&) = delete;

  void submit(Frame frame);
  // Hands back a picture delivered earlier (Composed::shown) that nobody reads any more: the
  // composing thread draws a later one of its size into it.
  void recycle(Texture picture);
  // Lets go of `held` on the composing thread, soon: the last reference to a video frame, whose
  // memory can take milliseconds to go back to the system.
  void letGo(std::vector<std::shared_ptr<const void>> held);
  // A frame handed in and not yet delivered.
  bool busy() const { return inFlight_ > 0; }

 private:
  struct Worker;
  struct Anchor {
    PreviewComposer* composer;
  };

  // Hands the finished frames to `deliver`, oldest first.
  void collect();

  std::shared_ptr<Anchor> anchor_;
  std::shared_ptr<Worker> worker_;
  Deliver deliver_;
  int inFlight_ = 0;
};

}  // namespace zoetra
