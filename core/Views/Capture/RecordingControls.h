// RecordingControls: what the recording windows add to the capture coordinator: the HUD, the stop
// controls (tray item and stop key), the click rings and the window picker.
#pragma once

#include <QObject>
#include <QPointer>

#include "Views/Capture/ClickHighlighter.h"
#include "Views/Capture/RecordingHUD.h"
#include "Views/Capture/RecordingStopItem.h"
#include "Views/Capture/WindowPicker.h"

namespace zoetra {

class CaptureCoordinator;

// Main thread. Lives as long as its coordinator.
class RecordingControls final : public QObject {
  Q_OBJECT

 public:
  struct Seams {
    ClickHighlighter::Seams clicks;
    WindowPicker::Lister lister;  // [PickableContent::list]
    // Grabs and lets go of the stop key. [CaptureStopKey]
    std::function<void(CaptureCoordinator&)> grabStopKey;
    std::function<void()> releaseStopKey;
  };

  // Fills the coordinator's control seam; the controls are children of the coordinator.
  static RecordingControls& install(CaptureCoordinator& coordinator, Seams seams = {});
  // Installs the controls into the process's coordinator when it is made.
  static void installShared();

  RecordingHUDPanel* hud() const { return hud_; }
  RecordingStopItem& stopItem() const { return *stopItem_; }
  ClickHighlighter& clicks() const { return *clicks_; }
  bool stopControlsInstalled() const { return stopControls_; }

 private:
  RecordingControls(CaptureCoordinator& coordinator, Seams seams);

  CaptureCoordinator& coordinator_;
  Seams seams_;
  QPointer<RecordingHUDPanel> hud_;
  RecordingStopItem* stopItem_;
  ClickHighlighter* clicks_;
  bool stopControls_ = false;
};

}  // namespace zoetra
