// The clip tab's panel: which sections show for the selection.
#include "Views/Inspector/ClipInspector.h"

#include "App/Model/DocumentWindowSlices.h"
#include "App/Model/MediaFiles.h"
#include "App/Model/TransportSlice.h"
#include "Views/Inspector/ClipHeaderSection.h"
#include "Views/Inspector/ClipLookSection.h"
#include "Views/Inspector/ClipPositionSection.h"
#include "Views/Inspector/TextAnimationSection.h"
#include "Views/Inspector/TextSection.h"
#include "Views/Inspector/TransitionSection.h"

namespace zoetra {

ClipInspector::ClipInspector(DocumentWindowSlices& model, QWidget* parent)
    : InspectorPanel(sectionSpacing, parent), model_(model) {
  observe(&model, &DocumentWindowSlices::snapshotChanged);
  observe(&model.mediaFiles(), &MediaFiles::mediaChanged);
  observe(&model, &DocumentWindowSlices::selectedClipIDChanged);
  observe(&model, &DocumentWindowSlices::selectedClipIDsChanged);
  observe(&model, &DocumentWindowSlices::selectedTransitionIDChanged);
  observe(&model, &DocumentWindowSlices::transitionNoteChanged);
  followClock(model.transport().clock());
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

void ClipInspector::build(PanelBuilder& b) {
  // The transition's own section goes above whatever the clip part shows.
  if (const std::optional<ProjectSnapshot::Transition> transition = model_.selectedTransition())
    TransitionSection(model_, *transition).build(b);
  const std::optional<ProjectSnapshot::Clip> clip = model_.selectedClip();
  const qsizetype selected = model_.selectedClipIDs().size();
  if (selected >= 2) {
    b.section(QStringLiteral("several"), std::nullopt, std::nullopt,
              [&] { b.status(QStringLiteral("several.note"), severalText(selected), GBadgeTone::neutral); });
    if (clip) ClipSections(model_, *clip).build(b);
  } else if (!clip) {
    b.section(QStringLiteral("empty"), std::nullopt, std::nullopt,
              [&] { b.status(QStringLiteral("empty.note"), emptyText(), GBadgeTone::neutral); });
  } else {
    ClipSections(model_, *clip).build(b);
  }
}

ClipSections::ClipSections(DocumentWindowSlices& model, const ProjectSnapshot::Clip& clip)
    : model_(model), clip_(clip) {}

void ClipSections::build(PanelBuilder& b) const {
  const auto loaded = model_.mediaFiles().media().find(clip_.asset);
  ClipHeaderSection(model_, clip_).build(b);
  if (clip_.text) TextSection(model_, clip_).build(b);
  // The playback test is the media kind alone: a caption whose asset is loaded video gets it too.
  if (loaded != model_.mediaFiles().media().end()) {
    const MediaAsset::Kind kind = loaded->second.kind;
    if (kind == MediaAsset::Kind::video || kind == MediaAsset::Kind::gif)
      ClipPlaybackSection(model_, clip_, kind).build(b);
  }
  if (clip_.text) TextAnimationSection(model_, clip_).build(b);
  ClipPositionSection(model_, clip_).build(b);
  ClipLookSection(model_, clip_).build(b);
  if (!clip_.text) ClipFramingSection(model_, clip_).build(b);
  buildEdit(b);
}

void ClipSections::buildEdit(PanelBuilder& b) const {
  DocumentWindowSlices& model = model_;
  b.section(QStringLiteral("edit"), QStringLiteral("Edit"), QStringLiteral("scissors"), [&] {
    b.hstack(QStringLiteral("edit.buttons"), 8, [&] {
      // They act on the model's selection and play-head, not on this section's clip.
      b.button(QStringLiteral("edit.split"), {QStringLiteral("Split"), QStringLiteral("scissors")}, [&model] {
         model.splitAtPlayhead();
       }).tooltip(QStringLiteral("Split at the playhead (Ctrl+B)"));
      b.button(QStringLiteral("edit.duplicate"), {QStringLiteral("Duplicate")}, [&model] {
         model.duplicateSelectedClip();
       }).tooltip(QStringLiteral("Ctrl+D"));
      b.button(QStringLiteral("edit.delete"), {QStringLiteral("Delete"), {}, GButtonRole::danger}, [&model] {
         model.deleteSelectedClip(false);
       }).tooltip(QStringLiteral("Del (Shift+Del closes the gap)"));
    });
  });
}

}  // namespace zoetra

#include "moc_ClipInspector.cpp"
