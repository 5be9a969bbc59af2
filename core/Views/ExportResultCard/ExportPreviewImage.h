// ExportPreviewImage: an exported file shown scaled to fit, a GIF animated with its own delays.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QMovie>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <variant>

namespace zoetra {

// Loads off the main thread on a low-priority pool and applies a result only while the view still
// shows that file, so a slow load of an earlier file never replaces a later one. What does not load
// leaves the view empty (the tile's checkerboard shows through). Main thread only.
class ExportPreviewImage : public QWidget {
  Q_OBJECT

 public:
  static constexpr qint64 maxAnimatedBytes = 41'943'040;  // 40 MiB: a larger GIF shows still
  static constexpr int stillSide = 396;

  // A GIF's bytes to animate, a still picture, or nothing.
  using Preview = std::variant<std::monostate, QByteArray, QImage>;
  using Loader = std::function<Preview(const QUrl&)>;

  explicit ExportPreviewImage(QWidget* parent = nullptr);
  ~ExportPreviewImage() override;

  // Shows `url`; nothing happens when it is already the file shown.
  void setUrl(const QUrl& url);
  QUrl url() const { return url_; }

  // What a load yields: a GIF up to maxAnimatedBytes whole, else firstFrame. Any thread.
  static Preview preview(const QUrl& url);
  // A folder's first "*.png" (suffix in any case, names in plain ascending order); frame 0 of an
  // "mp4" or "mov" within 396 × 396, upright; any other file's first image within 396, upright.
  static std::optional<QImage> firstFrame(const QUrl& url);

  // Tests: loads go through this instead of preview.
  void setLoader(Loader loader) { loader_ = std::move(loader); }

  // What is shown now.
  QMovie* movie() const { return movie_; }
  // The picture shown now (the movie's current frame); null before a load and when it failed.
  QImage currentFrame() const;
  const QImage& still() const { return still_; }

 signals:
  void shown();
  // A new picture to draw: a load applied or the movie's next frame.
  void frameChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void clear();
  void apply(const QUrl& url, const Preview& preview);

  QUrl url_;
  Loader loader_;
  QImage still_;
  QPointer<QMovie> movie_;
  QPointer<QBuffer> buffer_;
};

}  // namespace zoetra
