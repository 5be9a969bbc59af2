// PreviewCanvasView: timer-driven and on-demand draws, drawables of the widget's pixel size, and
// painting the presented picture.
#include "Views/Canvas/PreviewCanvasView.h"

#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <cmath>
#include <cstring>

#include "DesignSystem/Components/GEffects.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

// The texture is the picture's own memory: what the preview draws into it is what the widget
// paints, without a copy on the main thread.
class PreviewCanvasView::Drawable final : public PreviewDrawable {
 public:
  Drawable(PreviewCanvasView* view, QImage picture)
      : view_(view),
        picture_(std::move(picture)),
        // B, G, R, A premultiplied bytes are ARGB32 premultiplied in memory.
        texture_(Texture::wrap(picture_.width(), picture_.height(), PixelFormat::bgra8Srgb,
                               picture_.bytesPerLine(), nullptr, picture_.bits())) {}
  const Texture& texture() const override { return texture_; }
  void addPresentedHandler(std::function<void(double)> handler) override {
    handlers_.push_back(std::move(handler));
  }
  void present() override {
    if (view_) view_->accept(picture_, std::exchange(handlers_, {}));
  }

 private:
  QPointer<PreviewCanvasView> view_;
  // Held here, so the texture's memory lives as long as the drawable; the widget shares it.
  QImage picture_;
  Texture texture_;
  std::vector<std::function<void(double)>> handlers_;
};

PreviewCanvasView::PreviewCanvasView(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted here: a new picture, many times a second while playing, repaints this
  // widget alone instead of the canvas area's backdrop beneath it too.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  G::followTheme(*this);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (delegate_.draw) delegate_.draw();
  });
}

PreviewCanvasView::~PreviewCanvasView() {
  if (delegate_.gone) delegate_.gone();
}

void PreviewCanvasView::setPaused(bool paused) {
  paused_ = paused;
  updateTimer();
}

void PreviewCanvasView::setDrawsOnDemand(bool onDemand) {
  onDemand_ = onDemand;
  updateTimer();
}

void PreviewCanvasView::setPreferredFramesPerSecond(int rate) {
  preferred_ = std::max(rate, 1);
  updateTimer();
}

int PreviewCanvasView::maximumFramesPerSecond() const {
  const QScreen* shown = screen();
  return shown ? std::max(1, int(std::lround(shown->refreshRate()))) : 60;
}

void PreviewCanvasView::updateTimer() {
  if (paused_ || onDemand_) {
    timer_.stop();
    return;
  }
  timer_.setInterval(1000 / preferred_);
  if (!timer_.isActive()) timer_.start();
}

void PreviewCanvasView::setNeedsDisplay() {
  // Several marks before the event loop turns make one draw.
  if (drawQueued_) return;
  drawQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        drawQueued_ = false;
        if (delegate_.draw) delegate_.draw();
      },
      Qt::QueuedConnection);
}

void PreviewCanvasView::drawNow() {
  if (delegate_.draw) delegate_.draw();
}

std::shared_ptr<PreviewDrawable> PreviewCanvasView::currentDrawable() {
  const qreal ratio = devicePixelRatioF();
  const int width = int(std::lround(this->width() * ratio));
  const int height = int(std::lround(this->height() * ratio));
  if (width <= 0 || height <= 0 || width > Texture::maxSide || height > Texture::maxSide) return nullptr;
  // Not cleared: the preview draws every pixel of it.
  QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
  if (picture.isNull()) return nullptr;
  picture.setDevicePixelRatio(ratio);
  return std::make_shared<Drawable>(this, std::move(picture));
}

void PreviewCanvasView::accept(QImage picture, std::vector<std::function<void(double)>> handlers) {
  picture_ = std::move(picture);
  for (auto& handler : handlers) presented_.push_back(std::move(handler));
  if (isVisible()) {
    update();
  } else {
    QMetaObject::invokeMethod(
        this, [this] { runPresentedHandlers(); }, Qt::QueuedConnection);
  }
}

void PreviewCanvasView::runPresentedHandlers() {
  // The view cannot tell when the picture reached the screen: 0 lets the caller take its own time.
  for (auto& handler : std::exchange(presented_, {})) handler(0);
}

const QImage& PreviewCanvasView::backdrop() {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
  const ZoetraPalette& colours = G::palette();
  const std::pair<QColor, QColor> wanted{colours.checkerA(), colours.checkerB()};
  if (backdrop_.size() != pixels || backdrop_.devicePixelRatio() != ratio || backdropColours_ != wanted) {
    backdrop_ = G::checkerboardImage(pixels, checkerCell, ratio, wanted.first, wanted.second);
    backdropColours_ = wanted;
  }
  return backdrop_;
}

// Both images are copied pixel for pixel where they fit the widget. Qt hands a pattern fill, and
// any smooth drawing of an image, even at its own size, to its global worker threads and waits for
// them; on few cores those wait behind the decoding, and the main thread with them.
void PreviewCanvasView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), backdrop());
  if (!picture_.isNull()) {
    if (picture_.size() == backdrop_.size() && picture_.devicePixelRatio() == backdrop_.devicePixelRatio()) {
      painter.drawImage(QPointF(0, 0), picture_);
    } else {
      // A picture drawn for the size the widget had before a resize, until the next one comes.
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(rect(), picture_);
    }
  }
  if (!presented_.empty())
    QMetaObject::invokeMethod(
        this, [this] { runPresentedHandlers(); }, Qt::QueuedConnection);
}

void PreviewCanvasView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (delegate_.resized) delegate_.resized();
}

}  // namespace zoetra

#include "moc_PreviewCanvasView.cpp"
