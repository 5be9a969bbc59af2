// StartCard: one of the start screen's four choices (open a video or an image, record the screen or
// a camera), a painted card that lifts and lights up under the pointer.
#pragma once

#include <QAbstractButton>
#include <functional>
#include <optional>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

namespace G {
class Transition;
}

// The cards in their order, which is also the order of the cases.
enum class StartAction { video, image, screen, camera };

namespace StartActions {
inline constexpr StartAction all[] = {StartAction::video, StartAction::image, StartAction::screen,
                                      StartAction::camera};
// "video", "image", "screen", "camera".
QString rawValue(StartAction action);
// Exactly those four words; anything else is none.
std::optional<StartAction> fromRawValue(const QString& rawValue);
QString title(StartAction action);
QString description(StartAction action);
QString icon(StartAction action);
}  // namespace StartActions

// Exactly ZoetraDesign::Layout::startCard in size. Hover animates ease-out over 0.15 s (at once under
// reduce motion); the lift itself is the parent's to apply, from hoverProgress(). Main thread.
class StartCard : public QAbstractButton, public GAccessibleControl {
  Q_OBJECT

 public:
  StartCard(StartAction action, std::function<void()> perform, QWidget* parent = nullptr);

  StartAction action() const { return action_; }
  bool hovering() const { return hovering_; }
  // 0 (resting) ... 1 (hovered), as drawn now.
  double hoverProgress() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleName() const override { return StartActions::title(action_); }
  QString accessibleHint() const override { return StartActions::description(action_); }

 signals:
  void hoverProgressChanged();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool hitButton(const QPoint& position) const override;

 private:
  void setHovering(bool hovering);

  StartAction action_;
  bool hovering_ = false;
  bool keyboardFocus_ = false;
  G::Transition* hover_;
};

}  // namespace zoetra
