// The fixture of the edit tests as the views see it: a ready window on a project written from a table
// of tracks and adjustment clips, the operations it hands to apply, and its saved project JSON.
#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "DocumentSliceKit.h"

namespace zoetra::testing {

// Runs the event loop until `done` holds; the model's tasks resume there. The bound only turns a
// hang into a failure that says so: the model's background work runs at the lowest priority, which
// a busy machine starves for long. The tick wakes the wait to look when nothing else comes.
template <class Predicate>
bool waitUntil(Predicate done) {
  QTimer tick;
  tick.start(50);
  const QDeadlineTimer bound(std::chrono::minutes(3));
  while (!done()) {
    if (bound.hasExpired()) {
      ADD_FAILURE() << "still waiting after three minutes";
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

namespace detail {
// Parameters, not captures: the coroutine's frame keeps its parameters alive, and a task that ends
// after its wait gave up still finds the flag it sets.
inline QCoro::Task<> finish(QCoro::Task<> task, std::shared_ptr<bool> done) {
  co_await std::move(task);
  *done = true;
}
}  // namespace detail

// Runs a task of the model to its end.
inline void run(QCoro::Task<> task) {
  const auto done = std::make_shared<bool>(false);
  auto waiting = detail::finish(std::move(task), done);
  if (!waitUntil([&done] { return *done; })) ADD_FAILURE() << "the model's task never ended";
}

struct ClipRow {
  const char* id;
  double start;    // seconds
  double seconds;  // source length
  int speedPct = 100;
  // Written over the clip's fields; a "text" record or an "asset" makes the clip a caption or a
  // media clip instead of an adjustment clip.
  nlohmann::json fields = nlohmann::json::object();
};

struct TrackRow {
  const char* id;
  std::vector<ClipRow> clips;
};

inline std::shared_ptr<EngineProject> projectOf(const std::vector<TrackRow>& tracks,
                                                const nlohmann::json& assets = nlohmann::json::array()) {
  nlohmann::json document = {{"schema_version", 10}, {"assets", assets}, {"tracks", nlohmann::json::array()}};
  std::int64_t end = 0;
  for (const TrackRow& track : tracks) {
    nlohmann::json clips = nlohmann::json::array();
    for (const ClipRow& clip : track.clips) {
      const std::int64_t length = Flicks::from(clip.seconds);
      clips.push_back({{"id", clip.id},
                       {"adjust", true},
                       {"start", Flicks::from(clip.start)},
                       {"source_out", length},
                       {"speed_pct", clip.speedPct}});
      if (clip.fields.is_object()) {
        if (clip.fields.contains("text") || clip.fields.contains("asset")) clips.back()["adjust"] = false;
        clips.back().update(clip.fields);
      }
      end = std::max(end, Flicks::from(clip.start) + length * 100 / clip.speedPct);
    }
    document["tracks"].push_back({{"id", track.id}, {"name", track.id}, {"clips", clips}});
  }
  auto project = std::make_shared<EngineProject>(QByteArray::fromStdString(document.dump()));
  if (end > 0) project->apply(nlohmann::json{{"op", "output.set"}, {"range_start", 0}, {"range_end", end}});
  return project;
}

// A 1920 × 1080 still recorded as asset `id` of the model's project (not loaded into `media`); the
// file itself need not exist.
MediaAsset addStill(DocumentWindowSlices& model, const QString& id = QStringLiteral("a1"));

// A ready model on a project of `tracks`, held as the model itself or as the views' slice.
template <class Held>
struct EditKit {
  DocumentKit kit;
  std::unique_ptr<Held> model;
  Document document;

  explicit EditKit(const std::vector<TrackRow>& tracks,
                   const nlohmann::json& assets = nlohmann::json::array(), TextMeasure measure = {})
      : model(madeWith(kit, std::move(measure))) {
    open(*model, projectOf(tracks, assets), &document);
    kit.applied.clear();
  }

  nlohmann::json saved() const { return nlohmann::json::parse(model->project()->save().toStdString()); }
  std::vector<nlohmann::json> sent() const {
    std::vector<nlohmann::json> ops;
    for (const DocumentKit::Applied& each : kit.applied) ops.push_back(each.op);
    return ops;
  }
  QUndoStack& undo() { return document.undoStack(); }

 private:
  static std::unique_ptr<Held> madeWith(DocumentKit& kit, TextMeasure measure) {
    kit.textMeasure = std::move(measure);
    return kit.make<Held>();
  }
};

struct EditWindow : EditKit<DocumentWindowSlices> {
  using EditKit::EditKit;
};

}  // namespace zoetra::testing
