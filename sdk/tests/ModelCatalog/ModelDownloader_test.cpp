// Installing a model: the record check, the install lock, the space check, reinstalls, stale files,
// two fetches that fail or stop together, the receipt, a full disk and a receipt that cannot be written.
#include "ModelCatalog/ModelDownloader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "DownloadKit.h"
#include "Support/Errors.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;
using test::DownloadBench;
using test::FileAnswer;
using test::FileServer;
using test::installError;
using test::RecordedRequest;

// The two files differ in length and in content, so a mix-up between them shows in the size as
// well as in the digest.
const std::string first = test::fileBytes(1000, 'a');
const std::string second = test::fileBytes(1500, 'k');

// Serves `first` at /first and `second` at /second, whole or from the asked offset.
FileAnswer serveBoth(const RecordedRequest& request) {
  // Any path other than /second gets the first file, which is why tests with a single file can use
  // /f.
  const std::string& bytes = request.path == "/second" ? second : first;
  // substr(6) drops "bytes=", and stoul stops at the dash: "bytes=300-" becomes "300-" and then
  // 300.
  if (const auto range = request.header("Range"))
    return FileAnswer::from(bytes, std::stoul(range->substr(6)));
  return FileAnswer::whole(bytes);
}

// The order of the two files matters to callers: the first file is at index 0 and the second at
// index 1, both when links are replaced and when the receipt is checked.
ModelManifest::Model twoFiles(const FileServer& server, std::string version = "1.0") {
  return test::modelOf("tiny-model",
                       {test::manifestFile("weights/first.bin", first, server.url("/first")),
                        test::manifestFile("second.bin", second, server.url("/second"))},
                       std::move(version));
}

