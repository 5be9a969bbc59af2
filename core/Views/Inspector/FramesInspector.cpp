// The frames panel: thumbnails, the frame selection and the selected frames' edits.
#include "Views/Inspector/FramesInspector.h"

#include <QGuiApplication>

#include "App/Model/Frames/OutputFrames.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/InspectorSlice.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Export/FrameThumbnailStore.h"
#include "Integration/ZoetraEvent.h"
#include "Views/Inspector/FrameGrid.h"
#include "Views/Inspector/InspectorText.h"
#include "Views/Inspector/PrintfText.h"

namespace zoetra {

// Shows the output frames with a summary, buttons that edit the selected frames, and the grid of
// thumbnails. build() reads frames and selection afresh from the model; the panel itself keeps
// just the delay and hold values being set up and the anchor of a range selection. A tap in the
// grid goes to select(), which writes the new selection through the inspector slice and moves the
// playhead. Edits go the same way, through editSelectedFrames(). Thumbnails are requested
// separately by refreshThumbnails(), when frames change while the panel is visible and whenever it
// is shown.
FramesInspector::FramesInspector(DocumentWindowProperties& state, InspectorSlice& inspector,
                                 TransportSlice& transport, FrameThumbnailStore& thumbnails, QWidget* parent)
    : InspectorPanel(0, parent),
      state_(state),
      inspector_(inspector),
      transport_(transport),
      thumbnails_(thumbnails) {
  observe(&inspector.outputFrames(), &OutputFrames::framesChanged);
  observe(&state.selection(), &SelectionReader::frameSelectionChanged);
  observe(&inspector.outputFrames(), &OutputFrames::staleFrameEditsChanged);
  observe(&state, &DocumentWindowProperties::snapshotChanged);
  observe(&thumbnails, &FrameThumbnailStore::imagesChanged);
  // Requesting pictures saves the project, so a hidden panel skips it; showEvent() catches up
  // later.
  connect(&inspector.outputFrames(), &OutputFrames::framesChanged, this, [this] {
    if (isVisible()) refreshThumbnails();
  });
  rebuildNow();
}

QString FramesInspector::summaryText(const std::vector<OutputFrameSummary>& frames) {
  qint64 shown = 0;
  qint64 totalCs = 0;
  for (const OutputFrameSummary& frame : frames) {
    // Dropped frames count towards neither the number nor the length. With frames of 10, 10 and 5
    // hundredths and a dropped one, the text says 3 frames and 0.25 s.
    if (frame.dropped) continue;
    ++shown;
    totalCs += frame.delayCs;
  }
  return QStringLiteral("Loop preview: ") + QString::number(shown) + QStringLiteral(" frames · ") +
         printfText("%.2f", static_cast<double>(totalCs) / 100) + QStringLiteral(" s");
}

QString FramesInspector::staleText(std::int64_t count) {
  return QString::number(count) + QStringLiteral(" frame edit") +
         (count == 1 ? QString() : QStringLiteral("s")) +
         QStringLiteral(" no longer match a frame after changing the rate or range.");
}

// Decides whether the drop button reads "Restore": one selected frame that is still shown is
// enough for "Drop", so a mixed selection gets dropped as a whole. An empty selection also gives
// false. Selected times that match no present frame are passed over.
bool FramesInspector::restores() const {
  const std::set<std::int64_t>& selection = state_.selection().frameSelection();
  if (selection.empty()) return false;
  for (const OutputFrameSummary& frame : inspector_.outputFrames().frames())
    if (selection.count(frame.time) && !frame.dropped) return false;
  return true;
}

void FramesInspector::build(PanelBuilder& b) {
  buildSummary(b);
  buildSelection(b);
  // The first function makes the grid and connects it; the second brings it up to date with the
  // model.
  b.custom<FrameGrid>(
      QStringLiteral("grid"), QStringLiteral("frames"),
      [this] {
        auto* grid = new FrameGrid;
        // The frames are fetched at the moment of the tap, not captured, so the index is looked up
        // in the current list.
        connect(grid, &FrameGrid::tapped, this,
                [this](int index) { select(index, inspector_.outputFrames().frames()); });
        return grid;
      },
      [this](FrameGrid& grid) {
        grid.setFrames(inspector_.outputFrames().frames());
        // The grid keeps this pointer, so it refers to the store's own map and not to a copy.
        grid.setImages(&thumbnails_.images());
        grid.setSelection(state_.selection().frameSelection());
      });
}

void FramesInspector::buildSummary(PanelBuilder& b) {
  const std::vector<OutputFrameSummary>& frames = inspector_.outputFrames().frames();
  const std::int64_t stale = inspector_.outputFrames().staleFrameEdits();
  b.section(QStringLiteral("summary"), std::nullopt, std::nullopt, [&] {
    b.custom<InspectorText>(
        QStringLiteral("summary.text"), QStringLiteral("header"),
        [] {
          return new InspectorText(
              G::font(12, G::FontWeight::regular),
              [](const ZoetraPalette& palette) { return palette.textPrimary(); }, true);
        },
        [&](InspectorText& text) { text.setText(summaryText(frames)); });
    if (stale >= 1) b.status(QStringLiteral("stale"), staleText(stale), GBadgeTone::warning);
    const bool edited =
        std::any_of(frames.begin(), frames.end(), [](const auto& frame) { return frame.edited; });
    // Stale edits belong to no present frame and so set no edited flag; without the second test
    // there would be no button to clear them when they are the only ones left.
    if (edited || stale >= 1) {
      b.button(QStringLiteral("reset_all"),
               {QStringLiteral("Reset All Frame Edits"), QStringLiteral("arrow.counterclockwise")}, [this] {
                 inspector_.clearFrameEdits();
                 // Also empties the frame selection, which the edits of single frames below leave
                 // alone.
                 inspector_.selectFrames({});
               });
    }
  });
}

void FramesInspector::buildSelection(PanelBuilder& b) {
  const std::set<std::int64_t>& selection = state_.selection().frameSelection();
  const bool none = selection.empty();
  const QString title = none ? QStringLiteral("Select frames")
                             : QString::number(selection.size()) + QStringLiteral(" selected");
  b.section(QStringLiteral("selection"), title, QStringLiteral("selection"), [&] {
    b.hstack(QStringLiteral("selection.actions"), 8, [&] {
       // Both versions share the key "drop" and differ in title, icon and the value they write.
       if (restores()) {
         b.button(QStringLiteral("drop"), {QStringLiteral("Restore"), QStringLiteral("arrow.uturn.backward")},
                  [this] {
                    inspector_.editSelectedFrames(FrameFields{.drop = false},
                                                  QStringLiteral("Restore Frames"));
                  });
       } else {
         b.button(QStringLiteral("drop"), {QStringLiteral("Drop"), QStringLiteral("minus.circle")}, [this] {
           inspector_.editSelectedFrames(FrameFields{.drop = true}, QStringLiteral("Drop Frames"));
         });
       }
       b.button(QStringLiteral("reset"), {QStringLiteral("Reset")}, [this] {
         // Sets three fields in one edit under one name: not dropped, an empty delay in place of a
         // number, and no hold. Drop, Set and Add each name a single field.
         inspector_.editSelectedFrames(
             FrameFields{.drop = false, .delayCs = std::optional<std::int64_t>(), .holdCs = 0},
             QStringLiteral("Reset Frames"));
       });
     }).enabled(!none);
    buildValueRow(b, QStringLiteral("delay"),
                  {QStringLiteral("Delay"), delayMs_, 20, 10000, 10, QStringLiteral("ms")}, delayMs_,
                  QStringLiteral("Set"),
                  [this](qint64 ms) {
                    // Turns milliseconds into hundredths of a second, rounding down: 250 gives 25
                    // and 25 gives 2. Anything up to 19 also becomes 2, so the button never writes
                    // less than 20 ms.
                    inspector_.editSelectedFrames(
                        FrameFields{.delayCs = std::optional<std::int64_t>(ms <= 19 ? 2 : ms / 10)},
                        QStringLiteral("Set Frame Delay"));
                  })
        .enabled(!none);
    buildValueRow(
        b, QStringLiteral("hold"), {QStringLiteral("Hold"), holdMs_, 0, 60000, 100, QStringLiteral("ms")},
        holdMs_, QStringLiteral("Add"),
        [this](qint64 ms) {
          // Hundredths again, rounded down: 1500 ms becomes 150, and anything below 10 ms becomes
          // 0.
          inspector_.editSelectedFrames(FrameFields{.holdCs = ms / 10}, QStringLiteral("Hold Frames"));
        })
        .enabled(!none);
  });
}

// Builds a label, a stepper and a button that applies the value. The callbacks keep a reference to
// value and run long after this returns, so it must be a member that lives as long as the panel; a
// local variable would be gone by then. The row is returned so the caller can disable it when
// nothing is selected.
PanelBuilder::Control FramesInspector::buildValueRow(PanelBuilder& b, const QString& key,
                                                     const PanelBuilder::Stepper& spec, qint64& value,
                                                     const QString& buttonTitle,
                                                     std::function<void(qint64)> press) {
  return b.row(key + QStringLiteral(".row"), spec.label, [&] {
    b.hstack(key + QStringLiteral(".stack"), 4, [&] {
      // The stepper changes only the panel's value; nothing is written until the button is pressed.
      b.stepper(key, spec, [&value](qint64 ms) { value = ms; });
      b.button(key + QStringLiteral(".button"), {buttonTitle}, [this, key, &value, press] {
        // Text typed and not yet committed counts, as the field would commit it when left.
        if (auto* stepper = find<GStepperField>(key)) stepper->commit();
        // Read through the reference after the commit, so a number that the commit has just stored
        // is the one applied. Swapping the two steps would apply the previous value.
        press(value);
      });
    });
  });
}

// Three kinds of click lead to a new selection. Shift adds a range from the anchor, Control
// toggles one frame, and a plain click selects that frame alone. Shift without an anchor is
// treated as one of the other two. The new set is built on a copy and handed over once at the end.
void FramesInspector::select(int index, const std::vector<OutputFrameSummary>& frames) {
  // The grid gets its frames when the panel updates, so a tapped index may not fit the list passed
  // in.
  if (index < 0 || index >= static_cast<int>(frames.size())) return;
  const std::int64_t time = frames[static_cast<std::size_t>(index)].time;
  const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
  std::set<std::int64_t> selection = state_.selection().frameSelection();
  QString via;
  if (modifiers.testFlag(Qt::ShiftModifier) && anchor_) {
    // The anchor may date from a longer list, so both ends are limited to the last frame. With the
    // anchor at 9, six frames left and a click on 3, the range is 3 to 5.
    const int last = static_cast<int>(frames.size()) - 1;
    const int from = std::min(std::min(*anchor_, index), last);
    const int to = std::min(std::max(*anchor_, index), last);
    // Frames already selected stay so, and the anchor does not move: with the anchor at 2, a click
    // on 5 adds 2 to 5, and a further one on 0 adds 0 to 2.
    for (int i = from; i <= to; ++i) selection.insert(frames[static_cast<std::size_t>(i)].time);
    via = QStringLiteral("range_click");
  } else if (modifiers.testFlag(Qt::ControlModifier)) {
    // erase() returns how many it removed, so 0 means the frame was not selected and is to be
    // added. Toggling the last selected frame leaves the selection empty.
    if (!selection.erase(time)) selection.insert(time);
    anchor_ = index;
    via = QStringLiteral("extend_click");
  } else {
    selection = {time};
    anchor_ = index;
    via = QStringLiteral("click");
  }
  // Counted before the set is moved away in the next statement, after which its size can no longer
  // be relied on.
  const auto count = static_cast<std::int64_t>(selection.size());
  inspector_.selectFrames(std::move(selection));
  state_.note(ZoetraEvent::selectionChanged(QStringLiteral("frame"), via, count));
  // Seeks to the clicked frame in all three cases, even when a Control click has just deselected
  // it.
  transport_.seek(time);
}

void FramesInspector::refreshThumbnails() {
  const std::shared_ptr<EngineProject>& project = inspector_.project();
  const std::optional<ProjectSnapshot>& snapshot = state_.snapshot();
  // Without a project, a snapshot or an asset there is nothing to render, and the store is left as
  // it is.
  if (!project || !snapshot || !inspector_.asset()) return;
  QByteArray json;
  try {
    json = project->save();
  } catch (const std::exception&) {
    // Every refresh of the model saves the project first and puts a failure on the banner, so this
    // one is already in front of the person; the grid keeps its last pictures.
    return;
  }
  std::vector<std::int64_t> times;
  times.reserve(inspector_.outputFrames().frames().size());
  // Dropped frames are included, since the grid shows their picture under the veil.
  for (const OutputFrameSummary& frame : inspector_.outputFrames().frames()) times.push_back(frame.time);
  // The canvas size as text, such as "480x270" for a width of 480 and a height of 270.
  const QString canvas =
      QString::number(snapshot->canvas.width) + QLatin1Char('x') + QString::number(snapshot->canvas.height);
  // Every loaded asset with its own kind, delays and size, as every other renderer of output frames
  // is given: a one-entry table would draw stills and GIFs as video and leave the other layers out.
  thumbnails_.update(json, times, canvas, inspector_.mediaSources());
}

void FramesInspector::showEvent(QShowEvent* event) {
  // The base class handles the event first; the request after it covers frame changes that came
  // while the panel was hidden.
  InspectorPanel::showEvent(event);
  refreshThumbnails();
}

}  // namespace zoetra

#include "moc_FramesInspector.cpp"
