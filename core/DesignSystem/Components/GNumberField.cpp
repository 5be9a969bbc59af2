// The stepper field's model and control.
#include "DesignSystem/Components/GNumberField.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GFieldBox.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

// Turns typed text into a whole number held in a range, and runs the field that shows it. Typing
// only sets typed_; Return or focus loss then calls commit(), which lets StepperModel judge the
// text. Arrows, the Up and Down keys and accessibility skip the text and step or set value_
// directly. All these changes end in write(), which hides the refusal line, shows the value and
// emits valueWritten; setValue() alone shows a value without emitting.
bool StepperModel::hasFraction(const QString& entry) {
  const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
  for (qsizetype at = 0; at < entry.size(); ++at) {
    if (entry[at] != u'.' && entry[at] != u',') continue;
    qsizetype before = at, after = at + 1;
    while (before > 0 && digit(entry[before - 1])) --before;
    while (after < entry.size() && digit(entry[after])) ++after;
    const QStringView whole = QStringView(entry).mid(before, at - before);
    const qsizetype decimals = after - at - 1;
    // "1,500" has the whole part "1" and three decimals, so it is grouping. "0.150" and ".500"
    // also have three, but a leading zero or an empty whole part makes them fractions.
    const bool groups = decimals == 3 && !whole.isEmpty() && whole.front() != u'0';
    // A trailing point, as in "5.", has no decimals and is no fraction; commit() drops it and
    // reads 5.
    if (decimals > 0 && !groups) return true;
  }
  return false;
}

StepperModel::Commit StepperModel::commit(const QString& entry, qint64 value) const {
  if (hasFraction(entry)) return {std::nullopt, decimal(value), true};
  QString kept;
  for (const char32_t code : entry.toUcs4()) {
    // "1,500 MB" becomes "1500". Digits of other scripts are kept on purpose of the check below:
    // from_chars cannot read them, so the entry is refused rather than read without them.
    if (code == U'-' || QChar::isNumber(code)) kept += QString::fromUcs4(&code, 1);
  }
  const QByteArray bytes = kept.toUtf8();
  qint64 parsed = 0;
  const char* end = bytes.constData() + bytes.size();
  const auto [at, error] = std::from_chars(bytes.constData(), end, parsed, 10);
  // Parsing must reach the end: "1-2" stops after the 1 and is refused, not taken as 1.
  if (bytes.isEmpty() || error != std::errc() || at != end) return {std::nullopt, decimal(value)};
  // With the range 1 to 100, value 40 and entry "150", held is 100: 100 is written and 150
  // reported as outside. Were the value 100 already, nothing would be written but 150 still
  // reported.
  const qint64 held = std::min(std::max(parsed, lower), upper);
  return {held != value ? std::optional(held) : std::nullopt, decimal(held), false,
          held != parsed ? std::optional(parsed) : std::nullopt};
}

qint64 StepperModel::nudge(qint64 value, qint64 delta) const {
  qint64 sum = 0;
  // A sum can only overflow in the direction of delta, so its sign picks the limit.
  if (__builtin_add_overflow(value, delta, &sum))
    sum = delta > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  return std::min(std::max(sum, lower), upper);
}

GStepperArrow::GStepperArrow(const QString& name, const QString& icon, QWidget* parent)
    : QAbstractButton(parent), name_(name), icon_(icon) {
  // Clicking an arrow leaves the focus in the entry; otherwise the focus loss would commit the
  // typed text before the step.
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(14, 10);
  G::followTheme(*this);
}

void GStepperArrow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  G::paintIcon(painter, QRectF(2, 0, 10, 10), icon_, G::palette().textSecondary());
}

