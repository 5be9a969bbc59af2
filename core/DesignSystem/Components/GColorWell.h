// The colour well: a swatch beside the colour's hexadecimal text, and a popover of presets and a
// hexadecimal entry that writes the colour back as "#RRGGBBAA".
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>

#include "DesignSystem/Components/GAccessible.h"

class QLineEdit;

namespace zoetra {

class GButton;
class GDropdown;

// The well. It reads "#RRGGBBAA" and always writes "#" and eight upper-case digits; a value it
// cannot read shows magenta beside its first seven characters.
class GColorWell : public QAbstractButton, public GAccessibleControl {
  Q_OBJECT

 public:
  // Two rows of eight.
  static const QStringList presets;
  static constexpr char transparentValue[] = "#00000000";

  GColorWell(const QString& label, const QString& hex, bool allowsTransparent, QWidget* parent = nullptr);

  // Nine characters ending in "00": only the alpha pair counts.
  static bool isTransparent(const QString& hex);
  // "Transparent", or the "#RRGGBB" part.
  static QString displayText(const QString& hex);
  // The swatch of `hex` filling `rect`: checkerboard when transparent, the colour (magenta when
  // unreadable) otherwise, with a 2-px accent border when selected, else a 1-px border.
  static void paintSwatch(QPainter& painter, const QRectF& rect, const QString& hex, bool selected);

  QString hex() const { return hex_; }
  // An outside change of the binding: the well and the grid's marks follow; the field keeps what
  // was typed.
  void setHex(const QString& hex);
  bool allowsTransparent() const { return allowsTransparent_; }
  QString draft() const { return draft_; }
  void setDraft(const QString& draft) { draft_ = draft; }
  bool isOpen() const;
  void setOpen(bool open);
  // Accepts "#" and six hexadecimal digits after trimming, upper-casing and adding a missing "#":
  // writes them opaque and closes. Anything else changes nothing. Returns whether it wrote.
  bool commitDraft();
  GDropdown& dropdown() const { return *dropdown_; }
  // The popover's entry while it shows.
  QLineEdit* entry() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleName() const override { return label_; }
  QString accessibleValue() const override { return displayText(hex_); }

 signals:
  // Every write through the binding.
  void hexWritten(const QString& hex);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void write(const QString& hex);
  QWidget* panel();

  QString label_;
  QString hex_;
  bool allowsTransparent_;
  QString draft_;
  GDropdown* dropdown_;
  QPointer<QLineEdit> entry_;
};

}  // namespace zoetra
