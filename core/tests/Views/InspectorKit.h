// Test kit of the inspector panels: a document model on a fixture project, a panel in the host at
// the column's width, drivers that click, type and drag as a person does, and pictures of a panel
// in both zoetra themes.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>

#include "Document/EditSliceKit.h"
#include "Document/TimelineSecond.h"
#include "Support/WidgetKit.h"
#include "Views/Inspector/InspectorHost.h"
#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {
class GSlider;
class GStepperField;
class GSelect;
}  // namespace zoetra

namespace zoetra::testkit {

using testing::ClipRow;
using testing::DocumentKit;
using testing::TrackRow;

// A second in the timeline's units.
inline constexpr std::int64_t second = testing::kSecond;

// A ready document on a project of tracks and adjustment clips (one 2-second clip by default),
// shown by an inspector host 320 wide on the given tab.
class InspectorFixture {
 public:
  static constexpr int columnWidth = 320;
  static constexpr int columnHeight = 900;

  explicit InspectorFixture(InspectorTab tab = InspectorTab::settings,
                            const std::vector<TrackRow>& tracks = {{"t1", {{"c1", 0, 2}}}},
                            const nlohmann::json& assets = nlohmann::json::array());
  // A model without a project.
  struct NoProject {};
  InspectorFixture(NoProject, InspectorTab tab = InspectorTab::settings);

  DocumentWindowSlices& model() { return *model_; }
  DocumentKit& kit() { return kit_; }
  QUndoStack& undo() { return document_.undoStack(); }
  InspectorHost& host() { return *host_; }
  // The panel shown now, as an inspector panel (none for a tab without one).
  InspectorPanel* panel() const;
  template <class W>
  W* find(const QString& key) const {
    InspectorPanel* shown = panel();
    return shown ? shown->find<W>(key) : nullptr;
  }
  // The operations handed to apply since the last call, oldest first.
  std::vector<nlohmann::json> takeSent();
  // Applies an edit directly, as a menu command or another view would, without the panel.
  void apply(const nlohmann::json& op);
  // Lets the panel's pending run happen, and layouts settle.
  void settle();

  // The messages of the open panels the model asked for to locate a file; each is cancelled.
  std::vector<QString> locatePanels;

 private:
  void showHost(InspectorTab tab);
  std::unique_ptr<DocumentWindowSlices> makeModel();
  DocumentKit kit_;
  std::unique_ptr<DocumentWindowSlices> model_ = makeModel();
  Document document_;
  std::unique_ptr<InspectorHost> host_;
};

// --- Drivers: real input events, each followed by a turn of the event loop ---

// A left click in the middle of the widget (or at `at`) with those keys held.
void click(QWidget& widget, std::optional<QPoint> at = std::nullopt,
           Qt::KeyboardModifiers keys = Qt::NoModifier);
// Focuses the stepper, replaces its text by `text` and commits with Return.
void type(GStepperField& stepper, const QString& text);
// Types into the stepper without committing.
void typeWithoutCommit(GStepperField& stepper, const QString& text);
// Presses on the slider's knob at `from`, moves in `steps` equal moves to `to` (values of the
// slider's range), calling `between` after each move, and releases.
void drag(GSlider& slider, double from, double to, int steps = 5, const std::function<void()>& between = {});
// Opens the select and chooses the row whose title is `title`.
void choose(GSelect& select, const QString& title);

// The host as drawn in one theme, saved as <name>-<theme>.png among the run's pictures; checks that
// it shows the column in the theme's colour and every row of the panel drawn whole.
QImage picture(InspectorHost& host, const QString& name, bool dark);

}  // namespace zoetra::testkit
