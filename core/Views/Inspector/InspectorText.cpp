#include "Views/Inspector/InspectorText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {
constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}

InspectorText::InspectorText(const QFont& font, Colour colour, bool heading, QWidget* parent)
    : QWidget(parent), font_(font), colour_(std::move(colour)), heading_(heading) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  G::followTheme(*this);
}

void InspectorText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

int InspectorText::heightForWidth(int width) const {
  const QFontMetricsF metrics(font_);
  const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(width, 1), 1e6), flags, text_);
  return static_cast<int>(std::ceil(std::max(bounds.height(), metrics.height())));
}

QSize InspectorText::sizeHint() const {
  const QFontMetricsF metrics(font_);
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
          static_cast<int>(std::ceil(metrics.height()))};
}

QSize InspectorText::minimumSizeHint() const { return {1, sizeHint().height()}; }

void InspectorText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font_);
  painter.setPen(colour_(G::palette()));
  painter.drawText(QRectF(rect()), flags, text_);
}

}  // namespace zoetra
