// Update session on a scripted updater and a manual executor: settings, status texts, the observation
// queue, the restart preparation and the attempt marker.
#include "Updates/UpdateSession.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Support/Errors.h"

namespace beaconry {
namespace {

using Outcome = UpdateObservation::Outcome;
using Channel = UpdateConfiguration::Channel;

constexpr const char* deferredForMarker =
    "Restart deferred: Could not save update recovery state. Finish your work, then retry installation.";

struct FakeUpdater final : Updater {
  void setAutomaticallyChecksForUpdates(bool on) override { automatic = on; }
  void setAutomaticallyDownloadsUpdates(bool on) override { downloads = on; }
  void setSendsSystemProfile(bool on) override { profile = on; }
  std::error_code start() override {
    ++starts;
    return startResult;
  }
  bool canCheckForUpdates() const override { return canCheck; }
  void resetUpdateCycleAfterShortDelay() override { ++resets; }

  std::optional<bool> automatic;
  bool downloads = true;
  bool profile = true;
  std::error_code startResult;
  int starts = 0;
  bool canCheck = true;
  int resets = 0;
};

struct FakeController final : UpdaterController {
  Updater& updater() override { return fake; }
  void checkForUpdates() override { ++checks; }
  FakeUpdater fake;
  int checks = 0;
};

class UpdateSessionTest : public ::testing::Test {
 protected:
  std::unique_ptr<UpdateSession> make(bool configured = true) {
    std::optional<UpdateConfiguration> configuration;
    if (configured) {
      configuration.emplace("https://u.example", *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
                            *Uuid::parse("0B1E2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"), "x64", "12.4.0", false);
    }
    auto session = std::make_unique<UpdateSession>(
        configuration, defaults, executor,
        [this](UpdaterDelegate& made) -> std::unique_ptr<UpdaterController> {
          delegate = &made;
          ++controllersMade;
          auto next = std::make_unique<FakeController>();
          controller = next.get();
          if (failNextStart) next->fake.startResult = make_error_code(UpdaterError::notStartable);
          return next;
        },
        clock);
    session->observe = [this](const UpdateObservation& observation, HookCompletion done) {
      observed.push_back(observation);
      done(nullptr);
    };
    return session;
  }

  // A session started on the fake, with a prepare hook that succeeds at once.
  std::unique_ptr<UpdateSession> started() {
    auto session = make();
    session->start();
    session->prepareForRestart = [this](HookCompletion done) {
      ++preparations;
      done(nullptr);
    };
    return session;
  }

  static AppcastItem item(std::string build) { return AppcastItem{std::move(build), {}, {}, 0, {}}; }
  void found(const std::string& build) { delegate->didFindValidUpdate(controller->fake, item(build)); }
  void downloaded(const std::string& build) { delegate->didDownloadUpdate(controller->fake, item(build)); }
  bool relaunch(const std::string& build, int& calls) {
    return delegate->shouldPostponeRelaunch(controller->fake, item(build), [&calls] { ++calls; });
  }
  void abort(std::error_code error) { delegate->didAbortWithError(controller->fake, error); }

  std::vector<Outcome> outcomes() const {
    std::vector<Outcome> result;
    for (const auto& observation : observed) result.push_back(observation.outcome);
    return result;
  }