GStepperField::GStepperField(const QString& label, qint64 value, StepperModel model,
                             std::optional<QString> unit, QWidget* parent)
    : QWidget(parent),
      label_(label),
      value_(value),
      model_(model),
      unit_(std::move(unit)),
      box_(new GFieldBox(QMargins(8, 4, 8, 4), 2)),
      entry_(new QLineEdit),
      increase_(new GStepperArrow(QStringLiteral("Increase ") + label, QStringLiteral("chevron.up"))),
      decrease_(new GStepperArrow(QStringLiteral("Decrease ") + label, QStringLiteral("chevron.down"))) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  column->addLayout(row);
  entry_->setFont(G::font(12, G::FontWeight::regular, true));
  G::stylePlainText(*entry_);
  entry_->setText(StepperModel::decimal(value_));
  entry_->installEventFilter(this);
  // The entry takes the keyboard for the field, so a reader meets the field's label there.
  entry_->setAccessibleName(label);
  box_->row().addWidget(entry_, 1);
  if (unit_) {
    auto* unitLabel = new QWidget;
    const QFont font = G::font(12, G::FontWeight::regular, true);
    const QString text = *unit_;
    // The unit is painted in eventFilter(), so this font must match the one there. An advance of
    // 17.3 gives 18 plus one spare pixel.
    unitLabel->setFixedSize(static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1,
                            static_cast<int>(std::ceil(QFontMetricsF(font).height())));
    unitLabel->installEventFilter(this);
    unitLabel->setObjectName(QStringLiteral("unit"));
    box_->row().addWidget(unitLabel);
  }
  box_->setFocusSource(entry_);
  row->addWidget(box_, 1);
  auto* arrows = new QVBoxLayout;
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  arrows->addWidget(increase_);
  arrows->addWidget(decrease_);
  row->addLayout(arrows);
  connect(increase_, &QAbstractButton::clicked, this, [this] { nudge(model_.step); });
  connect(decrease_, &QAbstractButton::clicked, this, [this] { nudge(-model_.step); });
  connect(entry_, &QLineEdit::returnPressed, this, &GStepperField::commit);
  refusal_ = new GStatusLine(QStringLiteral("Whole numbers only, ") + rangeText(), GBadgeTone::error);
  refusal_->hide();
  column->addWidget(refusal_);
  // textEdited comes from the person's edits and not from setText(), so showing a value never
  // marks it as typed.
  connect(entry_, &QLineEdit::textEdited, this, [this] {
    typed_ = true;
    refusal_->hide();
  });
  setFocusProxy(entry_);
}

QString GStepperField::rangeText() const {
  QString range = QStringLiteral("from %1 to %2").arg(model_.lower).arg(model_.upper);
  if (unit_) range += QLatin1Char(' ') + *unit_;
  return range + QLatin1Char('.');
}

void GStepperField::setValue(qint64 value) {
  value_ = value;
  typed_ = false;
  entry_->setText(StepperModel::decimal(value));
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(this, accessibleValue());
    QAccessible::updateAccessibility(&event);
  }
}

void GStepperField::write(qint64 value) {
  refusal_->hide();
  setValue(value);
  emit valueWritten(value);
}

// The typed flag is cleared as it is read, so a focus loss after Return takes the early way out
// and leaves a refusal line standing.
bool GStepperField::commit() {
  // Leaving or confirming a value the person did not touch keeps it, even outside the range: a
  // value set elsewhere (a preset, a drag on the canvas) is not this field's to correct.
  if (!std::exchange(typed_, false)) {
    entry_->setText(StepperModel::decimal(value_));
    return true;
  }
  const StepperModel::Commit result = model_.commit(entry_->text(), value_);
  // Must come before the refusal is shown, because write() hides that line.
  if (result.write) write(*result.write);
  entry_->setText(result.text);
  // A number held at a bound is set, but silently showing another number than the one typed would
  // leave the person thinking it was taken.
  if (result.fraction) refusal_->setText(QStringLiteral("Whole numbers only, ") + rangeText());
  if (result.outside)
    refusal_->setText(StepperModel::decimal(*result.outside) + QStringLiteral(" is out of range: ") +
                      rangeText());
  refusal_->setVisible(result.fraction || result.outside);
  return !result.fraction && !result.outside;
}

// Holding in the range also applies to a value set outside it: 150 in a range of 1 to 100 steps up
// to 100.
void GStepperField::nudge(qint64 delta) { write(model_.nudge(value_, delta)); }

void GStepperField::setAccessibleCurrent(double value) {
  // NaN would pass through the clamp, and llround() has no defined result for it.
  if (!std::isfinite(value)) return;
  write(std::llround(std::clamp(value, double(model_.lower), double(model_.upper))));
}

QString GStepperField::accessibleValue() const {
  QString text = StepperModel::decimal(value_);
  if (unit_) text += QLatin1Char(' ') + *unit_;
  return text;
}

// isHidden() asks about the line's own flag, so the hint does not depend on the window being
// shown.
QString GStepperField::accessibleHint() const { return refusal_->isHidden() ? QString() : refusal_->text(); }

bool GStepperField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == entry_) {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        nudge(key->key() == Qt::Key_Up ? model_.step : -model_.step);
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // The event is not consumed: the line edit still needs its own focus handling.
      commit();
    }
  } else if (watched->objectName() == QLatin1String("unit") && event->type() == QEvent::Paint && unit_) {
    auto* label = static_cast<QWidget*>(watched);
    QPainter painter(label);
    painter.setFont(G::font(12, G::FontWeight::regular, true));
    painter.setPen(G::palette().textMuted());
    painter.drawText(label->rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, *unit_);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void GStepperField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    box_->setMutedFill(!isEnabled());
    if (isEnabled()) {
      // The widget owns its effect, so setting null also deletes the dimming one.
      setGraphicsEffect(nullptr);
    } else {
      auto* dim = new QGraphicsOpacityEffect(this);
      dim->setOpacity(disabledOpacity);
      setGraphicsEffect(dim);
    }
  }
  QWidget::changeEvent(event);
}

}  // namespace zoetra
