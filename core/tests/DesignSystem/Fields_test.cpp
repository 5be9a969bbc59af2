// Slider and stepper models by table; the slider, stepper, text fields, editor and command field
// through QTest input; their accessibility.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <limits>

#include "ComponentKit.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GSlider.h"
#include "DesignSystem/Components/GTextInput.h"
#include "Support/WidgetKit.h"

using namespace zoetra;

namespace {

using testkit::accessible;

// A shown, active window holding `widget`, so focus moves as it does on screen.
struct Window {
  // The window becomes the parent and so the owner of `content`: tests pass in a bare `new` widget
  // and leave its deletion to `top`. A test that deletes the widget itself stays correct, because
  // a dying child leaves its parent first.
  explicit Window(QWidget* content, int width = 320) {
    content->setParent(&top);
    content->move(10, 10);
    content->resize(width, content->sizeHint().height());
    // A second widget that can hold the focus. Tests move the focus here to make the field under
    // test lose it, which is one of the ways an edit is committed.
    other = new QLineEdit(&top);
    other->move(10, 200);
    top.resize(width + 20, 240);
    top.show();
    QApplication::setActiveWindow(&top);
    // ASSERT_TRUE expands to a `return` with a void value, which a constructor does not accept,
    // hence the lambda. A failure is recorded but leaves just the lambda, so the test body still
    // runs.
    [&] { ASSERT_TRUE(QTest::qWaitForWindowActive(&top)); }();
  }
  QWidget top;
  QLineEdit* other;
};

// A stepper labelled Width, in px, shown in a window, and its writes.
struct StepperWindow {
  StepperWindow(qint64 value, StepperModel model)
      : stepper(new GStepperField(QStringLiteral("Width"), value, model, QStringLiteral("px"))),
        window(stepper, 160),
        written(stepper, &GStepperField::valueWritten) {}
  // The order of these three members matters. The stepper must exist before the window adopts it
  // and the spy attaches to it. On the way out the spy goes first, then the window deletes the
  // stepper.
  GStepperField* stepper;
  Window window;
  QSignalSpy written;
};

}  // namespace

// Steps are counted from zero, not from the lower bound: with 1...10 step 2, candidate 1 gives 1 /
// 2 = 0.5, rounded to 1, so 2. Clamping comes second, which is why a bound that is no multiple of
// the step can still be reached: 12 in 0...10 step 3 stays 12 and is then cut to 10.
TEST(SliderModel, snapsThenClamps) {
  struct Case {
    double lower, upper, step, candidate, expected;
  };
  // The last rows are the degenerate inputs: -2.5 at step 5 is -0.5 steps and rounds away from
  // zero to -5, while a zero step, an empty range and a NaN candidate each give the lower bound.
  for (const Case& c : {Case{1, 10, 2, 1, 2},    // far left: 0.5 rounds away from zero
                        Case{1, 10, 2, 0, 1},    // Left from 2: 0 is clamped
                        Case{0, 10, 3, 10, 9},   // far right
                        Case{0, 10, 3, 12, 10},  // Right from 9
                        Case{-10, 10, 5, -2.5, -5}, Case{0, 10, 0, 7, 0}, Case{5, 5, 1, 9, 5},
                        Case{0, 10, 1, std::nan(""), 0}}) {
    const SliderModel model{c.lower, c.upper, c.step};
    EXPECT_EQ(model.snapped(c.candidate), c.expected)
        << c.lower << "..." << c.upper << " step " << c.step << " at " << c.candidate;
  }
  // `set` takes the current value and a candidate, and returns the value to write, or nothing when
  // the snapped candidate equals the current one.
  const SliderModel model{1, 10, 2};
  EXPECT_EQ(model.set(2, model.valueAt(-50, 200)), std::nullopt) << "far left gives 2, already the value";
  // The candidate 0 is what Left asks for from 2. It snaps to 0 and is clamped to 1, which differs
  // from 2 and is therefore written.
  EXPECT_EQ(model.set(2, 2 - 2), 1.0);
  // The candidate is -1: -0.5 steps round to -1, giving -2, and the clamp brings that back to 1,
  // the current value.
  EXPECT_EQ(model.set(1, 1 - 2), std::nullopt) << "nothing to write at the lower bound";
}

