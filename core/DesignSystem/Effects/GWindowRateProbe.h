// GWindowRateProbe: the frame rate that paces every moving decoration, measured on the key window.
#pragma once

#include <QObject>

class QWindow;

namespace zoetra {

// One per process (shared()), on the main thread, alive to the end. `rate` is 0 when the key window
// (the focus window, else the first visible one) is hidden or minimised, 30 in low power or reduced
// motion, else 60. Refreshed when focus moves between windows, the application's state changes, a
// window is exposed, shown, hidden or changes state, and low power toggles; each refresh emits
// rateChanged, also with an unchanged value.
class GWindowRateProbe : public QObject {
  Q_OBJECT

 public:
  static GWindowRateProbe& shared();

  double rate() const { return rate_; }
  void refresh();
  // The window measured: QGuiApplication::focusWindow(), else the first visible top-level window.
  static QWindow* keyWindow();

 signals:
  void rateChanged(double rate);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  GWindowRateProbe();
  void scheduleRefresh();

  double rate_ = 0;
  bool scheduled_ = false;
};

}  // namespace zoetra
