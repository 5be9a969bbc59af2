// Tests of the SDK side: the SDK folder rule, the start-up, forwarding, the update relay, the sharing
// switch's race between flush and timeout, the automatic-update switch, the defaults adapter, the
// main-thread executor's timers and the feedback window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "Base/DefaultsStore.h"
#include "Base/ZoetraPaths.h"
#include "Beaconry/FeedbackWindow.h"
#include "Beaconry/QtMainExecutor.h"
#include "Beaconry/SdkDefaults.h"
#include "Beaconry/SdkSession.h"
#include "Beaconry/ZoetraBeaconry.h"
#include "Beaconry/ZoetraDataControls.h"
#include "Beaconry/ZoetraFailure.h"
#include "Beaconry/ZoetraFeedbackView.h"
#include "Beaconry/ZoetraMorePanel.h"
#include "Beaconry/ZoetraSurveyCard.h"
#include "FakeFeedbackModel.h"
#include "Integration/ZoetraIntegration.h"

namespace zoetra {
namespace {

using namespace std::chrono_literals;
namespace hooks = ZoetraIntegration;

// Records every call with the thread it came on; the flush ends only when the test says so.
class RecordingSession final : public BeaconrySession {
 public:
  // The arguments of one capture() call, kept whole so that a test can check the category and the
  // rate as well as the name.
  struct Capture {
    std::string name;
    Properties properties;
    beaconry::EventCategory category;
    double sampleRate;
  };
  // The error and the properties sent beside it, kept apart so that a test can tell what went into
  // the description from what became a property.
  struct Error {
    beaconry::CapturedError error;
    Properties properties;
  };

  // Must be changed before the integration starts if the start is to see it, as in
  // UnconfiguredKeepsEventsInTheSinkOnly.
  bool configured = true;
  // What preferences() answers at any moment. Tests also assign it directly, which leaves no
  // "setPreferences" in `calls`, so counting that word counts just the changes that came through
  // setPreferences().
  beaconry::CollectionPreferences prefs = ZoetraBeaconry::defaultPreferences();
  // The order of start, markReady, flush and setPreferences in one list. Captures, errors, screens
  // and durable events have lists of their own and leave no trace here, nor does stop.
  std::vector<std::string> calls;
  std::vector<Capture> captures;
  std::vector<Error> errors;
  std::vector<std::string> screens;
  std::vector<beaconry::NativeEvent> durable;
  // Handed to the completion of each durable record as it stands; null means the record succeeded.
  std::exception_ptr durableFailure;
  // One entry for each capture and each captured error; screens and durable records add none.
  std::vector<std::thread::id> threads;
  // The completion of the flush under way, held until endFlush(). It has room for one: a second
  // flush before that replaces the first one's completion.
  std::function<void()> pendingFlush;
  int flushCancels = 0;

  void start() override { calls.push_back("start"); }
  bool isConfigured() const override { return configured; }
  beaconry::CollectionPreferences preferences() const override { return prefs; }
  void setPreferences(const beaconry::CollectionPreferences& p) override {
    calls.push_back("setPreferences");
    prefs = p;
  }
  void capture(const std::string& name, Properties properties, beaconry::EventCategory category,
               double sampleRate) override {
    threads.push_back(std::this_thread::get_id());
    captures.push_back({name, std::move(properties), category, sampleRate});
  }
  void captureError(const beaconry::CapturedError& error, Properties properties) override {
    threads.push_back(std::this_thread::get_id());
    errors.push_back({error, std::move(properties)});
  }
  void screen(const std::string& name) override { screens.push_back(name); }
  void markReady(const std::string& stage) override { calls.push_back("markReady:" + stage); }
  // Completes before it returns, so a test can look at the outcome right after the relay call
  // without draining the executor.
  void recordDurably(const beaconry::NativeEvent& event,
                     std::function<void(std::exception_ptr)> done) override {
    durable.push_back(event);
    done(durableFailure);
  }
  // Keeps the completion instead of calling it, which leaves the test to choose whether the flush
  // or the time limit comes first. The returned canceller just counts; it holds `this`, so it must
  // not be called after the session is gone.
  std::function<void()> flushCollection(std::function<void()> done) override {
    calls.push_back("flush");
    pendingFlush = std::move(done);
    // A cancelled flush still returns, a little later.
    return [this] { ++flushCancels; };
  }
  void stop(std::function<void()> done) override { done(); }

