// The curve editor.
#include "DesignSystem/Components/GCurveEditor.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {

// Both the size hint and the painting of the numbers line use this font, so the measured width
// matches the drawn text.
QFont numbersFont() { return G::font(11, G::FontWeight::regular, true); }

// The numbers line, mono 11 in textMuted.
class NumbersText : public QWidget {
 public:
  // The text comes from a callback, so each measurement and each paint reads the current points.
  // The fixed size policy holds the widget to its sizeHint, so a change of the numbers needs
  // updateGeometry() as well as update().
  explicit NumbersText(std::function<QString()> text) : text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    G::followTheme(*this);
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(numbersFont());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_()) + 1)),
            static_cast<int>(std::ceil(metrics.height()))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(numbersFont());
    painter.setPen(G::palette().textMuted());
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_());
  }

 private:
  std::function<QString()> text_;
};

// The fallback replaces the whole seed: three good numbers and one NaN give defaultPoints, not a
// mix. Finite values are taken as they are, without clamping.
GCurveEditor::Points seed(const QList<double>& points) {
  // A seed that is not four finite numbers would draw no curve and send NaN on the next commit.
  if (points.size() != 4) return GCurveEditor::defaultPoints;
  for (double value : points)
    if (!std::isfinite(value)) return GCurveEditor::defaultPoints;
  return {points[0], points[1], points[2], points[3]};
}

}  // namespace

// Presets go straight to apply() without the clamping of fromCanvas, so their values must
// themselves lie within x 0 to 1 and y -0.5 to 1.5 to stay on the canvas. The 1.5 of the last one
// sits exactly on the top edge.
const std::array<GCurveEditor::Preset, 5> GCurveEditor::presets = {{
    {"Linear", {0, 0, 1, 1}},
    {"Ease In", {0.42, 0, 1, 1}},
    {"Ease Out", {0, 0, 0.58, 1}},
    {"Ease In & Out", {0.42, 0, 0.58, 1}},
    {"Overshoot", {0.3, 1.5, 0.6, 1}},
}};

QString GCurveEditor::format(const double* values, int count) {
  QString text;
  for (int i = 0; i < count; ++i) {
    char buffer[64];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, values[i], std::chars_format::fixed, 2);
    if (i) text += QStringLiteral(", ");
    // to_chars writes no terminating zero, so the length comes from result.ptr. The values 0.25
    // and 0.1 become "0.25, 0.10".
    text += QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
  }
  return text;
}

// The canvas shows y from -0.5 to 1.5, upside down because widget y grows downwards. One unit is
// 180 px in x but 90 px in y: y = 1 lands at 45 and y = 0 at 135.
QPointF GCurveEditor::toCanvas(QPointF value) {
  return {value.x() * canvasSize, (1.5 - value.y()) * canvasSize * 0.5};
}

// The inverse of toCanvas, limited to what the canvas can show. A pointer outside it is pinned to
// the edge: (200, -10) gives x = 1 and y = 1.5.
QPointF GCurveEditor::fromCanvas(QPointF point) {
  return {std::clamp(point.x() / canvasSize, 0.0, 1.0),
          std::clamp(1.5 - 2 * point.y() / canvasSize, -0.5, 1.5)};
}

GCurveEditor::GCurveEditor(const QList<double>& points, Commit commit, QWidget* parent)
    : QWidget(parent), points_(seed(points)), commit_(std::move(commit)) {
  G::followTheme(*this);
  auto* row = new QHBoxLayout(this);
  // The canvas keeps its overhang on every side; the column starts 16 past the canvas's edge.
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // The canvas is painted by the editor itself and is no layout item, so the row must reserve its
  // width: 7 + 180 + 16 = 203 px.
  row->addSpacing(static_cast<int>(overhang + canvasSize + 16));
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, static_cast<int>(overhang), 0, 0);
  column->setSpacing(4);
  column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  for (const Preset& preset : presets) {
    const Points values = preset.points;
    auto* button = new GButton(QString::fromUtf8(preset.name), {}, GButtonRole::secondary, GButtonSize::small,
                               false, [this, values] {
                                 // The points are applied first, so the commit callback receives
                                 // the preset's values and not the previous ones.
                                 apply(values);
                                 if (commit_) commit_(points_);
                               });
    column->addWidget(button, 0, Qt::AlignLeft);
    presetButtons_.append(button);
  }
  numbers_ = new NumbersText([this] { return numbersText(); });
  column->addWidget(numbers_, 0, Qt::AlignLeft);
  row->addLayout(column);
  // The handles stay out of the layout because placeHandles() sets their geometry. They and
  // numbers_ must exist before apply() or placeHandles() runs, since both use the pointers
  // unchecked.
  for (int i = 0; i < 2; ++i) handles_[i] = new GCurveHandle(*this, i);
  setMinimumHeight(static_cast<int>(canvasSize + 2 * overhang));
  placeHandles();
}