// The numbers fit a knob 14 wide: a 200 wide track leaves 186 of travel. Ticks mark where the
// knob's centre rests, so five of them start at 7 and lie 186 / 4 = 46.5 apart.
TEST(SliderModel, trackGeometry) {
  const std::vector<double> ticks = SliderModel::tickLefts(200, 5);
  EXPECT_EQ(ticks, (std::vector<double>{7, 53.5, 100, 146.5, 193}));
  EXPECT_TRUE(SliderModel::tickLefts(200, 1).empty());
  EXPECT_EQ(SliderModel::tickLefts(200, 2), (std::vector<double>{7, 193}));
  // The travel has a floor of 1, so a position can still be divided by it when the track is too
  // narrow for the knob.
  EXPECT_EQ(SliderModel::travel(10), 1) << "narrower than the knob";
  const SliderModel model{0, 100, 1};
  // Half of the 186 travel. Value 150 below is a fraction of 1.5 and gives 279, so drawing does
  // not clamp, whereas `valueAt` does.
  EXPECT_EQ(model.knobLeft(200, 50), 93);
  EXPECT_EQ(model.fillWidth(200, 0), 4);
  EXPECT_EQ(model.knobLeft(200, 150), 279) << "an outside value is drawn beyond the track";
  // A range of no width would divide zero by zero; the fraction is defined as 0 instead.
  EXPECT_EQ(SliderModel({5, 5, 1}).fraction(5), 0);
  // Half a knob in from the left is already the lower bound, as the pointer is matched to the
  // knob's centre. At 500 the fraction would be 493 / 186, about 2.65, and is held at 1.
  EXPECT_EQ(model.valueAt(7, 200), 0);
  EXPECT_EQ(model.valueAt(500, 200), 100);
}

TEST(Slider, dragKeysAndAccessibility) {
  auto* slider = new GSlider(QStringLiteral("Speed"), 100, SliderModel{25, 400, 5}, 7, false, false,
                             [](double v) { return QString::number(std::trunc(v)) + QLatin1Char('%'); });
  Window window(slider, 200);
  QSignalSpy written(slider, &GSlider::valueWritten);
  // The row's own centre is used for the pointer, so the test does not depend on where the slider
  // lays out its track.
  const int y = static_cast<int>(slider->trackRow().center().y());
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(100, y));
  // The moves run outside the widget on both sides; the drag goes on and the value stops at the
  // bounds.
  QTest::mouseMove(slider, QPoint(-40, y));
  EXPECT_EQ(slider->value(), 25);
  QTest::mouseMove(slider, QPoint(400, y));
  EXPECT_EQ(slider->value(), 400);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(400, y));
  // The press and the two moves each bring a new value, so each writes once. The release at the
  // last move's position changes nothing and adds no write.
  EXPECT_EQ(written.count(), 3);

  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(written.count(), 3) << "at the upper bound nothing is written";
  QTest::keyClick(slider, Qt::Key_Left);
  EXPECT_EQ(slider->value(), 395);

  // Puts the value at a known place for the accessibility actions, which move by the step of 5:
  // one increase gives 105, two decreases give 95.
  slider->setValue(100);
  QAccessibleInterface* element = accessible(slider);
  EXPECT_EQ(element->role(), QAccessible::Slider);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Speed"));
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("100%"));
  QAccessibleActionInterface* actions = element->actionInterface();
  ASSERT_TRUE(actions);
  actions->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(slider->value(), 105);
  actions->doAction(QAccessibleActionInterface::decreaseAction());
  actions->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("95%"));

  // A disabled widget can't take the focus, and the one it held from the key presses is given up.
  slider->setEnabled(false);
  slider->setFocus();
  EXPECT_FALSE(slider->hasFocus());
  // Read on the track's row, 12 from the right edge; the value is 95 of 25...400, so the knob is
  // far to the left. The disabled track is expected at about 45 % opacity.
  const QImage image = testkit::grab(*slider);
  // The track's right end, clear of the knob.
  EXPECT_NEAR(image.pixelColor(slider->width() - 12, y).alphaF(), 0.45, 0.02);
}

