// The recording windows plugged into the capture coordinator.
#include "Views/Capture/RecordingControls.h"

#include "Capture/CaptureCoordinator.h"
#include "Capture/CaptureStopKey.h"
#include "Views/DesktopAbilities.h"
#include "Views/WindowSystemSync.h"
#include "Views/ZoetraCommands.h"

namespace zoetra {

RecordingControls& RecordingControls::install(CaptureCoordinator& coordinator, Seams seams) {
  auto* controls = new RecordingControls(coordinator, std::move(seams));
  controls->setParent(&coordinator);
  CaptureCoordinator::Controls seam;
  seam.showHUD = [controls]() -> std::optional<uint32_t> {
    if (!controls->hud_) {
      controls->hud_ = new RecordingHUDPanel(controls->coordinator_);
      // The panel may be the only window while a recording runs, and it has no menu bar: the
      // application's keys (Quit above all) are its own, as in any other window.
      controls->hud_->addActions(ZoetraCommands::shared().applicationKeys());
    }
    return controls->hud_->present();
  };
  seam.hideHUD = [controls] {
    if (!controls->hud_) return;
    controls->hud_->hide();
    syncWithWindowSystem();
  };
  seam.removeHUD = [controls] {
    if (controls->hud_) {
      controls->hud_->hide();
      controls->hud_->deleteLater();
    }
    controls->hud_ = nullptr;
  };
  seam.installStopControls = [controls] {
    controls->stopItem_->install();
    controls->seams_.grabStopKey(controls->coordinator_);
    controls->stopControls_ = true;
  };
  seam.removeStopControls = [controls] {
    controls->stopItem_->remove();
    controls->seams_.releaseStopKey();
    controls->stopControls_ = false;
  };
  seam.startClicks = [controls] { controls->clicks_->start(); };
  seam.stopClicks = [controls] { controls->clicks_->stop(); };
  seam.showPicker = [controls] { WindowPicker::present(controls->coordinator_, controls->seams_.lister); };
  coordinator.setControls(std::move(seam));
  return *controls;
}

void RecordingControls::installShared() {
  CaptureCoordinator::whenShared([](CaptureCoordinator& coordinator) { install(coordinator); });
}

RecordingControls::RecordingControls(CaptureCoordinator& coordinator, Seams seams)
    : coordinator_(coordinator),
      seams_(std::move(seams)),
      stopItem_(new RecordingStopItem(coordinator, this)),
      clicks_(new ClickHighlighter(seams_.clicks, this)) {
  // A Wayland desktop lends no client a key of its own: the panel's Stop and the stop item remain.
  if (!seams_.grabStopKey)
    seams_.grabStopKey = [](CaptureCoordinator& c) {
      if (DesktopAbilities::of(c).stopKeyAnywhere()) CaptureStopKey::install(c);
    };
  if (!seams_.releaseStopKey) seams_.releaseStopKey = [] { CaptureStopKey::remove(); };
}

}  // namespace zoetra

#include "moc_RecordingControls.cpp"