// Presets and drags both change the points through here, which keeps handles, numbers and curve in
// step. It does not commit; the caller decides when to report.
void GCurveEditor::apply(const Points& points) {
  points_ = points;
  placeHandles();
  numbers_->updateGeometry();
  numbers_->update();
  update();
}

void GCurveEditor::placeHandles() {
  for (int i = 0; i < 2; ++i) {
    // The default first point (0.25, 0.1) is (45, 126) on the canvas and (52, 133) in the editor.
    // Taking off the overhang, which equals the handle's radius, puts the handle's corner at (45,
    // 126).
    const QPointF centre = canvasOrigin() + toCanvas({points_[2 * i], points_[2 * i + 1]});
    handles_[i]->setGeometry(
        QRectF(centre.x() - overhang, centre.y() - overhang, handleDiameter, handleDiameter).toAlignedRect());
    handles_[i]->update();
  }
}

// Changes only the dragged handle's pair, 0 and 1 or 2 and 3. Nothing is committed during the
// drag, only in endDrag().
void GCurveEditor::drag(int handle, QPointF canvasPoint) {
  Points next = points_;
  const QPointF value = fromCanvas(canvasPoint);
  next[2 * handle] = value.x();
  next[2 * handle + 1] = value.y();
  apply(next);
}

void GCurveEditor::endDrag() {
  if (commit_) commit_(points_);
}

void GCurveEditor::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // From here on the painter works in canvas coordinates, so the results of toCanvas() can be used
  // directly.
  painter.translate(canvasOrigin());
  const ZoetraPalette& colours = G::palette();
  const QRectF canvas(0, 0, canvasSize, canvasSize);
  painter.fillPath(G::continuousRect(canvas, 6), colours.input());
  const QPointF start = toCanvas({0, 0}), end = toCanvas({1, 1});
  const QPointF first = toCanvas({points_[0], points_[1]}), second = toCanvas({points_[2], points_[3]});
  // The unit square, its 1-px outline inside the rectangle from y = 1 to y = 0.
  painter.setPen(QPen(colours.borderSubtle(), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(
      QRectF(QPointF(0, end.y()), QPointF(canvasSize, start.y())).adjusted(0.5, 0.5, -0.5, -0.5));
  // The arms are drawn before the curve so that the curve stays on top where they meet.
  painter.setPen(QPen(colours.textMuted(), 1));
  painter.drawLine(start, first);
  painter.drawLine(end, second);
  QPainterPath curve(start);
  curve.cubicTo(first, second, end);
  painter.setPen(QPen(colours.accent(), 2));
  painter.drawPath(curve);
}

// Handle ----------------------------------------------------------------------------------------------

GCurveHandle::GCurveHandle(GCurveEditor& editor, int index)
    : QWidget(&editor), editor_(editor), index_(index) {
  setAttribute(Qt::WA_TranslucentBackground);
  G::followTheme(*this);
}

QString GCurveHandle::accessibleName() const {
  return index_ == 0 ? QStringLiteral("First handle") : QStringLiteral("Second handle");
}

QString GCurveHandle::accessibleValue() const {
  // Index 0 reads elements 0 and 1, index 1 reads elements 2 and 3.
  return GCurveEditor::format(editor_.points().data() + 2 * index_, 2);
}

QPointF GCurveHandle::canvasPoint(QMouseEvent& event) const {
  // Through global coordinates: the handle itself moves under the pointer while it is dragged.
  return editor_.mapFromGlobal(event.globalPosition()) - GCurveEditor::canvasOrigin();
}

void GCurveHandle::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to the base class, which ignores the press and so lets it travel on to the
  // parent.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // No minimum distance: the press itself moves the handle's centre to the pointer.
  dragging_ = true;
  editor_.drag(index_, canvasPoint(*event));
}

void GCurveHandle::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) editor_.drag(index_, canvasPoint(*event));
}

void GCurveHandle::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing another button in mid-drag does not end the drag; only the left one does.
  if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  // The last move placed the handle; the release only reports it.
  editor_.endDrag();
}

void GCurveHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  const QRectF circle = QRectF(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(colours.surfaceElevated());
  painter.drawEllipse(circle);
  // Two pixels inside the edge.
  painter.setPen(QPen(colours.accent(), 2));
  painter.setBrush(Qt::NoBrush);
  // A 2-px pen straddles its path, so an inset of 1 keeps the whole ring inside the widget.
  painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
}

}  // namespace zoetra