// The events are built by hand and sent directly because the result of interest is their accepted
// flag, which QTest::keyClick does not hand back. Left is taken even at the lower bound, so it
// does not travel on to the parent; Up is left for others, and the plain parent does not take it
// either.
TEST(Slider, keysAreTakenEvenWhenNothingMoves) {
  QWidget parent;
  auto* slider = new GSlider(QStringLiteral("Zoom"), 1, SliderModel{1, 10, 1}, 0, true, true, {}, &parent);
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(slider, &left);
  EXPECT_TRUE(left.isAccepted());
  EXPECT_EQ(slider->value(), 1);
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(slider, &up);
  EXPECT_FALSE(up.isAccepted());
}

TEST(StepperModel, commitTable) {
  const StepperModel model{0, 100, 1};
  // `write` is the value to store, or nothing; `text` is what the entry shows afterwards;
  // `fraction` marks an entry refused for its decimals; `outside` holds the typed number when it
  // had to be clamped.
  struct Case {
    QString entry;
    std::optional<qint64> write;
    QString text;
    bool fraction = false;
    std::optional<qint64> outside = std::nullopt;
  };
  // The current value is 7 throughout, so a refused entry falls back to the text 7. A separator
  // followed by exactly three digits groups thousands, so 1,500 and 1.500 are both 1500, but the
  // leading zero makes 0.150 a fraction. A number too large for qint64 counts as no number rather
  // than being clamped, and 007 reads as 7, which is already the value.
  for (const Case& c : {Case{QStringLiteral("12px"), 12, QStringLiteral("12")},
                        // A fraction is refused rather than read without its point (0.15 as 15).
                        Case{QStringLiteral("3.7"), std::nullopt, QStringLiteral("7"), true},
                        Case{QStringLiteral("0.15"), std::nullopt, QStringLiteral("7"), true},
                        Case{QStringLiteral("0.150"), std::nullopt, QStringLiteral("7"), true},
                        Case{QStringLiteral(",5"), std::nullopt, QStringLiteral("7"), true},
                        Case{QStringLiteral("-2.25"), std::nullopt, QStringLiteral("7"), true},
                        Case{QStringLiteral("1,500"), 100, QStringLiteral("100"), false, 1500},
                        Case{QStringLiteral("1.500"), 100, QStringLiteral("100"), false, 1500},
                        Case{QStringLiteral("50."), 50, QStringLiteral("50")},
                        Case{QStringLiteral("-5"), 0, QStringLiteral("0"), false, -5},
                        Case{QStringLiteral("100"), 100, QStringLiteral("100")},
                        Case{QString(), std::nullopt, QStringLiteral("7")},
                        Case{QStringLiteral("abc"), std::nullopt, QStringLiteral("7")},
                        Case{QStringLiteral("1-2"), std::nullopt, QStringLiteral("7")},
                        Case{QStringLiteral("--3"), std::nullopt, QStringLiteral("7")},
                        Case{QString::fromUtf8("\u0663"), std::nullopt, QStringLiteral("7")},
                        Case{QStringLiteral("99999999999999999999"), std::nullopt, QStringLiteral("7")},
                        Case{QStringLiteral("007"), std::nullopt, QStringLiteral("7")}}) {
    const StepperModel::Commit result = model.commit(c.entry, 7);
    EXPECT_EQ(result.write, c.write) << c.entry.toStdString();
    EXPECT_EQ(result.text, c.text) << c.entry.toStdString();
    EXPECT_EQ(result.fraction, c.fraction) << c.entry.toStdString();
    EXPECT_EQ(result.outside, c.outside) << c.entry.toStdString();
  }
  // With a range that holds 1500 the same entry is written unclamped, which shows that the 100
  // above came from the limit and not from the parsing.
  EXPECT_EQ(StepperModel({0, 5000, 1}).commit(QStringLiteral("1,500"), 7).write, 1500);
}

