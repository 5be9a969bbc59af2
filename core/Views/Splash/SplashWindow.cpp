// SplashWindow and SplashView: window set-up, the wall mask without compositing, the frame ticker
// and presses.
#include "Views/Splash/SplashWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>

#include "DesignSystem/Components/GWidget.h"

namespace zoetra {

SplashWindow::SplashWindow(bool translucent) : view_(new SplashView(this)), translucent_(translucent) {
  if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  if (!translucent_) {
    connect(view_, &SplashView::frame, this, [this] { setMask(view_->wallRegion()); });
  }
}

void SplashWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view_->setGeometry(rect());
  if (!translucent_) setMask(view_->wallRegion());
}

SplashView::SplashView(QWidget* parent) : QWidget(parent), ticker_(this) {
  setAttribute(Qt::WA_TranslucentBackground);
  ticker_.setInterval(frameInterval);
  connect(&ticker_, &QTimer::timeout, this, &SplashView::tick);
  scene_.setOnChange([this] { sceneChanged(); });
}

SplashWall& SplashView::makeWall(QSizeF size, QSizeF largest) {
  wall_ = std::make_unique<SplashWall>(scene_, QRectF(rect()).center(), size, largest);
  sceneChanged();
  return *wall_;
}

void SplashView::setMark(std::optional<SplashMark> mark) {
  mark_ = std::move(mark);
  sceneChanged();
}

QRegion SplashView::wallRegion() const {
  if (!wall_) return {};
  const SplashScene::State state = scene_.stateAt(scene_.now());
  const double scale = state(SplashLayer::body, SplashProperty::scale);
  const QSizeF size(state(SplashLayer::body, SplashProperty::width) * scale,
                    state(SplashLayer::body, SplashProperty::height) * scale);
  QRectF rect(QPointF(), size);
  rect.moveCenter(
      QPointF(state(SplashLayer::body, SplashProperty::x), state(SplashLayer::body, SplashProperty::y)));
  if (rect.isEmpty()) return {};
  return QRegion(G::continuousRect(rect, SplashWall::cornerRadius * scale).toFillPolygon().toPolygon());
}

void SplashView::paintTo(QPainter& painter) const {
  if (!wall_) return;
  painter_.paint(painter, scene_.stateAt(scene_.now()), *wall_, mark());
}

void SplashView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintTo(painter);
}

void SplashView::mousePressEvent(QMouseEvent* event) {
  if (!onSkip) {
    QWindow* handle = window()->windowHandle();
    if (movable && handle && event->button() == Qt::LeftButton &&
        wallRegion().contains(event->position().toPoint())) {
      event->accept();
      handle->startSystemMove();
      return;
    }
    QWidget::mousePressEvent(event);
    return;
  }
  event->accept();
  // The action may tear the window down.
  const std::function<void()> skip = onSkip;
  skip();
}

void SplashView::sceneChanged() {
  update();
  emit frame();
  if (!scene_.frozenAt() && scene_.animating(scene_.now()) && !ticker_.isActive()) ticker_.start();
}

void SplashView::tick() {
  update();
  emit frame();
  if (scene_.frozenAt() || !scene_.animating(scene_.now())) ticker_.stop();
}

}  // namespace zoetra

#include "moc_SplashWindow.cpp"
