// The keychain stores and the take-over into the identity file: one table per store over its
// outcomes, failures injected through a fake item store.
#include <gtest/gtest.h>

#include <fstream>

#include "Identity/KeychainIdentityStore.h"
#include "Identity/KeychainToFileStore.h"
#include "Support/JsonRecord.h"
#include "support/FakeSecretItemStore.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;
using Call = test::FakeSecretItemStore::Call;
using S = SecretItemStatus;

// What a keychain item or the identity file holds.
enum class Held { nothing, a, b, garbage };
// Short names, so that each row of the tables below reads on one line.
constexpr Held none = Held::nothing;
// The aliases are constants of one enum, so they also serve as case labels in the switch of
// textOf.
constexpr Held A = Held::a;
constexpr Held B = Held::b;
constexpr Held bad = Held::garbage;

// The function-local static makes the identity once, so every row and every comparison in the
// process sees the same random values. A carries no credential, key or bound flag, which sets it
// apart from B.
const InstallationIdentity& identityA() {
  static const InstallationIdentity a = InstallationIdentity::make();
  return a;
}
// B fills in the optional fields that A leaves out, so a save or a take-over is tried with a
// credential, a signing key and the bound flag and not just with the required values. The lambda
// runs once, on the first call.
const InstallationIdentity& identityB() {
  static const InstallationIdentity b = [] {
    auto b = InstallationIdentity::make();
    b.credential = "legacy-credential";
    b.signingKey = DeviceKey::generate();
    b.bound = true;
    return b;
  }();
  return b;
}

// Gives the exact text to plant in a keychain item or file. For nothing it gives no value, and the
// tests then plant nothing at all, so the store meets a missing item and not an empty one.
std::optional<std::string> textOf(Held held) {
  switch (held) {
    case none:
      return std::nullopt;
    case A:
      return dumpJson(identityA().toJson());
    case B:
      return dumpJson(identityB().toJson());
    case bad:
      // This text is not JSON, so reading it must fail while parsing, before any key is looked up.
      return "{not an identity";
  }
  return std::nullopt;
}

// The reverse of textOf, used to name what is left after a call. Text that parses but equals
// neither A nor B counts as garbage, so a store that altered an identity on the way fails its row.
Held heldIn(const std::optional<std::string>& text) {
  for (const Held h : {A, B, bad}) {
    // The exact comparison has to come before the parsing below: the garbage text is recognised
    // here and would not get through parseJson. A missing text never matches, because textOf has a
    // value for each of these three, and so it falls through to the last return.
    if (text == textOf(h)) return h;
  }
  // An identity written back by a store need not match byte for byte; compare what it holds.
  if (text) {
    const auto identity = InstallationIdentity::fromJson(parseJson(*text));
    if (identity == identityA()) return A;
    if (identity == identityB()) return B;
    return bad;
  }
  return none;
}

// Garbage and nothing both map to no identity, since a load returns none in either case. The rows
// tell the two apart by the expected error and by what is still held afterwards.
std::optional<InstallationIdentity> identityOf(Held held) {
  if (held == A) return identityA();
  if (held == B) return identityB();
  return std::nullopt;
}

// A save always writes B, so a row that starts with A shows whether the old item was replaced or
// left alone.
enum class Op { load, saveB, remove };

// One planned failure: the item store answers this kind of call on this service with the given
// status. The service has to be the name the test gave its store, such as "svc", "new" or "old",
// or the row would not exercise the failure.
struct Injected {
  Call call;
  const char* service;
  S status;
};

// Runs `op` on `store`: the code it throws, and what a load returned.
std::pair<std::error_code, std::optional<InstallationIdentity>> run(InstallationIdentityStore& store, Op op) {
  // Stays empty for a save, for a remove and for a load that throws, so rows for those expect no
  // loaded identity.
  std::optional<InstallationIdentity> loaded;
  const auto code = test::thrownCode([&] {
    switch (op) {
      case Op::load:
        loaded = store.load();
        break;
      case Op::saveB:
        store.save(identityB());
        break;
      case Op::remove:
        store.remove();
        break;
    }
  });
  return {code, loaded};
}

