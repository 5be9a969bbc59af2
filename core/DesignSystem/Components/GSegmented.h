// The segmented control: titled segments in one rounded track, the one matching the selection
// marked.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QVariant>
#include <QWidget>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

namespace G {
// Declares a row of segments that share one selection, kept by the control and read by each
// segment through a reference to it. The options are values paired with titles, and a segment
// finds its own by index, so segments and options keep the same order. Choosing goes from the
// segment to the control's private write, while code that only mirrors a value calls setSelection.
class Transition;
}
class GSegmented;

// One segment; a plain button with no hover and no keys of its own.
class GSegment : public QAbstractButton, public GAccessibleControl {
  Q_OBJECT

 public:
  // The control becomes the parent too, so it deletes the segment and the reference stays valid as
  // long as the segment lives.
  GSegment(int index, const QString& title, GSegmented& control);

  bool selected() const;
  // 0 ... 1, the marking as drawn now.
  double markProgress() const;
  // To be called after the control's selection has changed; the target is worked out from it at
  // that moment.
  void syncMark(bool animated);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleName() const override { return text(); }
  bool accessibleSelected() const override { return selected(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override { QWidget::keyPressEvent(event); }
  void keyReleaseEvent(QKeyEvent* event) override { QWidget::keyReleaseEvent(event); }

 private:
  int index_;
  GSegmented& control_;
  G::Transition* mark_;
};

class GSegmented : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  using Option = std::pair<QVariant, QString>;
  // Applied on all four sides, so the size hint counts it twice in each direction.
  static constexpr qreal trackPadding = 2;
  static constexpr qreal segmentSpacing = 2;
  static constexpr qreal disabledOpacity = 0.45;

  GSegmented(const QString& label, QVariant selection, QList<Option> options, bool compact = false,
             QWidget* parent = nullptr);

  static qreal fontSize(bool compact) { return compact ? 11 : 12; }
  static qreal horizontalPadding(bool compact) { return compact ? 8 : 10; }
  static qreal verticalPadding(bool compact) { return compact ? 2 : 3; }

  QVariant selection() const { return selection_; }
  // Changes the marking without writing back.
  void setSelection(const QVariant& value);
  const QList<Option>& options() const { return options_; }
  bool compact() const { return compact_; }
  const QList<GSegment*>& segments() const { return segments_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  QString accessibleName() const override { return label_; }

 signals:
  // Every click writes, the selected segment's too.
  void selectionWritten(const QVariant& value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class GSegment;
  // The index must be one of options(); it is not checked.
  void write(int index);
  void layoutSegments();

  QString label_;
  QVariant selection_;
  QList<Option> options_;
  bool compact_;
  // Child widgets of the control, one for each option and in the same order.
  QList<GSegment*> segments_;
};

}  // namespace zoetra