// Lowers this process's file-size limit while it lives, so a write past `bytes` fails as on a full disk
// (EFBIG, with SIGXFSZ ignored). It stays in this process on purpose: a child forked while the file
// server's thread held a lock of the allocator would wait on it for good.
class FileSizeLimit {
 public:
  // The signal is ignored in the initialiser, before the limit drops, because the default action
  // of SIGXFSZ ends the process.
  explicit FileSizeLimit(rlim_t bytes) : previous_(::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Only the soft limit is lowered. An unprivileged process cannot raise its hard limit again,
    // so lowering that too would make the restore in the destructor impossible.
    const rlimit limit{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }
  // A copy would restore the limit when it died, while the original was still meant to keep it
  // low.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  sighandler_t previous_;
  rlimit saved_{};
};

TEST(ModelDownloader, RefusesRecordsItCannotInstallWithoutCreatingAnything) {
  FileServer server(serveBoth);
  // One-character names, a leading dash, dot or underscore, and a name of 129 characters are each
  // enough for a refusal.
  const std::vector<std::string> slugs = {"a", "A", "-ab", ".ab", "_ab", std::string(129, 'a')};
  for (const auto& slug : slugs) {
    DownloadBench bench;
    auto model = twoFiles(server);
    model.slug = slug;
    EXPECT_EQ(installError([&] { bench.install(model); }), ModelInstallError::notOffered()) << slug;
    // Even the models root is absent, so the record is checked before the lock file or a staging
    // folder is made.
    EXPECT_FALSE(fs::exists(bench.store.modelsRoot())) << slug;
  }
  DownloadBench bench;
  auto empty = twoFiles(server);
  // A valid slug with no files is refused in the same way, as there would be nothing to install.
  empty.files.clear();
  EXPECT_EQ(installError([&] { bench.install(empty); }), ModelInstallError::notOffered());
  EXPECT_FALSE(fs::exists(bench.store.modelsRoot()));
  EXPECT_TRUE(server.requests().empty());
}

// The holder is forked before the file server starts its thread: a child must not inherit a lock that
// thread may hold.
TEST(ModelDownloader, IsBusyWhileAnotherProcessHoldsTheInstallLock) {
  DownloadBench bench;
  // Two pipes, one for each direction: ready carries the child's answer about the lock, and
  // release tells the child when it may end.
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  // The child ends through _exit, which skips the destructors and exit handlers of the state it
  // copied from the test process.
  if (holder == 0) {
    auto lock = FileLock::tryAcquire(bench.store.modelsRoot() / ".locks" / "tiny-model.lock");
    const char byte = lock ? 'y' : 'n';
    [[maybe_unused]] auto wrote = ::write(ready[1], &byte, 1);
    char done = 0;
    // Blocks with the lock still held until the parent writes its byte, so the install below meets
    // a lock that is really taken.
    [[maybe_unused]] auto got = ::read(release[0], &done, 1);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  FileServer server(serveBoth);

  // The lock is tried before the network is used: the install gives up at once, with no request
  // sent.
  EXPECT_EQ(installError([&] { bench.install(twoFiles(server)); }), ModelInstallError::busy());
  EXPECT_TRUE(server.requests().empty());

  // The byte lets the child end, and waitpid returns once it is gone. The system drops its lock at
  // that point, so the second install below cannot race with it.
  [[maybe_unused]] auto wrote = ::write(release[1], "x", 1);
  ::waitpid(holder, nullptr, 0);
  for (const int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
  EXPECT_NO_THROW(bench.install(twoFiles(server)));
}

TEST(ModelDownloader, ChecksFreeSpaceAgainstWhatIsStillMissingPlusTheMargin) {
  FileServer server(serveBoth);
  // 400 bytes of the first file are staged already, so 2,100 bytes are still missing.
  const std::int64_t required = 2'100 + ModelDownloader::spaceMargin;
  struct Case {
    const char* name;
    // Stands in for the real free-space query. It may throw, and an unknown capacity must not
    // block the install, as the third case shows.
    std::function<std::int64_t(const fs::path&)> capacity;
    // Nothing means that the install must succeed. Otherwise the error carries the bytes needed
    // and the bytes found, so both numbers are compared too.
    std::optional<ModelInstallError> error;
  };
  const Case cases[] = {
      {"exactly enough", [&](const fs::path&) { return required; }, std::nullopt},
      {"one byte short", [&](const fs::path&) { return required - 1; },
       ModelInstallError::insufficientSpace(required, required - 1)},
      {"cannot tell", [](const fs::path&) -> std::int64_t { throw std::runtime_error("statvfs"); },
       std::nullopt},
  };
  for (const Case& c : cases) {
    DownloadBench bench(c.capacity);
    const auto model = twoFiles(server);
    // The staged part is a true prefix of the file. A resumed download then adds bytes 400 to 999
    // and still matches the digest.
    test::writeFile(bench.staged(model, "weights/first.bin"), first.substr(0, 400));
    EXPECT_EQ(installError([&] { bench.install(model); }), c.error) << c.name;
    EXPECT_EQ(fs::exists(bench.installed(model, "second.bin")), !c.error) << c.name;
  }
}

TEST(ModelDownloader, ReinstallOfAnInstalledVersionFetchesNothingAndRewritesTheReceipt) {
  FileServer server(serveBoth);
  // A receipt with source beaconry spares the download when the version is the same. A legacy one
  // does not, so both files are fetched again.
  for (const auto source : {ModelReceipt::Source::beaconry, ModelReceipt::Source::legacy}) {
    DownloadBench bench;
    const auto model = twoFiles(server);
    ModelReceipt receipt = bench.install(model);
    // The server outlives both rounds, so requests are counted from here and not from zero.
    const std::size_t requestsBefore = server.requests().size();
    receipt.source = source;
    // A date far in the past makes the rewrite visible even when both installs happen within the
    // same second.
    receipt.installedAt = "2020-01-01T00:00:00Z";
    receipt.write(bench.store.modelsRoot() / "tiny-model");
    // Staged bytes from some earlier attempt must be cleared even when the install has nothing to
    // fetch.
    test::writeFile(bench.staged(model, "leftover.bin"), "junk");
    bench.reports.clear();

    const ModelReceipt again = bench.install(model);

    const bool ours = source == ModelReceipt::Source::beaconry;
    // With our own receipt there are no requests and no progress reports. With the legacy one
    // there are two requests, one for each file, and progress is reported again.
    EXPECT_EQ(server.requests().size() - requestsBefore, ours ? 0u : 2u);
    EXPECT_EQ(bench.reports.empty(), ours);
    EXPECT_NE(again.installedAt, "2020-01-01T00:00:00Z");
    EXPECT_EQ(again.source, ModelReceipt::Source::beaconry);
    EXPECT_EQ(ModelReceipt::read(bench.store.modelsRoot() / "tiny-model"), again);
    EXPECT_FALSE(fs::exists(bench.downloader.stagingFolder(model)));
  }
}

TEST(ModelDownloader, RemovesFilesTheNewVersionNoLongerListsButNothingOutsideTheModel) {
  DownloadBench bench;
  FileServer server(serveBoth);
  const fs::path folder = bench.store.modelsRoot() / "tiny-model";
  // The old receipt lists stale.bin but not kept.txt. The first must go together with its emptied
  // folder old/sub, while the second is unknown to the receipt and so keeps old alive.
  test::writeFile(folder / "old/sub/stale.bin", "stale");
  test::writeFile(folder / "old/kept.txt", "not ours");
  // The old receipt names this file as "../x" with its correct size and digest. The path alone is
  // the reason to leave it, because it leads out of the model's folder.
  test::writeFile(bench.store.modelsRoot() / "x", "outside");
  ModelReceipt::make(
      "tiny-model", "0.9", "0.9", ModelReceipt::Source::beaconry, std::nullopt, Date{}, "zoetra/1.3",
      {{"old/sub/stale.bin", 5, test::digestOf("stale")}, {"../x", 7, test::digestOf("outside")}})
      .write(folder);

  bench.install(twoFiles(server));

  EXPECT_FALSE(fs::exists(folder / "old/sub"));
  EXPECT_TRUE(fs::exists(folder / "old/kept.txt"));
  EXPECT_TRUE(fs::exists(bench.store.modelsRoot() / "x"));
  EXPECT_EQ(test::fileText(folder / "weights/first.bin"), first);

  test::writeFile(folder / "gone/deeper/file", "");
  fs::remove(folder / "old/kept.txt");
  // Pruning climbs from the file's parent and stops at the first folder that is not empty. The
  // first call therefore changes nothing, and the second, with the file gone, removes deeper and
  // then gone.
  ModelDownloader::pruneEmptyParents(folder / "gone/deeper/file", folder);
  EXPECT_TRUE(fs::exists(folder / "gone/deeper"));  // not empty: the file is still there
  fs::remove(folder / "gone/deeper/file");
  ModelDownloader::pruneEmptyParents(folder / "gone/deeper/file", folder);
  EXPECT_FALSE(fs::exists(folder / "gone"));
  EXPECT_TRUE(fs::exists(folder));
}

TEST(ModelDownloader, OneFailingFetchStopsTheOtherAndBothResumeNextTime) {
  DownloadBench bench;
  // Atomic because the server's handlers read it while the test's own thread changes it.
  std::atomic<bool> failing{true};
  // The handlers capture this path by reference, so it has to be set before the install sends its
  // first request.
  fs::path stagedSecond;
  FileServer server([&](const RecordedRequest& request) {
    if (!failing) return serveBoth(request);
    if (request.path == "/first") {
      // Fails only once the other file is half-way, so both leave bytes behind.
      test::waitForSize(stagedSecond, 700);
      return FileAnswer::refusal(404);
    }
    FileAnswer answer = FileAnswer::whole(second);
    // The reply stops after 700 of its 1500 bytes and stays open until failing is cleared or the
    // server stops. In the first run the fetch can thus end just by being stopped from the
    // client's side.
    answer.pauseAfter = 700;
    answer.pause = [&] {
      while (failing && !server.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    return answer;
  });
  const auto model = twoFiles(server);
  stagedSecond = bench.staged(model, "second.bin");
  // The first file starts with 300 bytes. The 404 must add nothing to them, so an error body may
  // not land in the staged file.
  test::writeFile(bench.staged(model, "weights/first.bin"), first.substr(0, 300));

  EXPECT_EQ(installError([&] { bench.install(model); }), ModelInstallError::http(404));
  EXPECT_EQ(ModelDownloader::size(bench.staged(model, "weights/first.bin")), 300);
  EXPECT_EQ(ModelDownloader::size(stagedSecond), 700);
  EXPECT_FALSE(fs::exists(bench.store.modelsRoot() / "tiny-model"));

  failing = false;
  bench.install(model);
  const auto requests = server.requests();
  // Two requests belong to the failed run and two to the resumed one.
  ASSERT_EQ(requests.size(), 4u);
  // The two fetches run side by side and may arrive in either order, so their ranges are sorted
  // before they are compared.
  std::vector<std::string> resumed = {*requests[2].header("Range"), *requests[3].header("Range")};
  std::sort(resumed.begin(), resumed.end());
  EXPECT_EQ(resumed, (std::vector<std::string>{"bytes=300-", "bytes=700-"}));
  EXPECT_EQ(test::fileText(bench.installed(model, "second.bin")), second);
}

TEST(ModelDownloader, CancellationThrowsTheCancellationErrorAndKeepsTheStagedBytes) {
  DownloadBench bench;
  std::stop_source stop;
  fs::path staged;
  FileServer server([&](const RecordedRequest&) {
    FileAnswer answer = FileAnswer::whole(first);
    answer.pauseAfter = 600;
    answer.pause = [&] {
      // Stopping waits until 600 bytes are on disk, which makes the staged size below exact. The
      // other 400 bytes are held back, so the install cannot finish before it notices the stop.
      test::waitForSize(staged, 600);
      stop.request_stop();
      while (!server.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    return answer;
  });
  const auto model =
      test::modelOf("tiny-model", {test::manifestFile("weights/first.bin", first, server.url("/f"))});
  staged = bench.staged(model, "weights/first.bin");

  // Cancelling surfaces as its own error type and not as an install error, so a caller can tell a
  // stop from a failure.
  EXPECT_EQ(test::thrownCode([&] { bench.install(model, nullptr, std::nullopt, stop.get_token()); }),
            CancellationError::cancelled);
  EXPECT_EQ(ModelDownloader::size(staged), 600);
  EXPECT_FALSE(fs::exists(bench.store.modelsRoot() / "tiny-model"));
}

TEST(ModelDownloader, WritesAReceiptOfEveryListedFileReadableByAll) {
  DownloadBench bench;
  FileServer server(serveBoth);
  auto model = twoFiles(server);
  // The id differs from the version text 1.0, so the test can see which is used where: the id
  // names the staging folder and fills versionId, while version stays 1.0.
  model.version.id = "v-17";

  const ModelReceipt receipt = bench.install(model);

  const fs::path file = bench.store.modelsRoot() / "tiny-model" / ModelReceipt::fileName;
  EXPECT_EQ(test::fileMode(file), 0644u);
  const auto json = nlohmann::json::parse(test::fileText(file));
  // nlohmann's default object keeps its keys sorted, so they can be compared with an alphabetical
  // list whatever order they were written in.
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"files", "installedAt", "installedBy", "legacyName", "schema",
                                            "slug", "source", "version", "versionId"}));
  EXPECT_EQ(json["source"], "beaconry");
  EXPECT_EQ(json["version"], "1.0");
  EXPECT_EQ(json["versionId"], "v-17");
  EXPECT_EQ(json["installedBy"], "zoetra/1.4");
  ASSERT_EQ(receipt.files.size(), 2u);
  EXPECT_EQ(receipt.files[1], (ModelReceipt::File{"second.bin", 1500, test::digestOf(second)}));
  EXPECT_FALSE(fs::exists(bench.store.modelsRoot() / ".staging" / "tiny-model.v-17"));
}

TEST(ModelDownloader, AFullDiskFailsAsStorageAndKeepsWhatWasWritten) {
  DownloadBench bench;
  FileServer server(serveBoth);
  const auto model =
      test::modelOf("tiny-model", {test::manifestFile("weights/first.bin", first, server.url("/f"))});
  std::optional<ModelInstallError> error;
  {
    // Of the 1000 bytes just 600 fit. The inner scope lifts the limit again before the checks run,
    // and error is declared outside it so that the result survives.
    const FileSizeLimit full(600);
    error = installError([&] { bench.install(model); });
  }
  EXPECT_EQ(error, ModelInstallError::storage());
  EXPECT_EQ(ModelDownloader::size(bench.staged(model, "weights/first.bin")), 600);
  EXPECT_FALSE(fs::exists(bench.store.modelsRoot() / "tiny-model"));
}

// The old receipt must not survive a failure after new files moved in: it would vouch for a folder
// that holds part of another version.
TEST(ModelDownloader, AReceiptThatCannotBeWrittenLeavesNoReceiptBehind) {
  DownloadBench bench;
  FileServer server(serveBoth);
  const fs::path folder = bench.store.modelsRoot() / "tiny-model";
  // The old file has the same length as the new one but other bytes, so the size alone could not
  // show that it was replaced.
  const std::string old = test::fileBytes(1000, 'q');
  test::writeFile(folder / "weights/first.bin", old);
  ModelReceipt::make("tiny-model", "0.9", "0.9", ModelReceipt::Source::beaconry, std::nullopt, Date{},
                     "zoetra/1.3", {{"weights/first.bin", 1000, test::digestOf(old)}})
      .write(folder);
  const auto model =
      test::modelOf("tiny-model", {test::manifestFile("weights/first.bin", first, server.url("/f"))});
  // Staged whole already, so the install writes nothing but the receipt.
  test::writeFile(bench.staged(model, "weights/first.bin"), first);

  std::optional<ModelInstallError> error;
  {
    // 64 bytes are too few for the receipt. Moving the staged file into place by a rename writes
    // no file data, so it is the receipt that fails.
    const FileSizeLimit full(64);
    error = installError([&] { bench.install(model); });
  }

  EXPECT_EQ(error, ModelInstallError::storage());
  EXPECT_TRUE(server.requests().empty());
  // The new file is already in place when the error is reported, and this is why the receipt of
  // version 0.9 has to be gone.
  EXPECT_EQ(test::fileText(folder / "weights/first.bin"), first);
  EXPECT_FALSE(fs::exists(folder / ModelReceipt::fileName));
}

TEST(ModelDownloader, BothFetchesShareOneLinkRefresh) {
  DownloadBench bench;
  // Old links answer with an expired-link error, and paths beginning with /new serve the files.
  // The install can finish just by way of the refreshed model.
  FileServer server([](const RecordedRequest& request) {
    if (request.path.starts_with("/new")) {
      // The request is rebuilt without headers under the path serveBoth knows, so these replies
      // are whole files.
      return serveBoth({request.method, request.path == "/new-second" ? "/second" : "/first", "", {}, ""});
    }
    return FileAnswer::refusal(403, R"({"error":{"code":"link_expired"}})");
  });
  const auto model = twoFiles(server);
  // Atomic because the callback may run on a fetching thread. Both fetches meet an expired link,
  // yet the count must end at one, with the second using the model the first obtained.
  std::atomic<int> refreshes{0};
  bench.install(model, [&]() -> std::optional<ModelManifest::Model> {
    ++refreshes;
    auto fresh = model;
    fresh.files[0].url = server.url("/new-first");
    fresh.files[1].url = server.url("/new-second");
    return fresh;
  });
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(test::fileText(bench.installed(model, "second.bin")), second);
}

TEST(ModelDownloader, VolumeCapacityAsksTheNearestExistingFolder) {
  test::TemporaryFolder folder;
  // None of the three folders exists, so the query has to climb to the temporary folder before it
  // can ask for free space.
  EXPECT_GT(ModelDownloader::volumeCapacity(folder.path() / "not/yet/there"), 0);
  // A missing path and a folder both count as size zero and do not throw, which lets callers ask
  // for staged bytes before anything is staged.
  EXPECT_EQ(ModelDownloader::size(folder.path() / "missing"), 0);
  EXPECT_EQ(ModelDownloader::size(folder.path()), 0);
}

}  // namespace
}  // namespace beaconry
