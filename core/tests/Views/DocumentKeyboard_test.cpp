// The document key map on a real ready window: which keys it takes in which state and what they
// do, the keys it leaves alone, held keys, and the places where typing wins.
#include "Views/DocumentKeyboard.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cctype>

#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "DesignSystem/Components/GDropdown.h"
#include "Document/EditSliceKit.h"
#include "Integration/ZoetraEventSink.h"
#include "Views/DocumentWindowKit.h"
#include "Views/ExportOverlay.h"
#include "Views/ExportResultCard/ExportResultCard.h"

namespace zoetra {
namespace {

using testing::commandNotes;
using testing::DocumentWindowKit;
using testing::TrackRow;

// One second in the unit the transport's times are in. It is a 64-bit integer because four
// seconds, 2'822'400'000, no longer fit in a signed 32-bit one.
constexpr std::int64_t second = 705'600'000;

// The one note of a key performed as `id` (lower-cased like every event token); none for "".
std::vector<std::string> notedAs(std::string id) {
  // No note at all is also what commandNotes gives when no command ran, so one comparison covers
  // the keys that are taken and those that are passed on.
  if (id.empty()) return {};
  // The parameter is unsigned char because tolower is undefined for a negative char.
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
  // "clip.selectAll" becomes "clip.selectall key": the command, then the way it was given, as
  // commandNotes joins them.
  return {id + " key"};
}

// A 640 × 360 still, never read from disk.
MediaAsset still() {
  // The width and height matter to the crop test, which works out its nudges as fractions of 640
  // and 360.
  MediaAsset asset;
  asset.kind = MediaAsset::Kind::image;
  asset.name = QStringLiteral("still.png");
  asset.url = QUrl::fromLocalFile(QStringLiteral("/nowhere/still.png"));
  asset.width = 640;
  asset.height = 360;
  asset.duration = 3 * second;
  return asset;
}

// A shown, focused document window on a project of clips, with a key map of its own on the
// window's registry.
struct KeyWindow {
  // Declared before the keyboard, whose function reads this registry: it is made first and
  // destroyed last.
  DocumentWindowKit window;
  // The function captures `this`, so a KeyWindow has to stay at the address where it was built.
  DocumentKeyboard keyboard{[this] { return window.kit.registry.keyModel(); }};

  explicit KeyWindow(const std::vector<TrackRow>& tracks = {{"t1", {{"c1", 0, 2}, {"c2", 2, 2}}}},
                     const DocumentWindowRegions& regions = DocumentWindowRegions::standIns())
      : window(regions) {
    // The id "a1" is used here and again for the injected media below; the two must match for a
    // clip on "a1" to find its picture.
    nlohmann::json assets = nlohmann::json::array({still().engineAsset(QStringLiteral("a1"))});
    testing::open(model(), testing::projectOf(tracks, assets), &window.document);
    testing::setMedia(model(), {{QStringLiteral("a1"), still()}});
    window.show();
    // press() sends keys to the application's focus widget, and Qt names one only while a window
    // is active, so the activation is waited for before any key is sent.
    window.view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.view.get()));
    // A widget has a window handle only once its native window exists, so this follows show().
    testing::setWindow(model(), window.view->windowHandle());
    keyboard.install();
    // Whatever opening the project reported is dropped here, so the notes a test reads come from
    // its own keys.
    ZoetraEventSink::shared().clearDelivered();
  }

  DocumentWindowSlices& model() { return *window.model; }
  // Returns a copy of the clip as the model holds it now. An unknown id fails the test and gives a
  // default clip, so the checks after it still run.
  ProjectSnapshot::Clip clip(const QString& id) const {
    for (const ProjectSnapshot::Clip& each : window.model->allClips())
      if (each.id == id) return each;
    ADD_FAILURE() << "no clip " << id.toStdString();
    return {};
  }
  // Unlike clip(), a missing id is an ordinary answer here and fails nothing.
  bool hasClip(const QString& id) const {
    for (const ProjectSnapshot::Clip& each : window.model->allClips())
      if (each.id == id) return true;
    return false;
  }

  // Presses the key where the keyboard focus is, as a person does.
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // With no focus widget the key goes to the window's view.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.view.get();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }
};

// One row of the key table: setUp brings a fresh window into the state, then the key is looked up
// and pressed, then check looks at what changed.
struct KeyCase {
  const char* name;
  std::function<void(KeyWindow&)> setUp;
  int key;
  Qt::KeyboardModifiers modifiers;
  const char* id;  // "" when the key is passed on
  std::function<void(KeyWindow&)> check;
};

