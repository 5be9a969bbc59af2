// ZoetraHeaderStrip: the strip atop a window's content that stands in for the title bar's own
// views where the window manager draws the title bar itself.
#pragma once

#include <QPointer>
#include <QWidget>

namespace zoetra {

// 28 high, as wide as its window. Lays out its direct children: the leading widget (the menu bar)
// at the left edge, vertically centred at its size hint; a ZoetraTitlebarWordmarkView centred at
// its size hint, or right of the leading widget where the centre would overlap it, and hidden where
// it would not fit beside it; a ZoetraTitlebarBackgroundView over the whole strip, below the others. Clicks
// on the strip itself reach nothing. Main thread.
class ZoetraHeaderStrip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int height = 28;
  // Kept free between the wordmark and the menus, and after the wordmark.
  static constexpr int wordmarkGap = 12;

  explicit ZoetraHeaderStrip(QWidget* parent = nullptr);

  void setLeading(QWidget* widget);
  QWidget* leading() const { return leading_; }

  QSize sizeHint() const override { return {0, height}; }

 protected:
  void childEvent(QChildEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange();

  QPointer<QWidget> leading_;
};

}  // namespace zoetra
