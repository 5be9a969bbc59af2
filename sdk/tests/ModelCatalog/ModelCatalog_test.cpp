// The model catalogue: how entries are merged and ordered, the cache file's bounds, refreshing with
// and without the service, overlapping refreshes, setState and the notifications.
#include "ModelCatalog/ModelCatalog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "CatalogKit.h"
#include "Support/JsonRecord.h"
#include "support/FakeService.h"
#include "support/RawListener.h"

namespace beaconry {

namespace {

namespace fs = std::filesystem;
using test::CatalogBench;
using test::FakeService;
using test::listed;
using test::manifestJson;
using test::offered;
using test::Reply;

// One row of the table. arrange fills the disk of a fresh bench before the catalogue is built, and
// expected holds "slug:state" strings in the exact order of the entries, so a row checks merging,
// ordering and state together.
struct EntriesCase {
  const char* name;
  std::function<void(const CatalogBench&)> arrange;
  ModelCatalog::Defaults defaults;
  ModelCatalog::Families families;
  std::vector<std::string> expected;

  // gtest finds this by argument-dependent lookup and prints the row's name in a failure message.
  // Without it the struct would be dumped as raw bytes, since it holds a std::function.
  friend void PrintTo(const EntriesCase& c, std::ostream* os) { *os << c.name; }
};

// Leaves `size` bytes where an interrupted download would have left them. The folder name is fixed
// to the slug plus ".1.0", so the helper fits just the models offered under that version.
void stage(const CatalogBench& bench, const std::string& slug, std::size_t size) {
  test::writeFile(bench.store.modelsRoot() / ".staging" / (slug + ".1.0") / "weights.bin",
                  test::fileBytes(size));
}

// The expected order is manifest models as the manifest lists them, then defaults, then host
// installs. A default with a malformed slug, such as Bad_Slug in the first row, gives no entry at
// all.
const EntriesCase entriesCases[] = {
    {"DefaultsWithoutManifest",
     [](const CatalogBench&) {},
     {{"chat", "a-model"}, {"embed", "Bad_Slug"}},
     {},
     {"a-model:available"}},
    {"ManifestLackingADefaultThatIsNotInstalled",
     [](const CatalogBench& b) { b.cache(manifestJson({offered("m1")})); },
     {{"chat", "a-model"}},
     {},
     {"m1:available"}},
    {"ManifestModelsThenInstalledDefaults",
     [](const CatalogBench& b) {
       // The manifest lacks a-model, and the row above shows that such a default stays hidden
       // while it is not installed. The receipt on disk is what brings it back here, behind the
       // manifest's own models.
       b.cache(manifestJson({offered("m1"), offered("m2")}));
       b.install("a-model", ModelReceipt::Source::beaconry);
     },
     {{"chat", "a-model"}},
     {},
     {"m1:available", "m2:available", "a-model:installed"}},
    {"TwoRolesNamingOneSlug",
     [](const CatalogBench&) {},
     {{"chat", "a-model"}, {"embed", "a-model"}},
     {},
     {"a-model:available"}},
    {"HostInstallsLastInSlugOrder",
     [](const CatalogBench& b) {
       // Installed as z then b but expected as b then z, which proves the sort by slug. An install
       // counts as the host's by the name before the slash: zoetra/1.3 and zoetra/0.9 match, while
       // other/1.0 and the longer zoetrax/1.0 do not.
       b.install("z-host", ModelReceipt::Source::beaconry, "1.0", "zoetra/1.3");
       b.install("b-host", ModelReceipt::Source::legacy, "1.0", "zoetra/0.9");
       b.install("c-other", ModelReceipt::Source::beaconry, "1.0", "other/1.0");
       b.install("zoetraish", ModelReceipt::Source::beaconry, "1.0", "zoetrax/1.0");
     },
     {{"chat", "d-default"}},
     {},
     {"d-default:available", "b-host:installed_unverified", "z-host:installed"}},
    {"UnsupportedFamilyWhateverElseHolds",
     [](const CatalogBench& b) {
       // The family filter comes before the disk state: m1 is installed and m2 has staged bytes,
       // yet both read unsupported under {"text"}. A blank family, as in m3, is not filtered out.
       b.cache(manifestJson({offered("m1", "1.0", "vision"), offered("m2", "1.0", "vision"),
                             offered("m3", "1.0", " \t"), offered("m4", "1.0", "text")}));
       b.install("m1", ModelReceipt::Source::beaconry);
       stage(b, "m2", 500);
     },
     {},
     {"text"},
     {"m1:unsupported", "m2:unsupported", "m3:available", "m4:available"}},
    {"StagedBytesGivePaused",
     [](const CatalogBench& b) {
       // A size of zero leaves nothing to divide by, so the fraction must come out as 0.00 even
       // though 10 bytes are staged.
       ModelManifest::Model empty = offered("m3");
       empty.sizeBytes = 0;
       b.cache(manifestJson({offered("m1"), offered("m2"), empty}));
       // With 1000 bytes offered, 250 staged give 0.25. The 1200 staged for m2 would give 1.20 and
       // must be capped at 1.00.
       stage(b, "m1", 250);
       stage(b, "m2", 1200);
       stage(b, "m3", 10);
     },
     {},
     {},
     {"m1:paused@0.25", "m2:paused@1.00", "m3:paused@0.00"}},
    {"ReceiptsAgainstTheManifest",
     [](const CatalogBench& b) {
       // m5 is offered as 2.0 and installed as 1.5. Because 1.5 is not below minVersion 1.0, the
       // entry stays installed and does not ask for an update.
       ModelManifest::Model newer = offered("m5", "2.0");
       newer.minVersion = "1.0";
       // Versions compare number by number: 1.10 is newer than the installed 1.2 because 10 > 2,
       // so m4 has an update. Compared as text, 1.10 would sort first and the update would be
       // missed.
       b.cache(manifestJson(
           {offered("m1"), offered("m2"), offered("m3"), offered("m4", "1.10"), newer, offered("m6")}));
       b.install("m1", ModelReceipt::Source::legacy);
       b.install("m2", ModelReceipt::Source::manual);
       // Without a version there is nothing to compare with the offered one, so this stays
       // unverified although its source is the same as that of m4.
       b.install("m3", ModelReceipt::Source::beaconry, std::nullopt);
       b.install("m4", ModelReceipt::Source::beaconry, "1.2");
       b.install("m5", ModelReceipt::Source::beaconry, "1.5");
       b.install("m6", std::nullopt);
     },
     {},
     {},
     {"m1:installed_unverified", "m2:installed_unverified", "m3:installed_unverified", "m4:update_available",
      "m5:installed", "m6:installed_unverified"}},
};

class CatalogEntriesTable : public ::testing::TestWithParam<EntriesCase> {};

// Each row builds its own bench, so files arranged for one case cannot change the states seen by
// the next.
TEST_P(CatalogEntriesTable, MergesManifestDefaultsAndDisk) {
  const EntriesCase& c = GetParam();
  CatalogBench bench;
  c.arrange(bench);
  EXPECT_EQ(listed(*bench.catalog(c.defaults, c.families)), c.expected);
}

// gtest accepts letters, digits and underscores in a parameter name and needs it unique within the
// suite, which is why the rows are named like identifiers.
INSTANTIATE_TEST_SUITE_P(Entries, CatalogEntriesTable, ::testing::ValuesIn(entriesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelCatalog, FallbackAndManifestEntriesCarryTheirFields) {
  CatalogBench bench;
  ModelManifest::Model m1 = offered("m1");
  m1.role = "chat";
  m1.tags = std::vector<std::string>{"small"};
  m1.variantGroup = "tiny";
  bench.cache(manifestJson({m1}));
  // The receipt says 0.9, so the check on installedVersion below can tell the version on disk from
  // the one the manifest offers.
  bench.install("m1", ModelReceipt::Source::beaconry, "0.9");
  // The embed default points to m1, whose own role in the manifest is chat. Looking up embed must
  // therefore go through the defaults, and the malformed slug behind vision must give no entry.
  const auto catalog = bench.catalog({{"embed", "m1"}, {"vision", "Bad_Slug"}});

  const auto entry = catalog->entry("m1");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "Name of m1");
  EXPECT_EQ(entry->role, "chat");
  EXPECT_TRUE(entry->isOffered);
  EXPECT_EQ(entry->sizeBytes, 1000);
  EXPECT_EQ(entry->installedVersion, "0.9");
  EXPECT_EQ(entry->location, bench.store.modelsRoot() / "m1");
  EXPECT_EQ(catalog->variants("tiny").size(), 1u);
  EXPECT_EQ(catalog->entryForRole("embed"), entry);
  EXPECT_FALSE(catalog->entryForRole("vision"));
  EXPECT_TRUE(catalog->isCached());
  EXPECT_FALSE(catalog->usesBuiltInDefaults());

  // With no cache file the entry is built from the default alone: the slug stands in for the name,
  // the category is empty and the size is unknown.
  CatalogBench bare;
  const auto fallback = bare.catalog({{"chat", "a-model"}})->entry("a-model");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->name, "a-model");
  EXPECT_EQ(fallback->role, "chat");
  EXPECT_EQ(fallback->category, "");
  EXPECT_FALSE(fallback->isOffered);
  EXPECT_FALSE(fallback->sizeBytes);
}

TEST(ModelCatalog, ALockHeldElsewhereShowsDownloadingAndALiveLeaseShowsInUse) {
  CatalogBench bench;
  bench.cache(manifestJson({offered("m1"), offered("m2")}));
  stage(bench, "m1", 250);
  bench.install("m2", ModelReceipt::Source::beaconry);
  // The lease is named after this test's own process, which is certainly running, so its holder
  // counts as alive. The file can be empty because the process id is in its name.
  test::writeFile(bench.store.modelsRoot() / ".leases" / "m2" / (std::to_string(::getpid()) + ".lease"), "");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    auto lock = FileLock::tryAcquire(bench.store.modelsRoot() / ".locks" / "m1.lock");
    [[maybe_unused]] auto wrote = ::write(ready[1], lock ? "y" : "n", 1);
    ::pause();
    ::_exit(0);
  }
  // The read blocks until the child has tried the lock. Without this handshake the catalogue could
  // be built before the lock is held.
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');