// Each key is tested twice over: command() has to name the command for the state, and a real press
// has to carry it out and note it once. For a key that is passed on, the name is empty, there is
// no note, and check shows that the state stayed as it was.
TEST(DocumentKeyboard, KeysActOnTheFocusedDocumentInItsStateOrPassOn) {
  const auto select = [](const char* id) {
    return [id](KeyWindow& w) { testing::setSelectedClipID(w.model(), QString::fromLatin1(id)); };
  };
  const auto nothing = [](KeyWindow&) {};
  const auto stillPaused = [](KeyWindow& w) { EXPECT_FALSE(w.model().transport().isPlaying()); };
  const auto bothClipsLeft = [](KeyWindow& w) {
    EXPECT_TRUE(w.hasClip("c1"));
    EXPECT_TRUE(w.hasClip("c2"));
  };
  // Both clips selected, a transition between them, and frames chosen in the frames panel.
  const auto everythingSelected = [](KeyWindow& w) {
    // addTransition is given only a kind and no clip, so a clip is selected before the call.
    testing::setSelectedClipID(w.model(), QStringLiteral("c1"));
    w.model().addTransition(ProjectSnapshot::TransitionKind::crossfade);
    // Stops this set-up before front() is called on an empty list. An ASSERT in a lambda leaves
    // the lambda alone, not the whole test.
    ASSERT_EQ(w.model().snapshot()->transitions.size(), 1u);
    w.model().selectTransition(w.model().snapshot()->transitions.front().id);
    // The clip is selected again after the transition, and the transition stays selected beside
    // it: the case with the frames panel hidden deletes the transition and keeps both clips.
    testing::setSelectedClipID(w.model(), QStringLiteral("c1"));
  };
  const std::vector<KeyCase> cases = {
      {"Alt+Shift+Up nudges the layer ten canvas pixels up", select("c1"), Qt::Key_Up,
       Qt::AltModifier | Qt::ShiftModifier, "clip.nudge",
       [](KeyWindow& w) {
         // The transform is in fractions of the canvas, so ten pixels up from the middle is 0.5
         // less 10 / height. On a canvas 500 high that would be 0.48.
         const double height = static_cast<double>(w.model().snapshot()->canvas.height);
         EXPECT_NEAR(w.clip("c1").transform.y, 0.5 - 10 / height, 1e-6);
         EXPECT_DOUBLE_EQ(w.clip("c1").transform.x, 0.5);
         EXPECT_EQ(w.window.document.undoStack().undoText(), "Nudge Layer");
       }},
      {"Alt+Left nudges one pixel", select("c1"), Qt::Key_Left, Qt::AltModifier, "clip.nudge",
       [](KeyWindow& w) {
         // Without Shift the step is a single pixel, here measured against the canvas width
         // because the move is sideways.
         EXPECT_NEAR(w.clip("c1").transform.x,
                     0.5 - 1 / static_cast<double>(w.model().snapshot()->canvas.width), 1e-6);
       }},
      {"Alt+Down without a selection neither nudges nor moves to an edit point", nothing, Qt::Key_Down,
       Qt::AltModifier, "", [](KeyWindow& w) { EXPECT_EQ(w.model().transport().clock().time(), 0); }},
      {"Meta+Space is not Space", nothing, Qt::Key_Space, Qt::MetaModifier, "", stillPaused},
      {"Space plays", nothing, Qt::Key_Space, Qt::NoModifier, "playback.toggle",
       [](KeyWindow& w) { EXPECT_TRUE(w.model().transport().isPlaying()); }},
      {"Ctrl+J is not J", nothing, Qt::Key_J, Qt::ControlModifier, "", stillPaused},
      {"Alt+I leaves the range", nothing, Qt::Key_I, Qt::AltModifier, "",
       [](KeyWindow& w) { EXPECT_EQ(w.model().transport().rangeStart(), 0); }},
      {"Shift+I goes to the range start",
       [](KeyWindow& w) {
         // The playhead is put at the far end of the range, so that reaching one second can only
         // be the key's doing.
         w.model().transport().seek(3 * second);
         w.model().transport().setRange(second, 3 * second);
       },
       Qt::Key_I, Qt::ShiftModifier, "nav.goStart",
       [](KeyWindow& w) { EXPECT_EQ(w.model().transport().clock().time(), second); }},
      {"Ctrl+A selects every clip", nothing, Qt::Key_A, Qt::ControlModifier, "clip.selectAll",
       [](KeyWindow& w) { EXPECT_EQ(w.model().selection().selectedClipIDs().size(), 2); }},
      {"Shift+Right seeks a second on", nothing, Qt::Key_Right, Qt::ShiftModifier, "nav.seekForward",
       [](KeyWindow& w) { EXPECT_EQ(w.model().transport().clock().time(), second); }},
      {"Ctrl+Left goes to the timeline start", [](KeyWindow& w) { w.model().transport().seek(2 * second); },
       Qt::Key_Left, Qt::ControlModifier, "nav.timelineStart",
       [](KeyWindow& w) { EXPECT_EQ(w.model().transport().clock().time(), 0); }},
      {"Escape clears the selection", select("c2"), Qt::Key_Escape, Qt::NoModifier, "selection.clear",
       [](KeyWindow& w) { EXPECT_FALSE(w.model().selection().selectedClipID()); }},
      {"Escape without a selection passes on", nothing, Qt::Key_Escape, Qt::NoModifier, "", nothing},
      {"Delete drops the chosen frames before the transition and the clip",
       [=](KeyWindow& w) {
         // Frames, transition and clip could all be deleted now. The inspector has to be open on
         // the frames tab for the frames to come first; the next case leaves that out and the
         // transition goes instead.
         everythingSelected(w);
         w.model().panels().chooseInspectorTab(InspectorTab::frames);
         w.model().panels().showInspector(true);
         w.model().selectFrames({0});
       },
       Qt::Key_Delete, Qt::NoModifier, "frames.drop",
       [=](KeyWindow& w) {
         // One press removes one kind of thing: the transition and both clips outlive the dropped
         // frames.
         bothClipsLeft(w);
         EXPECT_EQ(w.model().snapshot()->transitions.size(), 1u);
       }},
      {"Delete with the frames panel hidden removes the transition", everythingSelected, Qt::Key_Delete,
       Qt::NoModifier, "transition.remove",
       [=](KeyWindow& w) {
         bothClipsLeft(w);
         EXPECT_TRUE(w.model().snapshot()->transitions.empty());
       }},
      {"Backspace deletes the selected clip", select("c2"), Qt::Key_Backspace, Qt::NoModifier, "clip.delete",
       [](KeyWindow& w) { EXPECT_FALSE(w.hasClip("c2")); }},
      {"Shift+Delete ripple-deletes", select("c1"), Qt::Key_Delete, Qt::ShiftModifier, "clip.rippleDelete",
       [](KeyWindow& w) { EXPECT_EQ(w.clip("c2").start, 0); }},
      {"Delete with nothing to delete passes on", nothing, Qt::Key_Delete, Qt::NoModifier, "", bothClipsLeft},
      {"Shift+Delete without a selection passes on", nothing, Qt::Key_Backspace, Qt::ShiftModifier, "",
       bothClipsLeft},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for every case, so no selection, playhead or edit carries over from the one
    // before.
    KeyWindow w;
    c.setUp(w);
    // Asked before the press, because the press changes the state the answer depends on: once c2
    // is deleted, the same Backspace would have nothing selected. A key without a command gives an
    // empty optional, compared here as "".
    EXPECT_EQ(w.keyboard.command({c.key, c.modifiers}).value_or(QString()).toStdString(), c.id);
    // Drops what the set-up reported, so that only the press is counted below.
    ZoetraEventSink::shared().clearDelivered();
    w.press(c.key, c.modifiers);
    c.check(w);
    EXPECT_EQ(commandNotes(), notedAs(c.id));
  }
}

