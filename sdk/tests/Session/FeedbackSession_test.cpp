// The session's construction: which configuration counts, the identity names it derives, the data
// folder, the saved choice and the first collection task.
#include "Session/FeedbackSession.h"

#include <gtest/gtest.h>

#include <map>

#include "Host/BundleInfo.h"
#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;

// The four flags are, in order, usage, diagnostics, automaticUpdates and hasChosen; the JSON and
// usageOnly in the saved-choice test show the same order.
const CollectionPreferences shareAll{true, true, false, true};
// Built from shareAll, so it must stay below it: globals in one file are initialised from top to
// bottom. With the device profile off, the default choice is the one reason a session made with it
// has for a first task.
const CollectionOptions withDefaultChoice{shareAll, SessionPolicy::perProcess(), false, false,
                                          DeviceProfileMode::off};

class SessionTest : public ::testing::Test {
 protected:
  // Builds a session from nothing but the arguments and the fixture's members. Each call replaces
  // host, while defaults and executor carry over to the next session unless a test swaps them.
  std::shared_ptr<FeedbackSession> make(nlohmann::json bundleValues,
                                        std::map<std::string, std::string> variables = {},
                                        bool overrides = false,
                                        const CollectionOptions& options = withDefaultChoice,
                                        std::optional<std::string> identifier = "com.example.app",
                                        std::optional<fs::path> dataDirectory = std::nullopt,
                                        bool migrate = false) {
    // emplace leaves a HOME the caller passed in place; otherwise the data folder is derived from
    // the temporary home and not from that of the user running the tests.
    variables.emplace("HOME", home.string());
    host = std::make_unique<HostEnvironment>(HostEnvironment::withVariables(variables));
    host->clock = &clock;
    // Empty unless the test sets the member first, so a process start must be assigned before make
    // is called.
    host->processStart = processStart;
    const MemoryBundleInfo bundle(std::move(bundleValues), std::move(identifier));
    return FeedbackSession::create(*host, bundle, defaults, executor, overrides, LifecycleOptions::all,
                                   std::move(dataDirectory), migrate, options);
  }

