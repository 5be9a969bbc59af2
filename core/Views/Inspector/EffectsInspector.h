// EffectsInspector and EffectsHeader: the effects tab's panel, the selected clip's filters with the
// picker that adds them and its mask, or an adjustment clip to add when no clip is selected.
#pragma once

#include <QPointer>
#include <QString>

#include "DesignSystem/Components/GDropdown.h"
#include "Engine/ProjectSnapshot.h"
#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class DocumentWindowModel;

// Runs again on every change of the snapshot, the media, the selection and the canvas tools'
// state. A run that finds the eyedropper armed for a filter the selected clip does not have turns
// it off. Main thread only; the model outlives the panel.
class EffectsInspector : public InspectorPanel {
  Q_OBJECT

 public:
  static constexpr int sectionSpacing = 8;

  explicit EffectsInspector(DocumentWindowModel& model, QWidget* parent = nullptr);

  static QString emptyText();
  static QString filtersTitle(bool adjustment);
  static QString emptyFiltersText(bool adjustment);

  bool picking() const;
  // The popover of "Add Filter…", while the button shows.
  GDropdown* picker() const { return picker_; }

 protected:
  void build(PanelBuilder& builder) override;

 private:
  void buildFilters(PanelBuilder& builder, const ProjectSnapshot::Clip& clip);
  void attachPicker(QWidget& button);

  DocumentWindowModel& model_;
  QPointer<GDropdown> picker_;
};

// The clip's title, Cinemagraph and Add Adjustment Clip, and the note of a frozen clip.
class EffectsHeader {
 public:
  EffectsHeader(DocumentWindowModel& model, const ProjectSnapshot::Clip& clip);
  void build(PanelBuilder& builder) const;

  static QString frozenText(std::int64_t at);

 private:
  DocumentWindowModel& model_;
  const ProjectSnapshot::Clip& clip_;
};

}  // namespace zoetra