// Adding to the largest qint64 is signed overflow, which is undefined in C++, so `nudge` must stop
// at the type's limits before it clamps to the range. The last case needs both: it starts at the
// largest value, outside 1...50, and still ends at 50.
TEST(StepperModel, nudgeSaturatesAtTheLimits) {
  constexpr qint64 top = std::numeric_limits<qint64>::max(), bottom = std::numeric_limits<qint64>::min();
  const StepperModel wide{bottom, top, 10};
  EXPECT_EQ(wide.nudge(top, 10), top);
  EXPECT_EQ(wide.nudge(bottom, -10), bottom);
  EXPECT_EQ(wide.nudge(top - 3, 10), top);
  const StepperModel narrow{1, 50, 1};
  EXPECT_EQ(narrow.nudge(50, 1), 50);
  EXPECT_EQ(narrow.nudge(top, 1), 50);
}

TEST(Stepper, commitsKeysArrowsAndAccessibility) {
  StepperWindow f(12, StepperModel{0, 100, 1});
  GStepperField* stepper = f.stepper;
  const Window& window = f.window;
  const QSignalSpy& written = f.written;
  QLineEdit& entry = stepper->entry();
  entry.setFocus();
  // Selecting everything first makes the typed digits replace the old text; otherwise they would
  // be added to the 12.
  entry.selectAll();
  QTest::keyClicks(&entry, QStringLiteral("40"));
  QTest::keyClick(&entry, Qt::Key_Return);
  EXPECT_EQ(stepper->value(), 40);
  window.other->setFocus();
  EXPECT_EQ(written.count(), 1) << "Return then focus loss writes once";

  entry.setFocus();
  // The typed 50 is still uncommitted when Down arrives. The step starts at 40, gives 39 and
  // overwrites the typing, as the second write.
  entry.selectAll();
  QTest::keyClicks(&entry, QStringLiteral("50"));
  QTest::keyClick(&entry, Qt::Key_Down);
  EXPECT_EQ(stepper->value(), 39) << "steps from the bound value, not the typing";
  EXPECT_EQ(entry.text(), QStringLiteral("39"));
  // `setValue` is the owner's way in and emits no write: the third one counted below comes from Up
  // alone. A slider behaves differently there and writes nothing at its bound.
  stepper->setValue(100);
  QTest::keyClick(&entry, Qt::Key_Up);
  EXPECT_EQ(written.count(), 3) << "a step at the bound writes the bound again";
  EXPECT_EQ(entry.text(), QStringLiteral("100"));

  // Text that holds no number is dropped on focus loss: the entry goes back to the bound value and
  // the count stays at 3.
  entry.selectAll();
  QTest::keyClicks(&entry, QStringLiteral("abc"));
  window.other->setFocus();
  EXPECT_EQ(entry.text(), QStringLiteral("100"));
  EXPECT_EQ(written.count(), 3);

  QTest::mouseClick(&stepper->decrease(), Qt::LeftButton);
  EXPECT_EQ(stepper->value(), 99);
  EXPECT_EQ(accessible(&stepper->increase())->text(QAccessible::Name), QStringLiteral("Increase Width"));
  EXPECT_EQ(accessible(&stepper->decrease())->text(QAccessible::Name), QStringLiteral("Decrease Width"));
  EXPECT_EQ(stepper->increase().size(), QSize(14, 10));

  stepper->setValue(12);
  QAccessibleInterface* element = accessible(stepper);
  EXPECT_EQ(element->role(), QAccessible::SpinBox);
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("12 px"));
  // The entry holds the keyboard for the field: a reader reaches it under the field, by its label.
  QAccessibleInterface* typed = accessible(&entry);
  EXPECT_EQ(typed->text(QAccessible::Name), QStringLiteral("Width"));
  // Climbs from the entry to the stepper and checks both directions at each level: the parent must
  // exist and must list this element as its child. If the two disagreed, a reader walking down the
  // tree would miss the entry.
  for (QAccessibleInterface* at = typed; at != element; at = at->parent()) {
    ASSERT_NE(at->parent(), nullptr);
    ASSERT_GE(at->parent()->indexOfChild(at), 0);
  }
  element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(stepper->value(), 13);
}

