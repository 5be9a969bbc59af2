// The pickers' preview run: one batch per kind on a fresh copy of the saved project, one frame each.
#include "Views/Inspector/PickerPreviewRun.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Shared/SnapshotReader.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/InspectorSlice.h"
#include "App/Model/Window/PickerPreviewBatches.h"
#include "Base/ProcessPool.h"
#include "Export/FrameRenderer.h"
#include "Render/Compositor.h"

namespace zoetra {

namespace {

// Pictures only decorate a picker: they wait behind the preview and exports.
QThreadPool& previewPool() {
  static QThreadPool* const pool = makeProcessPool(2, QThread::LowPriority, QueuedAtExit::drop);
  return *pool;
}

bool closed(const QPointer<QObject>& owner, const std::stop_token& stop) {
  return !owner || stop.stop_requested();
}

}  // namespace

int PickerPreviewRun::height(const ProjectSnapshot::Canvas& canvas) {
  const std::int64_t scaled =
      static_cast<std::int64_t>(canvas.height) * width / std::max<std::int64_t>(canvas.width, 1);
  return static_cast<int>(std::clamp<std::int64_t>(scaled, 16, std::numeric_limits<int>::max()));
}

std::int64_t PickerPreviewRun::middle(const Clip& clip) {
  return clip.start + DocumentRules::length(clip) / 2;
}

nlohmann::json PickerPreviewRun::lightBatch(const Clip& clip, ProjectSnapshot::AnimationKind kind,
                                            int height) {
  return lightPreviewBatch(clip, kind, width, height);
}

nlohmann::json PickerPreviewRun::filterBatch(const Clip& clip, ProjectSnapshot::FilterKind kind, int height) {
  return filterPreviewBatch(clip, kind, width, height);
}

// Parameters, not captures: the coroutine's frame keeps them alive while it waits.
QCoro::Task<> PickerPreviewRun::render(Inputs inputs, std::size_t count, QPointer<QObject> owner,
                                       std::stop_token stop, BatchFor batchFor, Deliver deliver,
                                       PickerPreviewHooks hooks) {
  // Destroyed with the coroutine's frame, whichever way the run ends.
  struct Ended {
    std::function<void()> call;
    ~Ended() {
      if (call) call();
    }
  } const ended{hooks.ended};
  for (std::size_t index = 0; index < count; ++index) {
    // Each kind starts on a turn of its own: a render that finishes before it is awaited would
    // otherwise run the next kind straight on, inside the picker's show event or a whole run in one
    // turn, and a picker closed from a callback would be destroyed beneath its own show.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (closed(owner, stop)) co_return;
    std::unique_ptr<EngineProject> copy;
    try {
      copy = std::make_unique<EngineProject>(inputs.saved);
    } catch (const std::exception&) {
      co_return;  // what did not load once will not load for the next kind either
    }
    std::shared_ptr<FrameRenderer> renderer;
    try {
      nlohmann::json batch = batchFor(index, inputs.height);
      if (hooks.batch) hooks.batch(batch);
      copy->apply(batch);
      renderer = std::make_shared<FrameRenderer>(copy->save(), inputs.sources);
    } catch (const std::exception&) {
      continue;  // refused, unsaved or no renderer: this kind keeps its spinner
    }
    copy.reset();
    QFuture<bool> rendered = QtConcurrent::run(&previewPool(), [renderer, time = inputs.time, stop] {
      try {
        renderer->render(time, stop);
        return true;
      } catch (const std::exception&) {
        return false;  // cancelled, or a source that does not read
      }
    });
    const bool done = co_await rendered;
    if (closed(owner, stop)) co_return;
    if (!done) continue;
    const QImage image = renderer->readback().image();
    if (!image.isNull()) deliver(index, image);
  }
}

// The three parts are read before the first suspension only.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<> PickerPreviewRun::start(const SnapshotReader& state, const InspectorSlice& inspector,
                                      const TransportReader& transport, QPointer<QObject> owner,
                                      std::stop_token stop, std::size_t count,
                                      std::optional<std::int64_t> time, BatchFor batchFor, Deliver deliver,
                                      PickerPreviewHooks hooks) {
  // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
  // Everything read from the document is read here, once, and none of the three parts is used after
  // the first suspension: later edits, playhead moves and selection changes leave an open picker's
  // pictures as they began.
  Inputs inputs;
  bool ready = false;
  if (const std::shared_ptr<EngineProject> project = inspector.project()) {
    try {
      inputs.saved = project->save();
      ready = state.snapshot().has_value();
    } catch (const std::exception&) {
      ready = false;  // a project that does not save has nothing to show: every tile spins
    }
  }
  if (!ready) {
    if (hooks.ended) hooks.ended();
    co_return;
  }
  inputs.sources = inspector.mediaSources();
  inputs.time = time.value_or(transport.clock().time());
  inputs.height = height(state.snapshot()->canvas);
  QCoro::Task<> rendering = render(std::move(inputs), count, std::move(owner), std::move(stop),
                                   std::move(batchFor), std::move(deliver), std::move(hooks));
  co_await std::move(rendering);
}

}  // namespace zoetra
