// PreviewCanvasView: the widget the document preview draws into.
#pragma once

#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <utility>
#include <vector>

#include "DesignSystem/Components/GAccessible.h"
#include "Playback/PreviewView.h"

namespace zoetra {

// A plain widget implementing the preview's view: a timer draws at the preferred rate while it is
// unpaused and not drawing on demand; marking it as needing display schedules one draw; a
// presented picture is painted over the checkerboard that shows through its transparent parts,
// stretched when it is not of the widget's size, then its presented handlers run (on the next
// event-loop turn when the widget is hidden). The widget is opaque: a new picture repaints it alone,
// not what lies beneath. For accessibility an image "Preview" whose value its owner sets. Main
// thread only.
class PreviewCanvasView : public QWidget, public PreviewView, public GAccessibleControl {
  Q_OBJECT

 public:
  explicit PreviewCanvasView(QWidget* parent = nullptr);
  ~PreviewCanvasView() override;

  bool isPaused() const override { return paused_; }
  void setPaused(bool paused) override;
  bool drawsOnDemand() const override { return onDemand_; }
  void setDrawsOnDemand(bool onDemand) override;
  int preferredFramesPerSecond() const override { return preferred_; }
  void setPreferredFramesPerSecond(int rate) override;
  int maximumFramesPerSecond() const override;
  void setNeedsDisplay() override;
  void drawNow() override;
  std::shared_ptr<PreviewDrawable> currentDrawable() override;
  void setDelegate(Delegate delegate) override { delegate_ = std::move(delegate); }

  // The picture presented last, as painted.
  const QImage& presentedPicture() const { return picture_; }

  // The side of a checkerboard cell in device-independent pixels; the canvas area around the
  // widget draws its own with the same.
  static constexpr qreal checkerCell = 8;

  // "480 by 270 pixels"; empty without a project.
  void setAccessibleValue(const QString& value) { accessibleValue_ = value; }
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  QString accessibleName() const override { return QStringLiteral("Preview"); }
  QString accessibleValue() const override { return accessibleValue_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Drawable;
  friend class Drawable;

  void updateTimer();
  void accept(QImage picture, std::vector<std::function<void(double)>> handlers);
  void runPresentedHandlers();
  // The checkerboard of the widget's size in the theme's colours, made again when either changes.
  const QImage& backdrop();

  Delegate delegate_;
  QTimer timer_;
  bool paused_ = true;
  bool onDemand_ = true;
  bool drawQueued_ = false;
  int preferred_ = 60;
  QImage picture_;
  QImage backdrop_;
  std::pair<QColor, QColor> backdropColours_;
  QString accessibleValue_;
  std::vector<std::function<void(double)>> presented_;
};

}  // namespace zoetra