  // The member is emptied before the completion runs. A completion that starts another flush
  // therefore keeps its new entry, and a second endFlush() without a new flush does nothing.
  void endFlush() {
    auto done = std::exchange(pendingFlush, {});
    if (done) done();
  }
};

// Controller and updater in one object, which does nothing: start() reports success through an
// empty error code and a check for updates is never possible. It lets an UpdateSession be built
// without a real updater behind it.
class NoController final : public beaconry::UpdaterController, beaconry::Updater {
 public:
  beaconry::Updater& updater() override { return *this; }
  void checkForUpdates() override {}
  void setAutomaticallyChecksForUpdates(bool) override {}
  void setAutomaticallyDownloadsUpdates(bool) override {}
  void setSendsSystemProfile(bool) override {}
  std::error_code start() override { return {}; }
  bool canCheckForUpdates() const override { return false; }
  void resetUpdateCycleAfterShortDelay() override {}
};

// The integration with everything around it replaced by objects the test drives by hand. The order
// of the members matters, since they are built from top to bottom and destroyed in reverse: the
// folder comes before the store whose file lies in it, the clock before the executor that holds
// its address, and the integration last, so that it goes before the session, model, updates and
// sink it was made from.
struct Rig {
  QTemporaryDir dir;
  std::shared_ptr<DefaultsStore> store = std::make_shared<DefaultsStore>(dir.filePath("defaults.json"));
  beaconry::ManualClock clock;
  beaconry::ManualExecutor executor{&clock};
  beaconry::MemoryDefaultsStore sdkDefaults;
  beaconry::UpdateSession updates{std::nullopt, sdkDefaults, executor, [](beaconry::UpdaterDelegate&) {
                                    return std::make_unique<NoController>();
                                  }};
  Environment environment;
  std::unique_ptr<ZoetraEventSink> sink;
  RecordingSession session;
  FakeFeedbackModel model;
  std::unique_ptr<BeaconryIntegration> integration;