  MemoryDefaultsStore defaults;
  ManualClock clock{referenceDate + std::chrono::seconds(800'000'000) + std::chrono::milliseconds(250)};
  ManualExecutor executor{&clock};
  UpdaterDelegate* delegate = nullptr;
  FakeController* controller = nullptr;
  int controllersMade = 0;
  bool failNextStart = false;
  int preparations = 0;
  std::vector<UpdateObservation> observed;
};

TEST_F(UpdateSessionTest, UnconfiguredSessionMakesNoUpdater) {
  const auto session = make(false);
  EXPECT_FALSE(session->isConfigured());
  session->start();
  EXPECT_EQ(controllersMade, 0);
  session->checkForUpdates();
  EXPECT_EQ(session->status(), "Updates are not configured in this build.");
}

TEST_F(UpdateSessionTest, StoredSettingsAreReadStrictly) {
  struct Case {
    std::optional<DefaultsValue> automatic;
    std::optional<DefaultsValue> channel;
    bool expectAutomatic;
    Channel expectChannel;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false, Channel::stable},
      {true, DefaultsText{"beta"}, true, Channel::beta},
      {true, DefaultsText{"pilot"}, true, Channel::pilot},
      {false, DefaultsText{"Beta"}, false, Channel::stable},
      {DefaultsText{"true"}, DefaultsData{"beta"}, false, Channel::stable},
  };
  for (const auto& c : cases) {
    defaults.remove(UpdateSession::automaticKey);
    defaults.remove(UpdateSession::channelKey);
    if (c.automatic) defaults.set(UpdateSession::automaticKey, *c.automatic);
    if (c.channel) defaults.set(UpdateSession::channelKey, *c.channel);
    const auto session = make();
    EXPECT_EQ(session->automaticChecks(), c.expectAutomatic);
    EXPECT_EQ(session->channel(), c.expectChannel);
    session->start();
    EXPECT_EQ(controller->fake.automatic, c.expectAutomatic);
    EXPECT_FALSE(controller->fake.downloads);
    EXPECT_FALSE(controller->fake.profile);
  }
}

TEST_F(UpdateSessionTest, StartIsOnceAndRetriesAfterAFailure) {
  failNextStart = true;
  const auto session = make();
  session->start();
  EXPECT_EQ(session->status(), "The updater could not start. Check this build's configuration.");
  session->checkForUpdates();
  EXPECT_EQ(session->status(), "Updates are not configured in this build.");
  failNextStart = false;
  session->start();
  EXPECT_EQ(session->status(), "Ready to check for updates.");
  session->start();
  EXPECT_EQ(controllersMade, 2);
}

TEST_F(UpdateSessionTest, ChecksSettingsAndFeedAddress) {
  const auto session = started();
  session->checkForUpdates();
  EXPECT_EQ(controller->checks, 1);
  EXPECT_EQ(session->status(), "Ready to check for updates.");
  controller->fake.canCheck = false;
  session->checkForUpdates();
  EXPECT_EQ(controller->checks, 1);
  EXPECT_EQ(session->status(), "An update check or installation is already in progress.");

  // Automatic checks off: the channel is stored, the cycle left alone; the next feed request uses it.
  session->setChannel(Channel::pilot);
  EXPECT_EQ(defaults.text(UpdateSession::channelKey), "pilot");
  EXPECT_EQ(controller->fake.resets, 0);
  EXPECT_EQ(delegate->feedURLString(controller->fake),
            "https://u.example/api/v1/updates/6f9619ff-8b86-d011-b42d-00c04fc964ff/"
            "0b1e2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d/pilot/linux/x64/12.4.0/appcast.xml");

  std::vector<bool> heard;
  const auto subscription = session->onAutomaticChecks([&](bool value) {
    heard.push_back(value);
    heard.push_back(session->automaticChecks());  // still the old value
  });
  session->setAutomaticChecks(true);
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
  EXPECT_EQ(defaults.boolean(UpdateSession::automaticKey), true);
  EXPECT_EQ(controller->fake.automatic, true);
  session->setChannel(Channel::beta);
  EXPECT_EQ(controller->fake.resets, 1);
}

TEST_F(UpdateSessionTest, FoundDownloadedAndRelaunchCommitAfterTheObservations) {
  const auto session = started();
  std::vector<std::string> statuses;
  const auto subscription = session->onStatus([&](const std::string& status) { statuses.push_back(status); });
  found("2.0");
  downloaded("2.0");
  int relaunches = 0;
  EXPECT_TRUE(relaunch("2.0", relaunches));
  EXPECT_TRUE(session->pendingRestart());
  EXPECT_EQ(relaunches, 0);  // nothing happens inside the callback
  executor.drain();

  EXPECT_EQ(relaunches, 1);
  EXPECT_EQ(preparations, 1);
  EXPECT_EQ(outcomes(), (std::vector{Outcome::available, Outcome::downloaded, Outcome::installRequested}));
  for (const auto& observation : observed) {
    EXPECT_EQ(observation.attemptId, observed.front().attemptId);
    EXPECT_EQ(observation.targetBuild, "2.0");
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"Build 2.0 is available.",
                                                "Update downloaded. Your app is still running."}));

  const auto marker = nlohmann::json::parse(defaults.data(UpdateSession::markerKey).value());
  EXPECT_EQ(defaults.data(UpdateSession::markerKey)->find(' '), std::string::npos);  // compact
  EXPECT_EQ(marker.size(), 3u);
  EXPECT_EQ(marker.at("attemptId"), observed.front().attemptId.text());
  EXPECT_EQ(marker.at("targetBuild"), "2.0");
  ASSERT_TRUE(marker.at("createdAt").is_number_float());
  EXPECT_DOUBLE_EQ(marker.at("createdAt").get<double>(), 800'000'000.25);

  // A second found update starts a new attempt.
  found("2.1");
  executor.drain();
  EXPECT_NE(observed.back().attemptId, observed.front().attemptId);
}

