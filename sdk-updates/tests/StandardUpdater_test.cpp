// The updater end to end on a loopback feed server: feeds, archives and keys made here, a temporary
// install root, the session on top; the failure table; the relaunch helper.
#include "Updates/StandardUpdater.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "Support/Encoding.h"
#include "Updates/AppcastFeed.h"
#include "Updates/UpdateInstall.h"
#include "Updates/UpdateSession.h"
#include "support/FileServer.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {
namespace fs = std::filesystem;
using test::FileAnswer;
using test::FileServer;
using Outcome = UpdateObservation::Outcome;

// An Ed25519 key pair made for the test.
class SigningKey {
 public:
  // Generates a fresh pair for each object, so two SigningKey objects give different keys; the
  // wrong-key row of the failure table relies on that.
  SigningKey() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    // These OpenSSL calls return 1 on success. `made` is a raw pointer until key_ takes it over
    // below, and nothing in between can throw.
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1) {
      throw std::runtime_error("no Ed25519 key");
    }
    key_.reset(made);
  }
  // The raw 32-byte public key in Base64, the form in which startSession hands it to the updater's
  // options.
  std::string publicBase64() const {
    std::array<std::uint8_t, 32> raw{};
    size_t size = raw.size();
    EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &size);
    return base64Encode(raw);
  }
  // Signs the whole text in one call and returns the 64-byte signature in Base64, as the feed's
  // signature attribute carries it. The digest argument stays null because Ed25519 does its own
  // hashing and OpenSSL rejects a separate digest for it.
  std::string sign(std::string_view bytes) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::array<std::uint8_t, 64> signature{};
    size_t size = signature.size();
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(context.get(), signature.data(), &size,
                   reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return base64Encode(signature);
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
};

// One archive member to write. Paths and link targets go in as given, so a test can describe
// members that an unpacker must refuse.
struct Entry {
  std::string path;
  ArchiveEntryKind kind = ArchiveEntryKind::file;
  std::string content;  // a file's bytes or a link's target
  int mode = 0644;
  // Takes precedence over `kind`, which may stay `file`; the member is then written as a character
  // device without data.
  bool device = false;
};

// A tar archive of `entries`, in memory.
std::string makeArchive(const std::vector<Entry>& entries) {
  // Declared before the buffer, so it is freed after the buffer is gone; the explicit close
  // further down leaves that late free nothing to write.
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
  archive_write_set_format_pax_restricted(writer.get());
  // 4 MiB, the upper bound for an archive made here. `used` receives the number of bytes written,
  // so the unused tail is cut off on return.
  std::vector<char> buffer(4 << 20);
  size_t used = 0;
  archive_write_open_memory(writer.get(), buffer.data(), buffer.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    if (e.device) {
      archive_entry_set_filetype(entry, AE_IFCHR);
      archive_entry_set_rdev(entry, makedev(1, 3));
    } else if (e.kind == ArchiveEntryKind::folder) {
      archive_entry_set_filetype(entry, AE_IFDIR);
    } else if (e.kind == ArchiveEntryKind::symlink) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, e.content.c_str());
    } else if (e.kind == ArchiveEntryKind::hardlink) {
      // Tar stores a hard link as a regular member that names its target, so it gets neither a
      // size nor data.
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, e.content.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      // The size belongs to the member's header and must be set before the header is written.
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    }
    archive_write_header(writer.get(), entry);
    if (e.kind == ArchiveEntryKind::file && !e.device) {
      archive_write_data(writer.get(), e.content.data(), e.content.size());
    }
    archive_entry_free(entry);
  }
  // Writes the end of the archive and brings `used` up to its final value, so it must come before
  // the copy is taken.
  archive_write_close(writer.get());
  return std::string(buffer.data(), used);
}

// The new build's program: a script that records that it ran and whether PID's marker existed.
const std::string newProgram =
    "#!/bin/sh\nif [ -e \"$0.child-ended\" ]; then echo after > \"$0.ran\"; "
    "else echo before > \"$0.ran\"; fi\n";

