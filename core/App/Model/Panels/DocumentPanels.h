// DocumentPanels: a document window's panels, popovers and messages, kept by a part of its own.
#pragma once

#include <memory>

#include "App/Model/Panels/WindowPanels.h"

namespace zoetra {

class DefaultsStore;
class PartHost;

// Owns the panels' state; views hold it as WindowPanels. The setters below are the model's, the
// automation's and its tests'. Main thread only. Every setter signals on every assignment, also of
// an equal value; where a change is noted, the setter stores, notes, then signals.
class DocumentPanels final : public WindowPanels {
  Q_OBJECT

 public:
  // The timeline's height starts as the defaults keep it, without writing it back or noting it.
  DocumentPanels(PartHost& host, std::shared_ptr<DefaultsStore> defaults);

  // --- WindowPanels ---
  InspectorTab inspector() const override { return inspector_; }
  bool inspectorVisible() const override { return inspectorVisible_; }
  bool mediaBinVisible() const override { return mediaBinVisible_; }
  bool stickerPickerVisible() const override { return stickerPickerVisible_; }
  bool paletteVisible() const override { return paletteVisible_; }
  const std::optional<QString>& banner() const override { return banner_; }
  const std::optional<QString>& transitionNote() const override { return transitionNote_; }
  double timelineWidth() const override { return timelineWidth_; }
  double timelineHeight() const override { return timelineHeight_; }

  void chooseInspectorTab(InspectorTab tab) override { setInspector(tab); }
  void showInspector(bool shown) override { setInspectorVisible(shown); }
  void showMediaBin(bool shown) override { setMediaBinVisible(shown); }
  void showStickerPicker(bool shown) override { setStickerPickerVisible(shown); }
  void showPalette(bool shown) override { setPaletteVisible(shown); }
  void showBanner(const QString& text) override { setBanner(text); }
  void dismissBanner() override { setBanner(std::nullopt); }
  void dismissStickerNotice() override;
  void resizeTimeline(double height) override { setTimelineHeight(height); }

  // --- The model's ---
  // Set only around media import opening the bin by itself, which notes nothing.
  bool mediaBinOpensItself() const { return mediaBinOpensItself_; }
  bool mediaBinOpenedAutomatically() const { return mediaBinOpenedAutomatically_; }
  // The first import that brings a second media file opens the bin, once per window, unnoted.
  void openMediaBinItself();

  void setInspector(InspectorTab tab);
  void setInspectorVisible(bool visible);
  void setMediaBinVisible(bool visible);
  void setMediaBinOpensItself(bool value) { mediaBinOpensItself_ = value; }
  void setStickerPickerVisible(bool visible);
  void setPaletteVisible(bool visible);
  void setBanner(const std::optional<QString>& banner);
  void setTransitionNote(const std::optional<QString>& note);
  void setTimelineWidth(double width) { timelineWidth_ = width; }
  // Always written to the defaults; a different height is also noted (at most once in 3 s).
  void setTimelineHeight(double height);

 private:
  void noteView(const QString& control, const QString& value);

  PartHost& host_;
  std::shared_ptr<DefaultsStore> defaults_;
  InspectorTab inspector_ = InspectorTab::settings;
  bool inspectorVisible_ = true;
  bool mediaBinVisible_ = false;
  bool mediaBinOpensItself_ = false;
  bool mediaBinOpenedAutomatically_ = false;
  bool stickerPickerVisible_ = false;
  bool paletteVisible_ = false;
  std::optional<QString> banner_;
  std::optional<QString> transitionNote_;
  double timelineWidth_ = 800.0;
  double timelineHeight_;
};

}  // namespace zoetra
