// FrameThumbnailStore: background rendering of the missing thumbnails with one renderer per update.
#include "Export/FrameThumbnailStore.h"

#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

#include "Base/PoolTask.h"
#include "Base/ProcessPool.h"
#include "Render/Compositor.h"

namespace zoetra {

FrameThumbnailStore::FrameThumbnailStore(QObject* parent) : QObject(parent) {}

FrameThumbnailStore::~FrameThumbnailStore() {
  if (task_) task_->request_stop();
}

QThreadPool* FrameThumbnailStore::pool() {
  // Below the main thread, whose repaints wait for Qt's raster engine on the global pool: a
  // thumbnail run there would hold those threads, and at normal priority it would take turns with
  // the interface on few cores. Pictures of a closing window are not drawn, so queued ones go.
  static QThreadPool* const pool =
      makeProcessPool(std::max(1, QThread::idealThreadCount() / 2), QThread::LowPriority, QueuedAtExit::drop);
  return pool;
}

int FrameThumbnailStore::thumbnailHeight(int64_t canvasWidth, int64_t canvasHeight) {
  if (canvasWidth <= 0 || canvasHeight <= 0) return 1;
  return int(std::max<int64_t>(1, canvasHeight * width / canvasWidth));
}

void FrameThumbnailStore::update(const QByteArray& projectJSON, const std::vector<int64_t>& times,
                                 const QString& canvasKey, const FrameRenderer::Sources& sources) {
  std::vector<int64_t> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (sorted == key_ && canvasKey == canvasKey_) return;
  key_ = sorted;
  if (canvasKey != canvasKey_) {
    images_.clear();
    emit imagesChanged();
  }
  canvasKey_ = canvasKey;
  if (task_) task_->request_stop();
  std::vector<int64_t> missing;
  for (const int64_t time : sorted) {
    if (!images_.count(time)) missing.push_back(time);
  }
  if (missing.empty()) return;

  std::stop_source stop;
  task_ = stop;
  auto counter = framesRendered_;
  runOnPool(pool(), [this, projectJSON, sources, missing, stop, counter] {
    std::unique_ptr<FrameRenderer> renderer;
    try {
      renderer = std::make_unique<FrameRenderer>(projectJSON, sources);
    } catch (...) {
      return;  // no pictures, and nothing to say: the inspector simply shows none
    }
    const int height = thumbnailHeight(renderer->snapshot().canvas.width, renderer->snapshot().canvas.height);
    for (const int64_t time : missing) {
      if (stop.stop_requested()) return;
      try {
        renderer->render(time, stop.get_token());
      } catch (...) {
        // A frame that does not render keeps its placeholder; the frames after it may still render.
        continue;
      }
      counter->fetch_add(1);
      const FrameReadback& frame = renderer->readback();
      const QImage view(frame.bytes(), frame.width(), frame.height(), frame.bytesPerRow(),
                        QImage::Format_ARGB32_Premultiplied);
      QImage thumbnail = view.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      if (thumbnail.isNull()) continue;
      // `this` is only touched on the main thread, and only while the store lives (it is the
      // call's context). A picture of an update that has since been replaced is dropped: it may
      // belong to another canvas.
      QMetaObject::invokeMethod(this, [this, time, thumbnail = std::move(thumbnail), height, stop] {
        if (!stop.stop_requested()) publish(time, thumbnail, height);
      });
    }
  });
}

void FrameThumbnailStore::publish(int64_t time, const QImage& thumbnail, int thumbnailHeight) {
  images_[time] = thumbnail;
  emit imagesChanged();
  if (int64_t(images_.size()) * width * thumbnailHeight * 4 > byteBudget) {
    images_.clear();
    emit imagesChanged();
  }
}

}  // namespace zoetra
