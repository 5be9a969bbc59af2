// Model store folders from the environment, the inventory of a models root, and the slug and path
// rules.
#include "ModelCatalog/ModelStore.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TestSupport.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;
using test::repeated;

// Checks which folders a ModelStore settles on, what it reports about a models root on disk, and
// which slugs and manifest paths it accepts. The folder and rule tests work on paths they never
// create, such as "/u" and "/root/models". The inventory test builds a real tree in a temporary
// folder, then asks one store about it in turn: the full list, single lookups, and last the
// install lock. Folders holds the three paths that a row of the first table expects.
struct Folders {
  std::string home;
  std::string models;
  std::string engine;
};

TEST(ModelStoreFolders, OverridesFromTheEnvironmentAndTheApplication) {
  struct Case {
    std::optional<std::string> appOverride;
    ModelStore::Environment environment;
    Folders expected;
  };
  // An absent or empty home variable falls back to the folder under "/u", and the models and
  // engine folders follow the home unless they have an override of their own. Overrides are
  // normalised: "/a/b/../c" gives "/a/c", and "/h/./x/" loses its dot and its last slash. The
  // application's models folder beats the variable, so the relative text in that row is not
  // refused. An empty application override counts as none.
  const Case cases[] = {
      {std::nullopt, {}, {"/u/.virovadivirur", "/u/.virovadivirur/models", "/u/.virovadivirur/tessel-mlx"}},
      {std::nullopt,
       {{"VIROVADIVIRUR_HOME", ""}},
       {"/u/.virovadivirur", "/u/.virovadivirur/models", "/u/.virovadivirur/tessel-mlx"}},
      {std::nullopt, {{"VIROVADIVIRUR_HOME", "/a/b/../c"}}, {"/a/c", "/a/c/models", "/a/c/tessel-mlx"}},
      {std::nullopt, {{"VIROVADIVIRUR_HOME", "/h/./x/"}}, {"/h/x", "/h/x/models", "/h/x/tessel-mlx"}},
      {std::nullopt,
       {{"VIROVADIVIRUR_HOME", "/h"}, {"VIROVADIVIRUR_MODELS_DIR", "/m"}},
       {"/h", "/m", "/h/tessel-mlx"}},
      {std::nullopt,
       {{"VIROVADIVIRUR_HOME", "/h"}, {"TESSEL_MLX_DATA_DIR", "/e/../t"}},
       {"/h", "/h/models", "/t"}},
      {"/app/models",
       {{"VIROVADIVIRUR_HOME", "/h"}, {"VIROVADIVIRUR_MODELS_DIR", "relative"}},
       {"/h", "/app/models", "/h/tessel-mlx"}},
      {"", {{"VIROVADIVIRUR_HOME", "/h"}}, {"/h", "/h/models", "/h/tessel-mlx"}},
  };
  for (const auto& c : cases) {
    const ModelStore store(c.appOverride, c.environment, "/u");
    EXPECT_EQ(store.home(), c.expected.home);
    EXPECT_EQ(store.modelsRoot(), c.expected.models);
    EXPECT_EQ(store.engineDataDirectory(), c.expected.engine);
  }
}

TEST(ModelStoreFolders, RelativeOverridesAreRefusedWithTheirText) {
  // Each row puts the same relative text in a different override, so one expected error serves all
  // four.
  const std::pair<std::optional<std::string>, ModelStore::Environment> cases[] = {
      {std::nullopt, {{"VIROVADIVIRUR_HOME", "data/x"}}},
      {std::nullopt, {{"VIROVADIVIRUR_MODELS_DIR", "data/x"}}},
      {std::nullopt, {{"TESSEL_MLX_DATA_DIR", "data/x"}}},
      {"data/x", {}},
  };
  for (const auto& [appOverride, environment] : cases) {
    try {
      ModelStore(appOverride, environment, "/u");
      // Reached only if the constructor did not throw; without it an accepted relative path would
      // pass unnoticed.
      ADD_FAILURE() << "accepted a relative override";
    } catch (const ModelStoreError& e) {
      EXPECT_EQ(e, ModelStoreError(ModelStoreError::Kind::relativePath, "data/x"));
    }
  }
}

TEST(ModelStoreFolders, ExplicitFoldersAndApplicationDataFolders) {
  // With no home given, the home is the parent of the models folder, so "/x/models" gives "/x". An
  // explicit home need not contain the models folder.
  const ModelStore store("/x/models", std::nullopt);
  EXPECT_EQ(store.home(), "/x");
  EXPECT_EQ(store.engineDataDirectory(), "/x/tessel-mlx");
  EXPECT_EQ(ModelStore("/x/models", fs::path("/h")).home(), "/h");

  // The default is the lower-cased application name under the home. An empty override counts as
  // none, a given one is normalised, and the root "/" keeps its slash.
  EXPECT_EQ(store.appDataDirectory("Zoetra", std::nullopt), "/x/zoetra");
  EXPECT_EQ(store.appDataDirectory("Zoetra", ""), "/x/zoetra");
  EXPECT_EQ(store.appDataDirectory("Zoetra", "/data/./z/../y/"), "/data/y");
  EXPECT_EQ(store.appDataDirectory("Zoetra", "/"), "/");
  try {
    store.appDataDirectory("Zoetra", "rel");
    ADD_FAILURE();
  } catch (const ModelStoreError& e) {
    EXPECT_EQ(e.kind(), ModelStoreError::Kind::relativePath);
    EXPECT_EQ(e.text(), "rel");
  }
}