  // m3 is neither in the manifest nor installed, so this default must add no third entry to the
  // list checked below.
  const auto catalog = bench.catalog({{"chat", "m3"}});
  const auto entries = catalog->entries();

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // The holder has been killed by now, yet m1 is still expected as downloading: the states are
  // those found when the catalogue was loaded, not looked up again for each listing.
  EXPECT_EQ(listed(*catalog), (std::vector<std::string>{"m1:downloading", "m2:installed"}));
  EXPECT_FALSE(entries[0].inUse);
  EXPECT_TRUE(entries[1].inUse);
}

TEST(ModelCatalog, ReadsACacheFileOfAtMostFourMiB) {
  // The limit is 4 × 1024 × 1024 = 4,194,304 bytes and is inclusive. One byte more and the file is
  // ignored as a whole, which leaves no entries.
  for (const std::size_t size : {std::size_t{4'194'304}, std::size_t{4'194'305}}) {
    CatalogBench bench;
    std::string json = manifestJson({offered("m1")});
    // The blanks go in before the last character, where JSON allows them, so the text still parses
    // and the two sizes differ in nothing but length.
    json.insert(json.size() - 1, std::string(size - json.size(), ' '));
    ASSERT_EQ(json.size(), size);
    bench.cache(json);
    EXPECT_EQ(listed(*bench.catalog()).size(), size == 4'194'304 ? 1u : 0u) << size;
  }
  // A folder in the place of the cache file must count as no cache and not as an error, so the
  // default still appears.
  CatalogBench odd;
  fs::create_directories(odd.data / "models-manifest.json");
  EXPECT_TRUE(listed(*odd.catalog({{"chat", "a-model"}})) == std::vector<std::string>{"a-model:available"});
}