// The phase is asserted to be ready first, so that the missing clips, and not a window still
// loading, are what makes the key pass on.
TEST(DocumentKeyboard, CtrlAWithoutClipsPassesOn) {
  KeyWindow w(std::vector<TrackRow>{{"t1", {}}});
  ASSERT_EQ(w.model().phase().kind, DocumentPhase::Kind::ready);
  w.press(Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(commandNotes().empty());
}

TEST(DocumentKeyboard, EscapeClosesTheExportCardBeforeItClearsTheSelection) {
  // The window's own regions: the card shows over its canvas.
  KeyWindow w({{"t1", {{"c1", 0, 2}, {"c2", 2, 2}}}}, DocumentWindowRegions::shared());
  testing::setSelectedClipID(w.model(), QStringLiteral("c1"));
  // A made-up receipt: the finished state is set directly and no export runs.
  ExportReceipt made;
  made.width = 64;
  made.height = 36;
  made.frames = 2;
  made.bytes = 2048;
  testing::exportsOf(w.model()).setExportState(
      DocumentExportState::finished(QUrl::fromLocalFile("/nowhere/out.gif"), made));
  // The card is shown in answer to the new state and may come on a later turn, so its overlay is
  // looked up afresh on each try. An Escape sent before the card shows would clear the selection
  // instead.
  ASSERT_TRUE(testing::waitFor([&] {
    auto* overlay = w.window.view->findChild<ExportOverlay*>();
    return overlay && overlay->resultCard() && overlay->resultCard()->isVisible();
  }));
  // The first Escape resets the export state, leaves c1 selected and notes no command, so the key
  // map did not take it.
  w.press(Qt::Key_Escape);
  EXPECT_EQ(w.model().exportJobs().exportState(), DocumentExportState::idle())
      << "the card in front went first";
  EXPECT_EQ(w.model().selection().selectedClipID(), QStringLiteral("c1"));
  EXPECT_TRUE(commandNotes().empty());
  // The same key again, now with no card in front, reaches the key map and clears the selection.
  w.press(Qt::Key_Escape);
  EXPECT_FALSE(w.model().selection().selectedClipID());
  EXPECT_EQ(commandNotes(), notedAs("selection.clear"));
}

TEST(DocumentKeyboard, CropModeTakesOnlyItsOwnKeys) {
  // A media clip to crop, with a part of its picture chosen.
  const std::vector<TrackRow> tracks = {{"t1", {{"c1", 0, 2, 100, {{"asset", "a1"}}}}}};
  // There is no setUp field, since every case starts from the same crop draft.
  struct CropCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* id;
    std::function<void(KeyWindow&)> check;
  };
  // In fractions of the picture: on 640 × 360 the draft starts at pixel 160, 90 and is 320 × 180,
  // which leaves room to nudge it every way.
  const ProjectSnapshot::Crop draft{0.25, 0.25, 0.5, 0.5};
  const std::vector<CropCase> cases = {
      {"Return applies", Qt::Key_Return, Qt::NoModifier, "crop.apply",
       [](KeyWindow& w) {
         // Applying leaves crop mode and puts one named step on the undo stack.
         EXPECT_FALSE(w.model().isCropping());
         EXPECT_EQ(w.window.document.undoStack().undoText(), "Crop");
       }},
      {"keypad Enter applies", Qt::Key_Enter, Qt::KeypadModifier, "crop.apply",
       [](KeyWindow& w) { EXPECT_FALSE(w.model().isCropping()); }},
      {"Escape cancels and shows the whole canvas again", Qt::Key_Escape, Qt::NoModifier, "crop.cancel",
       [](KeyWindow& w) {
         EXPECT_FALSE(w.model().isCropping());
         EXPECT_EQ(w.window.kit.preview->calls.back(), "source none");
       }},
      {"Shift+Right nudges ten source pixels", Qt::Key_Right, Qt::ShiftModifier, "crop.nudge",
       [=](KeyWindow& w) { EXPECT_NEAR(w.model().cropDraft()->x, draft.x + 10.0 / 640, 1e-9); }},
      {"Ctrl+Up nudges one source pixel like Up", Qt::Key_Up, Qt::ControlModifier, "crop.nudge",
       [=](KeyWindow& w) { EXPECT_NEAR(w.model().cropDraft()->y, draft.y - 1.0 / 360, 1e-9); }},
      {"Space does nothing", Qt::Key_Space, Qt::NoModifier, "",
       [](KeyWindow& w) {
         EXPECT_FALSE(w.model().transport().isPlaying());
         EXPECT_TRUE(w.model().isCropping());
       }},
  };
  for (const CropCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyWindow w(tracks);
    // Crop mode has to be on before a draft can be set, and the draft replaces whatever beginCrop
    // started with, so the nudges have a known origin.
    w.model().beginCrop();
    ASSERT_TRUE(w.model().isCropping());
    w.model().setCropDraft(draft);
    ZoetraEventSink::shared().clearDelivered();
    w.press(c.key, c.modifiers);
    c.check(w);
    EXPECT_EQ(commandNotes(), notedAs(c.id));
  }
}

