// Panel surfaces and hairline rules in the theme's colours.
#include "DesignSystem/Components/GPanel.h"

#include <QChildEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {

class PanelBorder : public QWidget, public GAccessibleControl {
 public:
  explicit PanelBorder(QWidget& panel) : QWidget(&panel) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    G::followTheme(*this);
  }

  bool isAccessibleElement() const override { return false; }
  QAccessible::Role accessibleRole() const override { return QAccessible::NoRole; }
  QString accessibleName() const override { return {}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    G::strokeInside(painter, QRectF(rect()), GPanel::cornerRadius, G::palette().border());
  }
};

}  // namespace

GPanel::GPanel(QWidget* content, QWidget* parent) : QWidget(parent), border_(nullptr) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  border_ = new PanelBorder(*this);
  G::followTheme(*this);
  setContent(content);
}

void GPanel::setContent(QWidget* content) {
  if (content == content_) return;
  delete content_;
  content_ = content;
  if (content_) layout()->addWidget(content_);
  border_->raise();
}

bool GPanel::event(QEvent* event) {
  // Whatever is put into the panel later, by the layout or by hand, stays under the border.
  if (border_ && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)) {
    if (static_cast<QChildEvent*>(event)->child() != border_) border_->raise();
  }
  return QWidget::event(event);
}

void GPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(G::palette().panel());
  painter.drawPath(G::continuousRect(QRectF(rect()), cornerRadius));
}

void GPanel::resizeEvent(QResizeEvent* event) {
  border_->setGeometry(rect());
  // The border takes only the edge it draws on (the line, its antialiasing and the rounded
  // corners), so content that repaints inside the panel does not repaint the border over it.
  const int edge = 2;
  const int corner = static_cast<int>(std::ceil(cornerRadius)) + edge;
  const QRect all = rect();
  QRegion inside(all.adjusted(edge, edge, -edge, -edge));
  for (const QPoint at : {all.topLeft(), QPoint(all.right() - corner + 1, all.top()),
                          QPoint(all.left(), all.bottom() - corner + 1),
                          QPoint(all.right() - corner + 1, all.bottom() - corner + 1)})
    inside -= QRect(at, QSize(corner, corner));
  border_->setMask(QRegion(all) - inside);
  QWidget::resizeEvent(event);
}

// ---- GRule

GRule::GRule(bool vertical, QWidget* parent) : QWidget(parent), vertical_(vertical) {
  if (vertical_) {
    setFixedWidth(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  } else {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  G::followTheme(*this);
}

void GRule::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), G::palette().borderSubtle());
}

}  // namespace zoetra