// Counts calls of any kind, including ones that were made to fail: the rows where the legacy read
// fails still expect true. The tests look at the items with item() before asking this and still
// expect false in places, so that peek must not be recorded as a call.
bool called(test::FakeSecretItemStore& items, const std::string& service) {
  const auto services = items.servicesCalled();
  return std::find(services.begin(), services.end(), service) != services.end();
}

// Each row plants at most one item under "svc", injects at most one failure and runs one
// operation. The failing rows also pin that the item is unchanged: in "update fails" the service
// holds A, saving B gets a failure from the update, the error is storageUnavailable and A is still
// there.
TEST(KeychainIdentityStore, OutcomesOfEveryCall) {
  const std::error_code ok;
  const std::error_code unavailable = ClientError::storageUnavailable;
  const std::error_code corrupted = DecodingError::dataCorrupted;
  const struct {
    const char* name;
    Op op;
    Held before;
    // Empty means that no answer is tampered with. An injected success is not the same as that:
    // for a read it gives a good status with no data, which the store must report as unavailable
    // and not as an empty keychain.
    std::optional<Injected> failure;
    std::error_code error;
    Held after;
    // What a load returned; none in the rows for save and remove.
    Held loaded;
  } cases[] = {
      {"load of nothing", Op::load, none, {}, ok, none, none},
      {"load", Op::load, A, {}, ok, A, A},
      {"load of data that is no identity", Op::load, bad, {}, corrupted, bad, none},
      {"read fails", Op::load, A, Injected{Call::copy, "svc", S::failure}, unavailable, A, none},
      {"read answers duplicate", Op::load, A, Injected{Call::copy, "svc", S::duplicateItem}, unavailable, A,
       none},
      {"read answers success without data", Op::load, A, Injected{Call::copy, "svc", S::success}, unavailable,
       A, none},
      {"save adds", Op::saveB, none, {}, ok, B, none},
      {"save updates", Op::saveB, A, {}, ok, B, none},
      {"update fails", Op::saveB, A, Injected{Call::update, "svc", S::failure}, unavailable, A, none},
      {"add finds a duplicate", Op::saveB, none, Injected{Call::add, "svc", S::duplicateItem}, unavailable,
       none, none},
      {"add fails", Op::saveB, none, Injected{Call::add, "svc", S::failure}, unavailable, none, none},
      {"remove of nothing", Op::remove, none, {}, ok, none, none},
      {"remove", Op::remove, A, {}, ok, none, none},
      {"delete fails", Op::remove, A, Injected{Call::remove, "svc", S::failure}, unavailable, A, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto items = std::make_shared<test::FakeSecretItemStore>();
    if (const auto text = textOf(c.before)) items->put("svc", *text);
    if (c.failure) items->failWith(c.failure->call, c.failure->service, c.failure->status);
    // The store shares the fake with the test, which can therefore look at the item once the
    // operation is over.
    KeychainIdentityStore store(items, "svc");
    const auto [error, loaded] = run(store, c.op);
    EXPECT_EQ(error, c.error) << error.message();
    EXPECT_EQ(heldIn(items->item("svc")), c.after);
    EXPECT_EQ(loaded, identityOf(c.loaded));
  }
}

// The rows break the take-over at each step in turn: read the primary, read the legacy item, save
// under the primary name, delete the legacy item. When the save fails, B is still under "old".
// When only the delete fails, the load reports an error although both names now hold B. Nothing is
// lost either way, because the delete comes last.
TEST(MigratingIdentityStore, TakesTheLegacyItemOverOnlyWhenAskedTo) {
  const std::error_code ok;
  const std::error_code unavailable = ClientError::storageUnavailable;
  const struct {
    const char* name;
    Op op;
    Held primary;
    Held legacy;
    // When false, the legacy item is left alone by a load and by a remove alike.
    bool needsMigration;
    std::optional<Injected> failure;
    std::error_code error;
    Held loaded;
    Held primaryAfter;
    Held legacyAfter;
    // Needed beside legacyAfter, because a read leaves the item as it was and only the record of
    // calls can show it. A failing primary read or delete expects false here: the operation stops
    // before it reaches the legacy item.
    bool legacyCalled;
  } cases[] = {
      {"primary wins", Op::load, A, B, true, {}, ok, A, A, B, false},
      {"no migration: legacy never read", Op::load, none, B, false, {}, ok, none, none, B, false},
      {"taken over", Op::load, none, B, true, {}, ok, B, B, none, true},
      {"nothing anywhere", Op::load, none, none, true, {}, ok, none, none, none, true},
      {"primary read fails", Op::load, A, B, true, Injected{Call::copy, "new", S::failure}, unavailable, none,
       A, B, false},
      {"legacy read fails", Op::load, none, B, true, Injected{Call::copy, "old", S::failure}, unavailable,
       none, none, B, true},
      {"legacy holds no identity",
       Op::load,
       none,
       bad,
       true,
       {},
       DecodingError::dataCorrupted,
       none,
       none,
       bad,
       true},
      {"saving under the primary name fails", Op::load, none, B, true, Injected{Call::add, "new", S::failure},
       unavailable, none, none, B, true},
      {"legacy delete fails after the save", Op::load, none, B, true,
       Injected{Call::remove, "old", S::failure}, unavailable, none, B, B, true},
      {"save goes to the primary only", Op::saveB, none, A, true, {}, ok, none, B, A, false},
      {"remove both", Op::remove, A, B, true, {}, ok, none, none, none, true},
      {"remove without migration", Op::remove, A, B, false, {}, ok, none, none, B, false},
      {"remove of nothing", Op::remove, none, none, true, {}, ok, none, none, none, true},
      {"primary delete fails", Op::remove, A, B, true, Injected{Call::remove, "new", S::failure}, unavailable,
       none, A, B, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto items = std::make_shared<test::FakeSecretItemStore>();
    if (const auto text = textOf(c.primary)) items->put("new", *text);
    if (const auto text = textOf(c.legacy)) items->put("old", *text);
    if (c.failure) items->failWith(c.failure->call, c.failure->service, c.failure->status);
    // Both halves work on one fake and are told apart by service name alone, which lets a row fail
    // a call on one side and not on the other.
    MigratingIdentityStore store({items, "new"}, {items, "old"}, c.needsMigration);
    const auto [error, loaded] = run(store, c.op);
    EXPECT_EQ(error, c.error) << error.message();
    EXPECT_EQ(loaded, identityOf(c.loaded));
    EXPECT_EQ(heldIn(items->item("new")), c.primaryAfter);
    EXPECT_EQ(heldIn(items->item("old")), c.legacyAfter);
    EXPECT_EQ(called(*items, "old"), c.legacyCalled);
  }
}

TEST(MigratingIdentityStore, AnIdentitySavedBeforeTheLegacyDeleteFailedIsFoundNextTime) {
  const auto items = std::make_shared<test::FakeSecretItemStore>();
  items->put("old", *textOf(B));
  // The test never lifts this failure, so the second load has to succeed without relying on the
  // legacy delete.
  items->failWith(Call::remove, "old", S::failure);
  MigratingIdentityStore store({items, "new"}, {items, "old"}, true);
  // The first load throws even though it has already saved B under "new"; the second finds B
  // there.
  EXPECT_EQ(test::thrownCode([&] { store.load(); }), ClientError::storageUnavailable);
  EXPECT_EQ(store.load(), identityB());
}

// Legacy and file failures are treated differently here. A legacy item that cannot be read or
// decoded counts as no identity, and a failed legacy delete still returns B, all without an error.
// A file that cannot be written or is damaged does throw, and then the legacy item stays in place.
TEST(KeychainToFileStore, TakesALegacyIdentityIntoTheFileOnceAndOnlyWithTheMarker) {
  const std::error_code ok;
  const struct {
    const char* name;
    Op op;
    Held file;
    // Whether the marker file exists beforehand. Without it, a load that finds no identity file
    // returns nothing and does not touch the keychain.
    bool marker;
    Held item;
    std::optional<Injected> failure;
    bool fileFolderBlocked;  // a plain file stands where the identity file's folder should be
    std::error_code error;
    Held loaded;
    Held fileAfter;
    Held itemAfter;
    bool legacyCalled;
  } cases[] = {
      {"the file wins", Op::load, A, true, B, {}, false, ok, A, A, B, false},
      {"no marker: a fresh installation", Op::load, none, false, B, {}, false, ok, none, none, B, false},
      {"taken over", Op::load, none, true, B, {}, false, ok, B, B, none, true},
      {"marker, nothing anywhere", Op::load, none, true, none, {}, false, ok, none, none, none, true},
      {"legacy read fails", Op::load, none, true, B, Injected{Call::copy, "old", S::failure}, false, ok, none,
       none, B, true},
      {"legacy holds no identity", Op::load, none, true, bad, {}, false, ok, none, none, bad, true},
      {"legacy delete fails", Op::load, none, true, B, Injected{Call::remove, "old", S::failure}, false, ok,
       B, B, B, true},
      {"the file cannot be written",
       Op::load,
       none,
       true,
       B,
       {},
       true,
       std::make_error_code(std::errc::not_a_directory),
       none,
       none,
       B,
       true},
      {"a damaged file is not taken over",
       Op::load,
       bad,
       true,
       B,
       {},
       false,
       ClientError::storageUnavailable,
       none,
       bad,
       B,
       false},
      {"save writes the file only", Op::saveB, none, true, A, {}, false, ok, none, B, A, false},
      {"remove deletes the file only", Op::remove, A, true, B, {}, false, ok, none, none, B, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TemporaryFolder folder;
    // A plain file named "sdk" keeps the folder of that name from being created, so writing the
    // identity fails with not_a_directory. The row that uses this holds no file, so the
    // create_directories call below is not reached.
    if (c.fileFolderBlocked) std::ofstream(folder.path() / "sdk") << "x";
    const fs::path file = folder.path() / "sdk" / "identity-0123456789abcdef.json";
    const fs::path marker = folder.path() / "installation-v1.id";
    if (const auto text = textOf(c.file)) {
      // The folder is made only when a file is planted. In the "taken over" row it does not exist,
      // so the store has to create it before writing.
      fs::create_directories(file.parent_path());
      // The temporary stream is closed at the end of the statement, so the whole text is on disk
      // before the store reads it.
      std::ofstream(file) << *text;
    }
    if (c.marker) std::ofstream(marker) << identityB().id.text();
    const auto items = std::make_shared<test::FakeSecretItemStore>();
    if (const auto text = textOf(c.item)) items->put("old", *text);
    if (c.failure) items->failWith(c.failure->call, c.failure->service, c.failure->status);

    KeychainToFileStore store(FileIdentityStore(file), std::make_shared<KeychainIdentityStore>(items, "old"),
                              marker);
    const auto [error, loaded] = run(store, c.op);
    EXPECT_EQ(error, c.error) << error.message();
    EXPECT_EQ(loaded, identityOf(c.loaded));
    // The check is also false, without throwing, when the parent is a plain file, so the blocked
    // row reads as holding nothing.
    EXPECT_EQ(heldIn(fs::is_regular_file(file) ? std::optional(test::fileText(file)) : std::nullopt),
              c.fileAfter);
    EXPECT_EQ(heldIn(items->item("old")), c.itemAfter);
    EXPECT_EQ(called(*items, "old"), c.legacyCalled);
    // The marker outlives every operation, the take-over included. What prevents a second
    // take-over is the identity file, which is looked at first.
    EXPECT_EQ(fs::exists(marker), c.marker);
  }
}

TEST(KeychainToFileStore, AfterTheTakeOverOnlyTheFileIsRead) {
  test::TemporaryFolder folder;
  const fs::path marker = folder.path() / "installation-v1.id";
  std::ofstream(marker) << identityB().id.text();
  const auto items = std::make_shared<test::FakeSecretItemStore>();
  items->put("old", *textOf(B));
  KeychainToFileStore store(FileIdentityStore(folder.path() / "identity.json"),
                            std::make_shared<KeychainIdentityStore>(items, "old"), marker);
  EXPECT_EQ(store.load(), identityB());
  // The count is taken after the take-over, whose own keychain calls are expected. An equal count
  // after the second load proves that the load made no keychain call at all, not even a read that
  // found nothing.
  const auto callsAfterTakeOver = items->servicesCalled().size();
  EXPECT_EQ(store.load(), identityB());
  EXPECT_EQ(items->servicesCalled().size(), callsAfterTakeOver);
}

}  // namespace
}  // namespace beaconry