TEST(ModelCatalog, RefreshWithoutTheServiceFallsBackToTheCache) {
  CatalogBench bench;
  bench.cache(manifestJson({offered("m1")}));
  // Nothing is expected to listen on this port, so the request fails to connect. The refresh must
  // not throw but end with both flags set, offline and cached.
  const auto catalog = bench.catalog({}, {}, "http://127.0.0.1:" + std::to_string(test::freePort()));
  catalog->refresh();
  EXPECT_TRUE(catalog->isOffline());
  EXPECT_TRUE(catalog->isCached());
  EXPECT_FALSE(catalog->isRefreshing());
  EXPECT_EQ(listed(*catalog), std::vector<std::string>{"m1:available"});

  // With neither service nor cache the catalogue reports its built-in defaults as the source, even
  // though the list of defaults passed in is empty.
  CatalogBench empty;
  const auto bare = empty.catalog({}, {}, "http://127.0.0.1:" + std::to_string(test::freePort()));
  bare->refresh();
  EXPECT_TRUE(bare->isOffline());
  EXPECT_FALSE(bare->isCached());
  EXPECT_TRUE(bare->usesBuiltInDefaults());
}

TEST(ModelCatalog, RefreshFromTheServiceClearsTheFlags) {
  FakeService service;
  // The service lists m2 and the cache does not, so the final listing shows which of the two the
  // entries came from.
  service.on("/api/v2/models", Reply::json(200, manifestJson({offered("m1"), offered("m2")})));
  CatalogBench bench;
  bench.cache(manifestJson({offered("m1")}));
  const auto catalog = bench.catalog({}, {}, service.url(""));
  catalog->refresh();
  EXPECT_FALSE(catalog->isOffline());
  EXPECT_FALSE(catalog->isCached());
  EXPECT_EQ(listed(*catalog), (std::vector<std::string>{"m1:available", "m2:available"}));
}

