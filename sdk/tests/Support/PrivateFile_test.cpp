// Private state files: folder and file modes, whole replacement, failures that leave nothing behind.
#include "Support/PrivateFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/TestSupport.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;

// Checks private writes and bounded reads on a real file system, each test in a temporary folder.
// After a write the tests look at the content, the permission bits and the folder's listing,
// because a temporary file left behind would show only in the listing. Failures are compared as
// error codes that carry the errno.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // The order of directory_iterator is unspecified, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the test body under a chosen umask and puts the old one back.
class UmaskScope {
 public:
  // umask sets the new mask and returns the old one in a single call. The mask belongs to the
  // whole process, so it has to be put back.
  explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskScope() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(PrivateWrite, MakesMissingFoldersPrivateAndTheFileOwnerOnlyWhateverTheUmask) {
  // A mask of 0 removes nothing, and 0277 takes even the owner's write bit: a folder created with
  // 0700 would end up 0500. Passing all three therefore needs modes that are set explicitly.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    test::TemporaryFolder root;
    // Declared after root, so root is created before the mask changes and removed after it is
    // restored.
    const UmaskScope scope(mask);
    const fs::path file = root.path() / "a" / "b" / "state.json";
    privateWrite(std::string_view("{\"x\":1}"), file);
    EXPECT_EQ(test::fileText(file), "{\"x\":1}");
    EXPECT_EQ(test::fileMode(file), 0600u);
    EXPECT_EQ(test::fileMode(root.path() / "a"), 0700u);
    EXPECT_EQ(test::fileMode(root.path() / "a" / "b"), 0700u);
    EXPECT_EQ(namesIn(root.path() / "a" / "b"), std::vector<std::string>{"state.json"});
  }
}

TEST(PrivateWrite, TightensTheFilesOwnFolderAndLeavesExistingParentsAlone) {
  test::TemporaryFolder root;
  const fs::path parent = root.path() / "shared";
  const fs::path folder = parent / "sdk";
  // Both folders then get their modes by chmod, so the starting point does not depend on the
  // umask.
  fs::create_directories(folder);
  ::chmod(parent.c_str(), 0755);
  ::chmod(folder.c_str(), 0755);
  privateWrite(std::string_view("x"), folder / "identity.json");
  EXPECT_EQ(test::fileMode(folder), 0700u);
  EXPECT_EQ(test::fileMode(parent), 0755u);
}

TEST(PrivateWrite, ReplacesAnOpenlyReadableFileWholeAndMakesItPrivate) {
  test::TemporaryFolder root;
  const fs::path file = root.path() / "queue.json";
  // The temporary stream closes at the end of the statement, so the text is on file before the
  // write. It is longer than "new", so overwriting in place without cutting would leave a tail.
  std::ofstream(file) << "an older and much longer content";
  ::chmod(file.c_str(), 0644);
  privateWrite(std::string_view("new"), file);
  EXPECT_EQ(test::fileText(file), "new");
  EXPECT_EQ(test::fileMode(file), 0600u);
  // Empty content must give an empty file, not a missing one or the old text.
  privateWrite(std::string_view(""), file);
  EXPECT_EQ(test::fileText(file), "");
  EXPECT_EQ(namesIn(root.path()), std::vector<std::string>{"queue.json"});
}

TEST(PrivateWrite, FailuresCarryTheErrnoAndLeaveNoTemporaryFile) {
  test::TemporaryFolder root;
  // A file where a folder should be.
  std::ofstream(root.path() / "plain") << "x";
  EXPECT_EQ(test::thrownCode([&] { privateWrite(std::string_view("x"), root.path() / "plain" / "f"); }),
            std::errc::not_a_directory);
  // The same file asked for as a folder itself: refused, and its mode left alone.
  fs::permissions(root.path() / "plain", fs::perms(0644));
  EXPECT_EQ(test::thrownCode([&] { makePrivateFolder(root.path() / "plain"); }), std::errc::not_a_directory);
  EXPECT_EQ(test::fileMode(root.path() / "plain"), 0644u);

  // A folder where the file should be: the rename fails after the temporary file was written.
  fs::create_directories(root.path() / "taken" / "inside");
  // The target is a folder that is not empty, and systems differ in which errno the rename then
  // gives, so either is accepted.
  const auto code = test::thrownCode([&] { privateWrite(std::string_view("x"), root.path() / "taken"); });
  EXPECT_EQ(code.category(), std::generic_category());
  EXPECT_TRUE(code == std::errc::is_a_directory || code == std::errc::directory_not_empty) << code.message();
  // Only the two names the test made itself remain.
  EXPECT_EQ(namesIn(root.path()), (std::vector<std::string>{"plain", "taken"}));
}

TEST(ReadFileUpTo, ReadsUpToTheLimitAndRefusesOneByteMore) {
  test::TemporaryFolder root;
  const fs::path file = root.path() / "f";
  std::ofstream(file) << test::repeated("a", 100);
  EXPECT_EQ(readFileUpTo(file, 100), test::repeated("a", 100));
  // A file over the limit gives no value instead of its first 99 bytes, while a missing file
  // throws.
  EXPECT_EQ(readFileUpTo(file, 99), std::nullopt);
  EXPECT_EQ(readFileUpTo(file, 20000), test::repeated("a", 100));
  EXPECT_EQ(test::thrownCode([&] { readFileUpTo(root.path() / "missing", 10); }),
            std::errc::no_such_file_or_directory);
}

TEST(ReadFileUpTo, RefusesAFifoOrAFolderAtOnceInsteadOfBlocking) {
  test::TemporaryFolder root;
  const fs::path fifo = root.path() / "fifo";
  // Nobody opens the other end. A plain blocking open for reading would wait for a writer, and the
  // test would hang instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(test::thrownCode([&] { readFileUpTo(fifo, 10); }), std::errc::invalid_argument);
  EXPECT_EQ(test::thrownCode([&] { readFileUpTo(root.path(), 10); }), std::errc::invalid_argument);
}

}  // namespace
}  // namespace beaconry
