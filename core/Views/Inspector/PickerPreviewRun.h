// PickerPreviewRun: the small pictures of the light and filter pickers, each rendered from a private
// copy of the project with one more light or filter on the clip.
#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <vector>

#include "Engine/ProjectSnapshot.h"
#include "Media/ExportSourceInfo.h"

namespace zoetra {

class InspectorSlice;
class SnapshotReader;
class TransportReader;

// Seams of a run for tests and benchmarks.
struct PickerPreviewHooks {
  // Sees each copy's batch just before it is applied, and may rewrite it.
  std::function<void(nlohmann::json& batch)> batch;
  // Called once when the run is over, however it ended.
  std::function<void()> ended;
};

// One run per opening of a picker. Everything happens on the main thread except the frame renders,
// which go one at a time to a low-priority pool and are awaited. The run reads the document once,
// when it starts (its saved project, canvas, media and the frame time); it never writes to the
// document, so an opening leaves the revision, the undo steps and the snapshot as they were.
//
// The run ends as soon as its owner (the picker) is gone or its stop is requested: otherwise a
// closed picker would go on rendering every remaining kind against the export and the preview.
// A kind whose step fails keeps no picture; the run goes on with the next, except when the saved
// project no longer loads, which ends it.
class PickerPreviewRun {
 public:
  static constexpr int width = 176;  // twice the tile's 88-point box

  using Clip = ProjectSnapshot::Clip;
  // The batch of kind `index` for a preview canvas `height` pixels high.
  using BatchFor = std::function<nlohmann::json(std::size_t index, int height)>;
  using Deliver = std::function<void(std::size_t index, const QImage& image)>;

  // At least 16, the canvas's proportions at 176 wide, truncated.
  static int height(const ProjectSnapshot::Canvas& canvas);
  // The clip's middle on the timeline: start + length / 2, truncated.
  static std::int64_t middle(const Clip& clip);

  // The two batches: the canvas shrunk to 176 × `height`, and the clip's list rewritten. A light
  // copy keeps the clip's motions (never its own lights) and adds the kind lasting the clip's
  // length; a filter copy keeps every filter of the clip and adds the kind's default one.
  static nlohmann::json lightBatch(const Clip& clip, ProjectSnapshot::AnimationKind kind, int height);
  static nlohmann::json filterBatch(const Clip& clip, ProjectSnapshot::FilterKind kind, int height);

  // What a run reads of the document, once, when it starts.
  struct Inputs {
    QByteArray saved;  // the project as saved
    std::map<std::uint32_t, ExportSourceInfo> sources;
    std::int64_t time = 0;  // of the frame, flicks
    int height = 16;        // of the preview canvas
  };

  // Renders `count` kinds from `inputs` while `owner` lives and no stop is asked for.
  static QCoro::Task<> render(Inputs inputs, std::size_t count, QPointer<QObject> owner, std::stop_token stop,
                              BatchFor batchFor, Deliver deliver, PickerPreviewHooks hooks = {});

  // Starts a run of `count` kinds for `owner`, rendered at `time` (none: the playhead as it is now).
  // Each picture goes to `deliver` while the owner lives. The task may be dropped.
  static QCoro::Task<> start(const SnapshotReader& state, const InspectorSlice& inspector,
                             const TransportReader& transport, QPointer<QObject> owner, std::stop_token stop,
                             std::size_t count, std::optional<std::int64_t> time, BatchFor batchFor,
                             Deliver deliver, PickerPreviewHooks hooks = {});
};

}  // namespace zoetra