// Overlapping refreshes: the first to end must not report the catalogue idle while the other runs.
TEST(ModelCatalog, StaysRefreshingUntilTheLastOverlappingRefreshEnds) {
  FakeService service;
  auto gate = std::make_shared<test::Gate>();
  std::atomic<int> served{0};
  service.on("/api/v2/models", [&](const test::RecordedRequest&) {
    Reply reply = Reply::json(200, manifestJson({offered("m1")}));
    // The post-increment lets just the first request see zero, so that reply waits on the gate and
    // later ones are answered at once.
    if (served++ == 0) reply.hold = gate;
    return reply;
  });
  CatalogBench bench;
  const auto catalog = bench.catalog({}, {}, service.url(""));

  std::thread held([&] { catalog->refresh(); });
  // A request is logged before its handler runs: until the first one's handler has taken the gate,
  // the second could reach the handler first and be the one held, and this thread would wait on it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (served.load() == 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The thread must be joined before FAIL returns from the test, since destroying a joinable
  // std::thread ends the process. The gate opens first, or the join could wait on a held reply.
  if (served.load() != 1) {
    gate->release();
    held.join();
    FAIL() << "the first request never reached its handler";
  }
  // This second refresh starts and ends while the first is still held. Two were running and one is
  // left, so a plain flag cleared at each end would wrongly read idle here.
  catalog->refresh();
  EXPECT_TRUE(catalog->isRefreshing());
  gate->release();
  held.join();
  EXPECT_FALSE(catalog->isRefreshing());
}

// Running count of notifications: reload makes 1, the state of m2 makes 2, the unknown m9 adds
// none, loadCached makes 3 and clearing m9 makes 4.
TEST(ModelCatalog, SetStateChangesOneEntryInPlaceAndNotifiesOnce) {
  CatalogBench bench;
  bench.cache(manifestJson({offered("m1"), offered("m2")}));
  const auto catalog = bench.catalog();
  int notified = 0;
  catalog->subscribe([&] { ++notified; });

  catalog->reload();
  EXPECT_EQ(notified, 1);
  ModelCatalogTestPeer::setState(*catalog, "m2", ModelState::downloading(0.5));
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(listed(*catalog), (std::vector<std::string>{"m1:available", "m2:downloading@0.50"}));
  ModelCatalogTestPeer::setState(*catalog, "m9", ModelState::verifying());
  EXPECT_EQ(notified, 2);
  // The state of m9 waits in the operation table until an entry of that slug exists.
  bench.cache(manifestJson({offered("m1"), offered("m9")}));
  catalog->loadCached();
  EXPECT_EQ(listed(*catalog), (std::vector<std::string>{"m1:available", "m9:verifying"}));
  // An empty state removes the override, and the entry falls back to what manifest and disk say,
  // here available.
  ModelCatalogTestPeer::setState(*catalog, "m9", std::nullopt);
  EXPECT_EQ(listed(*catalog), (std::vector<std::string>{"m1:available", "m9:available"}));
  EXPECT_EQ(notified, 4);
}

TEST(ModelCatalog, ConvenienceInitialiserPassesConfigurationErrorsThrough) {
  test::TemporaryFolder folder;
  // The ftp scheme is refused while the object is being constructed, and the error code reaches
  // the caller unchanged.
  EXPECT_EQ(test::thrownCode([&] {
              ModelCatalog("ftp://nowhere", "key", "Zoetra", "1.0", folder.path(), {}, {}, std::nullopt, {});
            }),
            ClientError::invalidEndpoint);
  // Neither folder exists yet. Building and listing the catalogue must do no more than read, so
  // both are still absent afterwards.
  ModelCatalog catalog("https://models.example", "key", "Zoetra", "1.0", folder.path() / "data", {},
                       {{"chat", "a-model"}}, ModelStore(folder.path() / "models", std::nullopt), {});
  EXPECT_EQ(listed(catalog), std::vector<std::string>{"a-model:available"});
  EXPECT_FALSE(fs::exists(folder.path() / "data"));
  EXPECT_FALSE(fs::exists(folder.path() / "models"));
}

}  // namespace
}  // namespace beaconry