  // Declared first because home is built from its path; clock likewise precedes host, which keeps
  // a bare pointer to it, so the clock is destroyed after the host.
  test::TemporaryFolder folder;
  // Only a path: the folder is not created here, which lets a test check that construction did not
  // create it either.
  fs::path home = folder.path() / "home";
  ManualClock clock{Date{std::chrono::seconds{1'780'000'000}}};
  std::optional<Date> processStart;
  std::unique_ptr<HostEnvironment> host;
  std::shared_ptr<MemoryDefaultsStore> defaults = std::make_shared<MemoryDefaultsStore>();
  std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
};

// Both values are needed for a configured session; the first case below has the URL alone and
// stays unconfigured.
const nlohmann::json configured = {{"BeaconryURL", "https://beacon.example"},
                                   {"BeaconryPublicKey", "pk_test"}};

// Each case goes through make and is judged by one expected destination, from which the other
// expectations are derived.
TEST_F(SessionTest, ConfigurationComesFromTheBundleAndOnlyWithOverridesFromTheEnvironment) {
  struct Case {
    const char* name;
    nlohmann::json bundle;
    std::map<std::string, std::string> variables;
    bool overrides;
    std::string destination;  // "Not configured in this build" when unconfigured
  };
  // The cases come in pairs where they can: the same bundle and variables with overrides off and
  // on, so that the flag alone explains the different result. The number 42 is treated as if the
  // URL were missing, not converted to text.
  const std::vector<Case> cases = {
      {"URL without key",
       {{"BeaconryURL", "https://beacon.example"}},
       {},
       false,
       "Not configured in this build"},
      {"environment ignored without overrides",
       configured,
       {{"BEACONRY_URL", "https://other.example"}},
       false,
       "beacon.example"},
      {"environment wins with overrides",
       configured,
       {{"BEACONRY_URL", "https://other.example"}},
       true,
       "other.example"},
      {"an empty variable wins too",
       configured,
       {{"BEACONRY_URL", ""}},
       true,
       "Not configured in this build"},
      {"loopback refused without overrides",
       {{"BeaconryURL", "http://127.0.0.1:8080"}, {"BeaconryPublicKey", "pk_test"}},
       {},
       false,
       "Not configured in this build"},
      {"loopback accepted with overrides",
       {{"BeaconryURL", "http://127.0.0.1:8080"}, {"BeaconryPublicKey", "pk_test"}},
       {},
       true,
       "127.0.0.1"},
      {"a value that is not a string is absent",
       {{"BeaconryURL", 42}, {"BeaconryPublicKey", "pk_test"}},
       {},
       false,
       "Not configured in this build"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto session = make(c.bundle, c.variables, c.overrides);
    // For "beacon.example" this is true, for the unconfigured text false. The table spells that
    // text out, so changing the constant means changing the table as well.
    const bool expectConfigured = c.destination != FeedbackSession::notConfiguredText;
    EXPECT_EQ(session->isConfigured(), expectConfigured);
    EXPECT_EQ(session->collector() != nullptr, expectConfigured);
    EXPECT_EQ(session->destination(), c.destination);
    // Nothing has run the executor yet, so this is the text a session starts with, even where the
    // default choice shares everything.
    EXPECT_EQ(session->collectionStatus.get(), "Automatic collection is off.");
    // The default choice is applied only where there is a client to apply it to.
    EXPECT_EQ(session->hasCollectionTask(), expectConfigured);
  }
}

// The expected digests are written out instead of computed, so a change to what is hashed fails
// here. Such a change would give an existing identity a different name.
TEST_F(SessionTest, IdentityNamesHashTheEndpointAsConfigured) {
  const auto plain = make(configured);
  const auto& names = plain->identityNames();
  EXPECT_EQ(names.primaryService, names.legacyService);
  EXPECT_EQ(names.primaryService,
            "com.example.app.beaconry.9171f329116f0f1f969ef52ae26313136c96718f634e2ee9c07d46d4e5a0cee5");
  EXPECT_FALSE(names.needsMigration);
  // The file name takes the first 16 of the digest's 64 hex digits, so both names change together.
  EXPECT_EQ(names.file.filename(), "identity-9171f329116f0f1f.json");
  EXPECT_EQ(names.file.parent_path(), plain->dataDirectory());

  // A copy, because configured is shared by the other tests. Adding the environment changes the
  // primary digest, while the legacy name keeps the digest of the plain endpoint; the two then
  // differ and a migration is needed.
  nlohmann::json withEnvironment = configured;
  withEnvironment["BeaconryEnvironmentID"] = "env-1";
  // Without an identifier the prefix becomes BeaconryDevelopment. The legacy digest equals the one
  // above all the same, so the identifier is not part of what is hashed.
  const auto environment = make(withEnvironment, {}, false, withDefaultChoice, std::nullopt);
  const auto& moved = environment->identityNames();
  EXPECT_EQ(moved.primaryService,
            "BeaconryDevelopment.beaconry.f255bed2f764269cfd7b9130d704c4b0aa8ef1178d939557ce30b73b54f1e556");
  EXPECT_EQ(moved.legacyService,
            "BeaconryDevelopment.beaconry.9171f329116f0f1f969ef52ae26313136c96718f634e2ee9c07d46d4e5a0cee5");
  EXPECT_TRUE(moved.needsMigration);
  EXPECT_EQ(moved.file.filename(), "identity-f255bed2f764269c.json");
}

TEST_F(SessionTest, ContextAndDataFolder) {
  const auto session = make({{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", 7}});
  EXPECT_EQ(session->context().appVersion, "2.1");
  // The bundle holds the number 7 and not a string, so the build counts as absent and falls back
  // to "0".
  EXPECT_EQ(session->context().appBuild, "0");
  EXPECT_EQ(session->context().platform, "linux");
  EXPECT_EQ(session->context().architecture, AppContext::hostArchitecture());
  EXPECT_EQ(session->dataDirectory(), home / ".local" / "share" / "com.example.app" / "Beaconry");

  const auto development = make({}, {}, false, withDefaultChoice, std::nullopt);
  EXPECT_EQ(development->context().appVersion, "development");
  EXPECT_EQ(development->dataDirectory(), home / ".local" / "share" / "BeaconryDevelopment" / "Beaconry");

  // A data root counts only with overrides, is made absolute, and wins over a wanted folder.
  const auto rooted = make({}, {{"BEACONRY_DATA_ROOT", "relative/root"}}, true, withDefaultChoice,
                           "com.example.app", folder.path() / "wanted", true);
  // A relative root is resolved against the working directory of the test run, hence the
  // comparison with fs::absolute and not with a fixed path.
  EXPECT_EQ(rooted->dataDirectory(), fs::absolute("relative/root"));
  const auto ignored = make({{"BeaconryTestDataRoot", "/elsewhere"}}, {}, false, withDefaultChoice,
                            "com.example.app", folder.path() / "wanted", false);
  EXPECT_EQ(ignored->dataDirectory(), folder.path() / "wanted");
}

// Follows a stored record from the defaults store through construction to the collector, where the
// first task on the chain applies it.
TEST_F(SessionTest, SavedChoiceIsPublishedAndAppliedByTheFirstTask) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    CollectionPreferences expected;
    bool isDefault;
  };
  const CollectionPreferences usageOnly{true, false, true, true};
  // A record counts whole or not at all: the second one is valid JSON with usage off, but it lacks
  // automaticUpdates, so its usage value is dropped too and the default shareAll applies.
  const std::vector<Case> cases = {
      {"decodes", R"({"usage":true,"diagnostics":false,"automaticUpdates":true,"hasChosen":true})", usageOnly,
       false},
      {"without automaticUpdates", R"({"usage":false,"diagnostics":false,"hasChosen":true})", shareAll, true},
      {"not JSON", "{{", shareAll, true},
      {"none", std::nullopt, shareAll, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store for each case, or the "none" case would find the record left by the case
    // before it.
    defaults = std::make_shared<MemoryDefaultsStore>();
    if (c.stored) defaults->set(FeedbackSession::preferencesKey, DefaultsData(*c.stored));
    const auto session = make(configured);
    EXPECT_EQ(session->preferences(), c.expected);
    EXPECT_EQ(session->preferencesAreDefault.get(), c.isDefault);
    // Waits until the chain has run the task queued by construction; before that the collector may
    // not have the choice yet.
    session->analytics().chain().barrier().get();
    // True in every case, since usageOnly and shareAll both allow usage; diagnostics is what tells
    // them apart.
    EXPECT_TRUE(session->collector()->permits(EventCategory::usage));
    EXPECT_EQ(session->collector()->permits(EventCategory::diagnostics), c.expected.diagnostics);
    // What was stored stays as it was, readable or not; nothing is written for a default.
    if (c.stored) {
      EXPECT_EQ(defaults->data(FeedbackSession::preferencesKey), c.stored);
    } else {
      EXPECT_FALSE(defaults->value(FeedbackSession::preferencesKey));
    }
  }
}

TEST_F(SessionTest, NoChoiceAndNoDeviceProfileMeansNoFirstTask) {
  // Neither a default choice nor a device profile, so there is nothing for a first task to do,
  // although the session is configured.
  const CollectionOptions quiet{std::nullopt, SessionPolicy::perProcess(), false, false,
                                DeviceProfileMode::off};
  const auto session = make(configured, {}, false, quiet);
  EXPECT_FALSE(session->hasCollectionTask());
  EXPECT_FALSE(session->preferences().hasChosen);

  const CollectionOptions profiled{std::nullopt, SessionPolicy::perProcess(),       false,
                                   false,        DeviceProfileMode::attachToEvents, 12.5};
  const auto attached = make(configured, {}, false, profiled);
  // Attaching the profile is reason enough for a task, still without any choice.
  EXPECT_TRUE(attached->hasCollectionTask());
  EXPECT_EQ(attached->deviceProfile().gpuWorkingSetGB, 12.5);
}

TEST_F(SessionTest, LaunchTimeAndFirstSessionWithoutAProcessStart) {
  const auto session =
      make(configured, {}, false,
           CollectionOptions{std::nullopt, SessionPolicy::perProcess(), false, false, DeviceProfileMode::off},
           "com.example.app", folder.path() / "wanted" / "Data", true);
  // With no process start known, the launch falls back to the moment the session was made. The
  // exact comparisons hold because the manual clock does not move by itself.
  EXPECT_EQ(session->launchedAt(), session->startedAt());
  EXPECT_EQ(session->startedAt(), clock.now());
  ASSERT_EQ(session->sessionHistory().size(), 1u);
  EXPECT_EQ(session->sessionHistory().front().startedAt, session->startedAt());
  EXPECT_EQ(session->sessionHistory().front().id, session->sessionId());
  // No legacy folder: nothing moved, and construction made no folder at all.
  EXPECT_FALSE(fs::exists(folder.path() / "wanted"));
  EXPECT_FALSE(fs::exists(home));

  // From here the launch and the first history entry both begin five seconds before the session
  // was made.
  processStart = clock.now() - std::chrono::seconds(5);
  const auto started = make(configured);
  EXPECT_EQ(started->launchedAt(), *processStart);
  EXPECT_EQ(started->sessionHistory().front().startedAt, *processStart);
}

}  // namespace
}  // namespace beaconry