TEST(Stepper, anUntouchedValueOutsideTheRangeIsKeptAndTypingStillClamps) {
  // 4 where 10 is the least, as a preset or a drag elsewhere may leave it.
  StepperWindow f(4, StepperModel{10, 400, 1});
  QLineEdit& entry = f.stepper->entry();
  entry.setFocus();
  // None of these three may commit, because a commit would clamp 4 to 10 and change a value the
  // user never edited.
  QTest::keyClick(&entry, Qt::Key_Return);
  QTest::keyClick(&entry, Qt::Key_Escape);
  f.window.other->setFocus();
  EXPECT_EQ(f.written.count(), 0) << "Return, Escape and focus loss without typing";
  EXPECT_EQ(f.stepper->value(), 4);
  EXPECT_EQ(entry.text(), QStringLiteral("4"));

  entry.setFocus();
  entry.selectAll();
  // The text ends up the same as before, so comparing texts could not tell this from the untouched
  // case. What counts is that something was typed; then the entry is parsed and clamped to 10.
  QTest::keyClicks(&entry, QStringLiteral("4"));
  f.window.other->setFocus();
  ASSERT_EQ(f.written.count(), 1) << "typed, even the same digits";
  EXPECT_EQ(f.stepper->value(), 10);
  EXPECT_EQ(entry.text(), QStringLiteral("10"));

  // Values set from outside are not clamped, so 900 stands although the range ends at 400. It is
  // also what the entry returns to after the unusable x.
  f.stepper->setValue(900);
  entry.setFocus();
  entry.selectAll();
  QTest::keyClicks(&entry, QStringLiteral("x"));
  f.window.other->setFocus();
  EXPECT_EQ(f.written.count(), 1) << "typing that gives no number restores the value";
  EXPECT_EQ(entry.text(), QStringLiteral("900"));
}

TEST(TextField, commitsOnceAndKeepsOutsideChangesOffTheEntry) {
  auto* field = new GTextField(QStringLiteral("Reply"), QStringLiteral("a@b.c"), QStringLiteral("Email"));
  Window window(field);
  QSignalSpy written(field, &GTextField::valueWritten);
  field->entry().setFocus();
  QTest::keyClick(&field->entry(), Qt::Key_Return);
  EXPECT_EQ(written.count(), 0) << "an unchanged entry writes nothing";
  QTest::keyClicks(&field->entry(), QStringLiteral("x"));
  // A value arriving during an edit must not replace what the user is typing. The entry keeps its
  // text, and the commit on focus loss then wins over it.
  field->setValue(QStringLiteral("outside"));
  EXPECT_EQ(field->entry().text(), QStringLiteral("a@b.cx"));
  window.other->setFocus();
  ASSERT_EQ(written.count(), 1);
  EXPECT_EQ(field->value(), QStringLiteral("a@b.cx"));
  // With the focus elsewhere no edit is open, so the same call now does reach the entry.
  field->setValue(QStringLiteral("later"));
  EXPECT_EQ(field->entry().text(), QStringLiteral("later"));
  EXPECT_EQ(field->entry().accessibleName(), QStringLiteral("Reply"));
}

TEST(SearchField, clearButtonComesWithTheFirstCharacter) {
  auto* search = new GSearchField(QStringLiteral("Search filters"), QString());
  Window window(search);
  // Texts are collected in order because the search field reports each keystroke at once, unlike
  // the text field, which waits for a commit.
  QStringList written;
  QObject::connect(search, &GSearchField::textWritten, [&](const QString& text) { written << text; });
  // The window is already shown, so false here means the button itself is hidden, not that its
  // parent is.
  EXPECT_FALSE(search->clearButton().isVisible());
  search->entry().setFocus();
  QTest::keyClicks(&search->entry(), QStringLiteral("bl"));
  EXPECT_TRUE(search->clearButton().isVisible());
  EXPECT_EQ(written, (QStringList{QStringLiteral("b"), QStringLiteral("bl")}));
  EXPECT_EQ(search->clearButton().label(), QStringLiteral("Clear search"));
  // Clearing is reported as a write of the empty text, so listeners drop their filter, and the
  // button hides again with nothing left to clear.
  QTest::mouseClick(&search->clearButton(), Qt::LeftButton);
  EXPECT_EQ(search->text(), QString());
  EXPECT_EQ(written.last(), QString());
  EXPECT_FALSE(search->clearButton().isVisible());
}

