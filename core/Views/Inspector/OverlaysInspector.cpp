// The overlays tab: adding captions and images, and the layers above the base track.
#include "Views/Inspector/OverlaysInspector.h"

#include <algorithm>

#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Transport/Timecode.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/InspectorSlice.h"
#include "App/Model/Window/TimelineSlice.h"
#include "Integration/ZoetraEvent.h"
#include "Views/Inspector/ClipInspector.h"

namespace zoetra {

// Fills the overlays tab from the current project snapshot. Each run of build lists the buttons
// that add a layer, then one row per overlay clip, then the clip sections of the selected layer if
// it is an overlay. Nothing is kept here between runs: rows get fresh content and actions each
// time, and their actions change the model through the timeline slice. A tap on a row goes through
// select, which also moves the playhead when it lies outside the clip.
OverlaysInspector::OverlaysInspector(DocumentWindowProperties& state, InspectorSlice& inspector,
                                     TimelineSlice& timeline, CanvasSlice& canvas, QWidget* parent)
    : ClipPanel(state, inspector, timeline, canvas, sectionSpacing, parent) {
  observe(&state.selection(), &SelectionReader::selectedClipIDsChanged);
  followClock(timeline.transport().clock());
  // Runs build at once, so the panel has content before its first event. The virtual call reaches
  // this class's build because the base parts are already constructed.
  rebuildNow();
}

QString OverlaysInspector::emptyText() {
  return QStringLiteral(
      "No overlays yet. Add a caption with Text, a sticker with Stickers, or an image or GIF to put over the "
      "video.");
}

// Only zero-length lines are skipped: "\nHello\nWorld" gives "Hello", but a first line of spaces
// is returned as it is.
QString OverlaysInspector::captionTitle(const QString& string) {
  const QStringList lines = string.split(u'\n', Qt::SkipEmptyParts);
  return lines.isEmpty() ? QStringLiteral("Text") : lines.front();
}

// Text is tested first, so a caption never looks up its asset. A clip whose asset is not among the
// loaded media still gets a row, which keeps it selectable and deletable.
OverlayRow::Content OverlaysInspector::content(const ProjectSnapshot::Clip& clip,
                                               const DocumentWindowProperties& state,
                                               const MediaFiles& files) {
  OverlayRow::Content content;
  if (clip.text) {
    content.title = captionTitle(clip.text->string);
    content.icon = QStringLiteral("textformat");
  } else if (const auto loaded = files.media().find(clip.asset); loaded != files.media().end()) {
    content.title = loaded->second.name;
    content.icon = loaded->second.kind == MediaAsset::Kind::gif ? QStringLiteral("sparkles.rectangle.stack")
                                                                : QStringLiteral("photo");
  } else {
    content.title = QStringLiteral("Missing media");
    content.icon = QStringLiteral("photo");
  }
  // The second time is start plus length, the same end that select treats as the first position
  // outside the clip.
  content.time = Timecode::clock(clip.start) + QStringLiteral(" \u2013 ") +
                 Timecode::clock(clip.start + DocumentRules::length(clip));
  content.selected = state.selection().selectedClipIDs().contains(clip.id);
  return content;
}

void OverlaysInspector::build(PanelBuilder& b) {
  // The button actions run after build has returned. They capture the slices themselves, not these
  // local names, so they stay valid while the model lives.
  InspectorSlice& inspector = inspector_;
  TimelineSlice& timeline = timeline_;
  const std::vector<std::pair<ProjectSnapshot::Track, ProjectSnapshot::Clip>> layers =
      inspector.overlayClips();
  b.section(QStringLiteral("add"), std::nullopt, std::nullopt, [&] {
    b.hstack(QStringLiteral("add.buttons"), 8, [&] {
      b.button(QStringLiteral("add.text"), {QStringLiteral("Text"), QStringLiteral("textformat")},
               [&inspector] { inspector.addText(ProjectSnapshot::TextPreset::none); });
      b.button(QStringLiteral("add.image"),
               {QStringLiteral("Image or GIF…"), QStringLiteral("photo.badge.plus")},
               [&inspector] { inspector.runAddOverlayPanel(); });
    });
    if (layers.empty()) b.status(QStringLiteral("add.empty"), emptyText(), GBadgeTone::neutral);
  });
  if (!layers.empty()) {
    b.section(QStringLiteral("layers"), QStringLiteral("Layers"), QStringLiteral("stack"), [&] {
      b.vstack(QStringLiteral("layers.rows"), 2, {}, [&] {
        for (std::size_t i = 0; i < layers.size(); ++i) {
          // Named references, not a structured binding: clang 14 cannot capture a binding.
          const auto& track = layers[i].first;
          const auto& clip = layers[i].second;
          OverlayRow::Content shown = content(clip, state_, timeline.mediaFiles());
          // With three layers, index 0 is the top and index 2 the bottom; a single layer is both.
          shown.isTop = i == 0;
          shown.isBottom = i + 1 == layers.size();
          // Copies: the row keeps these actions until the next run replaces them.
          OverlayRow::Actions actions{
              [this, clip] { select(clip); },
              [&timeline, trackID = track.id] { timeline.moveTrack(trackID, TrackMove::up); },
              [&timeline, trackID = track.id] { timeline.moveTrack(trackID, TrackMove::down); },
              [&timeline, clipID = clip.id] {
                // The deletion acts on the current selection, so this row's clip has to be
                // selected first.
                timeline.selectClip(clipID);
                timeline.deleteSelectedClip(false);
              }};
          // The key carries the clip id and the identity is constant, so a layer keeps its row
          // widget when its title or its place in the stack changes.
          b.custom<OverlayRow>(
              rowKey(clip.id), QStringLiteral("overlay-row"), [] { return new OverlayRow; },
              [&](OverlayRow& row) { row.set(shown, std::move(actions)); });
        }
      });
    });
  }
  // The selection may also be a clip outside the overlays, or none; the sections are then left
  // out.
  const std::optional<ProjectSnapshot::Clip> selected = timeline.selectedClip();
  if (selected && std::any_of(layers.begin(), layers.end(),
                              [&](const auto& layer) { return layer.second.id == selected->id; }))
    ClipSections(state_, inspector, timeline, canvas_, *selected).build(b);
}

void OverlaysInspector::select(const ProjectSnapshot::Clip& clip) {
  state_.note(ZoetraEvent::selectionChanged(QStringLiteral("layer"), QStringLiteral("click"), 1));
  timeline_.selectClip(clip.id);
  // Comes after the selection, so that this tab is the last one chosen.
  timeline_.panels().chooseInspectorTab(InspectorTab::overlays);
  const std::int64_t t = timeline_.transport().playhead();
  // The clip's range is half open. With start 100 and length 50, a playhead at 149 stays where it
  // is, while one at 150 seeks to 100.
  if (t < clip.start || t >= clip.start + DocumentRules::length(clip)) timeline_.transport().seek(clip.start);
}

}  // namespace zoetra

#include "moc_OverlaysInspector.cpp"
