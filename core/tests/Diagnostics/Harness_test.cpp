// The harness's variable-reading rules and request parsing, and quit() ending a process whose normal
// termination never finishes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "DesignSystem/Motion/MotionAnimation.h"
#include "Diagnostics/ScriptedSteps.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Diagnostics/ZoetraMeasure.h"

namespace zoetra {
namespace {

namespace Harness = ZoetraEvidenceHarness;
using TextPreset = ProjectSnapshot::TextPreset;

// Checks how the harness turns environment text into numbers, delays, flick times, media and
// caption requests and scripted steps, mostly with tables of input and expected result. Unreadable
// text gives no value, a default or a dropped piece, depending on the reader. The snapshot tests
// then run a real event loop with a replaced writer to see when a picture is taken. The last test
// lets a child process call quit() while its normal termination does nothing.
TEST(HarnessVariables, DecimalsMustBeTheWholeTextAsOneNumber) {
  // The text must be used up completely by one number: "2s" and "1,5" are refused rather than read
  // as 2 or 1, and surrounding spaces are not forgiven.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"2.5", 2.5}, {"-1", -1.0}, {"+3", 3.0}, {"1e2", 100.0}, {"0", 0.0}, {"", {}},    {" 2", {}},
      {"2 ", {}},   {"2s", {}},   {"two", {}}, {"1,5", {}},    {"+", {}},  {"+-1", {}}, {"0x", {}},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(Harness::decimal(QString::fromUtf8(text)), expected) << text;
  EXPECT_TRUE(std::isinf(*Harness::decimal(QStringLiteral("inf"))));
  // finiteDecimal is the stricter reader: infinity passes decimal() but not this one, and 1e400 is
  // refused because it is beyond the range of a double.
  for (const char* text : {"inf", "-inf", "nan", "1e400"})
    EXPECT_EQ(Harness::finiteDecimal(QString::fromUtf8(text)), std::nullopt) << text;
  EXPECT_EQ(Harness::finiteDecimal(QStringLiteral("2.5")), 2.5);
}

TEST(HarnessVariables, TheSnapshotWaitsTwoSecondsUnlessToldAUsableNumber) {
  using std::chrono::milliseconds;
  // Readable numbers are held within 0 and one day: -3 becomes 0, and 1e9 seconds becomes
  // 86'400'000 ms. Infinity is not held to the day but treated like a word, which gives the
  // default of two seconds.
  const std::pair<const char*, milliseconds> cases[] = {
      {"0", milliseconds(0)},      {"1.5", milliseconds(1500)},       {"-3", milliseconds(0)},
      {"abc", milliseconds(2000)}, {"", milliseconds(2000)},          {"inf", milliseconds(2000)},
      {"nan", milliseconds(2000)}, {"1e9", milliseconds(86'400'000)},
  };
  for (const auto& [value, wait] : cases)
    EXPECT_EQ(Harness::snapshotDelay(Environment{{"ZOETRA_SNAPSHOT_DELAY", value}}), wait) << value;
  EXPECT_EQ(Harness::snapshotDelay(Environment{}), milliseconds(2000));
}

TEST(HarnessVariables, ActivationAndOnOffCountOnlyWhatTheRulesSay) {
  EXPECT_TRUE(Harness::isActive(Environment{{"ZOETRA_OPEN", ""}})) << "present with an empty value";
  EXPECT_TRUE(Harness::isActive(Environment{{"ZOETRA_DATA_ROOT", "/x"}}));
  EXPECT_TRUE(Harness::isActive(Environment{{"ZOETRA_MEASURE", "scrub"}}));
  // The export probe variable does not switch the harness on by itself, nor do ordinary variables
  // such as HOME.
  EXPECT_FALSE(Harness::isActive(Environment{{"ZOETRA_EXPORT_PROBE", "/tmp/a.gif"}, {"HOME", "/"}}));

  // On means the exact text "1"; "true" and a "1" with a space in front both count as off.
  const std::pair<const char*, bool> palette[] = {{"1", true}, {"true", false}, {" 1", false}, {"", false}};
  for (const auto& [value, on] : palette) {
    EXPECT_EQ(Harness::isOne(Environment{{"ZOETRA_PALETTE", value}}, "ZOETRA_PALETTE"), on) << value;
  }
  EXPECT_FALSE(Harness::isOne(Environment{}, "ZOETRA_PALETTE"));

  // Relative paths are taken from the current folder; absolute ones stay as they are.
  EXPECT_EQ(Harness::fileURL("clip.mov").toLocalFile(), QDir::current().absoluteFilePath("clip.mov"));
  EXPECT_EQ(Harness::fileURL("/a/b.gif").toLocalFile(), "/a/b.gif");
}

TEST(HarnessVariables, SecondsBecomeFlicksOnlyWhenTheyFit) {
  // One second is 705'600'000 flicks, so 2.5 s is 1'764'000'000.
  EXPECT_EQ(Harness::flicks(2.5), 1'764'000'000);
  EXPECT_EQ(Harness::flicks(1.5), 1'058'400'000);
  // 1.7 flicks would be cut to 1 by a plain conversion to integer; the expected 2, and -2 below,
  // need rounding to the nearest in both directions.
  EXPECT_EQ(Harness::flicks(1.7 / 705'600'000), 2) << "to the nearest flick";
  EXPECT_EQ(Harness::flicks(-1.7 / 705'600'000), -2);
  EXPECT_EQ(Harness::flicks(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(Harness::flicks(std::nan("")), std::nullopt);
  // 1.4e10 s is about 9.88e18 flicks, while a signed 64-bit number ends near 9.22e18. Converting
  // such a double without a check first would be undefined behaviour.
  EXPECT_EQ(Harness::flicks(1.4e10), std::nullopt) << "beyond 64 bits of flicks";
}

TEST(HarnessRequests, MediaPiecesSplitAtBarsAndTheirFirstAt) {
  using Requests = std::vector<Harness::MediaRequest>;
  // Turns the requests into plain pairs, which can be compared and are printed when a check fails.
  auto list = [](const char* value) {
    Requests out = Harness::mediaRequests(QString::fromUtf8(value));
    std::vector<std::pair<QString, std::int64_t>> flat;
    for (const auto& request : out) flat.emplace_back(request.path, request.start);
    return flat;
  };
  using Flat = std::vector<std::pair<QString, std::int64_t>>;
  EXPECT_EQ(list("a.mov|b.png@2.5"), (Flat{{"a.mov", 0}, {"b.png", 1'764'000'000}}));
  EXPECT_EQ(list("||a.mov||"), (Flat{{"a.mov", 0}})) << "empty pieces dropped";
  EXPECT_EQ(list(" a.mov "), (Flat{{" a.mov ", 0}})) << "nothing trimmed";
  EXPECT_EQ(list("a.mov@soon"), (Flat{{"a.mov", 0}})) << "a word starts at 0";
  // Everything after the first @ is taken as the time, and "1@2" is no number, so the piece stays
  // and starts at 0.
  EXPECT_EQ(list("a.mov@1@2"), (Flat{{"a.mov", 0}})) << "split at the first @ only";
  EXPECT_EQ(list("@2|b.gif"), (Flat{{"b.gif", 0}})) << "no path, no piece";
  // Flick counts that cannot exist start at 0 instead of ending the process.
  EXPECT_EQ(list("a.mov@1e300|b.mov@inf|c.mov@nan"), (Flat{{"a.mov", 0}, {"b.mov", 0}, {"c.mov", 0}}));
  EXPECT_TRUE(list("").empty());
}

TEST(HarnessRequests, CaptionPiecesNeedAPlacementAndAText) {
  // Six pieces go in and three come out: "no colon" has no separator, ":empty" has no placement
  // and the last "title:" has no text.
  const std::vector<Harness::CaptionRequest> captions =
      Harness::captionRequests("title:Hello:world|no colon|bottom:Low|side:Any|:empty|title:");
  ASSERT_EQ(captions.size(), 3u);
  EXPECT_EQ(captions[0].preset, TextPreset::title);
  EXPECT_EQ(captions[0].text, "Hello:world") << "the text keeps its later colons";
  EXPECT_EQ(captions[1].preset, TextPreset::bottom);
  EXPECT_EQ(captions[1].text, "Low");
  // An unknown placement word does not drop the caption; it is kept with the preset none.
  EXPECT_EQ(captions[2].preset, TextPreset::none);
  EXPECT_EQ(captions[2].text, "Any");
}

TEST(HarnessRequests, TheExportRangeIsExactlyTwoReadableNumbers) {
  using Range = std::optional<std::pair<std::int64_t, std::int64_t>>;
  // Empty and unreadable pieces are dropped before the count, so "1.5,x,4" still has two numbers.
  // In "1.5, 4" the space makes the second piece unreadable and leaves only one. "0,inf,1" loses
  // its middle piece and becomes 0 to 1 s.
  const std::pair<const char*, Range> cases[] = {
      {"1.5,4", std::pair<std::int64_t, std::int64_t>{1'058'400'000, 2'822'400'000}},
      {",1.5,,4,", std::pair<std::int64_t, std::int64_t>{1'058'400'000, 2'822'400'000}},
      {"1.5,x,4", std::pair<std::int64_t, std::int64_t>{1'058'400'000, 2'822'400'000}},
      {"1.5, 4", std::nullopt},
      {"1,2,3", std::nullopt},
      {"2", std::nullopt},
      {"0,1e300", std::nullopt},
      {"0,inf,1", std::pair<std::int64_t, std::int64_t>{0, 705'600'000}},
  };
  for (const auto& [value, range] : cases) EXPECT_EQ(Harness::exportRange(value), range) << value;
}

TEST(ScriptedStepValues, ReadersTakeOnlyWhatTheirStepCanUse) {
  // Unlike the start time of a media piece, a bad value gives nothing here instead of 0. Negative
  // seconds are passed on as they are.
  const std::pair<const char*, std::optional<std::int64_t>> seconds[] = {
      {"2.5", 1'764'000'000}, {" 2.5", {}}, {"nan", {}}, {"inf", {}}, {"1e300", {}}, {"-1", -705'600'000}};
  for (const auto& [value, flicks] : seconds) EXPECT_EQ(Harness::secondsValue(value), flicks) << value;

  // Pieces keep their spaces, so " sepia" is not the same text as "sepia"; only empty pieces go.
  EXPECT_EQ(Harness::commaList("blur, sepia"), (QStringList{"blur", " sepia"}));
  EXPECT_EQ(Harness::commaList(",,blur,,"), (QStringList{"blur"}));

  using Numbers = std::optional<std::vector<double>>;
  // The count is checked after dropping: five pieces without the x are the four numbers asked for.
  EXPECT_EQ(Harness::numberList("0.1,0.2,x,1,0", 4), (Numbers{{0.1, 0.2, 1, 0}}))
      << "unreadable pieces dropped";
  EXPECT_EQ(Harness::numberList("0.1,0.2,1", 4), Numbers{}) << "three of four";
  EXPECT_EQ(Harness::numberList("0.1,nan,0.2,1", 3), (Numbers{{0.1, 0.2, 1}}));
  // Too many numbers are refused as well, not cut to the first four.
  EXPECT_EQ(Harness::numberList("1,2,3,4,5", 4), Numbers{});

  // One sign at most, then digits only: "2.0" is refused though its value is whole, and twenty
  // nines are refused because they exceed 64 bits.
  const std::pair<const char*, std::optional<std::int64_t>> indexes[] = {
      {"+2", 2},   {"-1", -1},  {"0", 0},   {"2.0", {}}, {"", {}},  {"+", {}},
      {"+-1", {}}, {"--1", {}}, {" 2", {}}, {"2 ", {}},  {"x", {}}, {"99999999999999999999", {}}};
  for (const auto& [value, index] : indexes) EXPECT_EQ(Harness::clipIndex(value), index) << value;

  // Names are matched in the underscore spelling, not in that of the C++ enumerator.
  EXPECT_EQ(Harness::named<ProjectSnapshot::FilterKind>("chroma_key"),
            ProjectSnapshot::FilterKind::chromaKey);
  EXPECT_EQ(Harness::named<ProjectSnapshot::FilterKind>("chromaKey"), std::nullopt);
}

TEST(ScriptedStepValues, TheStepsStartForTheirVariablesOrAScenarioOfTheirOwn) {
  // For ZOETRA_SEEK and ZOETRA_WINDOW_SIZE being present is enough, even with an unusable value.
  // The GIF preview needs exactly "1". Lane scroll, crop apply and the measure output start
  // nothing by themselves, and of the measuring scenarios listed here idle has no steps.
  const std::pair<Environment, bool> cases[] = {
      {{{"ZOETRA_SEEK", ""}}, true},
      {{{"ZOETRA_WINDOW_SIZE", "x"}}, true},
      {{{"ZOETRA_GIF_PREVIEW", "1"}}, true},
      {{{"ZOETRA_GIF_PREVIEW", "true"}}, false},
      {{{"ZOETRA_LANE_SCROLL", "40"}, {"ZOETRA_CROP_APPLY", "1"}, {"ZOETRA_MEASURE_OUTPUT", "/tmp/x"}},
       false},
      {{{"ZOETRA_MEASURE", "scrub"}}, true},
      {{{"ZOETRA_MEASURE", "timeline-playback"}}, true},
      {{{"ZOETRA_MEASURE", "idle"}}, false},
  };
  for (const auto& [environment, starts] : cases) {
    EXPECT_EQ(Harness::requestsScriptedSteps(environment), starts)
        << environment.begin()->first.toStdString();
  }
}

TEST(MeasureFigures, TheStatusGivesResidentAndPeakBytesOnlyWhenBothAreThere) {
  namespace Measure = ZoetraMeasure;
  // VmHWM is the peak of resident memory and VmRSS its present size, both in kB of 1024 bytes.
  // VmPeak is the peak of address space; its 900 kB is there to show up if it were taken for the
  // peak.
  const char* full =
      "Name:\tzoetra\nVmPeak:\t  900 kB\nVmHWM:\t    2048 kB\nVmRSS:\t    1024 kB\nThreads: 9\n";
  const Measure::Footprint read = Measure::parseStatus(full);
  EXPECT_EQ(read.current, 1024u * 1024);
  EXPECT_EQ(read.peak, 2048u * 1024);
  EXPECT_EQ(read.graphics, 0u);
  // Both lines must be present and readable, otherwise everything is 0: one missing, one with a
  // word for a number, one whose name merely begins like VmRSS, and an empty status.
  for (const char* broken :
       {"VmRSS:\t 1024 kB\n", "VmRSS: x kB\nVmHWM: 2 kB\n", "VmRSSX: 1 kB\nVmHWM: 2 kB\n", ""}) {
    const Measure::Footprint zero = Measure::parseStatus(broken);
    EXPECT_EQ(zero.current + zero.peak + zero.graphics, 0u) << broken;
  }
  // The process's own status reads, and its peak is never below what is resident now.
  const Measure::Footprint own = Measure::footprint();
  EXPECT_GT(own.current, 0u);
  EXPECT_GE(own.peak, own.current);
}

TEST(MeasureFigures, LengthsAreFiniteSecondsWithinADay) {
  // The same rules as the snapshot delay, with the default passed by the caller: unreadable and
  // infinite values give 30, negative ones 0, and large ones stop at 86'400 s.
  const std::pair<const char*, double> cases[] = {{"2.5", 2.5}, {"-3", 0},  {"1e9", 86'400}, {"nan", 30},
                                                  {"inf", 30},  {" 2", 30}, {"", 30}};
  for (const auto& [value, seconds] : cases) {
    EXPECT_EQ(
        ZoetraMeasure::seconds(Environment{{"ZOETRA_MEASURE_SECONDS", value}}, "ZOETRA_MEASURE_SECONDS", 30),
        seconds)
        << value;
  }
  EXPECT_EQ(ZoetraMeasure::seconds(Environment{}, "ZOETRA_MEASURE_HOLD", 0), 0);
}

// A window fading in when the snapshot is due: the picture must show it at rest, not halfway.
TEST(HarnessSnapshot, TheWriterWaitsForTheWindowsMotionsToSettle) {
  // QCoreApplication holds argc by reference and keeps using argv, so these must outlive it; being
  // declared first, they are destroyed after it.
  int argc = 1;
  char name[] = "harness";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  // The fade lasts a second and is already running when the snapshot is asked for with no delay,
  // so a writer that did not wait would see a progress well below 1.
  MotionAnimation fade(ZoetraMotion::Animation::linear(1.0));
  fade.start();
  std::optional<double> progressAtWrite;
  int runningAtWrite = -1;
  // The writer is a replaceable global, and this one refers to local variables. It is therefore
  // set back to null below, before the checks, so that a failed assertion cannot leave it pointing
  // into a finished test.
  Harness::snapshotWriter() = [&](const QUrl&, const Environment&, const std::function<void()>& quit) {
    progressAtWrite = fade.progress();
    runningAtWrite = MotionAnimation::running();
    quit();
  };
  Harness::scheduleSnapshot(QUrl(), Environment{}, std::chrono::milliseconds(0), [&] { application.quit(); });
  QTimer::singleShot(60'000, &application, [&] { application.quit(); });  // a hang ends the test
  application.exec();
  Harness::snapshotWriter() = nullptr;
  // Stops the test before the empty optional is read, which is the case when the time limit ended
  // the loop.
  ASSERT_TRUE(progressAtWrite.has_value()) << "the writer never ran";
  EXPECT_EQ(*progressAtWrite, 1.0);
  EXPECT_EQ(runningAtWrite, 0);
}

// Qt's default timers of two seconds and more may end up to a twentieth early, by how their end
// falls within a second: snapshots asked for at moments spread over a second meet every such
// rounding, and none may be written before its delay and the canvases' settle are over.
TEST(HarnessSnapshot, NoSnapshotIsWrittenBeforeItsDelayAndSettle) {
  int argc = 1;
  char name[] = "harness";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  using Clock = std::chrono::steady_clock;
  // A twentieth of 4000 ms is 200 ms, so an early timer would be off by far more than the jitter
  // of the loop.
  constexpr std::chrono::milliseconds delay(4000);
  constexpr std::chrono::milliseconds settle(400);
  constexpr int runs = 10;
  // Both maps use the path of the snapshot's URL as key, which pairs each request with its own
  // write whatever the order of writing.
  std::map<QString, Clock::time_point> asked;
  std::map<QString, Clock::time_point> written;
  Harness::snapshotWriter() = [&](const QUrl& url, const Environment&, const std::function<void()>& quit) {
    written[url.path()] = Clock::now();
    quit();
  };
  for (int run = 0; run < runs; ++run) {
    // The ten requests start 97 ms apart, from 0 to 873 ms. They use precise timers so that these
    // moments are not rounded themselves. The run number is captured by copy because the callbacks
    // run after the loop variable is gone.
    QTimer::singleShot(run * 97, Qt::PreciseTimer, &application, [&, run] {
      const QUrl url(QStringLiteral("file:///snapshot-%1.png").arg(run));
      asked[url.path()] = Clock::now();
      // The writer notes its time before it calls quit, so the last of the ten snapshots finds the
      // map full and ends the loop.
      Harness::scheduleSnapshot(url, Environment{}, delay, [&] {
        if (written.size() == runs) application.quit();
      });
    });
  }
  QTimer::singleShot(120'000, &application, [&] { application.quit(); });  // a hang ends the test
  application.exec();
  Harness::snapshotWriter() = nullptr;
  ASSERT_EQ(written.size(), size_t(runs));
  for (const auto& [path, at] : written) {
    // At least 4400 ms must lie between asking and writing. A steady clock is used, so a change of
    // the system time cannot disturb this.
    EXPECT_GE(at - asked[path], delay + settle) << path.toStdString();
  }
}

// Runs in the death test's child: a termination that never finishes, then the event loop.
[[noreturn]] void quitWithStalledTermination() {
  int argc = 1;
  char name[] = "harness";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  // The request returns without ending anything, which leaves quit() to finish the process by its
  // own means.
  Harness::setTerminationRequest([] {});
  Harness::quit();
  application.exec();
  // Reached only if the event loop returns by itself; the code 3 tells that apart from the 0 the
  // test expects.
  std::exit(3);
}

TEST(HarnessQuit, EndsTheProcessWhenTheNormalTerminationStalls) {
  // In this style the child runs the test program anew up to the death test instead of going on
  // from a bare fork, so threads and Qt state left by earlier tests are not carried into it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(quitWithStalledTermination(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zoetra
