// Small controls of the design system: check box, switch, disclosure, badge, status line,
// progress bar and spinner.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

#include "DesignSystem/Components/GAccessible.h"
#include "DesignSystem/Components/GFocusRing.h"

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace zoetra {

class ZoetraPalette;
namespace G {
class Transition;
}

// Check box and switch: checkable buttons whose whole row (mark and title) is the hit area. The
// checked state is the binding (`isOn`); the drawn state follows it on the interaction spring.
// Disabled they draw at 0.45 and do not toggle.
class GToggleBase : public QAbstractButton, public GAccessibleControl, public GFocusRingShape {
  Q_OBJECT
  Q_PROPERTY(bool isOn READ isOn WRITE setOn NOTIFY isOnChanged)

 public:
  static constexpr qreal disabledOpacity = 0.45;

  bool isOn() const { return isChecked(); }
  void setOn(bool on) { setChecked(on); }
  QString title() const { return title_; }
  // 0 off ... 1 on, as drawn now.
  double onProgress() const;

  QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  QString accessibleName() const override { return title_; }
  std::optional<bool> accessibleChecked() const override { return isOn(); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void isOnChanged(bool on);

 protected:
  GToggleBase(const QString& title, bool on, QWidget* parent);
  void paintEvent(QPaintEvent* event) override;
  virtual void paintToggle(QPainter& painter, const ZoetraPalette& colours, double on) = 0;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

  QString title_;

 private:
  G::Transition* on_;
};

// A 16-px box with a check mark, then the title in sans 12.
class GCheckbox : public GToggleBase {
  Q_OBJECT

 public:
  static constexpr qreal boxSize = 16;
  static constexpr qreal spacing = 8;

  explicit GCheckbox(const QString& title, bool on = false, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  // Round the box.
  QRectF focusRingRect() const override { return {0, (height() - boxSize) / 2, boxSize, boxSize}; }
  qreal focusRingRadius() const override { return 4; }

 protected:
  void paintToggle(QPainter& painter, const ZoetraPalette& colours, double on) override;
};

// A 30 × 18 track with a 14-px knob 2 inside it (x 2 off, 14 on), then the title in sans 12
// medium unless `labelHidden`; the title stays the accessible name either way.
class GSwitch : public GToggleBase {
  Q_OBJECT

 public:
  static constexpr qreal trackWidth = 30;
  static constexpr qreal trackHeight = 18;
  static constexpr qreal knobSize = 14;
  static constexpr qreal spacing = 6;

  explicit GSwitch(const QString& title, bool on = false, bool labelHidden = false,
                   QWidget* parent = nullptr);
  bool labelHidden() const { return labelHidden_; }
  // The knob's left edge in the track as drawn now.
  qreal knobX() const;
  QSize sizeHint() const override;
  // Round the track.
  QRectF focusRingRect() const override { return {0, (height() - trackHeight) / 2, trackWidth, trackHeight}; }
  qreal focusRingRadius() const override { return trackHeight / 2; }

 protected:
  void paintToggle(QPainter& painter, const ZoetraPalette& colours, double on) override;

 private:
  bool labelHidden_;
};

class GDisclosureHeader;

// A header button (chevron and title) over content that fades in and out. The chevron turns and
// the content fades on the item spring, at once under reduce motion.
class GDisclosure : public QWidget {
  Q_OBJECT

 public:
  GDisclosure(const QString& title, bool initiallyExpanded, QWidget* content, QWidget* parent = nullptr);

  bool expanded() const { return expanded_; }
  void toggle();
  GDisclosureHeader& header() const { return *header_; }
  QWidget& content() const { return *content_; }
  // The chevron's turn in degrees as drawn now (0 pointing right, 90 down).
  qreal chevronAngle() const;
  // The content's opacity as drawn now.
  qreal contentOpacity() const;

 private:
  bool expanded_;
  GDisclosureHeader* header_;
  QWidget* box_;
  QWidget* content_;
  QGraphicsOpacityEffect* fade_;
  G::Transition* turn_;
};

class GDisclosureHeader : public QAbstractButton, public GAccessibleControl {
  Q_OBJECT

 public:
  GDisclosureHeader(const QString& title, GDisclosure& disclosure);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleName() const override { return text(); }
  QString accessibleValue() const override;
  std::optional<bool> accessibleExpanded() const override { return disclosure_.expanded(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  GDisclosure& disclosure_;
};

enum class GBadgeTone { neutral, success, warning, error, info, accent };

// The colour and icon each component gives a tone.
namespace GTone {
QColor badgeColor(const ZoetraPalette& palette, GBadgeTone tone);
QColor statusColor(const ZoetraPalette& palette, GBadgeTone tone);
// None for neutral and accent.
std::optional<QString> statusIcon(GBadgeTone tone);
}  // namespace GTone

// An outlined label: optional 12-px icon and text in sans 11 medium, in the tone's colour, the
// outline at 0.7 of it; no fill.
class GBadge : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  GBadge(const QString& text, GBadgeTone tone, std::optional<QString> systemImage = std::nullopt,
         QWidget* parent = nullptr);
  QString text() const { return text_; }
  GBadgeTone tone() const { return tone_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleName() const override { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  GBadgeTone tone_;
  std::optional<QString> systemImage_;
};

// Status text with the tone's icon; the text wraps and the line grows in height.
class GStatusLine : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr qreal iconSize = 12;
  static constexpr qreal spacing = 4;

  GStatusLine(const QString& text, GBadgeTone tone, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleName() const override { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal textLeft() const;
  QString text_;
  GBadgeTone tone_;
};

// A 4-px capsule track with an accent fill of at least 4 px; reads "N percent".
class GProgressBar : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int height = 4;
  static constexpr qreal minimumFill = 4;

  GProgressBar(double fraction, const QString& label, QWidget* parent = nullptr);
  // Below 0 and NaN give 0, above 1 gives 1.
  static double clampFraction(double fraction);
  // The whole percent, truncated; 1e-9 absorbs the binary error of fraction × 100 (0.29 × 100 is
  // 28.999999999999996), far below the 0.01 step of a whole percent.
  static int percent(double fraction);

  double fraction() const { return fraction_; }
  void setFraction(double fraction);
  qreal fillWidth() const;

  QSize sizeHint() const override { return {200, height}; }
  QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
  QString accessibleName() const override { return label_; }
  QString accessibleValue() const override;
  std::optional<Range> accessibleRange() const override {
    return Range{double(percent(fraction_)), 0, 100, 1};
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fraction_;
  QString label_;
};

// An 85 % accent ring, 14 × 14, turned once a second by one running animation; still under
// reduce motion. Theme changes recolour it without restarting the turn.
class GSpinner : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int side = 14;
  static constexpr qreal lineWidth = 2;

  explicit GSpinner(QWidget* parent = nullptr);
  QVariantAnimation& turn() { return turn_; }
  qreal angle() const;
  // Starts the turn unless motion is reduced (then stops it at 0); a running turn is kept.
  void sync();

  QSize sizeHint() const override { return {side, side}; }
  QAccessible::Role accessibleRole() const override { return QAccessible::Animation; }
  QString accessibleName() const override { return QStringLiteral("In progress"); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QVariantAnimation turn_;
};

}  // namespace zoetra
