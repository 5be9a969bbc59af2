// Panel text in a font and palette colour, wrapped up to a line limit.
#include "Views/Inspector/InspectorText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {
// Draws text by one of two paths, chosen by the line limit. Without a limit Qt wraps the text, and
// these flags serve both measuring and drawing, so the two agree. With a limit, lines() breaks the
// text itself, and heightForWidth and paintEvent both work from its result. A new text or limit
// also tells the layout, since the height may change; a new colour only repaints.
constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}  // namespace

InspectorText::InspectorText(const QFont& font, Colour colour, bool heading, QWidget* parent)
    : QWidget(parent), font_(font), colour_(std::move(colour)), heading_(heading) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Without this the layout would not ask heightForWidth, and wrapped text would get the height of
  // one line.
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

void InspectorText::setColour(Colour colour) {
  colour_ = std::move(colour);
  update();
}

void InspectorText::setLineLimit(int lines, Qt::TextElideMode elide) {
  // A negative limit becomes 0, which means no limit.
  lineLimit_ = std::max(0, lines);
  elide_ = elide;
  updateGeometry();
  update();
}

QStringList InspectorText::lines(int width) const {
  const QFontMetricsF metrics(font_);
  const qreal available = std::max(width, 1);
  if (lineLimit_ == 1) return {metrics.elidedText(text_, elide_, available)};
  QStringList lines;
  QTextLayout layout(text_, font_);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(available);
    // With a limit of 3 this holds once two lines are stored: the third takes everything from its
    // start onwards and ends the loop. simplified() turns line breaks in that rest into spaces so
    // it stays on one line.
    if (lineLimit_ > 0 && lines.size() == lineLimit_ - 1) {
      // The last line allowed takes the rest, shortened to fit.
      lines.append(metrics.elidedText(text_.mid(line.textStart()).simplified(), Qt::ElideRight, available));
      break;
    }
    lines.append(text_.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  // At least one line is returned, so the height under a limit does not fall to zero.
  if (lines.isEmpty()) lines.append(QString());
  return lines;
}

int InspectorText::heightForWidth(int width) const {
  const QFontMetricsF metrics(font_);
  if (lineLimit_ > 0) return ceilInt(metrics.height() * static_cast<qreal>(lines(width).size()));
  // The huge height leaves only the width to constrain the wrapping.
  const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(width, 1), 1e6), flags, text_);
  return ceilInt(std::max(bounds.height(), metrics.height()));
}

QSize InspectorText::sizeHint() const {
  const QFontMetricsF metrics(font_);
  return {ceilInt(metrics.horizontalAdvance(text_)), ceilInt(metrics.height())};
}

// A width of 1 lets a narrow column squeeze the text, which then wraps or is shortened.
QSize InspectorText::minimumSizeHint() const { return {1, sizeHint().height()}; }

void InspectorText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font_);
  painter.setPen(colour_(G::palette()));
  if (lineLimit_ == 0) {
    painter.drawText(QRectF(rect()), flags, text_);
    return;
  }
  const QFontMetricsF metrics(font_);
  qreal y = 0;
  for (const QString& line : lines(width())) {
    // Drawing at a point places the baseline there, so the ascent is added to the line's top.
    painter.drawText(QPointF(0, y + metrics.ascent()), line);
    y += metrics.height();
  }
}

}  // namespace zoetra

#include "moc_InspectorText.cpp"
