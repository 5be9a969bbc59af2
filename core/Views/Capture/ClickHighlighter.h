// ClickHighlighter: a fading yellow ring wherever a button is pressed during a screen recording,
// drawn as a window of its own so the recording sees it.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace zoetra {

class X11Monitor;

// One ring: 44 × 44 around the point, past the window manager, above everything, transparent for
// input. With a compositing manager it fades out over `fade`; without one it is cut to its stroke
// and goes at the end of `fade`.
class ClickRing final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int side = 44;
  static constexpr int fadeMs = 450;
  static constexpr qreal strokeWidth = 3;
  static constexpr qreal fillAlpha = 0.35;
  static QColor color() { return QColor(0xFF, 0xCC, 0x00); }

  ClickRing(QPoint centre, bool translucent);

  // The ring shape: a circle 36 across, centred.
  static QRectF circle() { return {4, 4, 36, 36}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool translucent_;
};

// Main thread. Watches the X11 monitor's raw presses while started; buttons 1 and 3 only, and none
// over one of our own windows.
class ClickHighlighter final : public QObject {
  Q_OBJECT

 public:
  struct Seams {
    std::function<X11Monitor*()> monitor;           // [CaptureStopKey::monitor()]
    std::function<bool(quint32 rootChild)> isOurs;  // [our top-level windows and their frames]
    std::function<bool()> compositing;              // [GTooltipPresenter::compositingAvailable]
  };

  explicit ClickHighlighter(Seams seams = {}, QObject* parent = nullptr);
  ~ClickHighlighter() override;

  // Watches presses unless already watching.
  void start();
  // Stops watching and removes every ring at once.
  void stop();
  bool watching() const { return watching_; }

  // The rings on screen, oldest first.
  std::vector<ClickRing*> rings() const;

  // One ring at a point in root pixels.
  void flash(QPoint rootPixel);

 signals:
  void ringsChanged();

 private:
  void pressed(int button, QPoint position, quint32 window);

  Seams seams_;
  bool watching_ = false;
  QMetaObject::Connection connection_;
  std::vector<QPointer<ClickRing>> rings_;
};

}  // namespace zoetra