TEST(TextEditor, keyTable) {
  struct Case {
    const char* name;
    // `returnCommits` decides what a plain Return does; the Shift and Alt rows break the line even
    // with it on, and the Ctrl rows finish the edit with it on or off. `withOnEnd` leaves the
    // callback empty, which the editor must cope with.
    bool returnCommits, withOnEnd;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool committed;        // the value became the typed text
    int ends;              // onEnd calls
    bool endedCommitting;  // the argument of the one call
    bool lineBreak;
  };
  const Qt::Key ret = Qt::Key_Return;
  for (const Case& c : {
           Case{"Return commits", true, true, ret, Qt::NoModifier, true, 1, true, false},
           Case{"Shift+Return breaks", true, true, ret, Qt::ShiftModifier, false, 0, false, true},
           Case{"Alt+Return breaks", true, true, ret, Qt::AltModifier, false, 0, false, true},
           Case{"Ctrl+Return finishes", false, true, ret, Qt::ControlModifier, true, 1, true, false},
           Case{"Ctrl+Shift+Return finishes", true, true, ret, Qt::ControlModifier | Qt::ShiftModifier, true,
                1, true, false},
           Case{"Return breaks without returnCommits", false, true, ret, Qt::NoModifier, false, 0, false,
                true},
           Case{"Escape cancels", true, true, Qt::Key_Escape, Qt::NoModifier, false, 1, false, false},
           Case{"Return without onEnd", true, false, ret, Qt::NoModifier, true, 0, false, false},
           Case{"Escape without onEnd", true, false, Qt::Key_Escape, Qt::NoModifier, false, 0, false, false},
       }) {
    SCOPED_TRACE(c.name);
    // Declared before the window so that it outlives the editor: the callback holds a reference to
    // it and the editor can still commit while it is being removed.
    std::vector<bool> ends;
    GTextEditor::OnEnd onEnd;
    if (c.withOnEnd) onEnd = [&](bool committed) { ends.push_back(committed); };
    auto* editor =
        new GTextEditor(QStringLiteral("Caption"), QStringLiteral("Hi"), 60, false, c.returnCommits, onEnd);
    Window window(editor);
    QSignalSpy written(editor, &GTextEditor::valueWritten);
    editor->editor().setFocus();
    // The typing has to follow the initial text to give "Hi there", the value a commit is checked
    // against.
    editor->editor().moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor->editor(), QStringLiteral(" there"));
    QTest::keyClick(&editor->editor(), c.key, c.modifiers);
    EXPECT_EQ(editor->editor().toPlainText().contains(QLatin1Char('\n')), c.lineBreak);
    if (!c.lineBreak) {
      EXPECT_FALSE(editor->editor().hasFocus());
    }
    // Leaving the editor afterwards adds nothing once it has ended or committed.
    window.other->setFocus();
    // After a line break the edit is still open, so moving the focus away is what commits it. The
    // checks below describe edits that the key itself ended, hence the `continue`.
    if (c.lineBreak) {
      EXPECT_EQ(written.count(), 1) << "focus loss commits an open edit";
      continue;
    }
    EXPECT_EQ(written.count(), c.committed ? 1 : 0);
    EXPECT_EQ(editor->value(), c.committed ? QStringLiteral("Hi there") : QStringLiteral("Hi"));
    if (!c.committed) {
      EXPECT_EQ(editor->editor().toPlainText(), QStringLiteral("Hi"));
    }
    // Fatal on purpose: `ends[0]` below may be read only if the expected call was made.
    ASSERT_EQ(static_cast<int>(ends.size()), c.ends);
    if (c.ends) {
      EXPECT_EQ(ends[0], c.endedCommitting);
    }
  }
}

