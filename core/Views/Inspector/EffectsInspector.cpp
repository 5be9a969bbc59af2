// The effects tab's panel: header, filters with their picker, and the mask.
#include "Views/Inspector/EffectsInspector.h"

#include <QHideEvent>
#include <algorithm>

#include "App/Model/CanvasTools/CanvasTools.h"
#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Transport/Timecode.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/CanvasSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/InspectorSlice.h"
#include "App/Model/Window/TimelineSlice.h"
#include "DesignSystem/Components/GDropdown.h"
#include "Integration/ZoetraEvent.h"
#include "Views/Inspector/AnimateInspector.h"
#include "Views/Inspector/FilterPicker.h"
#include "Views/Inspector/FilterRow.h"

namespace zoetra {

EffectsInspector::EffectsInspector(DocumentWindowProperties& state, InspectorSlice& inspector,
                                   TimelineSlice& timeline, CanvasSlice& canvas, QWidget* parent)
    : ClipPanel(state, inspector, timeline, canvas, sectionSpacing, parent) {
  // The chroma key row, the mask's edit button and the brush slider read these three states while
  // they are described. Without the signals, a change made on the canvas would leave them showing
  // the old state.
  observe(&canvas.canvasTools(), &CanvasTools::eyedropperFilterChanged);
  observe(&canvas.canvasTools(), &CanvasTools::maskEditingChanged);
  observe(&canvas.canvasTools(), &CanvasTools::brushRadiusChanged);
  // The first run is asked for here because a virtual call made in the base constructor would not
  // reach this class's build.
  rebuildNow();
}

// Covers a panel destroyed while still showing. After a hide that already turned the eyedropper
// off, endPicking finds nothing armed and does nothing.
EffectsInspector::~EffectsInspector() { endPicking(); }

void EffectsInspector::hideEvent(QHideEvent* event) {
  InspectorPanel::hideEvent(event);
  // A minimised window still shows the row when it comes back.
  if (!event->spontaneous()) endPicking();
}

// Nothing else shows the row that armed the eyedropper, so the canvas would take its next click
// for a colour nobody is waiting for.
void EffectsInspector::endPicking() {
  if (canvas_.canvasTools().eyedropperFilter()) canvas_.canvasTools().endEyedropper();
}

QString EffectsInspector::emptyText() {
  return QStringLiteral(
      "Select a clip to add filters, a chroma key or a mask. An adjustment clip filters everything on the "
      "tracks "
      "below it.");
}

QString EffectsInspector::filtersTitle(bool adjustment) {
  return adjustment ? QStringLiteral("Adjustments (applied to everything below)") : QStringLiteral("Filters");
}

QString EffectsInspector::emptyFiltersText(bool adjustment) {
  return adjustment
             ? QStringLiteral("Add filters to change every track below this clip while it plays.")
             : QStringLiteral("No filters. Filters apply in order, after the clip is placed on the canvas.");
}

// The QPointer turns null by itself once the popover is destroyed, so a missing picker and a
// closed one both read false.
bool EffectsInspector::picking() const { return picker_ && picker_->isPresented(); }

// The order of steps matters. The eyedropper check compares the selection with the clip of the
// previous run, so it has to come before shownClip_ is overwritten, and both come before the rows
// that read the eyedropper's state.
void EffectsInspector::build(PanelBuilder& b) {
  InspectorSlice& inspector = inspector_;
  const std::optional<ProjectSnapshot::Clip> clip = timeline_.selectedClip();
  // The eyedropper armed for a filter this clip lacks (removed, undone), or from the row of another
  // clip (a duplicate holds filters of the same ids), would leave the canvas waiting for a click
  // meant for a row that no longer shows.
  if (const std::optional<QString>& armed = canvas_.canvasTools().eyedropperFilter()) {
    // With no clip selected this is false, and the && below then keeps clip->filters from being
    // touched. An empty shownClip_, as before the first run, accepts whichever clip is selected
    // and leaves the decision to the filter ids.
    const bool sameClip = clip && (!shownClip_ || *shownClip_ == clip->id);
    const bool held =
        sameClip && std::any_of(clip->filters.begin(), clip->filters.end(),
                                [&](const ProjectSnapshot::Filter& each) { return each.id == *armed; });
    if (!held) endPicking();
  }
  // Set ahead of the early return, so a run without a selection clears it. Otherwise the next clip
  // would be compared with one shown before the deselection.
  shownClip_ = clip ? std::optional(clip->id) : std::nullopt;
  // The header, filters and mask below all dereference the clip, so the empty state must return
  // here.
  if (!clip) {
    b.section(QStringLiteral("empty"), std::nullopt, std::nullopt, [&] {
      b.status(QStringLiteral("empty.note"), emptyText(), GBadgeTone::neutral);
      b.button(QStringLiteral("empty.adjustment"),
               {QStringLiteral("Add Adjustment Clip"), QStringLiteral("slider.horizontal.3")},
               [&inspector] { inspector.addAdjustmentClip(std::nullopt); });
    });
    return;
  }
  // The header, like the rows and the mask section, lives for one statement and refers to the
  // local clip. What its callbacks need later, they copy.
  EffectsHeader(inspector_, timeline_.mediaFiles(), *clip).build(b);
  buildFilters(b, *clip);
  // An adjustment clip gets this section only while it carries a mask, which keeps that mask
  // editable and removable. Other clips get it with or without one.
  if (!clip->adjust || clip->mask) MaskSection(canvas_, *clip).build(b);
}

void EffectsInspector::buildFilters(PanelBuilder& b, const ProjectSnapshot::Clip& clip) {
  b.section(QStringLiteral("filters"), filtersTitle(clip.adjust), QStringLiteral("circles-three"), [&] {
    if (clip.filters.empty())
      b.status(QStringLiteral("filters.empty"), emptyFiltersText(clip.adjust), GBadgeTone::neutral);
    // The two flags decide which move buttons a row has. Of three filters, index 0 is first and
    // index 2 is last (2 + 1 == 3); a lone filter is both and gets neither button.
    for (std::size_t i = 0; i < clip.filters.size(); ++i)
      FilterRow(state_, inspector_, canvas_.canvasTools(), clip, clip.filters[i], i == 0,
                i + 1 == clip.filters.size())
          .build(b);
    PanelBuilder::Control add = b.button(
        QStringLiteral("filters.add"), {QStringLiteral("Add Filter\u2026"), QStringLiteral("plus")}, [this] {
          state_.note(ZoetraEvent::panelOpened(QStringLiteral("filter_picker"), QStringLiteral("inspector")));
          if (picker_) picker_->setPresented(true);
        });
    attachPicker(*add.widget());
  });
}

void EffectsInspector::attachPicker(QWidget& button) {
  // Called on each run that shows a clip. A popover whose parent is this same button is kept, so
  // an open picker survives a rebuild; a different button gets a new popover.
  if (picker_ && picker_->parent() == &button) return;
  DocumentWindowProperties& state = state_;
  InspectorSlice& inspector = inspector_;
  TimelineSlice& timeline = timeline_;
  picker_ = GDropdown::popover(button, [&state, &inspector, &timeline, this](qreal, qreal) -> QWidget* {
    // The selection is read when the popover asks for its content, not when it is attached, so the
    // picker receives the clip as it is at that moment.
    const std::optional<ProjectSnapshot::Clip> clip = timeline.selectedClip();
    if (!clip) return new QWidget;
    // A guarded copy for the dismiss callback, which the picker passes on to its tiles. If the
    // popover is gone by then, the pointer is null and the call does nothing.
    QPointer<GDropdown> owner = picker_;
    return new FilterPicker(state, inspector, timeline.transport(), *clip, [owner] {
      if (owner) owner->setPresented(false);
    });
  });
}

EffectsHeader::EffectsHeader(InspectorSlice& inspector, const MediaFiles& files,
                             const ProjectSnapshot::Clip& clip)
    : inspector_(inspector), files_(files), clip_(clip) {}

QString EffectsHeader::frozenText(std::int64_t at) {
  return QStringLiteral("This clip is frozen at ") + Timecode::clock(at) +
         QStringLiteral(" (the still half of a cinemagraph).");
}

void EffectsHeader::build(PanelBuilder& b) const {
  InspectorSlice& inspector = inspector_;
  const QString clipID = clip_.id;
  // An asset that is not among the loaded media counts as no video, so Cinemagraph is not offered
  // for it. The test against end() has to come before the entry is dereferenced.
  const auto loaded = files_.media().find(clip_.asset);
  const bool video = loaded != files_.media().end() && loaded->second.kind == MediaAsset::Kind::video;
  b.section(QStringLiteral("header"), std::nullopt, std::nullopt, [&] {
    AnimateHeader::titleLine(b, AnimateHeader::title(clip_, files_));
    b.hstack(QStringLiteral("header.buttons"), 8, [&] {
      // A freeze or a mask already on the clip takes the button away; Add Adjustment Clip beside
      // it has no condition.
      if (video && !clip_.freeze && !clip_.mask) {
        b.button(QStringLiteral("header.cinemagraph"),
                 {QStringLiteral("Cinemagraph"), QStringLiteral("wand.and.stars")},
                 [&inspector, clipID] { inspector.makeCinemagraph(clipID); })
            .tooltip(QStringLiteral("Freeze the frame at the playhead and let only a painted region move"));
      }
      b.button(QStringLiteral("header.adjustment"), {QStringLiteral("Add Adjustment Clip")},
               [&inspector] { inspector.addAdjustmentClip(std::nullopt); });
    });
    if (clip_.freeze)
      b.status(QStringLiteral("header.frozen"), frozenText(*clip_.freeze), GBadgeTone::neutral);
  });
}

}  // namespace zoetra
