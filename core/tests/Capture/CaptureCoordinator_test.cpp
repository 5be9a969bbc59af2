// The capture coordinator against fake recorders, a stepped clock, a fake free-space probe, a
// recording sink and opener: the road of a recording and every way it ends.
#include "Capture/CaptureCoordinator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <variant>

#include "Base/DefaultsStore.h"
#include "Capture/CameraRecorder.h"
#include "Capture/CameraSourceSynthetic.h"
#include "Capture/CaptureError.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {
namespace {

using namespace std::chrono_literals;
using Coordinator = CaptureCoordinator;

// 2^30 bytes, the limit of the free-space check: kGiB - 1 is refused and kGiB itself is enough.
constexpr std::int64_t kGiB = std::int64_t{1} << 30;

// Holds start() or stop() until released, and fails either on request.
class FakeRecorder final : public Recorder {
 public:
  explicit FakeRecorder(QString path) : path_(std::move(path)) {}
  QString output() const override { return path_; }
  QCoro::Task<> start() override {
    // Counted before the wait, so a test that sees starts == 1 knows that the start is pending.
    // The hold is read again after each millisecond, so a test releases it by clearing the flag.
    ++starts;
    while (holdStart) co_await QCoro::sleepFor(1ms);
    // A failing start throws once the hold is over and leaves `started` false.
    if (failStart) throw CaptureError::noDisplay();
    started = true;
  }
  QCoro::Task<> stop() override {
    ++stops;
    while (holdStop) co_await QCoro::sleepFor(1ms);
    // Read after the hold, so a test can decide that the stop fails while it is already waiting.
    if (failStop) throw CaptureError::failed(QStringLiteral("The disk went away."));
  }
  QCoro::Task<> cancel() override {
    // A cancel has no hold and no failure; the count is how tests see that the recorder was told
    // to drop its movie.
    ++cancels;
    co_return;
  }

