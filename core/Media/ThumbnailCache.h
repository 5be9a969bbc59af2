// ThumbnailCache: the strip of small frames a video clip shows on the timeline.
#pragma once

#include <QImage>
#include <QMap>
#include <QObject>
#include <QUrl>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Media/ThumbnailFrameMaker.h"

class QThreadPool;

namespace zoetra {

// One per video asset, owned by the document model. Lives on the main thread: `images`, the
// generation and `load` are used there only. Frames are made on a pool of its own at low priority
// and handed back to the main thread, where a frame of a superseded request is dropped. While any
// preview plays, a request waits before its next frame (PlaybackGate).
class ThumbnailCache : public QObject {
  Q_OBJECT

 public:
  explicit ThumbnailCache(QObject* parent = nullptr);
  // With another frame maker (tests hold frames back or fail them with it).
  explicit ThumbnailCache(ThumbnailFrameMakerFactory factory, QObject* parent = nullptr);
  ~ThumbnailCache() override;

  // Strip frames by index 0 ... count - 1; an index is missing until its frame arrives, or for good
  // when it could not be made.
  const QMap<int, QImage>& images() const { return images_; }
  int generation() const { return generation_; }

  // Starts a new request and forgets the old one: the strip is emptied at once, then `count` frames
  // at the centres of equal slices of `duration` (flicks) arrive one by one, each fitted into
  // 4 x height by 2 x height pixels. Nothing starts for a count or duration below 1.
  void load(const QUrl& url, int64_t duration, int count, double height);

  // The times of a request in seconds, on the 1/600 s grid.
  static std::vector<double> requestTimes(int64_t duration, int count);

  // The pool the requests run on (two threads, low priority).
  static QThreadPool& pool();

 signals:
  // `images` changed: emptied by `load`, or frame `index` arrived (-1 for emptied).
  void imagesChanged(int index);

 private:
  void publish(int generation, int index, QImage image);
  // Stops the running request, waiting or not.
  void cancel();

  ThumbnailFrameMakerFactory factory_;
  QMap<int, QImage> images_;
  int generation_ = 0;
  std::shared_ptr<std::atomic_bool> cancel_;
};

}  // namespace zoetra
