// GIcon: one icon of the application's set at a size, in a colour role of the palette.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace zoetra {

class ZoetraPalette;

// Decoration: no accessibility element. Follows the theme; an unknown name leaves the square empty.
class GIcon : public QWidget {
  Q_OBJECT

 public:
  using Colour = std::function<QColor(const ZoetraPalette&)>;

  // `colour` none: the palette's textSecondary, the foreground of inspector text.
  GIcon(const QString& name, qreal size, Colour colour = {}, QWidget* parent = nullptr);
  QString name() const { return name_; }
  void setName(const QString& name);
  void setColour(Colour colour);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  qreal size_;
  Colour colour_;
};

}  // namespace zoetra