  QString path_;
  // The window ids the factory was given to keep out of the picture.
  std::vector<uint32_t> excluded;
  bool holdStart = false, holdStop = false, failStart = false, failStop = false, started = false;
  int starts = 0, stops = 0, cancels = 0;
};

// The coordinator's surroundings are lambdas over this fixture's fields: a test sets the fields to
// steer a recording and reads `log`, `states`, `made` and `opened` to see what came of it. The
// lambdas hold `this`, so a coordinator must be gone before the fixture is; the tests keep theirs
// in local variables.
class CaptureCoordinatorTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    store = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
    // The empty environment keeps the machine's own variables out of the sink.
    sink = std::make_unique<ZoetraEventSink>(Environment{}, store);
    CaptureSettings initial;
    // A known limit on the stepped clock: tick() ends a recording for its length only where a test
    // moves the clock that far.
    initial.maxDuration = 60;
    initial.save(*store);
  }

  Coordinator::Seams seams() {
    Coordinator::Seams s;
    // This time stands still unless a test or the sleep below moves it, so states can be compared
    // with exact times.
    s.now = [this] { return clock; };
    // One turn of the event loop, then the clock has moved on by the time slept.
    // The coordinator holds this function for its life, and the fixture outlives it.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-capturing-lambda-coroutines)
    s.sleep = [this](std::chrono::nanoseconds d) -> QCoro::Task<> {
      // Up before the wait and down after it, so `sleeping` is 0 only when no task is still inside
      // this function.
      ++sleeping;
      co_await QCoro::sleepFor(0ms);
      // The clock moves after the suspension, so whatever the coordinator does before it sleeps
      // carries the old time: a count shown at t is followed by the next at t + 1 s, though hardly
      // any real time passes.
      clock += std::chrono::duration_cast<Coordinator::Clock::duration>(d);
      ++sleeps;
      --sleeping;
    };
    s.recordings = [this] { return recordingsFolder.isEmpty() ? dir.path() : recordingsFolder; };
    s.freeBytes = [this](const QString&) { return freeBytes; };
    s.makeScreenRecorder = [this](ScreenRecorder::Source source, const CaptureSettings&,
                                  std::vector<uint32_t> excluded,
                                  const QString& output) -> std::shared_ptr<Recorder> {
      // Thrown before anything is noted, so a failed factory leaves `sources` and `made` as they
      // were.
      if (failFactory) throw CaptureError::noDisplay();
      sources.push_back(std::move(source));
      auto recorder = std::make_shared<FakeRecorder>(output);
      recorder->excluded = std::move(excluded);
      // The flags are copied when the recorder is made. To release or change one already made, set
      // the flag on made[n]; changing the fixture's has no effect on it. holdStop isn't copied at
      // all and is set on the recorder directly.
      recorder->holdStart = holdStart;
      recorder->failStart = failStart;
      recorder->failStop = failStop;
      // Shared ownership lets a test read the counts after the coordinator has let go of the
      // recorder.
      made.push_back(recorder);
      return recorder;
    };
    s.open = [this](const QString& path) { opened.push_back(path); };
    s.sharesScreen = [this] { return sharesScreen; };
    // `share` is a static coroutine that takes the fixture as a parameter: the pointer is copied
    // into the coroutine's frame and doesn't depend on this lambda staying alive.
    s.shareScreen = [this](ScreenCastPortal::Request ask) { return share(this, std::move(ask)); };
    s.store = store;
    s.sink = sink.get();
    s.controls.showHUD = [this] {
      log.push_back("hud");
      // The panel's window id, which the countdown test looks for among the recorder's excluded
      // windows.
      return std::optional<uint32_t>(77);
    };
    s.controls.hideHUD = [this] { log.push_back("hide hud"); };
    // A leading "-" marks a removal. Setting up and taking down go into one log, so a single
    // comparison checks both the calls and their order.
    s.controls.removeHUD = [this] { log.push_back("-hud"); };
    s.controls.installStopControls = [this] { log.push_back("controls"); };
    s.controls.removeStopControls = [this] { log.push_back("-controls"); };
    s.controls.startClicks = [this] { log.push_back("clicks"); };
    s.controls.stopClicks = [this] { log.push_back("-clicks"); };
    return s;
  }

  std::unique_ptr<Coordinator> make(bool countdown) {
    // Loads before it saves, so settings a test stored earlier, such as a maximum length of 10 s,
    // survive the change of the countdown.
    CaptureSettings settings = CaptureSettings::load(*store);
    settings.countdown = countdown;
    settings.save(*store);
    auto coordinator = std::make_unique<Coordinator>(seams());
    // Notes each state with the time it came. The connection ends with its sender, so the raw
    // pointer isn't used after the coordinator is gone. `states` itself carries on from one
    // coordinator to the next; tests that count its entries clear it first.
    QObject::connect(coordinator.get(), &Coordinator::stateChanged, [this, c = coordinator.get()] {
      states.push_back({c->state(), clock});
    });
    return coordinator;
  }

  // The desktop's chooser, answered once `holdChooser` is false; refused when `refuseChooser`.
  static QCoro::Task<std::shared_ptr<ScreenShare>> share(CaptureCoordinatorTest* test,
                                                         ScreenCastPortal::Request ask) {
    // Noted before the wait, so a test can tell that the chooser is open while its answer is held
    // back.
    test->log.push_back("chooser");
    test->asked.push_back(ask);
    // Waits at least once even when nothing is held, so the answer comes from the event loop and
    // not from inside the call.
    do co_await QCoro::sleepFor(1ms);
    while (test->holdChooser);
    if (test->refuseChooser) throw CaptureError::notShared();
    auto share = std::make_shared<ScreenShare>();
    share->restoreToken = QStringLiteral("kept");
    // `asked` already counts this request. With two descriptions the first request takes min(1, 2)
    // - 1 = 0 and the second min(2, 2) - 1 = 1; with one description the second request takes
    // min(2, 1) - 1 = 0, the same again.
    if (!test->described.empty())
      share->described = test->described[std::min(test->asked.size(), test->described.size()) - 1];
    co_return share;
  }

  // Runs the event loop while it waits, which the coordinator's tasks need to get anywhere. The 20
  // s are real time, not the stepped clock's. A timeout fails the test but returns only from this
  // helper, so a test that must not go on asserts again afterwards.
  static void waitFor(const std::function<bool()>& done) { ASSERT_TRUE(QTest::qWaitFor(done, 20'000)); }
  // Compares the whole state with what it holds, such as the count or the sentence; `in` below
  // asks only which state it is.
  static bool is(const Coordinator& c, const Coordinator::State& state) { return c.state() == state; }
  template <typename Case>
  static bool in(const Coordinator& c) {
    return std::holds_alternative<Case>(c.state());
  }

  // Returns copies in the order of delivery, so they stay good after the sink is cleared.
  std::vector<ZoetraEvent> events(const QString& name) const {
    std::vector<ZoetraEvent> found;
    for (const ZoetraEvent& event : sink->delivered())
      if (event.name() == name) found.push_back(event);
    return found;
  }
  static QString text(const ZoetraEvent& event, const QString& key) {
    // A value that isn't text makes std::get throw, so a wrong type fails the test and can't pass
    // for an empty string.
    return std::get<QString>(event.properties().at(key));
  }

  // Begins an area recording without a countdown and waits until it runs.
  void startRecording(Coordinator& c) {
    c.recordArea(0, QRectF(0, 0, 100, 100));
    waitFor([&] { return in<Coordinator::Recording>(c); });
  }

  QTemporaryDir dir;
  std::shared_ptr<DefaultsStore> store;
  std::unique_ptr<ZoetraEventSink> sink;
  Coordinator::Clock::time_point clock{std::chrono::hours(1)};
  // nullopt stands for a disk whose free space can't be read.
  std::optional<std::int64_t> freeBytes = 10 * kGiB;
  int sleeps = 0, sleeping = 0;
  bool failFactory = false, holdStart = false, failStart = false, failStop = false;
  // A Wayland session: the desktop's chooser answers through `share`.
  bool sharesScreen = false, holdChooser = false, refuseChooser = false;
  std::vector<ScreenCastPortal::Request> asked;
  // What the desktop says each sharing shows, in the order asked (the last for every later one).
  std::vector<ScreenCastPortal::Stream> described;
  // One entry for each recorder made, in step with `made`.
  std::vector<ScreenRecorder::Source> sources;
  std::vector<std::shared_ptr<FakeRecorder>> made;
  std::vector<QString> opened;
  std::vector<std::string> log;
  QString recordingsFolder;  // empty: `dir`
  std::vector<std::pair<Coordinator::State, Coordinator::Clock::time_point>> states;
};

TEST_F(CaptureCoordinatorTest, FreeSpaceBelowOneGibibyteRefusesBeforeAnythingStarts) {
  struct Case {
    std::optional<std::int64_t> free;
    bool refused;
  };
  // One byte under the limit refuses and the limit itself passes. Space that can't be read passes
  // too: the lack of an answer doesn't keep the person from recording.
  for (const Case& c : {Case{kGiB - 1, true}, Case{kGiB, false}, Case{std::nullopt, false}}) {
    SCOPED_TRACE(c.free ? std::to_string(*c.free) : "unreadable");
    made.clear();
    log.clear();
    sink->clearDelivered();
    freeBytes = c.free;
    auto coordinator = make(false);
    coordinator->recordArea(0, QRectF(0, 0, 10, 10));
    if (c.refused) {
      // Checked without a turn of the event loop: the refusal is complete when recordArea()
      // returns.
      EXPECT_TRUE(is(*coordinator, Coordinator::Failed{QStringLiteral(
                                       "There is less than 1 GB free on the startup disk. Free some space "
                                       "and try again.")}));
      EXPECT_FALSE(coordinator->isBusy());
      ASSERT_EQ(events("recording.failed").size(), 1u);
      const ZoetraEvent failed = events("recording.failed").front();
      EXPECT_EQ(text(failed, "source"), "area");
      EXPECT_EQ(text(failed, "stage"), "disk_full");
      EXPECT_EQ(text(failed, "outcome"), "operation_failed");
      // Gives anything the refused call might have queued a chance to run, so that the empty lists
      // below mean something.
      QCoreApplication::processEvents();
      EXPECT_TRUE(made.empty());
      EXPECT_TRUE(log.empty());
    } else {
      waitFor([&] { return in<Coordinator::Recording>(*coordinator); });
      EXPECT_EQ(made.size(), 1u);
      coordinator->cancel();
    }
  }
}

// The sentences send the person to free the disk the recordings go to: "the startup disk" only
// where the Recordings folder is on it.
TEST_F(CaptureCoordinatorTest, TheLowSpaceSentencesNameTheDiskOfTheRecordingsFolder) {
  // Two paths are on the same file system when their device numbers match; nullopt is a path that
  // can't be examined.
  const auto device = [](const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? std::optional<dev_t>(info.st_dev)
                                                                   : std::nullopt;
  };
  // Usually a file system in memory and so not the root's. If the folder can't be made its path is
  // empty, and the case is skipped below.
  QTemporaryDir onTmpfs(QStringLiteral("/dev/shm/zoetra-recordings-XXXXXX"));
  struct Case {
    const char* name;
    QString folder;
    QString disk;
  };
  const Case cases[] = {
      {"on the startup disk", dir.path(), QStringLiteral("the startup disk")},
      {"on another disk", onTmpfs.path(),
       QStringLiteral("the disk that holds \u201c%1\u201d").arg(onTmpfs.path())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Which folders are on the startup disk is the machine's to say.
    const bool onRoot = device(c.folder) && device(c.folder) == device("/");
    // A case runs only where the machine agrees with it: with a temporary folder on a file system
    // of its own, the first is left out. It is printed and passed over because GTEST_SKIP would
    // end the whole test, the other case included.
    if (c.folder.isEmpty() || onRoot != (c.disk == QStringLiteral("the startup disk"))) {
      std::printf("[ skipped ] %s: %s is %son the startup disk here\n", c.name, qPrintable(c.folder),
                  onRoot ? "" : "not ");
      continue;
    }
    recordingsFolder = c.folder;
    // The low value is set before the start, so this coordinator refuses; the one below starts
    // with room and runs low on the way, which has a sentence of its own.
    freeBytes = kGiB - 1;
    auto refusing = make(false);
    refusing->recordArea(0, QRectF(0, 0, 10, 10));
    EXPECT_TRUE(
        is(*refusing, Coordinator::Failed{
                          QStringLiteral("There is less than 1 GB free on %1. Free some space and try again.")
                              .arg(c.disk)}));

    freeBytes = 10 * kGiB;
    auto coordinator = make(false);
    std::vector<QString> told;
    QObject::connect(coordinator.get(), &Coordinator::stoppedEarly,
                     [&](const QString& sentence) { told.push_back(sentence); });
    startRecording(*coordinator);
    // Two seconds of the allowed 60 with 10 GiB free give this tick no reason to stop.
    clock += 2s;
    coordinator->tick();
    EXPECT_TRUE(told.empty()) << "a stop the person chose needs no word";
    // The free space is all that changes between the two ticks, so the stop that follows comes
    // from it.
    freeBytes = kGiB - 1;
    coordinator->tick();
    waitFor([&] { return in<Coordinator::Idle>(*coordinator); });
    EXPECT_EQ(told, std::vector<QString>{
                        QStringLiteral("The recording stopped because there is less than 1 GB free "
                                       "on %1. What was recorded up to then is kept.")
                            .arg(c.disk)});
  }
}

TEST_F(CaptureCoordinatorTest, CountsDownOneSecondApartThenRecordsWithoutTheHUD) {
  auto coordinator = make(true);
  // Taken before the start, because the first count is shown inside recordArea().
  const auto begun = clock;
  coordinator->recordArea(0, QRectF(0, 0, 10, 10));
  waitFor([&] { return in<Coordinator::Recording>(*coordinator); });
  // Three sleeps of one second lie between the first count and the recording, whose state also
  // holds the time it began: the length is measured from begun + 3 s, not from the request.
  const std::vector<std::pair<Coordinator::State, Coordinator::Clock::time_point>> expected = {
      {Coordinator::Countdown{3}, begun},
      {Coordinator::Countdown{2}, begun + 1s},
      {Coordinator::Countdown{1}, begun + 2s},
      {Coordinator::Recording{begun + 3s}, begun + 3s},
  };
  EXPECT_EQ(states, expected);
  ASSERT_EQ(made.size(), 1u);
  // The id that showHUD returned has reached the recorder, which is how the panel stays out of the
  // movie here.
  EXPECT_EQ(made[0]->excluded, std::vector<uint32_t>{77});
  EXPECT_EQ(log, (std::vector<std::string>{"hud", "clicks", "controls"}));
  const ZoetraEvent started = events("recording.started").at(0);
  EXPECT_EQ(text(started, "source"), "area");
  EXPECT_EQ(started.properties().at("countdown"), ZoetraEvent::Value(true));
}

// Where the desktop shares the screen, the person answers its chooser before anything is counted,
// and the countdown's panel is off the screen before the recorder starts (no window keeps itself
// out of the desktop's sharing), back once the recording has begun. A refused chooser counts
// nothing and makes no recorder.
TEST_F(CaptureCoordinatorTest, WhereTheDesktopSharesTheScreenItsChooserComesBeforeTheCountdown) {
  // Selects the road through `share`; without it the chooser isn't asked.
  sharesScreen = true;
  // A token from an earlier sharing, expected to go out with the request and to be replaced by the
  // one the new sharing brings.
  store->setString(QStringLiteral("sharedScreenToken"), QStringLiteral("given"));
  holdChooser = true;
  auto coordinator = make(true);
  coordinator->recordPicked();
  waitFor([&] { return !asked.empty(); });
  clock += 10s;  // the person takes their time
  // Real time for the chooser's one-millisecond waits to come round several times, so a countdown
  // begun too early would show up in `states`.
  QTest::qWait(20);
  EXPECT_TRUE(states.empty()) << "no countdown while the chooser is open";
  EXPECT_TRUE(coordinator->isBusy());
  EXPECT_EQ(asked[0].restoreToken, "given");
  EXPECT_TRUE(asked[0].windows);
  // The ten seconds spent in the chooser are already in this time: the count must start from the
  // answer, not from the request.
  const auto answered = clock;
  holdChooser = false;
  waitFor([&] { return in<Coordinator::Recording>(*coordinator); });
  const std::vector<std::pair<Coordinator::State, Coordinator::Clock::time_point>> expected = {
      {Coordinator::Countdown{3}, answered},
      {Coordinator::Countdown{2}, answered + 1s},
      {Coordinator::Countdown{1}, answered + 2s},
      {Coordinator::Recording{answered + 3s}, answered + 3s},
  };
  EXPECT_EQ(states, expected);
  // The panel is hidden before the recorder starts and shown again after it, and no "clicks"
  // appear in a shared recording, unlike in the area recording above.
  EXPECT_EQ(log, (std::vector<std::string>{"chooser", "hud", "hide hud", "hud", "controls"}));
  EXPECT_EQ(store->string(QStringLiteral("sharedScreenToken")), "kept");
  coordinator->cancel();

  SCOPED_TRACE("refused");
  log.clear();
  states.clear();
  refuseChooser = true;
  auto refused = make(true);
  refused->recordPicked();
  waitFor([&] { return in<Coordinator::Failed>(*refused); });
  // The one entry is the failure itself.
  EXPECT_EQ(states.size(), 1u) << "no countdown";
  // `made` isn't cleared between the halves, so it still holds the recorder of the first.
  EXPECT_EQ(made.size(), 1u) << "no second recorder";
  EXPECT_EQ(log, std::vector<std::string>{"chooser"});
  EXPECT_FALSE(refused->isBusy());
}

// An area is recorded from the display it was selected on. Where the desktop shares another one (a
// token kept from an earlier sharing hands over its own display; a person may pick any), the token
// is forgotten and the desktop asked again without it, before anything is counted, the person told
// why once. Another display shared again fails the start with the reason, counting nothing and
// recording nothing.
TEST_F(CaptureCoordinatorTest, WhereTheDesktopSharesAnotherDisplayThanTheAreasItIsAskedAgainOnceSayingWhy) {
  sharesScreen = true;
  // The second of two 1920 x 1080 displays side by side.
  const SharedDisplay right{QStringLiteral("HEADLESS-2"), QRectF(1920, 0, 1920, 1080)};
  const QRectF area(100, 100, 400, 300);
  // An area's token is kept under the name of its display, apart from the one that recordPicked()
  // uses.
  const QString key = QStringLiteral("sharedScreenToken.HEADLESS-2");
  store->setString(key, QStringLiteral("the left one's"));
  const auto display = [](QPoint at) {
    // Both displays have the same size, so the position is all that tells them apart.
    ScreenCastPortal::Stream stream;
    stream.size = QSize(1920, 1080);
    stream.position = at;
    return stream;
  };
  // The first answer is the left display, which the kept token stands for; the second is the right
  // one, where the area was selected.
  described = {display({0, 0}), display({1920, 0})};
  std::vector<QString> told;
  auto coordinator = make(true);
  QObject::connect(coordinator.get(), &Coordinator::askingAgain,
                   [&told](const QString& sentence) { told.push_back(sentence); });
  coordinator->recordSharedArea(right, area);
  waitFor([&] { return in<Coordinator::Recording>(*coordinator); });
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].restoreToken, "the left one's");
  EXPECT_TRUE(asked[1].restoreToken.isEmpty()) << "the token that handed over the other display is not used";
  // An area needs a whole display, so windows aren't offered, while recordPicked() above offers
  // them.
  EXPECT_FALSE(asked[1].windows);
  EXPECT_EQ(told, std::vector<QString>{right.askAgainSentence()});
  EXPECT_EQ(log, (std::vector<std::string>{"chooser", "chooser", "hud", "hide hud", "hud", "controls"}))
      << "asked again before the countdown";
  EXPECT_EQ(store->string(key), "kept");
  ASSERT_EQ(sources.size(), 1u);
  const auto* shared = std::get_if<ScreenRecorder::Shared>(&sources[0]);
  ASSERT_NE(shared, nullptr);
  // The area reaches the recorder as it was selected, in the same numbers; the display's offset of
  // 1920 isn't added.
  EXPECT_EQ(shared->area, area);
  ASSERT_NE(shared->share, nullptr);
  EXPECT_EQ(shared->share->described.position, QPoint(1920, 0)) << "the sharing recorded is the second";
  coordinator->cancel();

  SCOPED_TRACE("another display twice");
  log.clear();
  states.clear();
  // `asked` must start from nothing again, since its size picks the description for each answer.
  asked.clear();
  told.clear();
  // With a single description both requests are answered with the left display.
  described = {display({0, 0})};
  auto twice = make(true);
  QObject::connect(twice.get(), &Coordinator::askingAgain,
                   [&told](const QString& sentence) { told.push_back(sentence); });
  twice->recordSharedArea(right, area);
  waitFor([&] { return in<Coordinator::Failed>(*twice); });
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(told.size(), 1u);
  EXPECT_TRUE(is(
      *twice, Coordinator::Failed{CaptureError::otherDisplay(QStringLiteral("HEADLESS-2")).description()}));
  EXPECT_EQ(states.size(), 1u) << "no countdown";
  // Still the source of the first half; the failed start has added none.
  EXPECT_EQ(sources.size(), 1u) << "no second recorder";
  EXPECT_EQ(log, (std::vector<std::string>{"chooser", "chooser"}));
  // The first half left "kept" under this key. The first answer makes the coordinator drop it, and
  // the second, from the wrong display again, must not put its own in its place.
  EXPECT_FALSE(store->string(key).has_value()) << "no token kept of another display";
  EXPECT_FALSE(twice->isBusy());
}

TEST_F(CaptureCoordinatorTest, WithoutCountdownStaysIdleUntilStartedAndRefusesASecondStart) {
  holdStart = true;
  auto coordinator = make(false);
  coordinator->recordArea(0, QRectF(0, 0, 10, 10));
  // The size is tested first so that made[0] isn't read before the recorder exists.
  waitFor([&] { return made.size() == 1 && made[0]->starts == 1; });
  // Without a countdown no state marks the wait for the recorder: isBusy() is what tells a pending
  // start from real idleness, and what a second start is refused by.
  EXPECT_TRUE(in<Coordinator::Idle>(*coordinator));
  EXPECT_TRUE(coordinator->isBusy());
  coordinator->recordArea(0, QRectF(0, 0, 10, 10));
  QCoreApplication::processEvents();
  EXPECT_EQ(made.size(), 1u);
  made[0]->holdStart = false;
  waitFor([&] { return in<Coordinator::Recording>(*coordinator); });
  // The recording is the one change reported: neither the pending start nor the refused one shows.
  ASSERT_EQ(states.size(), 1u);
}

TEST_F(CaptureCoordinatorTest, ASecondStartInEachBusyStateDoesNothingAndOneFromFailedProceeds) {
  auto coordinator = make(true);
  coordinator->recordArea(0, QRectF(0, 0, 10, 10));
  // The first count is there as soon as recordArea() returns, so the second request below meets a
  // countdown for certain.
  EXPECT_TRUE(is(*coordinator, Coordinator::Countdown{3}));
  coordinator->recordArea(0, QRectF(0, 0, 10, 10));
  waitFor([&] { return in<Coordinator::Recording>(*coordinator); });
  EXPECT_EQ(made.size(), 1u);
  coordinator->recordArea(0, QRectF(0, 0, 10, 10));
  // Holding the recorder's stop keeps the coordinator in Finishing long enough to try a start
  // there.
  made[0]->holdStop = true;
  coordinator->stop(QStringLiteral("hud"));
  EXPECT_TRUE(in<Coordinator::Finishing>(*coordinator));
  coordinator->recordArea(0, QRectF(0, 0, 10, 10));
  QCoreApplication::processEvents();
  EXPECT_EQ(made.size(), 1u);
  EXPECT_TRUE(in<Coordinator::Finishing>(*coordinator));

  // The failure must be set before the hold is lifted, because the fake looks at it as soon as it
  // goes on.
  made[0]->failStop = true;
  made[0]->holdStop = false;
  waitFor([&] { return in<Coordinator::Failed>(*coordinator); });
  // Failed isn't a busy state: the next start needs no reset and counts from 3 again.
  coordinator->recordArea(0, QRectF(0, 0, 10, 10));
  EXPECT_TRUE(is(*coordinator, Coordinator::Countdown{3}));
  waitFor([&] { return in<Coordinator::Recording>(*coordinator); });
  EXPECT_EQ(made.size(), 2u);
}

TEST_F(CaptureCoordinatorTest, CancelInEachStageEndsAtOnceAndNotesItsStage) {
  {
    SCOPED_TRACE("countdown");
    auto coordinator = make(true);
    QObject::connect(coordinator.get(), &Coordinator::stateChanged, [c = coordinator.get()] {
      // Queued, so the cancel comes while the countdown sleeps.
      if (c->state() == Coordinator::State(Coordinator::Countdown{2}))
        QMetaObject::invokeMethod(
            c, [c] { c->cancel(); }, Qt::QueuedConnection);
    });
    coordinator->recordArea(0, QRectF(0, 0, 10, 10));
    waitFor([&] { return in<Coordinator::Idle>(*coordinator); });
    // The countdown task sleeps on and sees the cancel when its second is over; it makes nothing.
    waitFor([&] { return sleeping == 0; });
    QCoreApplication::processEvents();
    // The cancelled task has run to its end by now, so an empty list shows that it made no
    // recorder when it woke.
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(states.back().first, Coordinator::State(Coordinator::Idle{}));
    EXPECT_EQ(text(events("recording.cancelled").at(0), "stage"), "countdown");
    // The clicks and the stop controls hadn't been set up yet, so the panel is all there is to
    // remove.
    EXPECT_EQ(log, (std::vector<std::string>{"hud", "-hud"}));
  }
  sink->clearDelivered();
  log.clear();
  {
    SCOPED_TRACE("recording");
    auto coordinator = make(false);
    startRecording(*coordinator);
    coordinator->cancel();
    EXPECT_TRUE(in<Coordinator::Idle>(*coordinator));
    // The state is Idle at once, but the recorder is cancelled by a task that may need the event
    // loop, hence the wait.
    waitFor([&] { return made[0]->cancels == 1; });
    EXPECT_EQ(text(events("recording.cancelled").at(0), "stage"), "recording");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"hud", "clicks", "controls", "-clicks", "-hud", "-controls"}));
  }
  sink->clearDelivered();
  made.clear();
  {
    SCOPED_TRACE("while start() is pending");
    // Copied into the recorder when it is made, so it must be set before recordArea().
    holdStart = true;
    auto coordinator = make(false);
    coordinator->recordArea(0, QRectF(0, 0, 10, 10));
    waitFor([&] { return made.size() == 1 && made[0]->starts == 1; });
    coordinator->cancel();
    EXPECT_FALSE(coordinator->isBusy());
    // Cleared after the cancel has reported its own change, so anything left below would come from
    // the late end of start().
    states.clear();
    made[0]->holdStart = false;
    // The start now succeeds for a recording nobody wants: the recorder is cancelled, and neither
    // a state nor a failure is reported.
    waitFor([&] { return made[0]->cancels == 1; });
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(in<Coordinator::Idle>(*coordinator));
    EXPECT_TRUE(events("recording.failed").empty());
    EXPECT_TRUE(sink->failures().empty());
  }
  sink->clearDelivered();
  made.clear();
  // The recorders of the next block would otherwise hold their start as well, and startRecording()
  // would time out.
  holdStart = false;
  {
    SCOPED_TRACE("while finishing");
    auto coordinator = make(false);
    startRecording(*coordinator);
    made[0]->holdStop = true;
    coordinator->stop(QStringLiteral("hud"));
    // The stop is already under way and can't be called back, so the cancel takes effect on what
    // it produces.
    coordinator->cancel();
    EXPECT_TRUE(in<Coordinator::Idle>(*coordinator));
    states.clear();
    made[0]->holdStop = false;
    // The movie finished after the cancel is removed, never opened.
    waitFor([&] { return made[0]->cancels == 1; });
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(events("recording.finished").empty());
  }
}

