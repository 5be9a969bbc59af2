// The clip tab's panel: which sections show for the selection.
#include "Views/Inspector/ClipInspector.h"

#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/InspectorSlice.h"
#include "App/Model/Window/TimelineSlice.h"
#include "Views/Inspector/ClipHeaderSection.h"
#include "Views/Inspector/ClipLookSection.h"
#include "Views/Inspector/ClipPositionSection.h"
#include "Views/Inspector/TextAnimationSection.h"
#include "Views/Inspector/TextSection.h"
#include "Views/Inspector/TransitionSection.h"

namespace zoetra {

// Chooses what the clip tab shows for the current selection and hands each part to a section
// object made for that run. The selected transition comes first, then a note or the sections of
// the selected clip. The constructor adds its own triggers to those of ClipPanel and follows the
// transport clock, so a change in any of them leads back to build, which reads everything afresh.
// It calls rebuildNow itself, as its last step: during the base constructor a virtual call could
// not reach this class's build.
ClipInspector::ClipInspector(DocumentWindowProperties& state, InspectorSlice& inspector,
                             TimelineSlice& timeline, CanvasSlice& canvas, QWidget* parent)
    : ClipPanel(state, inspector, timeline, canvas, sectionSpacing, parent) {
  observe(&state.selection(), &SelectionReader::selectedClipIDsChanged);
  observe(&state.selection(), &SelectionReader::selectedTransitionIDChanged);
  observe(&timeline.panels(), &WindowPanels::transitionNoteChanged);
  followClock(timeline.transport().clock());
  rebuildNow();
}

QString ClipInspector::emptyText() {
  return QStringLiteral(
      "Select a clip on the timeline to edit it. Add videos, images and GIFs with Add Media or by dropping "
      "files on the timeline; add captions with Text and stickers with Stickers.");
}

QString ClipInspector::severalText(qsizetype count) {
  return QString::number(count) +
         QStringLiteral(" clips selected. Drag one to move them together; Del deletes them all.");
}

// The transition and the clip are read separately, so a selected transition can stand above the
// empty note as well as above a clip's sections.
void ClipInspector::build(PanelBuilder& b) {
  // The transition's own section goes above whatever the clip part shows.
  if (const std::optional<ProjectSnapshot::Transition> transition = timeline_.selectedTransition())
    TransitionSection(timeline_, *transition).build(b);
  const std::optional<ProjectSnapshot::Clip> clip = timeline_.selectedClip();
  const qsizetype selected = state_.selection().selectedClipIDs().size();
  // The count comes from the whole selection, while selectedClip gives at most one clip, so the
  // two are tested separately.
  if (selected >= 2) {
    b.section(QStringLiteral("several"), std::nullopt, std::nullopt,
              [&] { b.status(QStringLiteral("several.note"), severalText(selected), GBadgeTone::neutral); });
    // The note does not replace the sections: if the model still names one clip among the several,
    // its sections follow and edit that clip alone.
    if (clip) ClipSections(state_, inspector_, timeline_, canvas_, *clip).build(b);
  } else if (!clip) {
    b.section(QStringLiteral("empty"), std::nullopt, std::nullopt,
              [&] { b.status(QStringLiteral("empty.note"), emptyText(), GBadgeTone::neutral); });
  } else {
    ClipSections(state_, inspector_, timeline_, canvas_, *clip).build(b);
  }
}

ClipSections::ClipSections(DocumentWindowProperties& state, InspectorSlice& inspector,
                           TimelineSlice& timeline, CanvasSlice& canvas, const ProjectSnapshot::Clip& clip)
    : state_(state), inspector_(inspector), timeline_(timeline), canvas_(canvas), clip_(clip) {}

// Each section is a temporary that describes itself and is gone at the end of its statement, which
// is why no action may hold on to one. The order of the statements is the order on screen.
void ClipSections::build(PanelBuilder& b) const {
  const auto loaded = timeline_.mediaFiles().media().find(clip_.asset);
  ClipHeaderSection(state_, inspector_, timeline_, clip_).build(b);
  // Caption text decides three sections: a clip with it gets the text and text animation sections,
  // one without it gets framing. Position and look are described for both.
  if (clip_.text) TextSection(inspector_, canvas_, clip_).build(b);
  // The playback test is the media kind alone: a caption whose asset is loaded video gets it too.
  if (loaded != timeline_.mediaFiles().media().end()) {
    const MediaAsset::Kind kind = loaded->second.kind;
    if (kind == MediaAsset::Kind::video || kind == MediaAsset::Kind::gif)
      ClipPlaybackSection(inspector_, clip_, kind).build(b);
  }
  if (clip_.text) TextAnimationSection(inspector_, clip_).build(b);
  ClipPositionSection(inspector_, clip_).build(b);
  ClipLookSection(inspector_, clip_).build(b);
  if (!clip_.text) ClipFramingSection(inspector_, canvas_, timeline_.mediaFiles(), clip_).build(b);
  buildEdit(b);
}

// The actions capture only the timeline, through a local reference, so they stay usable after this
// object is gone.
void ClipSections::buildEdit(PanelBuilder& b) const {
  TimelineSlice& timeline = timeline_;
  b.section(QStringLiteral("edit"), QStringLiteral("Edit"), QStringLiteral("scissors"), [&] {
    b.hstack(QStringLiteral("edit.buttons"), 8, [&] {
      // They act on the model's selection and play-head, not on this section's clip.
      b.button(QStringLiteral("edit.split"), {QStringLiteral("Split"), QStringLiteral("scissors")},
               [&timeline] { timeline.splitAtPlayhead(); })
          .tooltip(QStringLiteral("Split at the playhead (Ctrl+B)"));
      b.button(QStringLiteral("edit.duplicate"), {QStringLiteral("Duplicate")}, [&timeline] {
         timeline.duplicateSelectedClip();
       }).tooltip(QStringLiteral("Ctrl+D"));
      // This button passes false; the tooltip names Shift+Del as the way to close the gap as well.
      b.button(QStringLiteral("edit.delete"), {QStringLiteral("Delete"), {}, GButtonRole::danger},
               [&timeline] { timeline.deleteSelectedClip(false); })
          .tooltip(QStringLiteral("Del (Shift+Del closes the gap)"));
    });
  });
}

}  // namespace zoetra

#include "moc_ClipInspector.cpp"
