// PickerTile, AnimationTile and FilterTile: one kind of the animation and filter pickers, a small
// picture box over the kind's title that adds the kind when clicked.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "DesignSystem/Components/GAccessible.h"

class QVBoxLayout;

namespace zoetra {

class GSpinner;

// The box is 88 × 50 (corner radius 4, the surface colour): the picture fitted into it when there
// is one, else a spinner while a picture is awaited, else the kind's icon. The border and the title
// turn to the focus and accent colours while the pointer is over the tile or it has the keys; Return,
// Enter and Space add its kind as a click does. For accessibility the tile is one button, "Add " +
// its title. Main thread only.
class PickerTile : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int boxWidth = 88;
  static constexpr int boxHeight = 50;
  static constexpr qreal cornerRadius = 4;
  static constexpr int spacing = 2;
  static constexpr qreal iconSize = 20;

  QString title() const { return title_; }
  const QImage& image() const { return image_; }
  void setImage(const QImage& image);
  bool hovering() const { return hovering_; }
  // The spinner, while it shows.
  GSpinner* spinner() const;
  // Adds the tile's kind, as a click does; the picker may close and take the tile with it.
  void press();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleName() const override { return QStringLiteral("Add ") + title_; }
  QString accessibleHint() const override { return hint_; }
  QStringList accessibleActionNames() const override { return {accessibleName()}; }
  void accessibleDoAction(const QString& name) override;

 protected:
  // `icon` empty: the box spins until a picture comes. `hint` non-empty: the hover tooltip and the
  // accessible hint.
  PickerTile(const QString& title, const QString& hint, const QString& icon, bool previews,
             std::function<void()> action, QWidget* parent);

  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QRectF box() const;
  void setHovering(bool hovering);
  void placeSpinner();

  QString title_;
  QString hint_;
  QString icon_;
  bool previews_;
  std::function<void()> action_;
  QImage image_;
  bool hovering_ = false;
  bool pressed_ = false;
  GSpinner* spinner_;
};

// A motion or light kind: its detail is the tooltip and the hint; a light (`previews`) spins until
// its picture comes, a motion shows its icon.
class AnimationTile : public PickerTile {
  Q_OBJECT

 public:
  AnimationTile(const QString& title, const QString& detail, const QString& icon, const QImage& image,
                bool previews, std::function<void()> action, QWidget* parent = nullptr);
};

// A filter kind: spins until its picture comes; no tooltip.
class FilterTile : public PickerTile {
  Q_OBJECT

 public:
  FilterTile(const QString& title, const QImage& image, std::function<void()> action,
             QWidget* parent = nullptr);
};

// The pickers' shared frame: 440 × 480 on the elevated surface, a 16-point margin, 12 between
// children; grids of four 96-point columns (88 at least in 408), 8 apart, cells centred.
namespace PickerFrame {
inline constexpr int width = 440;
inline constexpr int height = 480;
inline constexpr int margin = 16;
inline constexpr int spacing = 12;
inline constexpr int gridSpacing = 8;
inline constexpr int columns = 4;

// Fixes the picker's size and lays out a stack with the frame's margin and spacing.
QVBoxLayout* frame(QWidget& picker);
// A grid of the tiles, in order, row by row.
QWidget* grid(const std::vector<PickerTile*>& tiles);
// Where an arrow key goes from `from` among `tiles` (in order, in grids one under the other): Left
// and Right to the tile before and after, Up and Down to the nearest tile of the row above or below
// as they are laid out. None past the ends.
PickerTile* neighbour(const std::vector<PickerTile*>& tiles, const PickerTile& from, int key);
// The background, for the picker's paintEvent.
void paint(QWidget& picker);
}  // namespace PickerFrame

}  // namespace zoetra
