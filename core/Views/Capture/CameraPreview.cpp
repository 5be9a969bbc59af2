// CameraPreview: frames handed over under a mutex, painted aspect-fit on the main thread.
#include "Views/Capture/CameraPreview.h"

#include <QPainter>

#include "Capture/CameraSession.h"

namespace zoetra {

CameraPreview::CameraPreview(QWidget* parent) : QWidget(parent) {}

CameraPreview::~CameraPreview() { detach(); }

void CameraPreview::detach() {
  // Once removeSink returns no frame reaches this view; updates already posted die with it.
  if (session_) session_->removeSink(sink_);
  session_.reset();
  sink_ = 0;
}

void CameraPreview::setSession(std::shared_ptr<CameraSession> session) {
  if (session == session_) return;
  detach();
  {
    std::lock_guard lock(latest_->mutex);
    latest_->image = QImage();
  }
  session_ = std::move(session);
  if (session_) {
    sink_ = session_->addSink([this, latest = latest_](const CameraFrame& frame) {
      {
        std::lock_guard lock(latest->mutex);
        latest->image = frame.image;
        if (latest->updatePosted) return;
        latest->updatePosted = true;
      }
      QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    });
  }
  update();
}

void CameraPreview::setMirrored(bool mirrored) {
  if (mirrored == mirrored_) return;
  mirrored_ = mirrored;
  update();
}

QImage CameraPreview::currentFrame() const {
  std::lock_guard lock(latest_->mutex);
  return latest_->image;
}

void CameraPreview::paintEvent(QPaintEvent*) {
  QImage image;
  {
    std::lock_guard lock(latest_->mutex);
    image = latest_->image;
    latest_->updatePosted = false;
  }
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return;
  const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (mirrored_) {
    painter.translate(width(), 0);
    painter.scale(-1, 1);
  }
  painter.drawImage(target, image);
}

}  // namespace zoetra

#include "moc_CameraPreview.cpp"