// Runs the relaunch helper against a child that lives 0.3 s and marks its end beside `program`;
// what `program` wrote once the helper started it.
std::string relaunchAfterShortLivedChild(const fs::path& program) {
  // Plays the old app process. The helper watches it through a pidfd, which turns readable when
  // the child exits, even before this process has reaped it.
  const pid_t old = ::fork();
  if (old == 0) {
    ::usleep(300'000);
    // The temporary stream is closed at the end of this statement, so the marker is on disk before
    // _exit, which runs no destructors. The script looks for the name next to its own $0, the path
    // it is executed by.
    std::ofstream(program.string() + ".child-ended") << "1";
    ::_exit(0);
  }
  const pid_t helper = ::fork();
  if (helper == 0) {
    ::execl(BEACONRY_RELAUNCH_HELPER, BEACONRY_RELAUNCH_HELPER, std::to_string(old).c_str(), program.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(helper, &status, 0);
  ::waitpid(old, nullptr, 0);
  // The helper replaces itself with the program, so this is the program's own exit status. A
  // helper that gave up would show 64 or 1, and one that could not be executed 127.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Read after waitpid has seen the program end, so the file is complete. It stays empty if the
  // program did not run, which fails the caller's comparison.
  std::string ran;
  std::ifstream(program.string() + ".ran") >> ran;
  return ran;
}

// A complete small build: an executable, a data file and a relative link that stays inside the
// tree. `share` has no folder entry of its own, so unpacking has to create parent folders.
std::vector<Entry> goodEntries() {
  return {{"bin", ArchiveEntryKind::folder, {}, 0755},
          {"bin/app", ArchiveEntryKind::file, newProgram, 0755},
          {"share/readme.txt", ArchiveEntryKind::file, "2.0"},
          {"share/latest", ArchiveEntryKind::symlink, "readme.txt"}};
}

// Wraps items in a feed that binds the prefix `u` to the updater's namespace; itemOf's elements
// use that prefix and mean nothing outside this wrapper.
std::string feedOf(const std::string& items) {
  return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:u="urn:virovadivirur:updates:1"><channel><title>Updates</title>)" +
         items + "</channel></rss>";
}

// Values are inserted without XML escaping, so callers pass text free of markup characters. An
// empty `minimum` leaves the system version element out altogether.
std::string itemOf(const std::string& build, const std::string& url, std::size_t length,
                   const std::string& signature, const std::string& minimum = {}) {
  return "<item><title>" + build + "</title><u:build>" + build + "</u:build>" +
         (minimum.empty() ? "" : "<u:minimumSystemVersion>" + minimum + "</u:minimumSystemVersion>") +
         "<enclosure url=\"" + url + "\" length=\"" + std::to_string(length) + "\" u:signature=\"" +
         signature + "\" type=\"application/x-tar\"/></item>";
}

// Answers "install" to both questions unless told otherwise.
struct ScriptedDriver final : UpdateUserDriver {
  // Replies before returning, so the updater gets its answer inside its own call, with no dialog
  // and no extra executor step.
  void updateFound(const AppcastItem&, std::function<void(UserChoice)> reply) override { reply(onFound); }
  void updateDownloaded(const AppcastItem&, std::function<void(UserChoice)> reply) override {
    reply(onDownloaded);
  }
  UserChoice onFound = UserChoice::install;
  UserChoice onDownloaded = UserChoice::install;
};

// Passes every callback on and keeps the abort codes.
struct SpyDelegate final : UpdaterDelegate {
  // `inner` must be set before the first callback; startSession's controller factory does so
  // before it makes the controller.
  std::optional<std::string> feedURLString(Updater& u) override { return inner->feedURLString(u); }
  void didFindValidUpdate(Updater& u, const AppcastItem& i) override { inner->didFindValidUpdate(u, i); }
  void didDownloadUpdate(Updater& u, const AppcastItem& i) override { inner->didDownloadUpdate(u, i); }
  bool shouldPostponeRelaunch(Updater& u, const AppcastItem& i, std::function<void()> r) override {
    return inner->shouldPostponeRelaunch(u, i, std::move(r));
  }
  void didAbortWithError(Updater& u, const std::error_code& e) override {
    // Recorded here because the session shows one general sentence for the failures, while the
    // tests need the exact code.
    aborts.push_back(e);
    inner->didAbortWithError(u, e);
  }
  UpdaterDelegate* inner = nullptr;
  std::vector<std::error_code> aborts;
};

// Public: the failure table's arrangements reach into it.
class StandardUpdaterTest : public ::testing::Test {
 public:
  // Lays out an install root as the updater expects it: builds under `versions` and a link
  // `current` to the running one. The process id and the test name in the path keep parallel runs
  // apart.
  void SetUp() override {
    root = fs::temp_directory_path() / ("updater-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "versions/1.0/bin");
    std::ofstream(root / "versions/1.0/bin/app") << "#!/bin/sh\necho old\n";
    // The link's target is relative to root, which is why currentTarget gives "versions/1.0" and
    // not a full path.
    fs::create_directory_symlink("versions/1.0", root / "current");
    archiveBytes = makeArchive(goodEntries());
    // Reads archiveBytes when a request arrives, not now, so a test can still replace or damage
    // the archive after this route is set.
    routes["/app-2.0.tar"] = [this] { return FileAnswer::whole(archiveBytes); };
  }
  // The session goes first, and with it the updater that talks to the server; the folder is
  // removed last, when neither can use it.
  void TearDown() override {
    session.reset();
    server.reset();
    fs::remove_all(root);
  }

  // Stores the text and has the route read it per request, so a later change to feedText is what
  // gets served.
  void serveFeed(const std::string& items) {
    feedText = feedOf(items);
    routes["feed"] = [this] { return FileAnswer::whole(feedText); };
  }
  std::string archiveUrl() const { return server->url("/app-2.0.tar"); }
  // Measures and signs archiveBytes as they are at this call. A test that wants a valid item must
  // set the archive first; one that changes it afterwards gets a mismatch.
  std::string signedItem(const std::string& build = "2.0") {
    return itemOf(build, archiveUrl(), archiveBytes.size(), key.sign(archiveBytes));
  }

  // Builds the session and a real updater from the fixture's fields as they stand now, so
  // executable, publicKey, requestTimeout and driver have to be set before the call. A failed
  // assertion in here ends this function, not the calling test.
  void startSession() {
    UpdaterOptions options;
    options.executor = &executor;
    options.defaults = &defaults;
    options.clock = &clock;
    // The feeds' build 2.0 is newer than this one, while an item for 1.0 is not.
    options.runningBuild = "1.0";
    options.systemVersion = "12.4.0";
    options.publicKey = publicKey ? *publicKey : key.publicBase64();
    options.executable = executable;
    // A harmless program, so a finished install can start its helper without restarting anything.
    // Quitting is counted instead of ending the test process.
    options.relaunchHelper = "/bin/true";
    options.quit = [this] { ++quits; };
    options.userDriver = driver;
    options.requestTimeout = requestTimeout;
    // Drops the final slash of url("/"), so the configured address has none before the feed's path
    // is appended.
    const UpdateConfiguration configuration(server->url("/").substr(0, server->url("/").size() - 1),
                                            *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
                                            *Uuid::parse("0B1E2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"), "x64",
                                            "12.4.0", true);
    // On a repeated call the new session is built first, then the assignment destroys the old one.
    // The constructor makes no controller, so the two sessions' updaters do not overlap: the new
    // one comes with start().
    session = std::make_unique<UpdateSession>(
        configuration, defaults, executor,
        [this, options](UpdaterDelegate& delegate) -> std::unique_ptr<UpdaterController> {
          // Puts the spy between the updater and the session. It is a fixture member declared
          // before `session`, so it outlives the controller that refers to it.
          spy.inner = &delegate;
          auto made = std::make_unique<StandardUpdaterController>(spy, options);
          // A borrowed pointer: the session owns the controller, so this is invalid from the
          // session's reset until the next start.
          updater = &made->updater();
          return made;
        },
        clock);
    // Completes at once with success, so queued observations are not held back by the host and can
    // be compared in order.
    session->observe = [this](const UpdateObservation& observation, HookCompletion done) {
      observed.push_back(observation.outcome);
      done(nullptr);
    };
    session->prepareForRestart = [](HookCompletion done) { done(nullptr); };
    session->start();
    // A test that supplies its own key expects start to fail and checks the status itself.
    if (publicKey) return;
    ASSERT_EQ(session->status(), "Ready to check for updates.");
  }

  // Checks and waits until the updater is idle again.
  void checkAndSettle() {
    // Needs a started session, since `updater` is set by the controller factory. Network and file
    // work report back through the executor, so this thread keeps running its tasks, for at most
    // 60 s, until the updater accepts a new check and nothing waits.
    session->checkForUpdates();
    ASSERT_TRUE(executor.runUntil([this] { return updater->canCheckForUpdates() && executor.waiting() == 0; },
                                  std::chrono::seconds(60)));
    executor.drain();
  }

  // The link's own text, not the resolved path, so the switch from versions/1.0 to versions/2.0
  // shows directly.
  std::string currentTarget() const { return fs::read_symlink(root / "current").string(); }
  // Names under `versions` together with whatever remains in `.updates`, if that folder exists. A
  // result of just "1.0" therefore rules out both a half-installed build and a forgotten work
  // file.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "versions"))
      names.push_back(entry.path().filename());
    if (fs::exists(root / ".updates")) {
      for (const auto& entry : fs::directory_iterator(root / ".updates"))
        names.push_back(entry.path().filename());
    }
    // Directory iteration has no defined order; sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root;
  fs::path executable = fs::path("/") / "nowhere";  // set by tests that install
  SigningKey key;
  std::string archiveBytes;
  std::string feedText;
  // Answers by request path, except for the key "feed", which stands for the feed at whatever
  // address the session asks for. Each function runs anew per request.
  std::map<std::string, std::function<FileAnswer()>> routes;
  // Its handler uses `routes` and the archive and feed texts, so it is declared after them and
  // destroyed before them.
  std::unique_ptr<FileServer> server =
      std::make_unique<FileServer>([this](const test::RecordedRequest& request) {
        // The feed's path changes with channel and system, for example
        // /beta/linux/x64/12.4.0/appcast.xml, so it is matched by its ending. An unknown path gets
        // a 404.
        const auto route =
            request.path.ends_with("appcast.xml") ? routes.find("feed") : routes.find(request.path);
        return route == routes.end() ? FileAnswer::refusal(404) : route->second();
      });
  MemoryDefaultsStore defaults;
  // Declared before the executor, which keeps its address. Tests move time by advancing the
  // executor, so daily checks need no real waiting.
  ManualClock clock{referenceDate + std::chrono::hours(24 * 9000)};
  ManualExecutor executor{&clock};
  std::shared_ptr<ScriptedDriver> driver = std::make_shared<ScriptedDriver>();
  std::chrono::milliseconds requestTimeout{30'000};
  std::optional<std::string> publicKey;  // the bundle's key entry when not the test key's
  SpyDelegate spy;
  Updater* updater = nullptr;
  std::unique_ptr<UpdateSession> session;
  std::vector<Outcome> observed;
  int quits = 0;
};

// An item for the running build itself does not count as newer. The resulting status is a plain
// answer, not the failure sentence, and nothing is observed.
TEST_F(StandardUpdaterTest, NothingNewerLeavesEverythingAlone) {
  executable = root / "versions/1.0/bin/app";
  serveFeed(itemOf("1.0", "https://u.example/a.tar", 10, "c2ln"));
  startSession();
  checkAndSettle();
  EXPECT_EQ(session->status(), "No compatible newer update is available.");
  EXPECT_TRUE(observed.empty());
  EXPECT_EQ(leftovers(), (std::vector<std::string>{"1.0"}));
}

TEST_F(StandardUpdaterTest, StartNeedsAKeyOf32Bytes) {
  // Three wrong lengths: nothing, four Base64 characters, which hold at most 3 bytes, and 33
  // bytes, one more than a key has.
  for (const std::string& bad :
       std::vector<std::string>{"", "c2ln", base64Encode(std::vector<std::uint8_t>(33, 1))}) {
    publicKey = bad;
    startSession();
    EXPECT_EQ(session->status(), "The updater could not start. Check this build's configuration.") << bad;
  }
}

// The whole successful path: feed, download, signature, unpacking, switching `current`, the quit
// request and finally the relaunch.
TEST_F(StandardUpdaterTest, SignedUpdateIsInstalledAndCurrentSwitched) {
  executable = root / "versions/1.0/bin/app";
  serveFeed(signedItem("2.0"));
  startSession();
  std::vector<std::string> statuses;
  // Subscribed after start, so the ready sentence is not in the list. Subscribers hear a value
  // before it is stored, so the argument is recorded rather than session->status(). The
  // subscription is kept in a variable for the length of the test.
  const auto subscription = session->onStatus([&](const std::string& status) { statuses.push_back(status); });
  checkAndSettle();
  // The updater being idle does not by itself prove that the quit request has run, so it is
  // awaited separately.
  ASSERT_TRUE(executor.runUntil([this] { return quits == 1; }, std::chrono::seconds(30)));
  executor.drain();

  EXPECT_EQ(statuses, (std::vector<std::string>{"Build 2.0 is available.",
                                                "Update downloaded. Your app is still running."}));
  // `installed` is missing on purpose of the protocol: that outcome is left to the new build,
  // which confirms it through appReady with the help of the marker checked next.
  EXPECT_EQ(observed, (std::vector{Outcome::available, Outcome::downloaded, Outcome::installRequested}));
  EXPECT_TRUE(defaults.data(UpdateSession::markerKey));
  EXPECT_EQ(currentTarget(), "versions/2.0");
  // The previous build's folder stays beside the new one, and no work files remain.
  EXPECT_EQ(leftovers(), (std::vector<std::string>{"1.0", "2.0"}));
  EXPECT_EQ(fs::read_symlink(root / "versions/2.0/share/latest"), "readme.txt");
  EXPECT_TRUE((fs::status(root / "versions/2.0/bin/app").permissions() & fs::perms::owner_exec) !=
              fs::perms::none);
  EXPECT_TRUE(spy.aborts.empty());

  // The helper outwaits the old process, then starts the new build's program through `current`.
  EXPECT_EQ(relaunchAfterShortLivedChild(root / "current/bin/app"), "after");
}

// Declining after the download leaves `current` alone and requests no quit, and the updater is
// ready for another check instead of waiting for the install.
TEST_F(StandardUpdaterTest, DownloadedButLaterKeepsTheRunningBuildCurrent) {
  executable = root / "versions/1.0/bin/app";
  driver->onDownloaded = UserChoice::later;
  serveFeed(signedItem("2.0"));
  startSession();
  checkAndSettle();
  EXPECT_EQ(observed, (std::vector{Outcome::available, Outcome::downloaded}));
  EXPECT_EQ(currentTarget(), "versions/1.0");
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST_F(StandardUpdaterTest, LaterOnFoundDownloadsNothing) {
  executable = root / "versions/1.0/bin/app";
  driver->onFound = UserChoice::later;
  serveFeed(signedItem("2.0"));
  startSession();
  checkAndSettle();
  EXPECT_EQ(observed, (std::vector{Outcome::available}));
  // The server records its requests, so this shows the archive was not even asked for, beyond the
  // missing `downloaded` observation.
  for (const auto& request : server->requests()) EXPECT_NE(request.path, "/app-2.0.tar");
}

// Runs each row with a new session on the same install root and expects exactly one abort, the
// row's own code and an untouched root. Because the root is shared, a row that left something
// behind would also disturb the rows after it.
TEST_F(StandardUpdaterTest, FailuresAbortWithTheirOwnCodeAndLeaveNothing) {
  struct Case {
    const char* name;
    // Called after the loop has restored the defaults and before the session starts, so a row may
    // change the archive, routes, executable or timeout.
    std::function<void(StandardUpdaterTest&)> arrange;
    UpdaterError expected;
    // False for rows where the feed itself fails: with no update named, the session queues no
    // observation, not even `failed`.
    bool foundFirst = true;  // the feed named an update before the failure
  };
  // Adds entries to a good archive and signs the result, so length and signature pass and the
  // entry check is what must refuse it. For the link share/out to ../../x, resolving starts one
  // level deep in `share`, goes to 0 and then to -1, outside the tree.
  const auto unsafe = [](std::vector<Entry> extra) {
    return [extra](StandardUpdaterTest& t) {
      auto entries = goodEntries();
      entries.insert(entries.end(), extra.begin(), extra.end());
      t.archiveBytes = makeArchive(entries);
      t.serveFeed(t.signedItem());
    };
  };
  const Case cases[] = {
      {"not XML",
       [](auto& t) {
         t.serveFeed("<item>");
         // Replaces the text after serveFeed has wrapped it; the route reads feedText on request
         // and so sends this bare text.
         t.feedText = "not < xml";
       },
       UpdaterError::feedNotXml, false},
      {"no channel",
       [](auto& t) { t.routes["feed"] = [] { return FileAnswer::whole("<rss version=\"2.0\"/>"); }; },
       UpdaterError::feedNoChannel, false},
      {"feed refused", [](auto& t) { t.routes["feed"] = [] { return FileAnswer::refusal(500); }; },
       UpdaterError::feedStatus, false},
      {"feed over 1 MiB",
       [](auto& t) { t.serveFeed(t.signedItem() + "<!--" + std::string(1024 * 1024, 'x') + "-->"); },
       UpdaterError::feedTooLarge, false},
      {"feed times out",
       [](auto& t) {
         // Short enough to keep the row quick; the loop puts 30 s back for the next one.
         t.requestTimeout = std::chrono::milliseconds(300);
         t.routes["feed"] = [&t] {
           FileAnswer answer = FileAnswer::whole(feedOf(""));
           // The answer begins and then stalls until the server stops, so the request can end only
           // by its timeout.
           answer.pauseAfter = 10;
           answer.pause = [server = t.server.get()] {
             while (!server->stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
           };
           return answer;
         };
       },
       UpdaterError::feedUnreachable, false},
      {"install root not laid out",
       [](auto& t) {
         // This program does not lie in a versions/<build> layout. The row keeps foundFirst, so
         // the root is judged after the update has been announced.
         t.executable = "/bin/sh";
         t.serveFeed(t.signedItem());
       },
       UpdaterError::installRootUnusable},
      {"archive 404",
       [](auto& t) {
         // Without its route the archive falls through to the server's 404, while the feed still
         // offers it.
         t.routes.erase("/app-2.0.tar");
         t.serveFeed(t.signedItem());
       },
       UpdaterError::downloadFailed},
      {"another key's signature",
       [](auto& t) {
         // Length and bytes are right and the signature is well formed; just the key differs from
         // the one configured.
         t.serveFeed(itemOf("2.0", t.archiveUrl(), t.archiveBytes.size(), SigningKey().sign(t.archiveBytes)));
       },
       UpdaterError::signatureInvalid},
      {"flipped byte",
       [](auto& t) {
         t.serveFeed(t.signedItem());
         // Done after signing. The length stays the same, so the size checks pass and the
         // signature has to catch the change.
         t.archiveBytes[t.archiveBytes.size() / 3] ^= 0x01;
       },
       UpdaterError::signatureInvalid},
      {"truncated",
       [](auto& t) {
         // The feed announces 10 bytes more than the server sends, so the download ends early; the
         // next row announces 10 fewer, so it runs over.
         t.serveFeed(itemOf("2.0", t.archiveUrl(), t.archiveBytes.size() + 10, t.key.sign(t.archiveBytes)));
       },
       UpdaterError::downloadTruncated},
      {"overlong",
       [](auto& t) {
         t.serveFeed(itemOf("2.0", t.archiveUrl(), t.archiveBytes.size() - 10, t.key.sign(t.archiveBytes)));
       },
       UpdaterError::downloadOverlong},
      {"no program in the archive",
       [](auto& t) {
         // A readable, properly signed archive without bin/app: it passes the signature and entry
         // checks and is refused as an install failure.
         t.archiveBytes = makeArchive({{"share/readme.txt", ArchiveEntryKind::file, "2.0"}});
         t.serveFeed(t.signedItem());
       },
       UpdaterError::installFailed},
      {"signed garbage",
       [](auto& t) {
         // Signing the text lets it past the signature check, so it is the archive reader that
         // rejects it.
         t.archiveBytes = "this is not an archive at all";
         t.serveFeed(t.signedItem());
       },
       UpdaterError::archiveUnreadable},
      {"../x", unsafe({{"../x", ArchiveEntryKind::file, "x"}}), UpdaterError::archiveUnsafe},
      {"/etc/x", unsafe({{"/etc/x", ArchiveEntryKind::file, "x"}}), UpdaterError::archiveUnsafe},
      {"escaping link", unsafe({{"share/out", ArchiveEntryKind::symlink, "../../x"}}),
       UpdaterError::archiveUnsafe},
      {"absolute link", unsafe({{"share/etc", ArchiveEntryKind::symlink, "/etc"}}),
       UpdaterError::archiveUnsafe},
      {"device", unsafe({{"dev/null", ArchiveEntryKind::file, {}, 0644, true}}), UpdaterError::archiveUnsafe},
  };
  // Rows replace or damage archiveBytes, so each one starts again from this copy.
  const auto pristine = archiveBytes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    executable = root / "versions/1.0/bin/app";
    archiveBytes = pristine;
    requestTimeout = std::chrono::milliseconds(30'000);
    routes.erase("feed");
    routes["/app-2.0.tar"] = [this] { return FileAnswer::whole(archiveBytes); };
    observed.clear();
    spy.aborts.clear();
    c.arrange(*this);
    startSession();
    checkAndSettle();
    // Fatal, since the next line indexes the list; it also rejects a failure that is reported
    // twice.
    ASSERT_EQ(spy.aborts.size(), 1u);
    EXPECT_EQ(spy.aborts[0], make_error_code(c.expected)) << spy.aborts[0].message();
    EXPECT_EQ(session->status(), "The update did not complete. You can retry from Check for Updates.");
    EXPECT_EQ(observed,
              c.foundFirst ? (std::vector{Outcome::available, Outcome::failed}) : std::vector<Outcome>{});
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"1.0"}));
    EXPECT_EQ(currentTarget(), "versions/1.0");
    // Ends the updater before the next row changes the routes and bytes it works with.
    session.reset();
  }
}

// Provokes the disk-full code with a file-size limit, without filling a disk. The work runs in a
// child process, and the parent checks what that left on disk.
TEST_F(StandardUpdaterTest, FullDiskAbortsAndLeavesNothing) {
  if (test::underThreadChecker)
    GTEST_SKIP() << "the thread checker does not support threads started after a fork";
  executable = root / "versions/1.0/bin/app";
  // Large enough that the unpacked copy passes a small file-size limit only partly.
  auto entries = goodEntries();
  // 256 KiB of content makes the archive larger than the 64 KiB limit set in the child.
  entries.push_back({"share/big.bin", ArchiveEntryKind::file, std::string(256 * 1024, 'b')});
  archiveBytes = makeArchive(entries);
  serveFeed(signedItem());
  // The limit and the ignored signal hold for a whole process, and an unprivileged one cannot
  // raise a lowered hard limit, so the child keeps them away from other tests. Fork copies just
  // the calling thread; the server's threads stay in the parent, which the child reaches over
  // loopback.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The download's own file is held to the same limit: the limit lies between nothing and it.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    startSession();
    session->checkForUpdates();
    executor.runUntil([this] { return updater->canCheckForUpdates() && executor.waiting() == 0; },
                      std::chrono::seconds(60));
    executor.drain();
    // Test expectations recorded in the child would not reach the parent, so the verdict travels
    // as the exit code. Leaving through _exit also skips TearDown, which would delete the root the
    // parent still has to inspect.
    const bool full = spy.aborts.size() == 1 && spy.aborts[0] == make_error_code(UpdaterError::diskFull);
    const bool failed = observed == std::vector{Outcome::available, Outcome::failed};
    ::_exit(full && failed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // False if a signal killed the child, which is what exceeding the file-size limit does by
  // default.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(leftovers(), (std::vector<std::string>{"1.0"}));
  EXPECT_EQ(currentTarget(), "versions/1.0");
}

TEST_F(StandardUpdaterTest, CannotCheckWhileADownloadIsHeld) {
  executable = root / "versions/1.0/bin/app";
  // Atomic because the test thread sets it while the server's pause loop reads it.
  std::atomic<bool> release{false};
  routes["/app-2.0.tar"] = [this, &release] {
    FileAnswer answer = FileAnswer::whole(archiveBytes);
    answer.pauseAfter = 100;
    // Captures the raw pointer because unique_ptr's reset clears the member before the server's
    // destructor runs; a loop reading the member would then find null.
    answer.pause = [server = server.get(), &release] {
      while (!release && !server->stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    return answer;
  };
  serveFeed(signedItem());
  startSession();
  session->checkForUpdates();
  // The update has been announced, but its download is held by the pause, so the updater is
  // certain to be busy at the next checks.
  ASSERT_TRUE(executor.runUntil([this] { return !observed.empty(); }, std::chrono::seconds(30)));
  EXPECT_FALSE(updater->canCheckForUpdates());
  session->checkForUpdates();
  EXPECT_EQ(session->status(), "An update check or installation is already in progress.");
  // The refused second check must not have disturbed the first one, which now runs through to the
  // switch and the quit.
  release = true;
  ASSERT_TRUE(executor.runUntil([this] { return quits == 1; }, std::chrono::seconds(30)));
  EXPECT_EQ(currentTarget(), "versions/2.0");
}

TEST_F(StandardUpdaterTest, AutomaticChecksRunDailyAndAfterACycleReset) {
  executable = root / "versions/1.0/bin/app";
  // Ends each cycle at the announcement, so the updater becomes idle and one more `available`
  // marks each completed check.
  driver->onFound = UserChoice::later;
  serveFeed(signedItem());
  // The last check was 23 h ago: the next is due in 1 h.
  defaults.set(lastCheckKey, DefaultsNumbers{referenceSeconds(clock.now() - std::chrono::hours(23))});
  // Stored before startSession because the session reads its settings when it is constructed.
  defaults.setBoolean(UpdateSession::automaticKey, true);
  startSession();
  const auto feedRequests = [this] {
    const auto requests = server->requests();
    return std::count_if(requests.begin(), requests.end(),
                         [](const auto& r) { return r.path.ends_with("appcast.xml"); });
  };
  // Brings the last check to 23 h 59 min ago, one minute short of due; the next advance reaches 24
  // h exactly.
  executor.advance(std::chrono::minutes(59));
  executor.drain();
  EXPECT_EQ(feedRequests(), 0);
  executor.advance(std::chrono::minutes(1));
  ASSERT_TRUE(executor.runUntil([&] { return observed.size() == 1 && updater->canCheckForUpdates(); },
                                std::chrono::seconds(30)));
  EXPECT_EQ(feedRequests(), 1);
  // The manual clock stands still while the request is served, so the stored time can be compared
  // exactly.
  EXPECT_EQ(defaults.numbers(lastCheckKey), (DefaultsNumbers{referenceSeconds(clock.now())}));

  // A channel change resets the check cycle. The steps of 999 ms and 1 ms pin the delay to one
  // second, without waiting for the next day.
  session->setChannel(UpdateConfiguration::Channel::beta);
  executor.advance(std::chrono::milliseconds(999));
  EXPECT_EQ(feedRequests(), 1);
  executor.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(executor.runUntil([&] { return observed.size() == 2 && updater->canCheckForUpdates(); },
                                std::chrono::seconds(30)));
  // The second request already uses the new channel, along with the architecture and system
  // version from the configuration.
  EXPECT_TRUE(server->requests().back().path.find("/beta/linux/x64/12.4.0/appcast.xml") != std::string::npos);
}

TEST(AppcastFeed, ReadsOurNamespaceAndChoosesTheNewestThatFits) {
  // Six items. Ours bind the prefix `v`, unlike feedOf's `u`, so matching has to go by the
  // namespace address and not by the prefix.
  const std::string feed = R"(<rss version="2.0"><channel>
    <item xmlns:v="urn:virovadivirur:updates:1"><v:build>1.9</v:build>
      <enclosure url="https://u.example/1.9.tar" length="10" v:signature="c2ln"/></item>
    <item xmlns:v="urn:virovadivirur:updates:1"><v:build>1.10</v:build>
      <enclosure url="https://u.example/1.10.tar" length="12" v:signature="c2ln"/></item>
    <item xmlns:w="urn:other"><w:build>9.0</w:build>
      <enclosure url="https://u.example/9.tar" length="12" w:signature="c2ln"/></item>
    <item xmlns:v="urn:virovadivirur:updates:1"><v:build>3.0</v:build>
      <v:minimumSystemVersion>13.0.0</v:minimumSystemVersion>
      <enclosure url="https://u.example/3.tar" length="12" v:signature="c2ln"/></item>
    <item xmlns:v="urn:virovadivirur:updates:1"><v:build>../../evil</v:build>
      <enclosure url="https://u.example/e.tar" length="12" v:signature="c2ln"/></item>
    <item xmlns:v="urn:virovadivirur:updates:1"><v:build>4.0</v:build>
      <enclosure url="https://u.example/4.tar" length="-1" v:signature="c2ln"/></item>
  </channel></rss>)";
  const auto parsed = parseAppcast(feed);
  ASSERT_TRUE(std::holds_alternative<std::vector<AppcastItem>>(parsed));
  const auto& items = std::get<std::vector<AppcastItem>>(parsed);
  ASSERT_EQ(items.size(), 3u);  // the other namespace, the unsafe build name and the bad length are skipped
  // Kept items stay in feed order: 1.9, 1.10, then 3.0. The item needing a newer system is kept
  // here, as that is decided when choosing.
  EXPECT_EQ(items[1].length, 12u);
  EXPECT_EQ(items[2].minimumSystemVersion, "13.0.0");

  // Build parts compare as numbers, so 1.10 beats 1.9, and 3.0 is passed over because it needs
  // 13.0.0. On exactly 13.0.0 the requirement is met, and for a running 3.0 nothing is newer.
  EXPECT_EQ(chooseUpdate(items, "1.2", "12.4.0")->versionString, "1.10");
  EXPECT_EQ(chooseUpdate(items, "1.2", "13.0.0")->versionString, "3.0");
  EXPECT_EQ(chooseUpdate(items, "3.0", "13.0.0"), std::nullopt);
}

}  // namespace
}  // namespace beaconry
