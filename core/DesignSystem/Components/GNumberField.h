// The stepper field: a pure model of committing and stepping, and the control on top of it.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>
#include <optional>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

class GFieldBox;
class GStatusLine;

// Entry text to value and steps, for a range and step. A value.
struct StepperModel {
  qint64 lower = 0;
  qint64 upper = 100;
  qint64 step = 1;

  struct Commit {
    std::optional<qint64> write;  // none: nothing to write
    QString text;                 // the entry text afterwards
    bool fraction = false;        // refused: the entry was a number with a fractional part
    // The typed number, when it was outside the range and is held at its bound.
    std::optional<qint64> outside = std::nullopt;
  };

  // A number with a fractional part ("0.15", "3.7", ",5") is refused and restores the value's
  // text: dropping its point would read 0.15 as 15. A point or comma before exactly three digits
  // after a leading non-zero figure groups thousands ("1,500", "1.500") and is dropped. Then keeps
  // numeric characters and "-", and reads ASCII base 10 with at most a leading "-" over the whole
  // text; anything else (and numbers past 64 bits) restores the value's text. The parsed number is
  // held in the range and written when it differs from `value`.
  Commit commit(const QString& entry, qint64 value) const;
  // Whether `entry` holds a number with a fractional part, as commit() refuses it.
  static bool hasFraction(const QString& entry);
  // value + delta, saturating at the 64-bit limits, then held in the range.
  qint64 nudge(qint64 value, qint64 delta) const;
  static QString decimal(qint64 value) { return QString::number(value); }
};

// One 14 × 10 arrow of the stepper.
class GStepperArrow : public QAbstractButton, public GAccessibleControl {
  Q_OBJECT

 public:
  GStepperArrow(const QString& name, const QString& icon, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {14, 10}; }
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleName() const override { return name_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  QString icon_;
};

// The number, the unit, and the two arrows. Commits typed text on Return and on focus loss, and
// only typed text: an untouched value outside the range is shown and kept as it is. Up and Down
// nudge from the bound value (uncommitted typing is dropped). A refused fraction, or a typed number
// held at a bound, is said under the field ("Whole numbers only, from 1 to 100 MB.", "150 is out of
// range: from 1 to 100 MB.") until the next edit or write. Disabled: surface box, muted text, 0.55.
class GStepperField : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr qreal disabledOpacity = 0.55;

  GStepperField(const QString& label, qint64 value, StepperModel model,
                std::optional<QString> unit = std::nullopt, QWidget* parent = nullptr);

  qint64 value() const { return value_; }
  // An outside change of the binding: the entry text follows, also while focused.
  void setValue(qint64 value);
  // Reads the text typed since the value was last shown; without typing it writes nothing. False
  // when the text was refused as a fraction or held at a bound: what was typed is not what is set.
  bool commit();
  void nudge(qint64 delta);
  QLineEdit& entry() const { return *entry_; }
  GStepperArrow& increase() const { return *increase_; }
  GStepperArrow& decrease() const { return *decrease_; }
  // The line under the field that says why typed text was refused; hidden meanwhile.
  GStatusLine& refusal() const { return *refusal_; }

  QAccessible::Role accessibleRole() const override { return QAccessible::SpinBox; }
  QString accessibleName() const override { return label_; }
  QString accessibleValue() const override;
  QString accessibleHint() const override;
  bool accessibleAdjustable() const override { return true; }
  void accessibleIncrease() override { nudge(model_.step); }
  void accessibleDecrease() override { nudge(-model_.step); }
  std::optional<Range> accessibleRange() const override {
    return Range{double(value_), double(model_.lower), double(model_.upper), double(model_.step)};
  }
  void setAccessibleCurrent(double value) override;

 signals:
  // Every write of the binding, also one with an unchanged value (a step at a bound).
  void valueWritten(qint64 value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void write(qint64 value);
  QString rangeText() const;

  QString label_;
  qint64 value_;
  bool typed_ = false;  // the entry was edited since it last showed the value
  StepperModel model_;
  std::optional<QString> unit_;
  GFieldBox* box_;
  QLineEdit* entry_;
  GStepperArrow* increase_;
  GStepperArrow* decrease_;
  GStatusLine* refusal_;
};

}  // namespace zoetra