TEST_F(UpdateSessionTest, AbortsByKind) {
  const auto session = started();
  int recovered = 0;
  session->recoverAfterFailedRestart = [&](std::function<void()> done) {
    ++recovered;
    done();
  };

  // An abort before any update: failure status, nothing queued.
  abort(make_error_code(TransportError::timedOut));
  executor.drain();
  EXPECT_EQ(session->status(), "The update did not complete. You can retry from Check for Updates.");
  EXPECT_TRUE(observed.empty());
  EXPECT_EQ(recovered, 1);

  // With a restart owed and no prepare hook yet: the no-update code leaves it alone ...
  session->prepareForRestart = nullptr;
  found("3.0");
  int relaunches = 0;
  relaunch("3.0", relaunches);
  abort(make_error_code(UpdaterError::noUpdateFound));
  executor.drain();
  EXPECT_EQ(session->status(), "No compatible newer update is available.");
  EXPECT_TRUE(session->pendingRestart());
  EXPECT_EQ(outcomes(), (std::vector{Outcome::available}));
  EXPECT_EQ(recovered, 1);

  // ... while 1001 in another domain is a failure that drops it.
  abort(std::error_code(1001, std::generic_category()));
  executor.drain();
  EXPECT_FALSE(session->pendingRestart());
  EXPECT_EQ(outcomes(), (std::vector{Outcome::available, Outcome::failed}));
  EXPECT_EQ(recovered, 2);
  session->prepareForRestart = [](HookCompletion done) { done(nullptr); };
  session->resumeInstallation();
  executor.drain();
  EXPECT_EQ(relaunches, 0);
}

TEST_F(UpdateSessionTest, RelaunchWaitsForAPrepareHook) {
  const auto session = started();
  session->prepareForRestart = nullptr;
  found("2.0");
  int relaunches = 0;
  relaunch("2.0", relaunches);
  executor.drain();
  EXPECT_TRUE(session->pendingRestart());
  EXPECT_EQ(relaunches, 0);
  EXPECT_FALSE(defaults.data(UpdateSession::markerKey));

  session->prepareForRestart = [](HookCompletion done) { done(nullptr); };
  session->resumeInstallation();
  executor.drain();
  EXPECT_EQ(relaunches, 1);
}

