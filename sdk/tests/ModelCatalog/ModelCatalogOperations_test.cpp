// Catalogue operations: install with its states and events, joining, cancelling, failures, ensuring
// models, uninstalling and removing under the install lock; the download events' properties.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "CatalogKit.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;
using test::CatalogBench;
using test::FileAnswer;
using test::FileServer;
using test::installError;
using test::listed;
using test::RecordedRequest;
using test::RecordingSession;

const std::string weightsBody = test::fileBytes(1200);

// A manifest model whose one file the file server serves (whole or from the asked offset).
ModelManifest::Model served(const FileServer& server, std::string slug = "m1", std::string family = "") {
  ModelManifest::Model model = test::modelOf(
      std::move(slug), {test::manifestFile("weights.bin", weightsBody, server.url("/weights.bin"))});
  model.family = std::move(family);
  return model;
}

FileAnswer serveBody(const RecordedRequest& request) {
  if (const auto range = request.header("Range"))
    return FileAnswer::from(weightsBody, std::stoul(range->substr(6)));
  return FileAnswer::whole(weightsBody);
}

std::string manifestOf(std::vector<ModelManifest::Model> models) {
  return test::manifestJson(std::move(models));
}

struct OperationsBench : CatalogBench {
  std::shared_ptr<RecordingSession> session = std::make_shared<RecordingSession>();

  std::unique_ptr<ModelCatalog> catalog(ModelCatalog::Families families = {}) const {
    return CatalogBench::catalog({}, std::move(families), "http://127.0.0.1:9", session);
  }
};

TEST(ModelCatalogInstall, RefusesWhatIsNotOfferedWithoutAnEvent) {
  FileServer server(serveBody);
  OperationsBench bench;
  EXPECT_EQ(installError([&] { bench.catalog()->install("m1"); }), ModelInstallError::notOffered());
  bench.cache(manifestOf({served(server, "m1", "vision")}));
  EXPECT_EQ(installError([&] { bench.catalog()->install("m2"); }), ModelInstallError::notOffered());
  EXPECT_EQ(installError([&] { bench.catalog({"text"})->install("m1"); }), ModelInstallError::notOffered());
  EXPECT_TRUE(bench.session->events().empty());
  EXPECT_TRUE(server.requests().empty());
}

TEST(ModelCatalogInstall, InstallsAThreeFileModelAndReportsStartAndCompletion) {
  FileServer server(
      [](const RecordedRequest& request) { return FileAnswer::whole(request.path.substr(1) + "!"); });
  OperationsBench bench;
  ModelManifest::Model model =
      test::modelOf("m1",
                    {test::manifestFile("a.bin", "a.bin!", server.url("/a.bin")),
                     test::manifestFile("dir/b.bin", "dir/b.bin!", server.url("/dir/b.bin")),
                     test::manifestFile("c.bin", "c.bin!", server.url("/c.bin"))},
                    "2.5");
  bench.cache(manifestOf({model}));
  const auto catalog = bench.catalog();

  const ModelReceipt receipt = catalog->install("m1");

  EXPECT_EQ(receipt.files.size(), 3u);
  EXPECT_EQ(receipt.installedBy, "zoetra/1.4.0");
  EXPECT_EQ(listed(*catalog), std::vector<std::string>{"m1:installed"});
  const auto events = bench.session->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "$model_download_started");
  EXPECT_EQ(events[0].properties,
            (PropertyMap{{"slug", "m1"}, {"version", "2.5"}, {"bytes", std::int64_t{22}}}));
  EXPECT_EQ(events[1].name, "$model_download_completed");
  EXPECT_EQ(events[1].properties.at("bytes"), BeaconryValue(std::int64_t{22}));
  EXPECT_TRUE(events[1].properties.contains("duration_ms"));
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.header("X-Beaconry-Installation"), "4d3c2b1a-0000-4000-8000-000000000001");
    EXPECT_EQ(request.header("User-Agent"), "Zoetra/1.4.0 beaconry-models/1");
  }
}

