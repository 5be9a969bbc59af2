// The design system's vertical scroll container.
#pragma once

#include <QScrollArea>

namespace zoetra {

// Frameless and vertical only. The content is laid out at the viewport's width and at its own
// height (its height for that width when it has one), top-aligned, and stays pinned to the top
// when it resizes while the view is scrolled by at most 1 pixel; further down, the offset is kept.
class GScrollView : public QScrollArea {
  Q_OBJECT

 public:
  // Takes ownership of `content`.
  explicit GScrollView(QWidget* content, QWidget* parent = nullptr);

  QWidget* content() const { return widget(); }
  int offset() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The viewport narrows and widens as the vertical scroll bar comes and goes.
  bool viewportEvent(QEvent* event) override;

 private:
  void fitContent();
};

}  // namespace zoetra