TEST_F(UpdateSessionTest, SecondRelaunchDuringAPreparationStartsNoOther) {
  const auto session = started();
  HookCompletion held;
  session->prepareForRestart = [&](HookCompletion done) {
    ++preparations;
    held = std::move(done);
  };
  found("2.0");
  int first = 0, second = 0;
  relaunch("2.0", first);
  executor.drain();
  relaunch("2.0", second);
  executor.drain();
  EXPECT_EQ(preparations, 1);
  held(nullptr);
  executor.drain();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

TEST_F(UpdateSessionTest, AbortDuringAPreparationRelaunchesNothing) {
  const auto session = started();
  HookCompletion held;
  session->prepareForRestart = [&](HookCompletion done) { held = std::move(done); };
  found("2.0");
  int relaunches = 0;
  relaunch("2.0", relaunches);
  executor.drain();
  abort(make_error_code(UpdaterError::downloadFailed));
  held(nullptr);
  executor.drain();
  EXPECT_EQ(relaunches, 0);
  EXPECT_FALSE(defaults.data(UpdateSession::markerKey));
  EXPECT_EQ(outcomes(), (std::vector{Outcome::available, Outcome::failed}));

  // The preparation ended: a new relaunch request prepares again.
  session->prepareForRestart = [](HookCompletion done) { done(nullptr); };
  relaunch("2.0", relaunches);
  executor.drain();
  EXPECT_EQ(relaunches, 1);
}

TEST_F(UpdateSessionTest, FailedPreparationsDeferAndRetry) {
  const auto session = started();
  std::vector<std::string> order;
  session->recoverAfterFailedRestart = [&](std::function<void()> done) {
    order.push_back("recover with status " + session->status());
    done();
  };
  found("2.0");
  executor.drain();
  order.clear();

  defaults.failFlushes(true);
  int relaunches = 0;
  relaunch("2.0", relaunches);
  executor.drain();
  EXPECT_EQ(session->status(), deferredForMarker);
  EXPECT_EQ(order, (std::vector<std::string>{"recover with status Build 2.0 is available."}));
  EXPECT_EQ(relaunches, 0);
  EXPECT_TRUE(session->pendingRestart());
  EXPECT_EQ(outcomes(), (std::vector{Outcome::available, Outcome::deferred}));

  session->prepareForRestart = [](HookCompletion done) {
    done(std::make_exception_ptr(std::runtime_error("Two documents have unsaved changes.")));
  };
  defaults.failFlushes(false);
  session->resumeInstallation();
  executor.drain();
  EXPECT_EQ(
      session->status(),
      "Restart deferred: Two documents have unsaved changes. Finish your work, then retry installation.");
  EXPECT_EQ(relaunches, 0);

  session->prepareForRestart = [](HookCompletion done) { done(nullptr); };
  session->resumeInstallation();
  executor.drain();
  EXPECT_EQ(relaunches, 1);
  EXPECT_EQ(outcomes(), (std::vector{Outcome::available, Outcome::deferred, Outcome::deferred,
                                     Outcome::installRequested}));
}

TEST_F(UpdateSessionTest, ObservationsArriveInOrderPastSlowAndFailingDeliveries) {
  const auto session = started();
  std::vector<std::pair<Outcome, HookCompletion>> pending;
  session->observe = [&](const UpdateObservation& observation, HookCompletion done) {
    pending.emplace_back(observation.outcome, std::move(done));
  };
  found("2.0");
  downloaded("2.0");
  int relaunches = 0;
  relaunch("2.0", relaunches);
  bool persisted = false;
  executor.drain();
  session->persistObservations([&] { persisted = true; });

  ASSERT_EQ(pending.size(), 1u);  // the slow first one holds the rest
  pending[0].second(std::make_exception_ptr(std::runtime_error("offline")));
  executor.drain();
  ASSERT_EQ(pending.size(), 2u);
  pending[1].second(nullptr);
  executor.drain();
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_FALSE(persisted);
  EXPECT_EQ(relaunches, 0);  // the relaunch waits for installRequested to be delivered
  pending[2].second(nullptr);
  executor.drain();
  EXPECT_TRUE(persisted);
  EXPECT_EQ(relaunches, 1);
  EXPECT_EQ(pending[0].first, Outcome::available);
  EXPECT_EQ(pending[1].first, Outcome::downloaded);
  EXPECT_EQ(pending[2].first, Outcome::installRequested);
}

TEST_F(UpdateSessionTest, PersistWithNothingQueuedReturnsAtOnce) {
  const auto session = started();
  bool persisted = false;
  session->persistObservations([&] { persisted = true; });
  EXPECT_TRUE(persisted);
}

TEST_F(UpdateSessionTest, AppReadyConfirmsOnlyTheMarkedBuild) {
  {
    const auto session = started();
    found("2.0");
    int relaunches = 0;
    relaunch("2.0", relaunches);
    executor.drain();
    ASSERT_EQ(relaunches, 1);
  }
  const auto attempt = observed.front().attemptId;
  const auto marker = defaults.data(UpdateSession::markerKey);
  observed.clear();

  const auto session = started();
  bool done = false;
  // Another build, then no marker, then one that does not decode: nothing changes.
  session->appReady("1.9", [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(defaults.data(UpdateSession::markerKey), marker);
  defaults.set(UpdateSession::markerKey,
               DefaultsData(R"({"attemptId":"x","targetBuild":"2.0","createdAt":1})"));
  session->appReady("2.0");
  defaults.remove(UpdateSession::markerKey);
  session->appReady("2.0");
  executor.drain();
  EXPECT_TRUE(observed.empty());
  EXPECT_EQ(session->status(), "Ready to check for updates.");

  defaults.set(UpdateSession::markerKey, *marker);
  session->observe = [&](const UpdateObservation& observation, HookCompletion complete) {
    observed.push_back(observation);
    complete(std::make_exception_ptr(std::runtime_error("offline")));
  };
  session->appReady("2.0");
  executor.drain();
  EXPECT_EQ(session->status(), "Updated; outcome remains saved for retry.");
  EXPECT_EQ(defaults.data(UpdateSession::markerKey), marker);

  session->observe = [&](const UpdateObservation& observation, HookCompletion complete) {
    observed.push_back(observation);
    complete(nullptr);
  };
  session->appReady("2.0");
  executor.drain();
  EXPECT_EQ(session->status(), "Updated to build 2.0.");
  EXPECT_FALSE(defaults.data(UpdateSession::markerKey));
  ASSERT_EQ(observed.size(), 2u);
  EXPECT_EQ(observed.back(), (UpdateObservation{attempt, "2.0", Outcome::installed}));
}

TEST_F(UpdateSessionTest, TasksOfADestroyedSessionEnd) {
  auto session = started();
  HookCompletion held;
  session->prepareForRestart = [&](HookCompletion done) { held = std::move(done); };
  found("2.0");
  int relaunches = 0;
  relaunch("2.0", relaunches);
  executor.drain();
  session.reset();
  held(nullptr);
  executor.drain();
  EXPECT_EQ(relaunches, 0);
}

}  // namespace
}  // namespace beaconry
