// FileIdentityStore and FileSecretItemStore: bounded reads, refusals, private modes, missing files.
#include "Identity/FileIdentityStore.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Identity/SecretItemStore.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the file is complete when the
// function returns. Existing content is replaced, and binary mode keeps the byte count exact.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// An identity file of exactly `size` bytes: the secret is padded to fill it.
std::string identityTextOfSize(std::size_t size) {
  // The head is 65 bytes and the closing quote and brace are 2, so 16,384 leaves 16,317 letters of
  // padding. A size below 67 would wrap round in the unsigned subtraction.
  const std::string head = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","enrollmentSecret":")";
  return head + std::string(size - head.size() - 2, 'a') + "\"}";
}

TEST(FileIdentityStore, ReadsAFileOfTheLimitAndRefusesOneByteMore) {
  test::TemporaryFolder folder;
  const fs::path file = folder.path() / "identity.json";
  FileIdentityStore store(file);
  writeText(file, identityTextOfSize(16'384));
  const auto loaded = store.load();
  ASSERT_TRUE(loaded);
  // Proves that the file which loaded really had the full size, so the limit itself is allowed.
  EXPECT_EQ(fs::file_size(file), 16'384u);
  // Still a well-formed identity with one more letter in the secret, so only its size can be the
  // reason for the refusal.
  writeText(file, identityTextOfSize(16'385));
  EXPECT_EQ(test::thrownCode([&] { store.load(); }), ClientError::storageUnavailable);
}

TEST(FileIdentityStore, WhatIsNotAReadableIdentityIsStorageUnavailable) {
  // In "a bad key" the id and secret are good and only the nested key's storage token is unknown:
  // the whole load fails, and the identity is not returned without its key.
  const struct {
    const char* name;
    const char* content;  // null: a folder stands at the path
  } cases[] = {
      {"empty", ""},
      {"not JSON", "identity"},
      {"an array", "[]"},
      {"no secret", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})"},
      {"a bad key", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","enrollmentSecret":"s",)"
                    R"("signingKey":{"storage":"other","blob":""}})"},
      {"a folder", nullptr},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so nothing left by one case stands at the path of the next.
    test::TemporaryFolder folder;
    const fs::path file = folder.path() / "identity.json";
    if (c.content != nullptr) {
      writeText(file, c.content);
    } else {
      fs::create_directory(file);
    }
    EXPECT_EQ(test::thrownCode([&] { FileIdentityStore(file).load(); }), ClientError::storageUnavailable)
        << c.name;
  }
}

TEST(FileIdentityStore, NoFileIsNothingAndAFileThatCannotBeLookedUpPassesItsError) {
  test::TemporaryFolder folder;
  EXPECT_EQ(FileIdentityStore(folder.path() / "missing.json").load(), std::nullopt);
  writeText(folder.path() / "plain", "x");
  // The parent here is a plain file, so the path cannot exist; that counts as no identity, just
  // like a missing file.
  EXPECT_EQ(FileIdentityStore(folder.path() / "plain" / "identity.json").load(), std::nullopt);

  // The link's target is relative to its own folder, so it points at itself and can never be
  // resolved. That does not show the file to be missing, so the system's error comes through and
  // is not reported as an absent identity.
  fs::create_symlink("loop", folder.path() / "loop");
  const auto code = test::thrownCode([&] { FileIdentityStore(folder.path() / "loop").load(); });
  EXPECT_EQ(code, std::errc::too_many_symbolic_link_levels);
}

TEST(FileIdentityStore, SavesPrivatelyIntoANewFolderAndRemovesOnlyWhatIsThere) {
  test::TemporaryFolder folder;
  // Neither "data" nor "sdk" exists yet, so save has to create both levels, each open to the owner
  // only.
  const fs::path file = folder.path() / "data" / "sdk" / "identity-0123456789abcdef.json";
  FileIdentityStore store(file);
  InstallationIdentity identity = InstallationIdentity::make();
  identity.signingKey = DeviceKey::generate();
  identity.bound = false;
  store.save(identity);
  EXPECT_EQ(test::fileMode(folder.path() / "data"), 0700u);
  EXPECT_EQ(test::fileMode(file.parent_path()), 0700u);
  EXPECT_EQ(test::fileMode(file), 0600u);
  // The comparison covers the whole identity, so the signing key and the bound flag must survive
  // the file too.
  EXPECT_EQ(store.load(), identity);

  ::chmod(file.parent_path().c_str(), 0755);
  identity.bound = true;
  // The folder was just opened up to 0755; a save into an existing folder must bring it back to
  // 0700.
  store.save(identity);
  EXPECT_EQ(test::fileMode(file.parent_path()), 0700u);
  EXPECT_TRUE(store.load()->isBound());

  store.remove();
  EXPECT_FALSE(fs::exists(file));
  // Removing what is already gone is not an error.
  EXPECT_NO_THROW(store.remove());
}

TEST(FileSecretItemStore, KeepsOnePrivateFilePerServiceAndAccountWithKeychainOutcomes) {
  test::TemporaryFolder root;
  const fs::path folder = root.path() / "items";
  FileSecretItemStore items(folder);
  using S = SecretItemStatus;

  EXPECT_EQ(items.copy("svc", "acct").status, S::itemNotFound);
  // An update never creates an item; only add does.
  EXPECT_EQ(items.update("svc", "acct", "x"), S::itemNotFound);
  EXPECT_EQ(items.remove("svc", "acct"), S::itemNotFound);
  EXPECT_FALSE(fs::exists(folder)) << "nothing is made before the first add";

  EXPECT_EQ(items.add("svc", "acct", "one"), S::success);
  // Adding over an existing item is refused and leaves the old value, as the next line shows;
  // replacing it takes update.
  EXPECT_EQ(items.add("svc", "acct", "two"), S::duplicateItem);
  EXPECT_EQ(items.copy("svc", "acct").data, "one");
  EXPECT_EQ(items.update("svc", "acct", "three"), S::success);
  EXPECT_EQ(items.copy("svc", "acct").data, "three");

  // The name covers both parts with a separator that neither can hold: "sv"+"cacct" is another item.
  EXPECT_EQ(items.itemFile("svc", "acct").filename(), hexEncode(sha256(std::string("svc\0acct", 8))));
  EXPECT_EQ(items.copy("sv", "cacct").status, S::itemNotFound);
  // The file name is a hash in hex, so slashes and dots in a service or account never become part
  // of the path.
  EXPECT_EQ(items.itemFile("../..", "/etc/passwd").parent_path(), folder);

  EXPECT_EQ(test::fileMode(folder), 0700u);
  EXPECT_EQ(test::fileMode(items.itemFile("svc", "acct")), 0600u);
  EXPECT_EQ(items.remove("svc", "acct"), S::success);
  EXPECT_EQ(items.copy("svc", "acct").status, S::itemNotFound);
}

TEST(FileSecretItemStore, AFolderThatCannotHoldItemsAnswersFailure) {
  test::TemporaryFolder root;
  writeText(root.path() / "plain", "x");
  FileSecretItemStore items(root.path() / "plain" / "items");
  // A path through a file holds no item, and nothing can be written there.
  EXPECT_EQ(items.copy("svc", "acct").status, SecretItemStatus::itemNotFound);
  // The parent of the folder is a plain file, so the folder cannot be made, and the caller gets a
  // status, not an exception.
  EXPECT_EQ(items.add("svc", "acct", "x"), SecretItemStatus::failure);

  FileSecretItemStore big(root.path() / "big");
  // One byte over 1 MiB. The limit applies to reading and not to adding, and the add must succeed
  // first, or the failing copy below would prove nothing.
  ASSERT_EQ(big.add("svc", "acct", std::string(1024 * 1024 + 1, 'x')), SecretItemStatus::success);
  EXPECT_EQ(big.copy("svc", "acct").status, SecretItemStatus::failure);
}

}  // namespace
}  // namespace beaconry