  // The hooks belong to the process and not to a rig, so what an earlier test left in them is
  // cleared first. The sink and the integration are made in the body, after that reset, and from
  // the member `environment`, because `env` has been moved from by then.
  explicit Rig(Environment env = {}) : environment(std::move(env)) {
    hooks::resetToDefaults();
    sink = std::make_unique<ZoetraEventSink>(environment, store);
    integration = std::make_unique<BeaconryIntegration>(session, model, updates, *sink, executor);
  }
  // The body of a destructor runs before the members go, so the hooks are emptied while the
  // integration they call into still exists.
  ~Rig() { hooks::resetToDefaults(); }
  // Passes false as the second argument; AnAutomationRunOnlyAdoptsMilestones needs true and calls
  // the integration itself.
  void start() { integration->start(environment, false); }
};

// The order of the rule: an absolute data root wins, then an absolute maker home, then the folder
// below the person's home. The second value of the result is true just for that last one. An empty
// variable counts as not set.
TEST(SdkFolder, FromTheDataRootOrTheModelStore) {
  const std::filesystem::path home = "/home/person";
  struct Case {
    const char* what;
    Environment environment;
    SdkFolder expected;
  };
  // The two relative cases end differently. A data root of "data" is passed over and the folder
  // below /home/person is used, while a maker home of "v" gives no folder at all, unless an
  // absolute data root such as "/d" has already decided the matter.
  const Case cases[] = {
      {"absolute data root", {{"ZOETRA_DATA_ROOT", "/data/z"}}, {"/data/z/beaconry", false}},
      {"relative data root",
       {{"ZOETRA_DATA_ROOT", "data"}},
       {"/home/person/.virovadivirur/zoetra/beaconry", true}},
      {"empty data root", {{"ZOETRA_DATA_ROOT", ""}}, {"/home/person/.virovadivirur/zoetra/beaconry", true}},
      {"nothing set", {}, {"/home/person/.virovadivirur/zoetra/beaconry", true}},
      {"absolute maker home", {{"VIROVADIVIRUR_HOME", "/shared/v"}}, {"/shared/v/zoetra/beaconry", false}},
      {"empty maker home",
       {{"VIROVADIVIRUR_HOME", ""}},
       {"/home/person/.virovadivirur/zoetra/beaconry", true}},
      {"relative maker home", {{"VIROVADIVIRUR_HOME", "v"}}, {std::nullopt, false}},
      {"data root wins over a relative home",
       {{"ZOETRA_DATA_ROOT", "/d"}, {"VIROVADIVIRUR_HOME", "v"}},
       {"/d/beaconry", false}},
  };
  for (const Case& c : cases) EXPECT_EQ(ZoetraBeaconry::sdkFolder(c.environment, home), c.expected) << c.what;
}

// ZOETRA_OPEN without ZOETRA_BEACONRY: the session is not even started, and the restart
// preparation and the checked hooks stay empty. The next test has the same ZOETRA_OPEN but adds
// ZOETRA_BEACONRY=1, and there everything starts.
TEST(BeaconryStart, AnAutomationRunOnlyAdoptsMilestones) {
  Rig rig(Environment{{"ZOETRA_OPEN", "/tmp/a.gif"}});
  rig.integration->start(rig.environment, true);
  EXPECT_TRUE(rig.session.calls.empty());
  EXPECT_FALSE(rig.updates.prepareForRestart);
  EXPECT_FALSE(hooks::showFeedback());
  EXPECT_FALSE(hooks::setSharing());
  // Adopted: the first milestone of an installation already in use is not reported.
  rig.sink->reach(ZoetraEvent::Milestone::firstExport);
  EXPECT_TRUE(rig.sink->delivered().empty());
}

TEST(BeaconryStart, WithConsentEverythingStartsInOrder) {
  Rig rig({{"ZOETRA_OPEN", "/tmp/a.gif"}, {"ZOETRA_BEACONRY", "1"}, {"ZOETRA_FEEDBACK_WINDOW", "1"}});
  // Set before the start, and with usage and diagnostics different, so that a mix-up of the two
  // would show in the hooks below.
  rig.session.prefs = {.usage = false, .diagnostics = true, .automaticUpdates = false, .hasChosen = true};
  rig.start();
  EXPECT_EQ(rig.session.calls, (std::vector<std::string>{"start", "markReady:window_shown"}));
  EXPECT_TRUE(rig.updates.prepareForRestart);
  EXPECT_TRUE(hooks::isConfigured());
  // The automatic-update preference, false here, is not among these three values; it has its own
  // hook, checked next.
  EXPECT_EQ(hooks::sharing(), (hooks::Sharing{false, true, true}));
  EXPECT_FALSE(hooks::automaticUpdates());
  // The conversion to bool asks whether a hook is filled without running it, so no window opens
  // and no update check begins here.
  for (bool filled : {bool(hooks::showFeedback()), bool(hooks::checkForUpdates()), bool(hooks::setSharing()),
                      bool(hooks::setAutomaticUpdates())}) {
    EXPECT_TRUE(filled);
  }
  // The views the hooks build show the process's model.
  ASSERT_TRUE(hooks::dataControls());
  // The first call fetches the hook and the second runs it. The widget that comes back has no
  // other owner here, so the unique_ptr deletes it.
  std::unique_ptr<QWidget> controls(hooks::dataControls()());
  EXPECT_NE(qobject_cast<ZoetraDataControls*>(controls.get()), nullptr);
  ASSERT_TRUE(hooks::surveyCard());
  std::unique_ptr<QWidget> card(hooks::surveyCard()());
  EXPECT_NE(qobject_cast<ZoetraSurveyCard*>(card.get()), nullptr);
  ASSERT_TRUE(hooks::morePanel());
  // The model needs its promotions before the panel is shown, because showing it is what makes the
  // single fetch counted below.
  rig.model.promos = beaconry::PromoPanel{"p", "More", "", "", {}};
  std::unique_ptr<QWidget> promotions(hooks::morePanel()());
  ASSERT_NE(qobject_cast<ZoetraMorePanel*>(promotions.get()), nullptr);
  promotions->show();
  EXPECT_EQ(rig.model.promoFetches, 1);
  EXPECT_TRUE(qobject_cast<ZoetraMorePanel*>(promotions.get())->panel());
  hooks::screen()("editor");
  EXPECT_EQ(rig.session.screens, (std::vector<std::string>{"editor"}));
  // The feedback window opens after start returned, once.
  EXPECT_EQ(rig.integration->window(), nullptr);
  // The manual executor runs posted work when it is drained and not before. The null window just
  // above and the visible one below together prove that the opening was posted and did not happen
  // inside start().
  rig.executor.drain();
  ASSERT_NE(rig.integration->window(), nullptr);
  EXPECT_TRUE(rig.integration->window()->isVisible());
  EXPECT_NE(rig.integration->window()->findChild<ZoetraFeedbackView*>(), nullptr);
  EXPECT_EQ(rig.model.retries.size(), 1u) << "the form retries pending reports when it shows";
  bool prepared = false;
  // `prepared` stays false if the callback brings a failure and also if it has not come by the
  // time the call returns, so one check covers both.
  rig.updates.prepareForRestart([&](std::exception_ptr failure) { prepared = !failure; });
  EXPECT_TRUE(prepared);
}

// The value is compared as it is, without trimming or reading it as a truth value: " 1" with its
// space and "true" open nothing, while "1" does in the test above. The drain is needed because the
// window would open from posted work; without it the check would pass for every value.
TEST(BeaconryStart, FeedbackWindowOnlyForExactlyOne) {
  for (const char* value : {"0", "true", " 1", ""}) {
    Rig rig(Environment{{"ZOETRA_FEEDBACK_WINDOW", value}});
    rig.start();
    rig.executor.drain();
    EXPECT_EQ(rig.integration->window(), nullptr) << value;
  }
}

// Without a configured session the hooks are still filled and the sink still takes events, but
// nothing is handed on. The drain comes before the checks so that a forwarding that was merely
// posted would be caught too.
TEST(BeaconryStart, UnconfiguredKeepsEventsInTheSinkOnly) {
  Rig rig;
  rig.session.configured = false;
  rig.start();
  EXPECT_FALSE(hooks::isConfigured());
  EXPECT_TRUE(hooks::setSharing());
  rig.sink->note(ZoetraEvent::searchUsed("palette"));
  rig.sink->noteFailure("export", "io", 5);
  rig.executor.drain();
  // One event and one failure were noted; the failure does not count among the delivered events.
  EXPECT_EQ(rig.sink->delivered().size(), 1u);
  EXPECT_TRUE(rig.session.captures.empty());
  EXPECT_TRUE(rig.session.errors.empty());
}

// Notes made on the main thread reach the session at once: the four captures are there without a
// drain. Numbers and truth values keep their type, so step 2 arrives as a 64-bit integer and not
// as the text "2".
TEST(BeaconryForwarding, EventsCarryTheirRateAndTypedProperties) {
  Rig rig;
  rig.start();
  rig.sink->note(ZoetraEvent::searchUsed("palette"));
  rig.sink->note(ZoetraEvent::selectionChanged("clip", "click", 3));
  rig.sink->note(ZoetraEvent::onboardingStep(2, "next"));
  rig.sink->note(ZoetraEvent::sharingChanged(false, true, "settings"));
  ASSERT_EQ(rig.session.captures.size(), 4u);
  EXPECT_EQ(rig.session.captures[2].properties.at("step"), beaconry::BeaconryValue(std::int64_t{2}));
  EXPECT_EQ(rig.session.captures[3].properties.at("usage"), beaconry::BeaconryValue(false));
  EXPECT_EQ(rig.session.captures[0].sampleRate, 1.0);
  EXPECT_EQ(rig.session.captures[1].name, "selection.changed");
  // The rate travels along with the event. The one selection noted still gave its one capture, so
  // nothing is thinned out on the way to the session.
  EXPECT_EQ(rig.session.captures[1].sampleRate, 0.25);
  EXPECT_EQ(rig.session.captures[1].category, beaconry::EventCategory::usage);
  EXPECT_EQ(rig.session.captures[1].properties.size(), 3u);
  EXPECT_EQ(rig.session.captures[1].properties.at("target"), beaconry::BeaconryValue("clip"));
}

// The operation is cut from 100 to 64 characters and the domain from 300 to 128, both in the
// description and, for the operation, in its property. The code is passed on unchanged, negative
// or not.
TEST(BeaconryForwarding, FailuresAreCutToTheirLimits) {
  Rig rig;
  rig.start();
  const QString operation(100, QLatin1Char('o'));
  const QString domain(300, QLatin1Char('d'));
  rig.integration->forwardFailure(operation, domain, -7);
  ASSERT_EQ(rig.session.errors.size(), 1u);
  const auto& error = rig.session.errors[0];
  // The failure's own domain appears in the description alone; the error itself is filed under the
  // application's identifier.
  EXPECT_EQ(error.error.domain, ZoetraPaths::bundleIdentifier);
  EXPECT_EQ(error.error.code, -7);
  EXPECT_EQ(error.error.description, std::string(64, 'o') + " failed (" + std::string(128, 'd') + " -7)");
  EXPECT_EQ(error.properties.at("operation"), beaconry::BeaconryValue(std::string(64, 'o')));
  EXPECT_EQ(error.properties.size(), 1u);
}

// Four threads note 50 failures each. The session must see all 200 on the main thread, and those
// of one thread in the order they were noted; how the threads interleave is left open.
TEST(BeaconryForwarding, OtherThreadsReachTheSessionOnTheMainThreadInOrder) {
  Rig rig;
  rig.start();
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The thread's number goes in as the domain and the running number as the code, which lets
      // the check below sort the errors by thread.
      for (int i = 0; i < kEach; ++i) rig.sink->noteFailure(QStringLiteral("export"), QString::number(t), i);
    });
  }
  // All threads have ended before the first check, so an empty list there means that the work is
  // waiting in the executor and not that it has yet to be noted.
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(rig.session.errors.empty());  // nothing ran on the callers' threads
  rig.executor.drain();
  ASSERT_EQ(rig.session.errors.size(), std::size_t{kThreads * kEach});
  std::vector<std::int64_t> next(kThreads, 0);
  for (const auto& error : rig.session.errors) {
    // A description such as "export failed (2 17)" is read from just after the bracket; stoi takes
    // the 2 and stops at the space. The code 17 must then equal next[2], which counts up by one
    // with each error of that thread.
    const int t = std::stoi(error.error.description.substr(error.error.description.find('(') + 1));
    EXPECT_EQ(error.error.code, next[t]++) << "thread " << t;
  }
  for (auto id : rig.session.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

// Each outcome must give exactly one durable record with its own stage and the same attempt and
// build. The relay's callback reports what became of that record.
TEST(BeaconryRelay, EveryOutcomeBecomesItsStageAndFailuresGoBack) {
  using Outcome = beaconry::UpdateObservation::Outcome;
  using Stage = beaconry::UpdateStage;
  Rig rig;
  const std::pair<Outcome, Stage> table[] = {{Outcome::available, Stage::available},
                                             {Outcome::downloaded, Stage::downloaded},
                                             {Outcome::installRequested, Stage::installRequested},
                                             {Outcome::installed, Stage::installed},
                                             {Outcome::failed, Stage::failed},
                                             {Outcome::deferred, Stage::deferred}};
  const beaconry::Uuid attempt = beaconry::Uuid::random();
  for (const auto& [outcome, stage] : table) {
    // Emptied in each round so that the size of 1 below speaks of this outcome alone.
    rig.session.durable.clear();
    bool succeeded = false;
    rig.integration->relay({attempt, "412", outcome}, [&](std::exception_ptr f) { succeeded = !f; });
    EXPECT_TRUE(succeeded);
    ASSERT_EQ(rig.session.durable.size(), 1u);
    const auto* observed =
        std::get_if<beaconry::NativeEvent::UpdateObserved>(&rig.session.durable[0].value());
    ASSERT_NE(observed, nullptr);
    EXPECT_EQ(observed->attemptId, attempt);
    EXPECT_EQ(observed->targetBuild, "412");
    EXPECT_EQ(observed->stage, stage);
  }
  // From here each record fails, and the relay has to pass the failure to its caller instead of
  // swallowing it.
  rig.session.durableFailure = std::make_exception_ptr(std::runtime_error("disk"));
  std::exception_ptr failure;
  rig.integration->relay({attempt, "412", Outcome::installed}, [&](std::exception_ptr f) { failure = f; });
  EXPECT_TRUE(failure);
}

// Started on construction, so preferences a test assigns afterwards are ones the integration did
// not see at its start.
struct SharingRig : Rig {
  SharingRig() { start(); }
  std::vector<ZoetraEvent> noted() const { return sink->delivered(); }
};

// A category turned off is first announced with "sharing.changed", then the flush runs, and the
// session's preferences change when it has ended. The announcement has to go out while usage is
// still on in the session.
TEST(SharingSwitch, TurningOffWaitsForTheFlush) {
  SharingRig rig;
  rig.integration->saveSharing(false, true, "settings");
  ASSERT_EQ(rig.session.captures.size(), 1u);
  EXPECT_EQ(rig.session.captures[0].name, "sharing.changed");
  EXPECT_EQ(std::get<bool>(rig.sink->delivered().back().properties().at("usage")), false);
  // The hook already answers with the choice just made, though the session's preferences still
  // hold the old one, so a view that asks during the flush shows what the person picked.
  EXPECT_EQ(hooks::sharing(), (hooks::Sharing{false, true, true}));
  EXPECT_TRUE(rig.session.prefs.usage);  // not yet
  rig.clock.advance(0s);
  // One second short of the limit of 10 s at which the next test sees the flush cancelled.
  rig.executor.advance(9s);
  EXPECT_TRUE(rig.session.prefs.usage);
  rig.session.endFlush();
  EXPECT_FALSE(rig.session.prefs.usage);
  EXPECT_TRUE(rig.session.prefs.diagnostics);
  EXPECT_EQ(rig.session.flushCancels, 0);
  // 9 s and 2 s make 11 s, past the limit. A timer still alive would act now and could apply the
  // preferences a second time, which the count below would show.
  rig.executor.advance(2s);  // the cancelled timer applies nothing more
  EXPECT_EQ(std::count(rig.session.calls.begin(), rig.session.calls.end(), "setPreferences"), 1);
}

// Reaching the limit does not apply the choice by itself. The canceller is called once, and
// diagnostics stays on until the flush has come back, so the preferences never change under a
// flush still at work.
TEST(SharingSwitch, TimeoutCancelsTheFlushAndAppliesOnceItReturned) {
  SharingRig rig;
  rig.integration->saveSharing(true, false, "settings");
  rig.executor.advance(10s);
  EXPECT_EQ(rig.session.flushCancels, 1);
  EXPECT_TRUE(rig.session.prefs.diagnostics);  // the cancelled flush has not returned yet
  rig.session.endFlush();
  EXPECT_FALSE(rig.session.prefs.diagnostics);
}

// Nothing is turned off, so there is nothing to wait for: the preferences are right as soon as
// saveSharing returns, with no flush ended and no time passed. `hasChosen` goes from false to
// true, and the automatic-update preference keeps its value.
TEST(SharingSwitch, TurningOnAppliesAtOnceWithAChoice) {
  SharingRig rig;
  rig.session.prefs = {.usage = false, .diagnostics = false, .automaticUpdates = true, .hasChosen = false};
  rig.integration->saveSharing(true, false, "onboarding");
  EXPECT_EQ(rig.session.prefs, (beaconry::CollectionPreferences{true, false, true, true}));
  EXPECT_EQ(hooks::sharing(), (hooks::Sharing{true, false, true}));
}

// The first request waits for its flush; the second turns usage back on and is applied at once.
// When the first flush then ends, its request is no longer the newest and must be dropped, or
// usage would go off against the person's last word.
TEST(SharingSwitch, OnlyTheNewestRequestIsApplied) {
  SharingRig rig;
  rig.integration->saveSharing(false, true, "settings");
  rig.integration->saveSharing(true, true, "settings");
  EXPECT_EQ(rig.integration->sharingRequest(), 2);
  EXPECT_TRUE(rig.session.prefs.usage);
  rig.session.endFlush();
  // The first request's time limit passes as well, so neither of its two ways to finish can apply
  // it late.
  rig.executor.advance(10s);
  EXPECT_TRUE(rig.session.prefs.usage);
  EXPECT_EQ(std::count(rig.session.calls.begin(), rig.session.calls.end(), "setPreferences"), 1);
  EXPECT_EQ(hooks::sharing(), (hooks::Sharing{true, true, true}));
}

// During the flush the session's own preferences still allow usage, so the integration itself must
// hold events back by the choice just made. Screens are held back with usage, while failures
// follow diagnostics and still go through.
TEST(SharingSwitch, NothingOfACategoryTurnedOffLeavesDuringTheFlush) {
  SharingRig rig;
  rig.integration->saveSharing(false, true, "settings");
  // Removes the "sharing.changed" that saveSharing sent, so that an empty list below means nothing
  // came after it.
  rig.session.captures.clear();
  rig.sink->note(ZoetraEvent::searchUsed("palette"));        // usage: the person just said no
  rig.sink->noteFailure(QStringLiteral("export"), "io", 1);  // diagnostics: still shared
  hooks::screen()("editor");
  EXPECT_TRUE(rig.session.captures.empty());
  EXPECT_TRUE(rig.session.screens.empty());
  EXPECT_EQ(rig.session.errors.size(), 1u);
  // Turning it back on before the flush ended lets events through again, "sharing.changed" first.
  rig.integration->saveSharing(true, true, "settings");
  rig.sink->note(ZoetraEvent::searchUsed("palette"));
  // Two captures: the announcement and the search noted after it. The search held back earlier is
  // not sent afterwards.
  ASSERT_EQ(rig.session.captures.size(), 2u);
  EXPECT_EQ(rig.session.captures[0].name, "sharing.changed");
}

TEST(AutomaticUpdatesSwitch, LeavesTheSharingChoiceAlone) {
  SharingRig rig;
  // Assigned after the start, so the switch has to work from the session's present preferences;
  // values remembered from the start would overwrite usage = false.
  rig.session.prefs = {.usage = false, .diagnostics = true, .automaticUpdates = false, .hasChosen = true};
  rig.integration->setAutomaticUpdates(true);
  EXPECT_EQ(rig.session.prefs, (beaconry::CollectionPreferences{false, true, true, true}));
  EXPECT_TRUE(rig.updates.automaticChecks());
  EXPECT_TRUE(hooks::automaticUpdates());
  EXPECT_EQ(hooks::sharing(), (hooks::Sharing{false, true, true}));
}

TEST(SdkDefaults, EveryKindReadsBackAsItself) {
  QTemporaryDir dir;
  const QString file = dir.filePath("standard.json");
  {
    // The inner block ends this adapter and its store before the file is read again, and the flush
    // inside it is what has to put the values on disk.
    SdkDefaults defaults(std::make_shared<DefaultsStore>(file));
    // The length is given because a string made from the literal alone would end at its leading
    // zero byte. The 11 bytes are the ten written ones and the literal's closing zero; the 0xff is
    // not valid UTF-8, so the bytes cannot be kept as plain JSON text.
    defaults.set("bytes", beaconry::DefaultsData(std::string("\0\xff{\"$data\"", 11)));
    // A key named "$data" must not make the dictionary read back as bytes.
    defaults.set("dictionary", beaconry::DefaultsDictionary{{"$data", "x"}, {"a", "b"}});
    defaults.set("numbers", beaconry::DefaultsNumbers{1.5, -2});
    defaults.setBoolean("flag", true);
    // Text in the shape of Base64 has to stay text; asking for it as data gives nothing, as
    // checked at the end.
    defaults.setText("text", "aGk=");
    EXPECT_TRUE(defaults.flush());
  }
  // A new store on the same path, so the values below come from the file and not from the first
  // store's memory.
  SdkDefaults reread(std::make_shared<DefaultsStore>(file));
  EXPECT_EQ(reread.data("bytes"), std::string("\0\xff{\"$data\"", 11));
  EXPECT_EQ(reread.dictionary("dictionary"), (beaconry::DefaultsDictionary{{"$data", "x"}, {"a", "b"}}));
  EXPECT_EQ(reread.numbers("numbers"), (beaconry::DefaultsNumbers{1.5, -2}));
  EXPECT_EQ(reread.boolean("flag"), true);
  EXPECT_EQ(reread.text("text"), "aGk=");
  // Another kind than the one asked for reads as absent.
  EXPECT_FALSE(reread.data("text"));
  EXPECT_FALSE(reread.text("bytes"));
  EXPECT_FALSE(reread.dictionary("bytes"));
}

TEST(SdkDefaults, AFlushThatCannotWriteSaysSo) {
  QTemporaryDir dir;
  // An ordinary file stands where the store would need a folder. That makes the write fail for any
  // user, whereas a folder without write permission would not stop an administrator.
  QFile blocker(dir.filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  SdkDefaults defaults(std::make_shared<DefaultsStore>(dir.filePath("blocker/standard.json")));
  defaults.setBoolean("flag", true);
  EXPECT_EQ(defaults.boolean("flag"), true);  // kept in memory
  EXPECT_FALSE(defaults.flush());
}

TEST(QtMainExecutor, RunsWorkInOrderAndTimersUnlessCancelled) {
  QtMainExecutor executor;
  std::vector<int> ran;
  // Posting from another thread is allowed. The join makes sure that 1 is in the queue before 2 is
  // posted; without it their order would be chance.
  std::thread other([&] { executor.post([&] { ran.push_back(1); }); });
  other.join();
  executor.post([&] { ran.push_back(2); });
  const auto kept = executor.postAfter(1ms, [&] { ran.push_back(3); });
  const auto cancelled = executor.postAfter(1ms, [&] { ran.push_back(99); });
  executor.cancel(cancelled);
  // Due well after the cancelled one: by the time it runs, the cancelled one would have too.
  executor.postAfter(30ms, [&] { ran.push_back(4); });
  EXPECT_TRUE(executor.isCurrent());
  // Waits by running the Qt event loop, and it is in there that the posted work and the timers
  // run, for up to 5 s.
  QTRY_COMPARE_WITH_TIMEOUT(ran.size(), std::size_t{4}, 5000);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
  executor.cancel(kept);  // spent: nothing happens
}

// The window is made once and then kept. Closing hides it, so the pointer taken at the first
// opening stays good, and the size and place the person gave it outlast the close.
TEST(FeedbackWindow, OneWindowHiddenOnCloseAndShownAgainWhereItWas) {
  Rig rig;
  rig.start();
  hooks::showFeedback()();
  FeedbackWindow* window = rig.integration->window();
  ASSERT_NE(window, nullptr);
  hooks::showFeedback()();
  EXPECT_EQ(rig.integration->window(), window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Send Feedback — Zoetra"));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->size(), QSize(520, 560));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Centred within the available area, which leaves out panels and docks, and not within the whole
  // screen.
  EXPECT_EQ(window->geometry().center(), screen.center());

  window->resize(100, 100);
  // The request for 100 by 100 is raised to the window's minimum, 420 by 360.
  EXPECT_EQ(window->size(), QSize(420, 360));
  window->setGeometry(30, 40, 600, 500);
  // Read back instead of compared with the requested numbers, because the window system may adjust
  // them; what counts is that the next opening gives the same place.
  const QRect placed = window->geometry();
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(window->isVisible());
  hooks::showFeedback()();
  EXPECT_EQ(rig.integration->window(), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry(), placed);
}

// Escape and Ctrl+W close it as they close the application's other windows, from its form's
// field as from the window itself.
TEST(FeedbackWindow, EscapeAndCtrlWCloseIt) {
  Rig rig;
  rig.start();
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Ctrl+W", Qt::Key_W, Qt::ControlModifier}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opens the window that the round before closed, so the second key is tried on a window shown
    // again.
    hooks::showFeedback()();
    FeedbackWindow* window = rig.integration->window();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    // Key events depend on the focus, and the focus needs an active window, which the window
    // system grants a little later.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QLineEdit* field = window->findChild<QLineEdit*>();
    QWidget* target = field ? static_cast<QWidget*>(field) : window;
    target->setFocus();
    QTest::keyClick(target, c.key, c.modifiers);
    EXPECT_FALSE(window->isVisible());
  }
}

// The domain the failure came from is named in the text, while the captured error carries the
// application's own domain; the code is the same in both.
TEST(ZoetraFailure, DescribesItselfInTheApplicationsDomain) {
  const ZoetraFailure failure = ZoetraFailure::make("export", "zoetra::EngineError", 3);
  EXPECT_EQ(failure.description(), QStringLiteral("export failed (zoetra::EngineError 3)"));
  EXPECT_EQ(failure.captured().domain, "com.virovadivirur.zoetra");
  EXPECT_EQ(failure.captured().code, 3);
}

// Both the address and the key are needed: with either set of incomplete keys the factory returns
// null, and with both it returns a session that is configured before it has been started.
TEST(SdkSession, OnlyAConfiguredBundleGetsTheSdksSession) {
  QTemporaryDir home;
  // The identity's items go below this home, never the user's.
  const auto host = beaconry::HostEnvironment::withVariables({{"HOME", home.path().toStdString()}});
  const auto executor = std::make_shared<beaconry::ManualExecutor>();
  const auto defaults = std::make_shared<beaconry::MemoryDefaultsStore>();
  const SdkFolder folder{std::filesystem::path(home.path().toStdString()) / "data" / "beaconry", false};
  struct Case {
    const char* name;
    nlohmann::json bundle;
    bool configured;
  };
  const std::vector<Case> cases = {
      {"no keys", nlohmann::json::object(), false},
      {"address without key", {{"BeaconryURL", "https://beacon.example"}}, false},
      {"address and key",
       {{"BeaconryURL", "https://beacon.example"}, {"BeaconryPublicKey", "pk_test"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const beaconry::MemoryBundleInfo bundle(c.bundle, std::string("com.example.zoetra"));
    const auto made = ZoetraBeaconry::sdkSessionFactory(bundle, defaults, executor, host)(folder);
    if (!c.configured) {
      // Null is the right answer here, and the checks below would dereference it.
      EXPECT_EQ(made, nullptr);
      continue;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isConfigured());
    EXPECT_EQ(made->preferences(), ZoetraBeaconry::defaultPreferences());
    // A cast to a reference throws if the object is of another type, so a session that is not the
    // SDK's fails the test here.
    const beaconry::FeedbackSession& sdk = dynamic_cast<SdkSession&>(*made).sdk();
    EXPECT_EQ(sdk.dataDirectory(), *folder.folder);
    EXPECT_EQ(sdk.lifecycle(), beaconry::LifecycleOptions::all);
    EXPECT_EQ(sdk.options().sessionPolicy, beaconry::SessionPolicy::inactivity(30));
    // Quitting waits for the session's own stop before it goes on. Not started, so nothing is sent.
    bool stopped = false;
    made->stop([&] { stopped = true; });
    // The stop may finish through work posted to the manual executor, which does not run by
    // itself, so the executor is driven until the callback has come, for 10 s at most.
    EXPECT_TRUE(executor->runUntil([&] { return stopped; }, 10s));
  }
}

}  // namespace
}  // namespace zoetra
