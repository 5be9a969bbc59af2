// An exported file's picture: a GIF animated from its bytes, else its first frame.
#include "Views/ExportResultCard/ExportPreviewImage.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMovie>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "Base/ProcessPool.h"
#include "Media/ImageSource.h"
#include "Media/ThumbnailFrameMaker.h"

namespace zoetra {

namespace {

// Previews wait behind everything else: they only decorate a finished export.
QThreadPool& previewPool() {
  static QThreadPool* const pool = makeProcessPool(1, QThread::LowPriority, QueuedAtExit::drop);
  return *pool;
}

}  // namespace

ExportPreviewImage::ExportPreviewImage(QWidget* parent)
    : QWidget(parent), loader_(&ExportPreviewImage::preview) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

ExportPreviewImage::~ExportPreviewImage() = default;

std::optional<QImage> ExportPreviewImage::firstFrame(const QUrl& url) {
  const QString path = url.toLocalFile();
  const QFileInfo info(path);
  if (info.isDir()) {
    QStringList names;
    for (const QString& name : QDir(path).entryList(QDir::Files | QDir::Hidden))
      if (name.toLower().endsWith(QLatin1String(".png"))) names << name;
    if (names.isEmpty()) return std::nullopt;
    std::sort(names.begin(), names.end());  // plain code-unit order
    return ImageSource::decodeThumbnailFile(QDir(path).filePath(names.front()), stillSide);
  }
  const QString extension = info.suffix().toLower();
  if (extension == QLatin1String("mp4") || extension == QLatin1String("mov")) {
    const std::unique_ptr<ThumbnailFrameMaker> maker =
        openMovieThumbnailMaker(path, QSize(stillSide, stillSide));
    return maker ? maker->frame(0, 0) : std::nullopt;
  }
  return ImageSource::decodeThumbnailFile(path, stillSide);
}

ExportPreviewImage::Preview ExportPreviewImage::preview(const QUrl& url) {
  const QFileInfo info(url.toLocalFile());
  if (info.suffix().toLower() == QLatin1String("gif") && info.isFile() && info.size() <= maxAnimatedBytes) {
    QFile file(info.filePath());
    if (file.open(QIODevice::ReadOnly)) {
      QByteArray bytes = file.readAll();
      if (file.error() == QFileDevice::NoError) return bytes;
    }
  }
  if (std::optional<QImage> still = firstFrame(url)) return *still;
  return std::monostate{};
}

void ExportPreviewImage::clear() {
  if (movie_) movie_->stop();
  delete movie_.data();
  delete buffer_.data();
  still_ = QImage();
  update();
}

void ExportPreviewImage::setUrl(const QUrl& url) {
  if (url == url_ && !url_.isEmpty()) return;
  url_ = url;
  clear();
  Loader loader = loader_;
  // A watcher owned by the view, not a continuation with the view as its context: a view closed
  // before its file is read takes the watcher and its connection with it, where the continuation
  // would still run with its context gone.
  auto* watcher = new QFutureWatcher<Preview>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, url] {
    // Only while the view still shows that file.
    if (url_ == url) apply(url, watcher->result());
    watcher->deleteLater();
  });
  watcher->setFuture(QtConcurrent::run(&previewPool(), [loader, url] { return loader(url); }));
}

void ExportPreviewImage::apply(const QUrl&, const Preview& preview) {
  if (const auto* bytes = std::get_if<QByteArray>(&preview)) {
    buffer_ = new QBuffer(this);
    buffer_->setData(*bytes);
    buffer_->open(QIODevice::ReadOnly);
    movie_ = new QMovie(buffer_, QByteArray(), this);
    connect(movie_, &QMovie::frameChanged, this, [this] {
      update();
      emit frameChanged();
    });
    movie_->start();
  } else if (const auto* image = std::get_if<QImage>(&preview)) {
    still_ = *image;
  }
  update();
  emit frameChanged();
  emit shown();
}

QImage ExportPreviewImage::currentFrame() const { return movie_ ? movie_->currentImage() : still_; }

void ExportPreviewImage::paintEvent(QPaintEvent*) {
  const QImage frame = currentFrame();
  if (frame.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF fitted = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatio);
  const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                      fitted.height());
  painter.drawImage(target, frame);
}

}  // namespace zoetra

#include "moc_ExportPreviewImage.cpp"