TEST_F(CaptureCoordinatorTest, StopsReportTheWholeSecondsAtTheRequestAndOpenTheMovie) {
  struct Case {
    const char* name;
    // The fixture is passed in, so the lambdas of the table capture nothing and can still move its
    // clock and free space.
    std::function<void(CaptureCoordinatorTest&, Coordinator&)> act;
    std::int64_t seconds;
    const char* bucket;
    const char* stoppedBy;
  };
  const std::vector<Case> cases = {
      {"max duration",
       [](CaptureCoordinatorTest& t, Coordinator& c) {
         // 9 s is short of the limit of 10 and the recording goes on; one more second reaches it
         // exactly, which is enough to stop. A length of 10 already belongs to "10_30s".
         t.clock += 9s;
         c.tick();
         EXPECT_TRUE(in<Coordinator::Recording>(c));
         t.clock += 1s;
         c.tick();
       },
       10, "10_30s", "max_duration"},
      {"stop at 2.9 s",
       [](CaptureCoordinatorTest& t, Coordinator& c) {
         // Whole seconds are cut, not rounded: 2.9 s gives 2 and "under_3s", where rounding would
         // give 3 and the next bucket.
         t.clock += 2900ms;
         c.stop(QStringLiteral("hud"));
       },
       2, "under_3s", "hud"},
      {"low disk",
       [](CaptureCoordinatorTest& t, Coordinator& c) {
         t.clock += 4s;
         // At 4 s the length is no reason to stop, so the tick can end the recording only for the
         // free space.
         t.freeBytes = kGiB - 1;
         c.tick();
       },
       4, "3_10s", "low_disk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    made.clear();
    opened.clear();
    sink->clearDelivered();
    freeBytes = 10 * kGiB;
    auto settings = CaptureSettings::load(*store);
    // Saved before make(), which loads the settings and keeps this value.
    settings.maxDuration = 10;
    settings.save(*store);
    auto coordinator = make(false);
    startRecording(*coordinator);
    // Dropping the entry for the recording leaves the two of the stop: Finishing, then Idle.
    states.clear();
    c.act(*this, *coordinator);
    waitFor([&] { return in<Coordinator::Idle>(*coordinator); });
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].first, Coordinator::State(Coordinator::Finishing{}));
    const ZoetraEvent finished = events("recording.finished").at(0);
    EXPECT_EQ(finished.properties().at("seconds"), ZoetraEvent::Value(c.seconds));
    EXPECT_EQ(text(finished, "lengthBucket"), c.bucket);
    EXPECT_EQ(text(finished, "stoppedBy"), c.stoppedBy);
    // The file opened is the recorder's own output, and it is opened once.
    EXPECT_EQ(opened, std::vector<QString>{made[0]->output()});
    EXPECT_EQ(made[0]->stops, 1);
  }
}

