// RecordingHUD: the small floating panel of a recording: the countdown, the elapsed time with Stop
// and Cancel, the finishing spinner and, for a camera recording, the camera's picture.
#pragma once

#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace zoetra {

class CameraPreview;
class CameraRecorder;
class CaptureCoordinator;
class GButton;
class GSpinner;
class HUDText;

// The panel's content; follows the coordinator's state and the theme. Main thread.
class RecordingHUD final : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal rowHeight = 52;
  static constexpr qreal pictureInset = 8;
  static constexpr qreal cornerRadius = 12;

  explicit RecordingHUD(CaptureCoordinator& coordinator, QWidget* parent = nullptr);

  // 320 × 52 without a camera; 360 wide with one, the picture 344 wide at the camera's aspect (16:9
  // when its size cannot be read) over the 52 of the row and an 8 margin below.
  static QSizeF sizeFor(const CameraRecorder* camera);
  static qreal aspectOf(const CameraRecorder* camera);

  // What the row shows now, for tests and accessibility: the countdown or elapsed text.
  QString rowText() const;
  GButton* stopButton() const { return stop_; }
  GButton* cancelButton() const;
  GSpinner* spinner() const { return spinner_; }
  CameraPreview* picture() const { return picture_; }
  bool dotShown() const;

  // Reads the coordinator again: the row of its state, the elapsed time, the size and the picture.
  void sync();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The clock: the time recorded up to now.
  void showElapsed();

  CaptureCoordinator& coordinator_;
  QWidget* countdownRow_;
  QWidget* recordingRow_;
  QWidget* finishingRow_;
  HUDText* countdown_;
  HUDText* elapsed_;
  QWidget* dot_;
  GButton* stop_;
  GButton* countdownCancel_;
  GButton* recordingCancel_;
  GSpinner* spinner_;
  CameraPreview* picture_;
  QWidget* pictureFrame_;
  QTimer tick_;  // reads the clock again while recording
  std::optional<QPoint> dragOffset_;
};

// The floating window around the HUD: frameless, on top of other windows, translucent where a
// compositing manager runs, else cut to its rounded shape. Showing it takes the focus from nothing
// (the person may be typing in what they record); a click on it gives it the focus, so the keys
// that follow, the window manager's close among them, are the panel's and not those of the window
// that had it.
class RecordingHUDPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit RecordingHUDPanel(CaptureCoordinator& coordinator);

  RecordingHUD& hud() const { return *hud_; }
  // Centred on the primary screen's available area, its top 12 below the area's top.
  static QPoint placement(const QRect& available, const QSize& size);
  // Places and shows the panel; returns its X window id.
  uint32_t present();

 protected:
  // Closed from the window manager: a recording stops, a countdown is cancelled.
  void closeEvent(QCloseEvent* event) override;
  // Watches the panel's window for presses, whichever of its parts they land on.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CaptureCoordinator& coordinator_;
  RecordingHUD* hud_;
};

}  // namespace zoetra