// The install is recorded before the installation id is asked for: a second caller meanwhile joins it
// instead of starting another that would meet the lock as busy.
TEST(ModelCatalogInstall, ASecondCallerJoinsTheRunningInstall) {
  FileServer server(serveBody);
  OperationsBench bench;
  bench.cache(manifestOf({served(server)}));
  const auto catalog = bench.catalog();
  bench.session->hold();

  auto first = std::async(std::launch::async, [&] { return catalog->install("m1"); });
  while (!bench.session->asked()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  auto second = std::async(std::launch::async, [&] { return catalog->install("m1"); });
  while (ModelCatalogTestPeer::joinedInstalls(*catalog) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  bench.session->release();

  const ModelReceipt a = first.get();
  const ModelReceipt b = second.get();
  EXPECT_EQ(a, b);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(bench.session->names(),
            (std::vector<std::string>{"$model_download_started", "$model_download_completed"}));
}

TEST(ModelCatalogInstall, ResumingShowsUntilMoreThanTheStagedBytesArrived) {
  FileServer server([](const RecordedRequest& request) {
    FileAnswer answer = serveBody(request);
    answer.pauseAfter = 300;
    answer.pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
    return answer;
  });
  OperationsBench bench;
  const auto model = served(server);
  bench.cache(manifestOf({model}));
  test::writeFile(bench.store.modelsRoot() / ".staging" / "m1.1.0" / "weights.bin",
                  weightsBody.substr(0, 300));
  const auto catalog = bench.catalog();
  std::mutex mutex;
  std::vector<std::string> seen;
  catalog->subscribe([&] {
    const auto entries = listed(*catalog);
    const std::lock_guard lock(mutex);
    if (seen.empty() || seen.back() != entries.at(0)) seen.push_back(entries.at(0));
  });

  catalog->install("m1");

  EXPECT_EQ(seen, (std::vector<std::string>{"m1:resuming@0.25", "m1:downloading@0.50", "m1:verifying",
                                            "m1:installed"}));
}

TEST(ModelCatalogInstall, ProgressReportsMoveOnlyARunningInstallForward) {
  OperationsBench bench;
  bench.cache(manifestOf({test::offered("m1")}));
  const auto catalog = bench.catalog();
  ModelCatalogTestPeer::progressed(*catalog, "m1", {500, 1000});
  EXPECT_EQ(listed(*catalog), std::vector<std::string>{"m1:available"});  // no install runs

  ModelCatalogTestPeer::pretendInstalling(*catalog, "m1");
  ModelCatalogTestPeer::setState(*catalog, "m1", ModelState::downloading(0.0));
  ModelCatalogTestPeer::progressed(*catalog, "m1", {1000, 1000});
  EXPECT_EQ(listed(*catalog), std::vector<std::string>{"m1:verifying"});
  ModelCatalogTestPeer::progressed(*catalog, "m1", {400, 1000});
  EXPECT_EQ(listed(*catalog), std::vector<std::string>{"m1:verifying"});
}

TEST(ModelCatalogInstall, CancelEndsWithoutAFailureEventAndLeavesItPaused) {
  OperationsBench bench;
  std::unique_ptr<ModelCatalog> catalog;
  const fs::path staged = bench.store.modelsRoot() / ".staging" / "m1.1.0" / "weights.bin";
  FileServer server([&](const RecordedRequest&) {
    FileAnswer answer = FileAnswer::whole(weightsBody);
    answer.pauseAfter = 600;
    answer.pause = [&] {
      test::waitForSize(staged, 600);
      catalog->cancel("m1");
      while (!server.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    return answer;
  });
  bench.cache(manifestOf({served(server)}));
  catalog = bench.catalog();

  EXPECT_EQ(test::thrownCode([&] { catalog->install("m1"); }), CancellationError::cancelled);
  EXPECT_EQ(bench.session->names(), std::vector<std::string>{"$model_download_started"});
  EXPECT_EQ(listed(*catalog), std::vector<std::string>{"m1:paused@0.50"});
}

TEST(ModelCatalogInstall, AFailureStaysUntilTheNextInstallButBusyLeavesNoFailedState) {
  FileServer server([](const RecordedRequest&) { return FileAnswer::refusal(404); });
  OperationsBench bench;
  bench.cache(manifestOf({served(server)}));
  const auto catalog = bench.catalog();

  EXPECT_EQ(installError([&] { catalog->install("m1"); }), ModelInstallError::http(404));
  catalog->reload();
  EXPECT_EQ(listed(*catalog), std::vector<std::string>{"m1:failed"});
  ASSERT_EQ(bench.session->events().size(), 2u);
  EXPECT_EQ(bench.session->events()[1].name, "$model_download_failed");
  EXPECT_EQ(bench.session->events()[1].properties.at("error_code"), BeaconryValue("http_404"));

  auto lock = FileLock::tryAcquire(bench.store.modelsRoot() / ".locks" / "m1.lock");
  ASSERT_TRUE(lock);
  EXPECT_EQ(installError([&] { catalog->install("m1"); }), ModelInstallError::busy());
  EXPECT_EQ(bench.session->events().back().properties.at("error_code"), BeaconryValue("busy"));
  EXPECT_EQ(listed(*catalog), std::vector<std::string>{"m1:downloading"});
  EXPECT_EQ(installError([&] { catalog->uninstall("m1"); }), ModelInstallError::busy());
}

TEST(ModelCatalogEnsure, InstallsOnlyWhatNeedsIt) {
  OperationsBench offline;
  EXPECT_TRUE(offline.catalog()->ensureInstalled(ModelInstallFilter::atInstall()).empty());

  OperationsBench bench;
  bench.cache(manifestOf({test::offered("m1")}));
  bench.install("m1", ModelReceipt::Source::beaconry);
  const auto failures = bench.catalog()->ensureInstalled(ModelInstallFilter::slugs({"m1", "ghost"}));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures.at("ghost"), ModelInstallError::notOffered());
  EXPECT_TRUE(bench.session->events().empty());
}

TEST(ModelCatalogUninstall, IsBusyWhileThisCatalogueInstallsTheModel) {
  OperationsBench bench;
  std::atomic<bool> release{false};
  FileServer server([&](const RecordedRequest&) {
    FileAnswer answer = FileAnswer::whole(weightsBody);
    answer.pauseAfter = 100;
    answer.pause = [&] {
      while (!release && !server.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    return answer;
  });
  bench.cache(manifestOf({served(server)}));
  const auto catalog = bench.catalog();
  auto install = std::async(std::launch::async, [&] { return catalog->install("m1"); });
  while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));

  EXPECT_EQ(installError([&] { catalog->uninstall("m1"); }), ModelInstallError::busy());
  release = true;
  install.get();
  catalog->uninstall("m1");
  EXPECT_FALSE(fs::exists(bench.store.modelsRoot() / "m1"));
  EXPECT_EQ(listed(*catalog), std::vector<std::string>{"m1:available"});
}

TEST(ModelCatalogRemove, HonoursLocksLeasesAndTheSlugRule) {
  CatalogBench bench;
  const fs::path leases = bench.store.modelsRoot() / ".leases" / "m1";
  bench.install("m1", ModelReceipt::Source::beaconry);

  test::writeFile(leases / (std::to_string(::getpid()) + ".lease"), "");
  EXPECT_EQ(installError([&] { ModelCatalog::remove("m1", bench.store); }), ModelInstallError::inUse());
  EXPECT_TRUE(fs::exists(bench.store.modelsRoot() / "m1"));

  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  fs::remove(leases / (std::to_string(::getpid()) + ".lease"));
  test::writeFile(leases / (std::to_string(gone) + ".lease"), "");
  ModelCatalog::remove("m1", bench.store);
  EXPECT_FALSE(fs::exists(bench.store.modelsRoot() / "m1"));
  EXPECT_FALSE(fs::exists(leases / (std::to_string(gone) + ".lease")));

  EXPECT_NO_THROW(ModelCatalog::remove("m2", bench.store));

  CatalogBench fresh;
  EXPECT_THROW(ModelCatalog::remove("A", fresh.store), ModelStoreError);
  EXPECT_FALSE(fs::exists(fresh.store.modelsRoot() / ".locks"));

  bench.install("m3", ModelReceipt::Source::beaconry);
  auto lock = FileLock::tryAcquire(bench.store.modelsRoot() / ".locks" / "m3.lock");
  EXPECT_EQ(installError([&] { ModelCatalog::remove("m3", bench.store); }), ModelInstallError::busy());
}

TEST(ModelCatalogRemove, AFailedDeletionLeavesTheTrashButTheModelIsGone) {
  CatalogBench bench;
  bench.install("m1", ModelReceipt::Source::beaconry, "1.0", "zoetra/1.4.0");
  const auto catalog = bench.catalog();
  ASSERT_EQ(listed(*catalog), std::vector<std::string>{"m1:installed"});

  EXPECT_EQ(installError([&] {
              ModelCatalog::remove("m1", bench.store, [](const fs::path&) {
                throw fs::filesystem_error("held", std::error_code());
              });
            }),
            ModelInstallError::storage());

  std::vector<std::string> trash;
  for (const auto& entry : fs::directory_iterator(bench.store.modelsRoot() / ".staging")) {
    trash.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(trash.size(), 1u);
  EXPECT_TRUE(trash[0].starts_with("m1.deleting."));
  EXPECT_EQ(trash[0].size(), std::string("m1.deleting.").size() + 36);
  catalog->reload();
  EXPECT_TRUE(listed(*catalog).empty());
}

TEST(ModelEvents, FormsTheirPropertiesAndDropWithoutASession) {
  ManualClock clock;
  auto session = std::make_shared<RecordingSession>();
  const ModelEvents events(session, clock);
  ModelManifest::Model model = test::offered("m1", std::string(250, 'v'));
  const auto start = clock.continuous();
  clock.advance(std::chrono::hours(25));

  events.completed(model, 7, start);
  events.failed(model, 7, start, ModelInstallError::http(404).code());

  const auto recorded = session->events();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].properties.at("version"), BeaconryValue(std::string(200, 'v')));
  EXPECT_EQ(recorded[0].properties.at("duration_ms"), BeaconryValue(std::int64_t{86'400'000}));
  EXPECT_EQ(recorded[1].properties.at("error_code"), BeaconryValue("http_404"));

  const ModelEvents orphan(std::weak_ptr<ModelSessionLink>{}, clock);
  EXPECT_NO_THROW(orphan.capture(ModelEvents::startedName, model, {}));
}

}  // namespace
}  // namespace beaconry