TEST(ModelStoreInventory, ListsModelFoldersByNameWithTheReceiptsThatRead) {
  test::TemporaryFolder root;
  const fs::path models = root.path() / "models";
  // Created out of order, so that the sorted result comes from the store. The first three names
  // are reserved and must not be listed.
  for (const char* folder :
       {".staging", ".locks", "_dry", "b-model", "a-model", "c-large", "d-invalid", "e-bare"}) {
    fs::create_directories(models / folder);
  }
  std::ofstream(models / "notes.txt") << "not a model";
  ModelReceipt receipt;
  receipt.slug = "a-model";
  receipt.version = "1.0";
  receipt.installedAt = "2026-01-01T00:00:00Z";
  receipt.installedBy = "zoetra/1.0";
  receipt.write(models / "a-model");
  // One byte more than 4 MiB (4 x 1,048,576 = 4,194,304). The folder must still be listed, but
  // without a receipt.
  std::ofstream(models / "c-large" / ModelStore::receiptName) << std::string(4'194'305, ' ');
  std::ofstream(models / "d-invalid" / ModelStore::receiptName) << "{";

  const ModelStore store(models, std::nullopt);
  const auto inventory = store.inventory();
  // Eight folders less three reserved ones leaves five; notes.txt is no folder. The size is
  // asserted because the loop and the checks after it index up to 4.
  ASSERT_EQ(inventory.size(), 5u);
  const char* expected[] = {"a-model", "b-model", "c-large", "d-invalid", "e-bare"};
  for (std::size_t i = 0; i < inventory.size(); ++i) {
    EXPECT_EQ(inventory[i].slug, expected[i]);
    EXPECT_EQ(inventory[i].directory, models / expected[i]);
    // Only a-model has a receipt that reads. One that is oversized, broken or absent leaves the
    // field empty and does not drop the folder or fail the call.
    EXPECT_EQ(inventory[i].receipt.has_value(), i == 0) << expected[i];
  }
  EXPECT_EQ(inventory[0].receipt, receipt);
  EXPECT_EQ(inventory[0].source(), ModelReceipt::Source::beaconry);
  EXPECT_EQ(inventory[2].source(), ModelReceipt::Source::manual);

  EXPECT_EQ(store.local("a-model"), inventory[0]);
  EXPECT_EQ(store.local("e-bare"), inventory[4]);
  EXPECT_EQ(store.local("zz"), std::nullopt);
  fs::create_directories(models / "notes.txt2");
  // The name would pass as a slug, but it belongs to a file, so the lookup finds no model.
  std::ofstream(models / "plain") << "x";
  EXPECT_EQ(store.local("plain"), std::nullopt);
  EXPECT_EQ(store.local("_dry"), std::nullopt);
  // A models root that does not exist gives an empty list, not an error.
  EXPECT_TRUE(ModelStore(root.path() / "none", std::nullopt).inventory().empty());

  EXPECT_FALSE(store.isInstalling("a-model"));
  // The result is kept in a variable so that it lasts through the checks below. Holding the
  // install lock makes the slug count as installing, but not as in use by a lease.
  const auto lock = FileLock::tryAcquire(store.lockFile("a-model"));
  EXPECT_EQ(store.lockFile("a-model"), models / ".locks" / "a-model.lock");
  EXPECT_TRUE(store.isInstalling("a-model"));
  EXPECT_FALSE(store.leases("a-model").inUse());
}

TEST(ModelStoreRules, SlugsAndManifestPaths) {
  const ModelStore store("/root/models", std::nullopt);
  for (const std::string& slug : std::vector<std::string>{"ab", "0a", "a.b-c_d", repeated("a", 128)}) {
    EXPECT_TRUE(ModelStore::isValidSlug(slug)) << slug;
    EXPECT_EQ(store.resolve(slug), fs::path("/root/models") / slug);
  }
  // The length bounds are 2 and 128: "a" and 129 letters fail, "ab" and 128 letters pass. The
  // explicit length 3 keeps the zero byte, which a plain literal would lose, leaving the valid
  // "ab".
  for (const std::string& slug :
       std::vector<std::string>{"A", "a", "-ab", ".ab", "_ab", "aB", "a b", "a/b", "", repeated("a", 129),
                                std::string("ab\0", 3), "\xC3\xA9t"}) {
    EXPECT_FALSE(ModelStore::isValidSlug(slug)) << slug;
    try {
      store.resolve(slug);
      ADD_FAILURE() << slug;
    } catch (const ModelStoreError& e) {
      EXPECT_EQ(e, ModelStoreError(ModelStoreError::Kind::invalidSlug, slug));
    }
  }

  // The receipt's file name is refused only at the top of a model folder; under "sub/" it is an
  // ordinary path.
  for (const std::string& path : std::vector<std::string>{
           "weights/model.bin", "sub/.virovadivirur-model.json", "a", repeated("a", 1024), ".hidden/x"}) {
    EXPECT_TRUE(ModelStore::isValidManifestPath(path)) << path;
  }
  for (const std::string& path :
       std::vector<std::string>{"", "/abs", "a//b", "a/", "a/./b", "a/../b", "..", ".", "a\\b",
                                std::string("a\0b", 3), ".virovadivirur-model.json", repeated("a", 1025)}) {
    EXPECT_FALSE(ModelStore::isValidManifestPath(path)) << path;
  }
  // A leading dot reserves a name, while "_dry" is reserved only as a whole word, so "_dryer" is
  // not.
  EXPECT_TRUE(ModelStore::isReservedEntry(".x"));
  EXPECT_TRUE(ModelStore::isReservedEntry("_dry"));
  EXPECT_FALSE(ModelStore::isReservedEntry("_dryer"));
}

}  // namespace
}  // namespace beaconry
