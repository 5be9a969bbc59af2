// The panel part's setters: each stores and signals, some first noting the change.
#include "App/Model/Panels/DocumentPanels.h"

#include "App/Model/Shared/PartHost.h"
#include "Base/DefaultsStore.h"
#include "Base/ZoetraDefaults.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

DocumentPanels::DocumentPanels(PartHost& host, std::shared_ptr<DefaultsStore> defaults)
    : host_(host),
      defaults_(std::move(defaults)),
      timelineHeight_(ZoetraDefaults::timelineHeight(*defaults_)) {}

void DocumentPanels::dismissStickerNotice() { host_.dismissStickerNotice(); }

void DocumentPanels::openMediaBinItself() {
  if (mediaBinVisible_ || mediaBinOpenedAutomatically_) return;
  mediaBinOpenedAutomatically_ = true;
  mediaBinOpensItself_ = true;
  setMediaBinVisible(true);
  mediaBinOpensItself_ = false;
}

void DocumentPanels::setInspector(InspectorTab tab) {
  const InspectorTab previous = inspector_;
  inspector_ = tab;
  if (tab != previous && inspectorVisible_) noteView(QStringLiteral("inspector"), rawValue(tab));
  emit inspectorChanged();
}

void DocumentPanels::setInspectorVisible(bool visible) {
  const bool previous = inspectorVisible_;
  inspectorVisible_ = visible;
  if (visible != previous) {
    noteView(QStringLiteral("inspector"), visible ? rawValue(inspector_) : QStringLiteral("hidden"));
  }
  emit inspectorVisibleChanged();
}

void DocumentPanels::setMediaBinVisible(bool visible) {
  const bool previous = mediaBinVisible_;
  mediaBinVisible_ = visible;
  if (visible != previous && !mediaBinOpensItself_) {
    noteView(QStringLiteral("media_bin"), visible ? QStringLiteral("on") : QStringLiteral("off"));
  }
  emit mediaBinVisibleChanged();
}

void DocumentPanels::setStickerPickerVisible(bool visible) {
  const bool previous = stickerPickerVisible_;
  stickerPickerVisible_ = visible;
  if (visible && !previous) {
    host_.note(ZoetraEvent::panelOpened(QStringLiteral("stickers"), QStringLiteral("toolbar")));
  }
  emit stickerPickerVisibleChanged();
}

void DocumentPanels::setPaletteVisible(bool visible) {
  const bool previous = paletteVisible_;
  paletteVisible_ = visible;
  if (visible && !previous) {
    host_.note(ZoetraEvent::panelOpened(QStringLiteral("command_palette"), QStringLiteral("ui")));
  }
  emit paletteVisibleChanged();
}

void DocumentPanels::setBanner(const std::optional<QString>& banner, const QString& title) {
  banner_ = banner;
  bannerTitle_ = title;
  emit bannerChanged();
}

void DocumentPanels::setTransitionNote(const std::optional<QString>& note) {
  transitionNote_ = note;
  emit transitionNoteChanged();
}

void DocumentPanels::setTimelineHeight(double height) {
  const double previous = timelineHeight_;
  timelineHeight_ = height;
  ZoetraDefaults::setTimelineHeight(*defaults_, height);
  if (height != previous) {
    host_.sink().noteThrottled(
        ZoetraEvent::viewChanged(QStringLiteral("timeline_height"), QStringLiteral("resized")),
        QStringLiteral("timelineHeight"), 3.0, host_.now());
  }
  emit timelineHeightChanged();
}

void DocumentPanels::noteView(const QString& control, const QString& value) {
  host_.note(ZoetraEvent::viewChanged(control, value));
}

}  // namespace zoetra