// Sends six presses and no release. The first is a fresh press and the other five are marked as
// auto-repeats, as holding the key does.
TEST(DocumentKeyboard, AHeldKeyActsOnEveryRepeatAndCountsOnce) {
  KeyWindow w;
  // Read from the transport, so the test does not depend on the project's frame rate.
  const std::int64_t step = w.model().transport().frameStep();
  QWidget* target = w.window.view.get();
  for (int i = 0; i < 6; ++i) {
    // keyClick cannot mark a press as a repeat, so the event is built by hand; its last argument
    // is the auto-repeat flag, false only for i = 0.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), i > 0);
    QApplication::sendEvent(target, &press);
    // Every repeat has to be accepted as well, or it would travel on to other handlers.
    EXPECT_TRUE(press.isAccepted());
  }
  EXPECT_EQ(w.model().transport().clock().time(), 6 * step);
  // Six steps but one note: the repeats move the playhead without being counted as uses.
  EXPECT_EQ(commandNotes(), std::vector<std::string>{"nav.stepnext key"});
}

TEST(DocumentKeyboard, TypingAndPanelsKeepTheirKeys) {
  // `open` makes the place and returns what must be kept alive. It returns null where the widget
  // is a child of the window, which deletes it.
  struct Place {
    const char* name;
    std::function<std::shared_ptr<void>(KeyWindow&)> open;  // what stays open while the key is pressed
  };
  const std::vector<Place> places = {
      {"a focused text field",
       [](KeyWindow& w) -> std::shared_ptr<void> {
         auto* field = new QLineEdit(w.window.view.get());
         field->show();
         field->setFocus();
         return nullptr;
       }},
      {"an open dropdown",
       [](KeyWindow& w) -> std::shared_ptr<void> {
         auto* card = new GDropdownCard(w.window.view.get());
         // The focus goes to a plain row inside the card, so this place is not just the text field
         // case again.
         auto* row = new QWidget(card);
         row->setFocusPolicy(Qt::StrongFocus);
         card->show();
         row->show();
         row->setFocus();
         return nullptr;
       }},
      {"a file dialog",
       [](KeyWindow& w) -> std::shared_ptr<void> {
         // The dialog has the window as its parent but belongs to the shared pointer, which must
         // let it go before the window is destroyed.
         auto dialog = std::make_shared<QFileDialog>(w.window.view.get());
         // Qt's own dialog is a widget window that the wait below can watch become active.
         dialog->setOption(QFileDialog::DontUseNativeDialog);
         dialog->show();
         dialog->activateWindow();
         EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
         return dialog;
       }},
      {"a loading window",
       [](KeyWindow& w) -> std::shared_ptr<void> {
         // Only the phase changes; the clips stay in the model, which is why c1 can still be
         // looked for at the end.
         testing::setPhase(w.model(), DocumentPhase::loading(QStringLiteral("holiday.zoetra")));
         return nullptr;
       }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    KeyWindow w;
    // With c1 selected Delete would have something to remove, so its survival shows that the key
    // was held back.
    testing::setSelectedClipID(w.model(), QStringLiteral("c1"));
    // Declared after the window and so released before it, which keeps a file dialog from being
    // deleted twice, by its parent and by the pointer.
    const std::shared_ptr<void> open = place.open(w);
    // All four keys go to the same window one after another, and the checks after the loop look at
    // what they did together.
    for (int key : {int(Qt::Key_Space), int(Qt::Key_I), int(Qt::Key_Right), int(Qt::Key_Delete)}) {
      EXPECT_FALSE(w.keyboard.command({key, Qt::NoModifier}));
      // Sent to the document window itself, where no widget claims it first.
      QTest::keyClick(w.window.view.get(), static_cast<Qt::Key>(key));
    }
    EXPECT_FALSE(w.model().transport().isPlaying());
    EXPECT_EQ(w.model().transport().clock().time(), 0);
    EXPECT_TRUE(w.hasClip("c1"));
    EXPECT_TRUE(commandNotes().empty());
  }
}

// The counterpart of the test above: keys the map leaves alone have to arrive in the field. The
// space in "i o" is typed and does not start playback.
TEST(DocumentKeyboard, TextInAFocusedFieldIsTyped) {
  KeyWindow w;
  auto* field = new QLineEdit(w.window.view.get());
  field->show();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("i o"));
  EXPECT_EQ(field->text(), "i o");
  EXPECT_FALSE(w.model().transport().isPlaying());
  EXPECT_TRUE(commandNotes().empty());
}

}  // namespace
}  // namespace zoetra