// An edit in progress must survive the editor going away, whether it is hidden or destroyed: the
// typed text is written and `onEnd` is called once. The counters stand before the editor because
// its destructor still calls into them.
TEST(TextEditor, removalCommitsOnceAndAutofocusSelectsAll) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "hidden");
    int ends = 0;
    QString value;
    auto* editor =
        new GTextEditor(QStringLiteral("Caption"), QStringLiteral("Hi"), 60, true, true, [&](bool committed) {
          ++ends;
          EXPECT_TRUE(committed);
        });
    QObject::connect(editor, &GTextEditor::valueWritten, [&](const QString& text) { value = text; });
    Window window(editor);
    // The focus is taken through the event loop, not in the constructor, so the pending events
    // have to run first. The whole text is then selected, and typing Bye replaces Hi.
    QCoreApplication::processEvents();
    ASSERT_TRUE(editor->editor().hasFocus()) << "autofocus on the next turn";
    EXPECT_EQ(editor->editor().textCursor().selectedText(), QStringLiteral("Hi"));
    QTest::keyClicks(&editor->editor(), QStringLiteral("Bye"));
    if (destroy)
      delete editor;
    else
      editor->hide();
    EXPECT_EQ(value, QStringLiteral("Bye"));
    EXPECT_EQ(ends, 1);
    if (!destroy) {
      // The edit has already ended, so a second hide must not report it again. This applies to the
      // hidden case alone; in the other the editor no longer exists.
      editor->show();
      editor->hide();
      EXPECT_EQ(ends, 1);
    }
  }
}

// A caption pasted past the longest text keeps as many characters as a project may hold when it is
// opened again; a character of two UTF-16 units at the cut is kept whole.
TEST(TextEditor, aCommittedTextKeepsNoMoreCharactersThanTheLongestText) {
  QString written;
  auto* editor = new GTextEditor(QStringLiteral("Caption"), QString(), 60, false, true);
  Window window(editor);
  QObject::connect(editor, &GTextEditor::valueWritten, [&](const QString& text) { written = text; });
  const QString face = QString::fromUcs4(U"\U0001F600");
  editor->editor().setFocus();
  // That makes 32,766 + 1 + 2 = 32,769 characters but 32,770 UTF-16 units. Keeping 32,767
  // characters drops "yz" and leaves 32,768 units, the size expected below. A cut after 32,767
  // units would split the face in two.
  editor->editor().insertPlainText(QString(32'766, QLatin1Char('x')) + face + QStringLiteral("yz"));
  QTest::keyClick(&editor->editor(), Qt::Key_Return);
  EXPECT_EQ(written.size(), 32'768);
  EXPECT_TRUE(written.endsWith(face));
  EXPECT_EQ(editor->editor().toPlainText(), written) << "the editor shows what was kept";
}

TEST(CommandField, keysBecomeCallbacksAndLeaveTheText) {
  // Each callback has its own record, so a key that triggered the wrong one, or two at once, would
  // show up.
  int submits = 0, cancels = 0;
  std::vector<int> moves;
  auto* field = new GCommandField(
      QStringLiteral("Type a command"), [&] { ++submits; }, [&](int delta) { moves.push_back(delta); },
      [&] { ++cancels; });
  Window window(field);
  EXPECT_TRUE(field->hasFocus()) << "focused when first shown";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(submits, 1) << "Return submits empty text";
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("expo"));
  EXPECT_EQ(field->text(), QStringLiteral("expo"));
  // Placed inside the text so that a key which also moved the cursor would be noticed: after Down,
  // Up and Escape it must still be at 2. Down reports +1 and Up -1.
  field->setCursorPosition(2);
  QTest::keyClick(field, Qt::Key_Down);
  QTest::keyClick(field, Qt::Key_Up);
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(moves, (std::vector<int>{1, -1}));
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(field->text(), QStringLiteral("expo"));
  EXPECT_EQ(field->cursorPosition(), 2);
  EXPECT_EQ(field->accessibleName(), QStringLiteral("Type a command"));
}
