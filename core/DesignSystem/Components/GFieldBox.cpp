// The shared field box and the plain text look.
#include "DesignSystem/Components/GFieldBox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <cmath>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"

namespace zoetra {

// Draws the frame around a text control and shows that control's focus as its own. The control has
// to be added to row() and named to setFocusSource() separately, since neither does the other.
// From then on an event filter repaints the box when the control's focus changes, and painting
// asks the control afresh instead of keeping a flag. G::stylePlainText() takes away the control's
// own frame and background so that the box shows through.
GFieldBox::GFieldBox(QMargins insets, int spacing, QWidget* parent)
    : QWidget(parent), row_(new QHBoxLayout(this)) {
  row_->setContentsMargins(insets);
  row_->setSpacing(spacing);
  G::followTheme(*this);
}

void GFieldBox::setFocusSource(QWidget* control) {
  // Without this the former control's focus events would keep arriving here. Null is accepted as
  // the new control and leaves the box unfocused.
  if (source_) source_->removeEventFilter(this);
  source_ = control;
  if (control) control->installEventFilter(this);
  update();
}

bool GFieldBox::focused() const { return source_ && source_->hasFocus(); }

void GFieldBox::setMutedFill(bool muted) {
  muted_ = muted;
  update();
}

bool GFieldBox::eventFilter(QObject* watched, QEvent* event) {
  // update() only schedules a paint, so focused() is read after the focus event has run its
  // course.
  if (watched == source_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return false;
}

void GFieldBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  const QRectF box(rect());
  painter.fillPath(G::continuousRect(box, cornerRadius), muted_ ? colours.surface() : colours.input());
  if (focused()) {
    painter.setPen(QPen(colours.borderFocus(), 2));
    painter.setBrush(Qt::NoBrush);
    // A 2-px pen reaches 1 px to either side of its path, so the path is inset by 1 and the radius
    // drops from 4 to 3.
    painter.drawPath(G::continuousRect(box.adjusted(1, 1, -1, -1), cornerRadius - 1));
  } else {
    G::strokeInside(painter, box, cornerRadius, colours.border());
  }
}

void G::stylePlainText(QWidget& control) {
  if (auto* line = qobject_cast<QLineEdit*>(&control)) {
    line->setFrame(false);
    // One line of its font: the box's insets are the only padding.
    line->setTextMargins(0, 0, 0, 0);
    // A font height of 14.3 gives 15 + 2 = 17. The height is fixed from the font set at this
    // moment, so the font must be chosen before this call.
    line->setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(line->font()).height())) + 2);
  }
  if (auto* editor = qobject_cast<QPlainTextEdit*>(&control)) {
    editor->setFrameShape(QFrame::NoFrame);
    editor->viewport()->setAutoFillBackground(false);
  }
  control.setAutoFillBackground(false);
  control.setAttribute(Qt::WA_TranslucentBackground);
  const auto apply = [&control] {
    const ZoetraPalette& colours = G::palette();
    QPalette p = control.palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      p.setColor(group, QPalette::Base, Qt::transparent);
      p.setColor(group, QPalette::Window, Qt::transparent);
      p.setColor(group, QPalette::Text,
                 group == QPalette::Disabled ? colours.textMuted() : colours.textPrimary());
      p.setColor(group, QPalette::PlaceholderText, colours.textMuted());
      p.setColor(group, QPalette::Highlight, colours.accentSubtle());
      p.setColor(group, QPalette::HighlightedText, colours.textPrimary());
    }
    control.setPalette(p);
  };
  apply();
  // Naming the control as context ends the connection when it is destroyed, so the reference held
  // by `apply` is not used after that.
  QObject::connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::themeDidChange, &control, apply);
}

}  // namespace zoetra
