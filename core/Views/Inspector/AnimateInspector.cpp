// The animate tab's panel: header, the Motion and Light sections and their pickers.
#include "Views/Inspector/AnimateInspector.h"

#include <algorithm>

#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/InspectorSlice.h"
#include "App/Model/Window/TimelineSlice.h"
#include "DesignSystem/Components/GDropdown.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Integration/ZoetraEvent.h"
#include "Views/Inspector/AnimationPicker.h"
#include "Views/Inspector/AnimationRow.h"
#include "Views/Inspector/InspectorText.h"

namespace zoetra {

namespace {

using Kind = ProjectSnapshot::AnimationKind;
using Phase = ProjectSnapshot::AnimationPhase;

}  // namespace

// Builds the animate panel from the clip that is selected at that moment, and builds it again when
// the snapshot, the loaded media or the selection changes. With a clip it lists a header, then the
// motions and the lights, each family closing with an add button; without one it offers only a
// light over everything. The add buttons own the way into the pickers: build creates or keeps the
// button, attachPicker ties a popover to it, and openPicker presents it. Edits go to the inspector
// model, not to the widgets. The first build runs at the end of the constructor, once the
// references it reads are set.
AnimateInspector::AnimateInspector(DocumentWindowProperties& state, InspectorSlice& inspector,
                                   TimelineSlice& timeline, QWidget* parent)
    : InspectorPanel(sectionSpacing, parent), state_(state), inspector_(inspector), timeline_(timeline) {
  observe(&state, &DocumentWindowProperties::snapshotChanged);
  observe(&timeline.mediaFiles(), &MediaFiles::mediaChanged);
  observe(&state.selection(), &SelectionReader::selectedClipIDChanged);
  rebuildNow();
}

QString AnimateInspector::emptyText() {
  return QStringLiteral(
      "Select a clip to make it move or shimmer. A light over everything sweeps across every track below "
      "it.");
}

// The adjustment flag changes both texts, because such a clip has no picture of its own: its
// lights act on the tracks below, and fade is the one motion the picker offers for it.
QString AnimateInspector::emptyFamilyText(bool light, bool adjustment) {
  if (light) {
    return adjustment ? QStringLiteral(
                            "Lights here sweep over everything on the tracks below while this clip plays.")
                      : QStringLiteral(
                            "Shimmers, glints and sparkles that sweep over the clip, with any blend mode.");
  }
  return adjustment ? QStringLiteral("An adjustment clip has no picture of its own to move; it can fade.")
                    : QStringLiteral(
                          "Fade, slide, pop and more: as the clip enters, the whole time it shows, or "
                          "as it leaves.");
}

QString AnimateInspector::loopNote() {
  return QStringLiteral("Loops are fitted to the clip's length, so the GIF repeats without a jump.");
}

// The pointer is null until the first build with a clip has attached a picker, and again once that
// popover is destroyed, so both cases count as not picking.
bool AnimateInspector::pickingMotion() const { return motionPicker_ && motionPicker_->isPresented(); }
bool AnimateInspector::pickingLight() const { return lightPicker_ && lightPicker_->isPresented(); }

// The section bodies capture the builder and the local clip by reference, so they may only be used
// while this call runs. Click handlers outlive it and therefore capture the inspector model alone.
void AnimateInspector::build(PanelBuilder& b) {
  const std::optional<ProjectSnapshot::Clip> clip = timeline_.selectedClip();
  InspectorSlice& inspector = inspector_;
  if (!clip) {
    b.section(QStringLiteral("empty"), std::nullopt, std::nullopt, [&] {
      b.status(QStringLiteral("empty.note"), emptyText(), GBadgeTone::neutral);
      b.button(QStringLiteral("empty.everything"),
               {QStringLiteral("Add Shimmer Over Everything"), QStringLiteral("sparkles")},
               [&inspector] { inspector.addLightOverEverything(Kind::shimmer); });
    });
    return;
  }
  // The header is a temporary that refers to the local clip copy; both are needed only until its
  // build returns.
  AnimateHeader(inspector_, timeline_.mediaFiles(), *clip).build(b);
  b.section(QStringLiteral("motion"), QStringLiteral("Motion"), QStringLiteral("arrows-out-cardinal"),
            [&] { buildFamily(b, *clip, false); });
  b.section(QStringLiteral("light"), QStringLiteral("Light"), QStringLiteral("sparkle"),
            [&] { buildFamily(b, *clip, true); });
}

// Splits the clip's one animation list into the requested family, keeping list order. The pointers
// refer into the clip that build holds, so they must not be kept past this call.
void AnimateInspector::buildFamily(PanelBuilder& b, const ProjectSnapshot::Clip& clip, bool light) {
  std::vector<const ProjectSnapshot::Animation*> family;
  for (const ProjectSnapshot::Animation& animation : clip.animations)
    if (snapshot::isLight(animation.kind) == light) family.push_back(&animation);
  // Both families go through the same code in one panel, so the prefix keeps their keys apart, as
  // in light.add and motion.add.
  const QString prefix = light ? QStringLiteral("light.") : QStringLiteral("motion.");
  if (family.empty())
    b.status(prefix + QStringLiteral("empty"), emptyFamilyText(light, clip.adjust), GBadgeTone::neutral);
  for (std::size_t i = 0; i < family.size(); ++i) {
    // Only lights reorder: a motion row is both first and last of its list.
    const bool isFirst = !light || i == 0;
    // With three lights, index 0 is first only, index 1 is neither, and index 2 is last because 2
    // + 1 equals 3. A single light is both, so it gets no move buttons.
    const bool isLast = !light || i + 1 == family.size();
    AnimationRow(inspector_, clip, *family[i], isFirst, isLast).build(b);
  }
  PanelBuilder::Control add =
      b.button(prefix + QStringLiteral("add"),
               {light ? QStringLiteral("Add Light\u2026") : QStringLiteral("Add Motion\u2026"),
                QStringLiteral("plus")},
               [this, light] { openPicker(light); });
  // Runs on each rebuild, after the button exists; attachPicker does nothing if this very button
  // already has its popover.
  attachPicker(*add.widget(), light);
}

void AnimateInspector::attachPicker(QWidget& button, bool light) {
  QPointer<GDropdown>& dropdown = light ? lightPicker_ : motionPicker_;
  // Keeps an open picker alive while the panel rebuilds around it. The parent is compared as well,
  // since a popover that belongs to an earlier button would not serve the new one.
  if (dropdown && dropdown->parent() == &button) return;
  const DocumentWindowProperties& state = state_;
  InspectorSlice& inspector = inspector_;
  TimelineSlice& timeline = timeline_;
  // The callback captures the member by reference because the pointer is assigned only after
  // popover() returns; a copy taken here would still hold the previous picker or null.
  dropdown =
      GDropdown::popover(button, [&state, &inspector, &timeline, light, &dropdown](qreal, qreal) -> QWidget* {
        // The selection is read again here, so the picker gets the clip of the moment it is made
        // and not the one from the last build.
        const std::optional<ProjectSnapshot::Clip> clip = timeline.selectedClip();
        // The callback has to return a widget, so a selection that is gone yields an empty one.
        if (!clip) return new QWidget;
        // A guarded copy for the dismiss callback: it turns null if the popover is destroyed
        // first, and closing then does nothing.
        QPointer<GDropdown> owner = dropdown;
        return new AnimationPicker(state, inspector, timeline.transport(), *clip, light, [owner] {
          if (owner) owner->setPresented(false);
        });
      });
}

void AnimateInspector::openPicker(bool light) {
  state_.note(ZoetraEvent::panelOpened(
      light ? QStringLiteral("light_picker") : QStringLiteral("motion_picker"), QStringLiteral("inspector")));
  // The pointer is empty if the popover is gone; the event above is noted either way.
  if (GDropdown* dropdown = picker(light)) dropdown->setPresented(true);
}

AnimateHeader::AnimateHeader(InspectorSlice& inspector, const MediaFiles& files,
                             const ProjectSnapshot::Clip& clip)
    : inspector_(inspector), files_(files), clip_(clip) {}

// The order decides: an adjustment clip keeps its fixed title even if it carries text.
QString AnimateHeader::title(const ProjectSnapshot::Clip& clip, const MediaFiles& files) {
  if (clip.adjust) return QStringLiteral("Adjustment clip");
  if (clip.text) return clip.text->string;
  // An asset that is not in the media map falls through to the plain "Clip". The panel also
  // rebuilds on media changes, so the name can replace it later.
  if (const auto loaded = files.media().find(clip.asset); loaded != files.media().end())
    return loaded->second.name;
  return QStringLiteral("Clip");
}

// One matching animation is enough, and a clip without animations gives false. Switching off the
// only seamless loop therefore also removes the note from the header.
bool AnimateHeader::fitsLoops(const ProjectSnapshot::Clip& clip) {
  return std::any_of(
      clip.animations.begin(), clip.animations.end(), [](const ProjectSnapshot::Animation& each) {
        return each.enabled && each.phase == Phase::loop && each.seamless && each.kind != Kind::kenBurns;
      });
}

// The first callback makes the label with its font and one-line limit, the second fills in the
// text. The title is captured by reference, so it must live until custom returns.
void AnimateHeader::titleLine(PanelBuilder& b, const QString& title) {
  b.custom<InspectorText>(
      QStringLiteral("header.title"), QStringLiteral("title"),
      [] {
        auto* text = new InspectorText(
            G::font(14, G::FontWeight::semibold),
            [](const ZoetraPalette& palette) { return palette.textPrimary(); }, true);
        text->setLineLimit(1);
        return text;
      },
      [&](InspectorText& text) { text.setText(title); });
}

void AnimateHeader::build(PanelBuilder& b) const {
  // The header object is gone by the time the button is clicked; this local reference lets the
  // handler capture the model instead of this.
  InspectorSlice& inspector = inspector_;
  b.section(QStringLiteral("header"), std::nullopt, std::nullopt, [&] {
    titleLine(b, title(clip_, files_));
    if (fitsLoops(clip_))
      b.status(QStringLiteral("header.loops"), AnimateInspector::loopNote(), GBadgeTone::neutral);
    b.button(QStringLiteral("header.everything"), {QStringLiteral("Add Shimmer Over Everything")},
             [&inspector] { inspector.addLightOverEverything(Kind::shimmer); })
        .tooltip(QStringLiteral("A new adjustment clip whose shimmer sweeps across every track below it"));
  });
}

}  // namespace zoetra

#include "moc_AnimateInspector.cpp"
