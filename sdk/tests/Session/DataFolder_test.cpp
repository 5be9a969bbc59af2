// The data-folder move: what moves, what stays, and which folder is used when a step fails.
#include "Session/DataFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "support/TestSupport.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;

// Fails the n-th rename (1-based) or every parent creation, as a full or read-only disk would.
class FailingFiles final : public FileOps {
 public:
  int failRenameAt = 0;
  bool failCreate = false;
  int renames = 0;
  bool rename(const fs::path& from, const fs::path& to) override {
    ++renames;
    if (renames == failRenameAt) return false;
    return FileOps::rename(from, to);
  }
  bool createDirectories(const fs::path& folder) override {
    return failCreate ? false : FileOps::createDirectories(folder);
  }
};

void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

struct Case {
  const char* name;
  std::vector<std::string> legacy;                 // entries of the legacy folder; empty: no legacy folder
  std::optional<std::vector<std::string>> wanted;  // nothing: the wanted folder does not exist
  int failRenameAt = 0;
  bool failCreate = false;
  bool expectWanted = true;
  std::set<std::string> wantedAfter;
  std::set<std::string> legacyAfter;
  int renames = 0;
  // Listing order is the file system's, so a move cut short is checked by counts only.
  bool exact = true;
};

TEST(AdoptDataDirectory, MovesLegacyEntriesOnceAndFallsBackOnFailure) {
  const std::vector<Case> cases = {
      {"no legacy", {}, std::nullopt, 0, false, true, {}, {}, 0},
      {"new holds an identity",
       {"a"},
       std::vector<std::string>{"identity-12.json"},
       0,
       false,
       true,
       {"identity-12.json"},
       {"a"},
       0},
      {"new missing: one rename", {"a", "b"}, std::nullopt, 0, false, true, {"a", "b"}, {}, 1},
      {"new empty: removed, renamed", {"a"}, std::vector<std::string>{}, 0, false, true, {"a"}, {}, 1},
      {"same-named entry stays in legacy",
       {"shared", "other"},
       std::vector<std::string>{"shared"},
       0,
       false,
       true,
       {"shared", "other"},
       {"shared"},
       1},
      {"rename fails midway: moved entries stay, legacy used",
       {"a", "b", "c"},
       std::vector<std::string>{"keep"},
       2,
       false,
       false,
       {"keep", "a"},
       {"b", "c"},
       2,
       false},
      {"parent creation fails", {"a"}, std::nullopt, 0, true, false, {}, {"a"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TemporaryFolder folder;
    const fs::path legacy = folder.path() / "home" / "app" / "Beaconry";
    const fs::path wanted = folder.path() / "chosen" / "deeper" / "Data";
    for (const auto& name : c.legacy) touch(legacy / name);
    if (c.wanted) {
      fs::create_directories(wanted);
      for (const auto& name : *c.wanted) touch(wanted / name);
    }
    FailingFiles files;
    files.failRenameAt = c.failRenameAt;
    files.failCreate = c.failCreate;
    const fs::path used = adoptDataDirectory(wanted, legacy, files);
    EXPECT_EQ(used, c.expectWanted ? wanted : legacy);
    if (c.exact) {
      EXPECT_EQ(entries(wanted), c.wantedAfter);
      // An emptied legacy folder is removed; one with entries left stays.
      EXPECT_EQ(entries(legacy), c.legacyAfter);
    } else {
      EXPECT_EQ(entries(wanted).size(), c.wantedAfter.size());
      EXPECT_EQ(entries(legacy).size(), c.legacyAfter.size());
    }
    if (c.legacyAfter.empty() && !c.legacy.empty() && c.expectWanted) {
      EXPECT_FALSE(fs::exists(legacy));
    }
    EXPECT_EQ(files.renames, c.renames);
  }
}

TEST(AdoptDataDirectory, EqualFoldersAfterStandardisingAreNotMoved) {
  test::TemporaryFolder folder;
  const fs::path legacy = folder.path() / "a" / "Beaconry";
  touch(legacy / "x");
  FailingFiles files;
  const fs::path wanted = folder.path().string() + "/a/./b/../Beaconry/";
  EXPECT_EQ(adoptDataDirectory(wanted, legacy, files), wanted);
  EXPECT_EQ(files.renames, 0);
  EXPECT_EQ(entries(legacy), std::set<std::string>{"x"});
}

TEST(AdoptDataDirectory, AnUnlistableFolderCountsAsEmpty) {
  class Unlistable final : public FileOps {
   public:
    std::optional<std::vector<std::string>> list(const fs::path& folder) override {
      if (folder.filename() == "Data") return std::nullopt;
      return FileOps::list(folder);
    }
  };
  test::TemporaryFolder folder;
  const fs::path legacy = folder.path() / "Beaconry";
  const fs::path wanted = folder.path() / "Data";
  touch(legacy / "a");
  touch(wanted / "identity-1.json");
  Unlistable files;
  // The identity in the wanted folder cannot be seen, so it is taken as empty: removing it fails
  // (it is not empty), and with no identity visible the legacy folder is used.
  EXPECT_EQ(adoptDataDirectory(wanted, legacy, files), legacy);
  EXPECT_TRUE(fs::exists(wanted / "identity-1.json"));
}

}  // namespace
}  // namespace beaconry