TEST_F(CaptureCoordinatorTest, AnEndingProcessFinishesTheMovieUnderWayWithoutOpeningIt) {
  struct Case {
    const char* name;
    bool countdown;
    // Brings the coordinator to the stage the process ends in.
    std::function<void(CaptureCoordinatorTest&, Coordinator&)> reach;
    bool finished;  // a movie was under way and is finished; otherwise nothing was worth keeping
  };
  const std::vector<Case> cases = {
      {"recording", false,
       [](CaptureCoordinatorTest& t, Coordinator& c) {
         t.startRecording(c);
         // Keeps the movie unfinished, so the test can see whether the end of the process waits
         // for it.
         t.made[0]->holdStop = true;
       },
       true},
      {"finishing a stop asked for just before", false,
       [](CaptureCoordinatorTest& t, Coordinator& c) {
         t.startRecording(c);
         t.made[0]->holdStop = true;
         // The stop is already running when the process ends: the exit has to wait for it and not
         // ask for a second one.
         c.stop(QStringLiteral("hud"));
       },
       true},
      {"counting down", true,
       [](CaptureCoordinatorTest&, Coordinator& c) {
         c.recordArea(0, QRectF(0, 0, 10, 10));
         waitFor([&] { return in<Coordinator::Countdown>(c); });
       },
       false},
      {"idle", false, [](CaptureCoordinatorTest&, Coordinator&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    made.clear();
    opened.clear();
    sink->clearDelivered();
    auto coordinator = make(c.countdown);
    c.reach(*this, *coordinator);
    bool done = false;
    std::optional<QString> movie;
    // The callback is the sign that the process may end. It is handed the path of the finished
    // movie, or nothing when there was none to keep.
    coordinator->finishForExit([&](const std::optional<QString>& finished) {
      done = true;
      movie = finished;
    });
    if (c.finished) {
      EXPECT_FALSE(done) << "the movie is still being finished";
      made[0]->holdStop = false;
      waitFor([&] { return done; });
      // One stop in both cases, also where the person had asked for it before the exit did.
      EXPECT_EQ(made[0]->stops, 1);
      EXPECT_EQ(made[0]->cancels, 0) << "the movie is kept";
      EXPECT_EQ(movie, made[0]->output()) << "and handed on for the next launch";
      EXPECT_EQ(events("recording.finished").size(), 1u);
    } else {
      // A cancelled countdown sleeps on until its second is over: the process may end only once
      // that task has returned, or its frame is never freed.
      waitFor([&] { return done; });
      EXPECT_EQ(sleeping, 0) << "the end was answered with the countdown's task still waiting";
      EXPECT_EQ(movie, std::nullopt);
      EXPECT_TRUE(made.empty());
    }
    // Holds in all four cases once the callback has run, whatever the coordinator was doing when
    // the exit came.
    EXPECT_FALSE(coordinator->isBusy());
    EXPECT_TRUE(opened.empty()) << "no window is left to show it";
  }
}

TEST_F(CaptureCoordinatorTest, FailuresShowTheirSentenceAndNoteWhereTheyHappened) {
  struct Case {
    const char* name;
    // Which step fails. A factory that throws and a recorder whose start throws look the same from
    // outside: same operation, stage and sentence.
    bool factory, start, stop;
    const char* operation;
    const char* stage;
    QString sentence;
    std::int64_t code;
  };
  const std::vector<Case> cases = {
      {"factory", true, false, false, "capture.start", "start", CaptureError::noDisplay().description(), 1},
      {"start", false, true, false, "capture.start", "start", CaptureError::noDisplay().description(), 1},
      {"stop", false, false, true, "capture.stop", "stop",
       CaptureError::failed(QStringLiteral("The disk went away.")).description(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must empty the noted failures as well as the events: the list compared below holds one
    // failure in each case.
    sink->clearDelivered();
    log.clear();
    failFactory = c.factory;
    failStart = c.start;
    failStop = c.stop;
    auto coordinator = make(false);
    coordinator->recordArea(0, QRectF(0, 0, 10, 10));
    if (c.stop) {
      waitFor([&] { return in<Coordinator::Recording>(*coordinator); });
      coordinator->stop(QStringLiteral("menu"));
    }
    waitFor([&] { return in<Coordinator::Failed>(*coordinator); });
    EXPECT_TRUE(is(*coordinator, Coordinator::Failed{c.sentence}));
    EXPECT_EQ(text(events("recording.failed").at(0), "stage"), c.stage);
    EXPECT_EQ(sink->failures(),
              (std::vector<ZoetraEventSink::Failure>{{c.operation, "CaptureError", c.code}}));
    EXPECT_TRUE(opened.empty());
    // Shows how far the recording had come: a failed start has just the panel to take down, a
    // failed stop also the clicks and then the controls, which go last.
    EXPECT_EQ(log.back(), c.stop ? "-controls" : "-hud");
  }
}

TEST_F(CaptureCoordinatorTest, TheFirstRecordingMilestoneIsReachedOnceOverTwoRecordings) {
  auto coordinator = make(false);
  // The same coordinator records twice, so this also shows that a finished recording leaves it
  // ready for another.
  for (int run = 0; run < 2; ++run) {
    startRecording(*coordinator);
    coordinator->stop(QStringLiteral("menu"));
    waitFor([&] { return in<Coordinator::Idle>(*coordinator); });
  }
  EXPECT_EQ(events("recording.finished").size(), 2u);
  // Two recordings finished but the milestone counts once: it marks the first.
  EXPECT_EQ(events("milestone.reached").size(), 1u);
  EXPECT_EQ(opened.size(), 2u);
  const std::vector<std::string> one = {"hud", "clicks", "controls", "-clicks", "-hud", "-controls"};
  // The second run must repeat the first exactly: nothing stays installed from one recording to
  // the next and nothing is removed twice.
  std::vector<std::string> two = one;
  two.insert(two.end(), one.begin(), one.end());
  EXPECT_EQ(log, two);
}

TEST_F(CaptureCoordinatorTest, SettingsAreSavedOnEveryChangeAndNotedPerFieldThrottled) {
  auto coordinator = make(false);
  const auto change = [&](const std::function<void(CaptureSettings&)>& edit) {
    CaptureSettings settings = coordinator->settings();
    edit(settings);
    coordinator->setSettings(settings);
    // Looks at the store after each change, so a change too soon to be noted is still known to be
    // saved.
    EXPECT_EQ(store->value(CaptureSettings::key), settings.toJson());
  };
  const auto noted = [&] {
    std::vector<std::pair<QString, QString>> found;
    for (const ZoetraEvent& event : events("setting.changed")) {
      EXPECT_EQ(text(event, "from"), "capture");
      found.emplace_back(text(event, "setting"), text(event, "value"));
    }
    return found;
  };
  change([](CaptureSettings& s) { s.fps = 24; });
  // Half a second after the change to 24 the one to 60 is saved but not noted, so "24" stands
  // alone.
  clock += 500ms;
  change([](CaptureSettings& s) { s.fps = 60; });
  EXPECT_EQ(noted(), (std::vector<std::pair<QString, QString>>{{"capture_fps", "24"}}));
  sink->clearDelivered();
  clock += 2s;
  // Two fields in one change give two events, in an order of their own: the countdown comes first
  // although the mirror is edited first.
  change([](CaptureSettings& s) {
    // Flipped and not set, so that both differ from the stored values whatever those are; the
    // expected words are read back from the store.
    s.mirrorCamera = !s.mirrorCamera;
    s.countdown = !s.countdown;
  });
  // The clock hasn't moved since the last change, yet this is noted: the limit applies to each
  // field by itself. The camera's id stays out of the event, which says just "changed".
  change([](CaptureSettings& s) { s.cameraID = QStringLiteral("usb-0000:00:14.0-1"); });
  // A length is noted as a bucket: 45 s falls into "30_60s".
  change([](CaptureSettings& s) { s.maxDuration = 45; });
  const auto now = CaptureSettings::load(*store);
  EXPECT_EQ(noted(),
            (std::vector<std::pair<QString, QString>>{{"capture_countdown", now.countdown ? "on" : "off"},
                                                      {"capture_mirror", now.mirrorCamera ? "on" : "off"},
                                                      {"capture_camera", "changed"},
                                                      {"capture_stop_after", "30_60s"}}));
}

TEST_F(CaptureCoordinatorTest, CameraPermissionIsDeniedOnlyWhenEveryNodeRefusesUs) {
  using Permission = Coordinator::Permission;
  struct Case {
    const char* name;
    // The error number that opening the node gives, or 0 when it opens. EBUSY isn't a matter of
    // permission, so a busy camera counts as granted.
    std::vector<int> openResults;  // one per /dev/video node
    Permission expected;
  };
  const std::vector<Case> cases = {
      {"no node", {}, Permission::granted},
      {"EACCES on all", {EACCES, EACCES}, Permission::denied},
      {"EACCES and EPERM", {EACCES, EPERM}, Permission::denied},
      {"one opens", {EACCES, 0}, Permission::granted},
      {"one busy", {EACCES, EBUSY}, Permission::granted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Coordinator::Seams s = seams();
    std::vector<QString> tried;
    // The two functions stand in for listing the nodes and for trying to open one, so no real
    // device is touched.
    s.permissions = CapturePermissions::x11(
        [&] {
          QStringList nodes;
          for (std::size_t i = 0; i < c.openResults.size(); ++i)
            nodes.push_back(QStringLiteral("/dev/video%1").arg(i));
          return nodes;
        },
        [&](const QString& node) {
          tried.push_back(node);
          // "/dev/video" is 10 characters long, so mid(10) leaves the number: "/dev/video1" gives
          // 1, the second result.
          return c.openResults.at(node.mid(10).toUInt());
        });
    Coordinator coordinator(s);
    EXPECT_EQ(coordinator.cameraPermission(), c.expected);
    bool granted = false;
    // The coordinator and the answer are the case's own and outlive the request.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
    [](Coordinator& co, bool& out) -> QCoro::Task<> { out = co_await co.requestCameraPermission(); }(
                                       coordinator, granted);
    // Read without a turn of the event loop, so the request must have run to its end inside the
    // call.
    EXPECT_EQ(granted, c.expected == Permission::granted);
    // Where there are nodes, at least one must have been tried; without this an answer given
    // blindly would pass. With no nodes there is nothing to try.
    EXPECT_FALSE(tried.empty() && !c.openResults.empty());
  }
}

TEST_F(CaptureCoordinatorTest, AskingForScreenAccessIsRememberedAndGranted) {
  Coordinator coordinator(seams());
  EXPECT_EQ(coordinator.screenPermission(), Coordinator::Permission::granted);
  // Reading the permission leaves no trace; the request below is what gets remembered.
  EXPECT_FALSE(store->boolean(QStringLiteral("askedScreenCapture")).has_value());
  EXPECT_TRUE(coordinator.requestScreenPermission());
  EXPECT_EQ(store->boolean(QStringLiteral("askedScreenCapture")), true);
}

// Adds two synthetic cameras to the fixture. Camera recordings go through the real CameraRecorder
// and not through FakeRecorder, so they write real files.
class CaptureCoordinatorCameraTest : public CaptureCoordinatorTest {
 protected:
  void SetUp() override {
    CaptureCoordinatorTest::SetUp();
    CameraDevice a{QStringLiteral("cam-a"), QStringLiteral("Camera A"), QSize(640, 360)};
    CameraDevice b{QStringLiteral("cam-b"), QStringLiteral("Camera B"), QSize(640, 360)};
    devices = {a, b};
    CameraRecorder::setProvider(
        std::make_shared<SyntheticCameraProvider>(std::vector<SyntheticCameraProvider::Camera>{
            {a, CameraSourceSynthetic::Mode::normal}, {b, CameraSourceSynthetic::Mode::normal}}));
  }
  // The provider is shared by the whole process, so it must be taken away again or later tests
  // would find these cameras.
  void TearDown() override { CameraRecorder::setProvider(nullptr); }
  std::vector<CameraDevice> devices;
};

TEST_F(CaptureCoordinatorCameraTest, ThePreviewIsReplacedOnlyByAnotherDeviceWhenFree) {
  auto coordinator = make(false);
  coordinator->previewCamera(devices[0]);
  CameraRecorder* first = coordinator->camera();
  ASSERT_NE(first, nullptr);
  // The same device again must keep the same recorder, not start the preview anew; the pointer
  // shows it.
  coordinator->previewCamera(devices[0]);
  EXPECT_EQ(coordinator->camera(), first);
  coordinator->previewCamera(devices[1]);
  ASSERT_NE(coordinator->camera(), nullptr);
  // Compared by the device's id: the address of a new recorder could happen to be that of the one
  // just freed.
  EXPECT_EQ(coordinator->camera()->device().uniqueID, "cam-b");

  CameraRecorder* second = coordinator->camera();
  startRecording(*coordinator);
  // An area is being recorded, not the camera, but the coordinator is busy and that is enough to
  // refuse another preview.
  coordinator->previewCamera(devices[0]);
  EXPECT_EQ(coordinator->camera(), second);
  coordinator->cancel();
  coordinator->releaseCamera();
  EXPECT_EQ(coordinator->camera(), nullptr);
}

TEST_F(CaptureCoordinatorCameraTest, ACameraRecordingReleasesTheCameraWhenItEndsOrIsRefused) {
  auto coordinator = make(false);
  coordinator->recordCamera(devices[0]);
  // Claimed as soon as recordCamera() returns, before the camera has delivered anything.
  EXPECT_TRUE(coordinator->cameraClaimed());
  // Waits for either end, so a camera that fails is reported by the next line at once and not
  // after the full 20 s.
  waitFor([&] { return in<Coordinator::Recording>(*coordinator) || in<Coordinator::Failed>(*coordinator); });
  ASSERT_TRUE(in<Coordinator::Recording>(*coordinator));
  EXPECT_EQ(coordinator->recordingCamera(), coordinator->camera());
  // Clicks belong to the screen, so a camera recording doesn't watch for them.
  EXPECT_EQ(std::find(log.begin(), log.end(), "clicks"), log.end());
  coordinator->stop(QStringLiteral("menu"));
  waitFor([&] { return !coordinator->isBusy(); });
  ASSERT_TRUE(in<Coordinator::Idle>(*coordinator));
  EXPECT_EQ(coordinator->camera(), nullptr);
  EXPECT_FALSE(coordinator->cameraClaimed());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].startsWith(dir.filePath(QStringLiteral("Camera Recording "))));
  EXPECT_TRUE(QFile::exists(opened[0]));

  // A refusal comes after the request has named a camera: it must be neither kept nor left
  // claimed, or the preview would be blocked by a recording that never was.
  freeBytes = kGiB - 1;
  coordinator->recordCamera(devices[1]);
  EXPECT_TRUE(in<Coordinator::Failed>(*coordinator));
  EXPECT_EQ(coordinator->camera(), nullptr);
  EXPECT_FALSE(coordinator->cameraClaimed());
}

TEST_F(CaptureCoordinatorTest, ARealTimeCountdownTakesAtLeastThreeSeconds) {
  Coordinator::Seams real = seams();
  // With both functions null the coordinator uses its real clock and real timers; the recorder and
  // the other surroundings stay fake.
  real.now = nullptr;
  real.sleep = nullptr;
  CaptureSettings settings;
  settings.countdown = true;
  settings.save(*store);
  Coordinator coordinator(real);
  QElapsedTimer elapsed;
  // Started before the request, so the whole countdown lies within the measured time.
  elapsed.start();
  coordinator.recordArea(0, QRectF(0, 0, 10, 10));
  waitFor([&] { return in<Coordinator::Recording>(coordinator); });
  // Each of the three seconds is shown for a whole second: none ends early.
  EXPECT_GE(elapsed.elapsed(), 3000);
  coordinator.cancel();
}

}  // namespace
}  // namespace zoetra
