// InspectorText: a line of panel text in a font and a colour role of the palette; it wraps, up to
// a line limit when one is set.
#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

class ZoetraPalette;

class InspectorText : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  using Colour = std::function<QColor(const ZoetraPalette&)>;

  // `heading`: announced as a header.
  InspectorText(const QFont& font, Colour colour, bool heading = false, QWidget* parent = nullptr);
  QString text() const { return text_; }
  void setText(const QString& text);
  void setColour(Colour colour);
  // At most `lines` lines (0: no limit); text that does not fit is shortened with an ellipsis
  // where `elide` says, on one line, or at the end of the last line.
  void setLineLimit(int lines, Qt::TextElideMode elide = Qt::ElideRight);
  // The lines as drawn at `width`.
  QStringList lines(int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override {
    return heading_ ? QAccessible::Heading : QAccessible::StaticText;
  }
  QString accessibleName() const override { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QFont font_;
  Colour colour_;
  bool heading_;
  int lineLimit_ = 0;
  Qt::TextElideMode elide_ = Qt::ElideRight;
};

}  // namespace zoetra
