// FrameThumbnailStore: small pictures of output frames for the frames inspector, rendered in the
// background and published one by one.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Export/FrameRenderer.h"

namespace zoetra {

// Lives on the main thread: update, images and the changed signal belong to it. Rendering runs on
// a pool thread with a FrameRenderer of its own; each picture hops back to the main thread with the
// store as context, so pictures finished after the store is gone are dropped.
class FrameThumbnailStore : public QObject {
  Q_OBJECT

 public:
  static constexpr int width = 120;
  static constexpr int64_t byteBudget = 67'108'864;

  explicit FrameThumbnailStore(QObject* parent = nullptr);
  ~FrameThumbnailStore() override;

  // Thumbnails by output frame time (flicks), 120 px wide, ARGB32 premultiplied.
  const std::map<int64_t, QImage>& images() const { return images_; }

  // Renders the pictures of `times` it lacks, replacing the previous update's work. The same times
  // (in any order, with duplicates) and canvas key do nothing; a new canvas key drops every picture.
  // Returns at once. A project that cannot be loaded gives no pictures and no error.
  void update(const QByteArray& projectJSON, const std::vector<int64_t>& times, const QString& canvasKey,
              const FrameRenderer::Sources& sources);

  // The threads every store renders on, shared by the process.
  static QThreadPool* pool();

  // max(1, floor(h × 120 / w)).
  static int thumbnailHeight(int64_t canvasWidth, int64_t canvasHeight);

#ifdef ZT_TEST_HOOKS
  // For tests: frames rendered by this store's background work so far (any thread).
  int framesRendered() const { return framesRendered_->load(); }
#endif

 signals:
  void imagesChanged();

 private:
  void publish(int64_t time, const QImage& thumbnail, int thumbnailHeight);

  std::map<int64_t, QImage> images_;
  std::vector<int64_t> key_;
  QString canvasKey_;
  std::optional<std::stop_source> task_;
  std::shared_ptr<std::atomic<int>> framesRendered_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace zoetra
