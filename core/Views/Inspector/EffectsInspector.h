// EffectsInspector and EffectsHeader: the effects tab's panel, the selected clip's filters with the
// picker that adds them and its mask, or an adjustment clip to add when no clip is selected.
#pragma once

#include <QPointer>
#include <QString>
#include <optional>

#include "DesignSystem/Components/GDropdown.h"
#include "Engine/ProjectSnapshot.h"
#include "Views/Inspector/ClipPanel.h"

namespace zoetra {

class CanvasSlice;
class DocumentWindowProperties;
class InspectorSlice;
class MediaFiles;
class TimelineSlice;

// Runs again on every change of the snapshot, the media, the selection and the canvas tools'
// state. The eyedropper is armed from one of its filter rows and lasts only while that row shows:
// a run that finds it armed for a filter the selected clip does not have, or finds another clip
// selected than the last run showed, turns it off, and so does the panel when it is hidden or
// goes. Main thread only; the model outlives the panel.
class EffectsInspector : public ClipPanel {
  Q_OBJECT

 public:
  static constexpr int sectionSpacing = 8;

  EffectsInspector(DocumentWindowProperties& state, InspectorSlice& inspector, TimelineSlice& timeline,
                   CanvasSlice& canvas, QWidget* parent = nullptr);
  ~EffectsInspector() override;

  static QString emptyText();
  static QString filtersTitle(bool adjustment);
  static QString emptyFiltersText(bool adjustment);

  bool picking() const;
  // The popover of "Add Filter…", while the button shows.
  GDropdown* picker() const { return picker_; }

 protected:
  void build(PanelBuilder& builder) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void buildFilters(PanelBuilder& builder, const ProjectSnapshot::Clip& clip);
  void attachPicker(QWidget& button);

  void endPicking();

  QPointer<GDropdown> picker_;
  std::optional<QString> shownClip_;  // the clip the last run showed
};

// The clip's title, Cinemagraph and Add Adjustment Clip, and the note of a frozen clip.
class EffectsHeader {
 public:
  EffectsHeader(InspectorSlice& inspector, const MediaFiles& files, const ProjectSnapshot::Clip& clip);
  void build(PanelBuilder& builder) const;

  static QString frozenText(std::int64_t at);

 private:
  InspectorSlice& inspector_;
  const MediaFiles& files_;
  const ProjectSnapshot::Clip& clip_;
};

}  // namespace zoetra
