// The output settings panel on the real widgets: what each control shows for a project's output and
// frames, and what each writes through the model, one table of cases.
#include "Views/Inspector/SettingsInspector.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "App/Model/Frames/OutputFrames.h"
#include "App/Model/Panels/WindowPanels.h"
#include "DesignSystem/Components/GConfirm.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GSlider.h"
#include "Views/InspectorKit.h"

namespace zoetra {
namespace {

using testkit::InspectorFixture;
using json = nlohmann::json;

// Builds both the commands a case applies and those it expects the panel to send. The argument is
// a copy, so adding the op leaves the caller's value alone: {"fps_num", 10} becomes an object with
// fps_num 10 and op "output.set".
json output(json fields) {
  fields["op"] = "output.set";
  return fields;
}

QString valueText(InspectorFixture& f, const char* key) {
  auto* field = f.find<GValueField>(key);
  return field ? field->text() : QStringLiteral("<none>");
}

// A missing line and an empty one both read as an empty string here, so cases that expect no line
// look it up with find and compare with nullptr.
QString statusText(InspectorFixture& f, const char* key) {
  auto* line = f.find<GStatusLine>(key);
  return line ? line->text() : QString();
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct SettingsCase {
  const char* name;
  std::function<void(InspectorFixture&)> run;
};

class SettingsInspectorCase : public ::testing::TestWithParam<SettingsCase> {};

// Each case gets a fixture of its own, so no output settings or undo steps carry over. An ASSERT
// inside a case returns from its lambda only, which is enough because nothing follows the call.
TEST_P(SettingsInspectorCase, Behaves) {
  InspectorFixture f;
  GetParam().run(f);
}

const SettingsCase cases[] = {
    {"FrameDelayIsWrittenInWholeCentisecondsAtLeastTwo",
     [](InspectorFixture& f) {
       // The delay can be typed only while calculation is off; otherwise the same key belongs to a
       // read-only value field.
       f.apply(output({{"calculate", false}}));
       // Milliseconds are typed and whole centiseconds written, rounded down: 95 gives 9, shown as
       // 90. 15 would give 1 and is raised to 2. 25 writes 2 again although the first round
       // already stored 2.
       for (auto [typed, written, shown] : {std::tuple{"15", 2, "20"}, {"25", 2, "20"}, {"95", 9, "90"}}) {
         testkit::type(*f.find<GStepperField>("frame_delay_cs"), typed);
         f.settle();
         EXPECT_EQ(f.takeSent(), std::vector<json>{output({{"frame_delay_cs", written}})}) << typed;
         EXPECT_EQ(f.find<GStepperField>("frame_delay_cs")->entry().text(), shown) << typed;
       }
     }},
    {"AHalfFrameRateShowsZeroAndLeavingItUntouchedWritesNothing",
     [](InspectorFixture& f) {
       f.apply(output({{"calculate", true}, {"fps_num", 1}, {"fps_den", 2}}));
       f.settle();
       // Empties the record of sent commands, so the check below sees only what leaving the field
       // sends.
       f.takeSent();
       GStepperField& fps = *f.find<GStepperField>("fps_num");
       // The rate in whole frames (1 over 2 is 0), shown as it is though below the field's range.
       EXPECT_EQ(fps.entry().text(), "0");
       // Keyboard focus needs an active window. Without one focusWidget() is null and the "tabbed
       // on" check would pass without proving anything.
       f.host().activateWindow();
       ASSERT_TRUE(QTest::qWaitForWindowActive(&f.host()));
       fps.entry().setFocus();
       // Return and Tab can both commit an entry. Committing the untouched 0 would replace the
       // rate of 1 over 2.
       QTest::keyClick(&fps.entry(), Qt::Key_Return);
       QTest::keyClick(&fps.entry(), Qt::Key_Tab);
       f.settle();
       ASSERT_NE(QApplication::focusWidget(), &fps.entry()) << "tabbed on";
       EXPECT_EQ(f.takeSent(), std::vector<json>{});
       EXPECT_EQ(f.model().snapshot()->output.fpsDen, 2);
     }},
    {"FramesPerSecondWritesTheRateOverOneInOneStep",
     [](InspectorFixture& f) {
       testkit::type(*f.find<GStepperField>("fps_num"), "24");
       f.settle();
       // Both parts go in one command. The numerator alone would keep an older denominator, so 24
       // over a stored 2 would mean 12 fps, and two commands would make two undo steps.
       EXPECT_EQ(f.takeSent(), std::vector<json>{output({{"fps_num", 24}, {"fps_den", 1}})});
       ASSERT_EQ(f.undo().count(), 1);
       EXPECT_EQ(f.undo().text(0), "Change Frame Rate");
       EXPECT_EQ(f.find<GStepperField>("fps_num")->value(), 24);
       EXPECT_TRUE(f.find<GInspectorRow>("fps.row")->isEnabled());
       // Calculation off: counts and delays become steppers and the rate row is disabled.
       testkit::click(*f.find<GCheckbox>("calculate"));
       f.settle();
       EXPECT_EQ(f.takeSent(), std::vector<json>{output({{"calculate", false}})});
       EXPECT_FALSE(f.find<GInspectorRow>("fps.row")->isEnabled());
       EXPECT_FALSE(f.find<GStepperField>("fps_num")->isEnabled());
       EXPECT_NE(f.find<GStepperField>("frame_count"), nullptr);
       EXPECT_NE(f.find<GStepperField>("frame_delay_cs"), nullptr);
     }},
    {"LoopDelayAndCountAreWrittenAndRead",
     [](InspectorFixture& f) {
       // Typed in milliseconds and stored in centiseconds: 150 becomes 15.
       testkit::type(*f.find<GStepperField>("loop_delay_cs"), "150");
       f.settle();
       EXPECT_EQ(f.takeSent(), std::vector<json>{output({{"loop_delay_cs", 15}})});
       // Zero means endless, and one has its own wording so that it does not read "1 times".
       for (auto [count, sentence] :
            {std::pair{0, "Plays forever."}, {1, "Plays once."}, {3, "Plays 3 times."}}) {
         f.apply(output({{"loop_count", count}}));
         EXPECT_EQ(statusText(f, "loop_text"), sentence);
       }
       testkit::type(*f.find<GStepperField>("loop_count"), "5");
       f.settle();
       EXPECT_EQ(f.takeSent(), std::vector<json>{output({{"loop_count", 5}})});
     }},
    {"AlternatingDelaysShowTheirSpanAndTheNote",
     [](InspectorFixture& f) {
       // A frame at 30 fps lasts 3.33 centiseconds, so whole delays must mix 3 and 4.
       f.apply(output({{"fps_num", 30}, {"fps_den", 1}}));
       EXPECT_EQ(valueText(f, "frame_count"), "60");
       EXPECT_EQ(valueText(f, "frame_delay_cs"), QString::fromUtf8("30–40 ms"));
       EXPECT_EQ(statusText(f, "alternation"),
                 "GIF delays are whole hundredths of a second, so 30 fps alternates 30/40 ms to keep exact "
                 "timing.");
       // Only the numerator changes; the denominator of 1 stays from above. 10 fps is exactly 10
       // centiseconds a frame, so a single delay shows and the note goes.
       f.apply(output({{"fps_num", 10}}));
       EXPECT_EQ(valueText(f, "frame_delay_cs"), "100 ms");
       EXPECT_EQ(f.find<GStatusLine>("alternation"), nullptr);
     }},
    {"EveryFrameDroppedReadsZero",
     [](InspectorFixture& f) {
       // Frames are addressed by their times, so the times of the whole output are collected first
       // and then dropped in one command.
       std::vector<std::int64_t> times;
       for (const OutputFrameSummary& frame : f.model().outputFrames().frames()) times.push_back(frame.time);
       f.apply({{"op", "frames.set"}, {"times", times}, {"drop", true}});
       EXPECT_EQ(valueText(f, "frame_count"), "0");
       EXPECT_EQ(valueText(f, "frame_delay_cs"), "0 ms");
       EXPECT_EQ(f.find<GStatusLine>("alternation"), nullptr);
     }},
    {"AClampedFrameWarnsWhateverTheCalculation",
     [](InspectorFixture& f) {
       f.apply(output({{"calculate", false}}));
       EXPECT_EQ(f.find<GStatusLine>("clamped"), nullptr);
       std::vector<OutputFrameSummary> frames = f.model().outputFrames().frames();
       // One clamped frame is enough for the warning. The flag is set by hand and the list put
       // into the model, so the case needs no settings that lead to clamping.
       frames.back().clamped = true;
       testing::setOutputFrames(f.model(), frames);
       f.settle();
       EXPECT_EQ(statusText(f, "clamped"), "Some delays were raised to 20 ms, the shortest browsers honour.");
     }},
    {"AlgorithmNoneHidesDitherStrength",
     [](InspectorFixture& f) {
       EXPECT_EQ(f.find<GSelect>("dither")->selectedTitle(), "None");
       EXPECT_EQ(f.find<GSlider>("dither_strength"), nullptr);
       // The slider does not exist while the algorithm is None, so it is looked up again after the
       // choice.
       testkit::choose(*f.find<GSelect>("dither"), QString::fromUtf8("Floyd–Steinberg"));
       f.settle();
       EXPECT_EQ(f.takeSent(), std::vector<json>{output({{"dither", "floyd_steinberg"}})});
       ASSERT_NE(f.find<GSlider>("dither_strength"), nullptr);
       EXPECT_EQ(f.find<GSlider>("dither_strength")->accessibleValue(), "100%");
     }},
    {"TemporalAndLossyAtZeroReadOff",
     [](InspectorFixture& f) {
       EXPECT_EQ(f.find<GSlider>("temporal")->accessibleValue(), "5");
       f.apply(output({{"temporal", 0}, {"lossy", 0}}));
       EXPECT_EQ(f.find<GSlider>("temporal")->accessibleValue(), "Off");
       EXPECT_EQ(f.find<GSlider>("lossy")->accessibleValue(), "Off");
       f.apply(output({{"lossy", 40}}));
       EXPECT_EQ(f.find<GSlider>("lossy")->accessibleValue(), "40");
     }},
    {"SelectsAndChecksWriteTheirTokens",
     [](InspectorFixture& f) {
       // Five changes are made before the one settle, and each must still send its own command, in
       // the order made. The titles differ from the tokens written: "Per frame" becomes per_frame.
       // A click flips a checkbox, so optimize goes off and enhanced goes on.
       testkit::choose(*f.find<GSelect>("loop_type"), "Bounce");
       testkit::choose(*f.find<GSelect>("palette_mode"), "Per frame");
       testkit::choose(*f.find<GSelect>("quantizer"), "Median Cut");
       testkit::click(*f.find<GCheckbox>("optimize"));
       testkit::click(*f.find<GCheckbox>("enhanced"));
       f.settle();
       EXPECT_EQ(f.takeSent(), (std::vector<json>{
                                   output({{"loop_type", "bounce"}}), output({{"palette_mode", "per_frame"}}),
                                   output({{"quantizer", "median_cut"}}), output({{"optimize", false}}),
                                   output({{"enhanced", true}})}));
       EXPECT_EQ(f.find<GSelect>("loop_type")->selectedTitle(), "Bounce");
       EXPECT_FALSE(f.find<GCheckbox>("optimize")->isOn());
       EXPECT_EQ(valueText(f, "output.size"), QString::fromUtf8("480 × 270"));
     }},
    {"ARefusedWriteKeepsTheShownValueAndSetsTheBanner",
     [](InspectorFixture& f) {
       // Gives the field a known valid count, 30, to keep when the write is refused.
       f.apply(output({{"calculate", false}, {"frame_count", 30}}));
       // No control offers a value outside the engine's ranges; a write that gets there anyway.
       GStepperField* count = f.find<GStepperField>("frame_count");
       const int steps = f.undo().count();
       // Emitting the signal directly passes by the field's own range limit, so the 0 reaches the
       // model.
       emit count->valueWritten(0);
       f.settle();
       // The command is recorded as sent even though it is refused.
       EXPECT_EQ(f.takeSent(), std::vector<json>{output({{"frame_count", 0}})});
       EXPECT_EQ(f.model().panels().banner(),
                 std::optional<QString>("Frame count must be between 1 and 10000"));
       // The same pointer shows that the refusal did not replace the control. Its text stays at
       // 30, and no undo step is added.
       EXPECT_EQ(f.find<GStepperField>("frame_count"), count);
       EXPECT_EQ(count->entry().text(), "30");
       EXPECT_EQ(f.undo().count(), steps);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SettingsInspectorCase, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                           // Names each test after its case instead of its index, so one can be
                           // picked with a filter.
                           return std::string(info.param.name);
                         });

TEST(SettingsInspector, WithoutASnapshotShowsOnlyTheNoteAndWritesNothing) {
  InspectorFixture f(InspectorFixture::NoProject{});
  InspectorPanel& panel = *f.panel();
  // Only direct children are counted, so the note must be the panel's sole content whatever it
  // holds itself.
  EXPECT_EQ(panel.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
  EXPECT_EQ(f.find<GSlider>("speed_pct"), nullptr);
  auto* note = f.find<GStatusLine>("empty.note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->mapTo(&panel, QPoint(0, 0)).y(), 12);
  // The 12 pixels above the note are matched by 12 below it, 24 in all.
  EXPECT_EQ(panel.height(), note->height() + 24);
  EXPECT_TRUE(f.kit().applied.empty());
}

TEST(SettingsInspector, UnderAModalQuestionTheReadOnlyFieldsDimAsTheEditableOnesDo) {
  // Fill colours depend on the theme, so both variants are checked. The theme is set before the
  // fixture is built, so the widgets start out in it.
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    InspectorFixture f;  // frame count and delay calculated: read-only
    auto* count = f.find<GValueField>("frame_count");
    auto* delay = f.find<GValueField>("frame_delay_cs");
    auto* fps = f.find<GStepperField>("fps_num");
    ASSERT_TRUE(count && delay && fps);
    // The question is never answered, so it stays open while the picture is taken and its callback
    // can be empty.
    GConfirm::install(f.host()).ask(QStringLiteral("Remove it?"), QStringLiteral("It goes."),
                                    QStringLiteral("Remove"), [] {});
    f.settle();
    ASSERT_FALSE(count->isEnabled());
    ASSERT_FALSE(fps->isEnabled());
    const QImage picture = testkit::grab(*f.panel());
    // Inside each box, left of its text.
    const auto fill = [&](const QWidget& field) {
      // The picture covers the whole panel, so the point is mapped from the field to the panel.
      return picture.pixelColor(field.mapTo(f.panel(), QPoint(3, field.height() / 2)));
    };
    // The editable frame rate field is the reference for both read-only fields.
    EXPECT_TRUE(testkit::sameColour(fill(*count), fill(*fps))) << (dark ? "dark" : "light");
    EXPECT_TRUE(testkit::sameColour(fill(*delay), fill(*fps))) << (dark ? "dark" : "light");
  }
}

TEST(SettingsInspector, DelayTextsAndTheWrittenDelay) {
  // No delays at all, as when every frame is dropped, still give a text.
  EXPECT_EQ(SettingsInspector::delayText({}), "0 ms");
  EXPECT_EQ(SettingsInspector::delayText({8, 8, 8}), "80 ms");
  // The span runs from the smallest to the largest delay, whatever their order in the list.
  EXPECT_EQ(SettingsInspector::delayText({4, 3, 3}), QString::fromUtf8("30–40 ms"));
  // The note depends on the delays and not on the rate alone: equal delays give none, even at 30
  // fps.
  EXPECT_EQ(SettingsInspector::alternationNote(30, {8, 8}), "");
  // Division by ten drops the remainder, then 2 is the least: 19 gives 1 and is raised to 2, while
  // 95 gives 9.
  for (auto [ms, cs] : {std::pair{0, 2}, {19, 2}, {20, 2}, {25, 2}, {95, 9}, {10000, 1000}})
    EXPECT_EQ(SettingsInspector::frameDelayCs(ms), cs) << ms;
}

}  // namespace
}  // namespace zoetra
