// Frame store: the memory budget, the nameless owner-only spill file, mapping and failures.
#include "base/frame_store.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using zt::base::Err;
using zt::base::FrameStore;

namespace {

// Pushes small patterned frames into a FrameStore and reads them back through frame(), covering
// the move from memory to a spill file once the budget given to init is used up. makeFrame builds
// the source rows and sameFrame compares them with the packed stored copy, while TempDir and
// openSpillFileLink observe the file system from outside the store. Spilled frames are read back
// only after map() has succeeded. The failure tests give init an unusable folder, and the error
// appears at the push that needs the file.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen suffix into this buffer, so it has to be a writable array and not
    // a string literal.
    char tmpl[] = "/tmp/zt-store-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    DIR* dir = opendir(path_.c_str());
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      // Every directory lists these two, so without the filter entries() could not report an empty
      // folder.
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
  }

 private:
  std::string path_;
};

// A frame of w x h pixels with a distinct byte pattern per frame, rows `stride` bytes apart.
std::vector<uint8_t> makeFrame(uint32_t w, uint32_t h, size_t stride, uint8_t seed) {
  std::vector<uint8_t> bytes(stride * h, 0xEE);  // padding bytes must never be stored
  // Each byte depends on seed, row and column, so swapped frames or shifted rows show up: seed 1,
  // row 2, x 3 gives 31 + 14 + 3 = 48. The cast keeps the low eight bits.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w * 4; ++x) bytes[y * stride + x] = static_cast<uint8_t>(seed * 31 + y * 7 + x);
  return bytes;
}

// Stored rows lie w * 4 bytes apart but source rows lie stride apart, so they are compared row by
// row. With w = 5 and stride 27, row 1 starts at byte 20 in the store and at byte 27 in the
// source.
bool sameFrame(const uint8_t* stored, const std::vector<uint8_t>& source, uint32_t w, uint32_t h,
               size_t stride) {
  for (uint32_t y = 0; y < h; ++y)
    if (std::memcmp(stored + y * w * 4, source.data() + y * stride, w * 4) != 0) return false;
  return true;
}

// The spill file is open but nameless: find it among this process's descriptors.
std::string openSpillFileLink(const std::string& dir) {
  DIR* fds = opendir("/proc/self/fd");
  std::string found;
  while (dirent* e = readdir(fds)) {
    char target[4096];
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    // readlink adds no terminator, so one byte is held back for the zero written at target[n].
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // The "." and ".." entries are not links; readlink fails on them and they are skipped here.
    if (n <= 0) continue;
    target[n] = '\0';
    // Only the start of the target is matched, because Linux appends a " (deleted)" mark to the
    // path of an unlinked file.
    if (std::string(target).rfind(dir + "/zoetra-spill-", 0) == 0) found = link;
  }
  closedir(fds);
  return found;
}

}  // namespace

TEST(SpillFileName, HexWithoutLeadingZeros) {
  struct Case {
    uint64_t random;
    const char* name;
  } cases[] = {
      {0, "zoetra-spill-0.bgra"},
      {0x1f03, "zoetra-spill-1f03.bgra"},
      {UINT64_MAX, "zoetra-spill-ffffffffffffffff.bgra"},
  };
  for (const Case& c : cases) {
    // The longest name takes 13 + 16 + 5 = 34 characters plus the terminator, so 40 bytes are
    // enough.
    char name[40];
    size_t len = zt::base::spillFileName(c.random, name);
    EXPECT_EQ(std::string(name, len), c.name);
    EXPECT_STREQ(name, c.name);
  }
}

TEST(FrameStore, KeepsExactlyTheBudgetInMemoryThenSpillsEveryLaterFrame) {
  TempDir dir;
  const uint32_t w = 5, h = 3;
  const size_t stride = 27;  // wider than 20 bytes: padding must be dropped
  // One frame is 5 * 4 * 3 = 60 bytes, so the budget of 120 holds exactly frames 0 and 1, and the
  // push of frame 2 starts the spill.
  const uint64_t frame = w * 4 * h;
  FrameStore store;
  store.init(w, h, 2 * frame, dir.path());
  std::vector<std::vector<uint8_t>> frames;
  for (uint8_t i = 0; i < 5; ++i) {
    frames.push_back(makeFrame(w, h, stride, i));
    ASSERT_FALSE(store.push(frames.back().data(), stride));
    EXPECT_EQ(store.spilled(), i >= 2) << int(i);
  }
  EXPECT_EQ(store.held(), 2 * frame);
  EXPECT_EQ(store.count(), 5u);
  EXPECT_TRUE(dir.entries().empty());
  ASSERT_FALSE(store.map());
  EXPECT_TRUE(store.mapped());
  // One index covers both places: frames 0 and 1 come from memory and 2 to 4 from the mapping, in
  // push order.
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_TRUE(sameFrame(store.frame(i), frames[i], w, h, stride)) << i;
}

TEST(FrameStore, OneByteBudgetSpillsEveryFrameToAnOwnerOnlyNamelessFile) {
  TempDir dir;
  const uint32_t w = 4, h = 4;
  FrameStore store;
  // A frame takes 64 bytes, so with a budget of one byte not even the first stays in memory.
  store.init(w, h, 1, dir.path());
  std::vector<std::vector<uint8_t>> frames;
  for (uint8_t i = 0; i < 3; ++i) {
    frames.push_back(makeFrame(w, h, w * 4, i));
    ASSERT_FALSE(store.push(frames.back().data(), w * 4));
    EXPECT_TRUE(dir.entries().empty()) << "the spill file must have no name once push returns";
  }
  EXPECT_EQ(store.held(), 0u);
  EXPECT_TRUE(store.spilled());

  std::string link = openSpillFileLink(dir.path());
  ASSERT_FALSE(link.empty());
  struct stat st;
  // stat follows the /proc link to the open file itself, which works although the file no longer
  // has a name in the folder.
  ASSERT_EQ(stat(link.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "other users must not be able to open the frames";
  // Three frames of 64 bytes make 192: the file holds pixels alone, with no header.
  EXPECT_EQ(st.st_size, static_cast<off_t>(3 * w * 4 * h));

  ASSERT_FALSE(store.map());
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_TRUE(sameFrame(store.frame(i), frames[i], w, h, w * 4)) << i;
  store.release();
  EXPECT_TRUE(openSpillFileLink(dir.path()).empty()) << "release closes the spill file";
}

TEST(FrameStore, MissingTempFolderFailsTheFirstSpillAndKeepsEarlierFrames) {
  const uint32_t w = 2, h = 2;
  FrameStore store;
  // The budget of 16 bytes fits exactly one frame, so the missing folder goes unnoticed until the
  // second push.
  store.init(w, h, w * 4 * h, "/tmp/zt-no-such-folder-for-spilling/inner");
  auto first = makeFrame(w, h, w * 4, 1);
  auto second = makeFrame(w, h, w * 4, 2);
  ASSERT_FALSE(store.push(first.data(), w * 4));
  auto err = store.push(second.data(), w * 4);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, Err::FileNotFound);
  EXPECT_EQ(zt::base::errCode(*err), 3);
  // A failed push must leave the count and the spill state as they were, or the store would claim
  // a frame it does not hold.
  EXPECT_EQ(store.count(), 1u);
  EXPECT_FALSE(store.spilled());
  EXPECT_TRUE(sameFrame(store.frame(0), first, w, h, w * 4));
}

TEST(FrameStore, TempFolderPathOf1024BytesIsRefusedAsInvalid) {
  for (size_t len : {size_t{1024}, size_t{2000}}) {
    std::string path(len, 'd');
    path[0] = '/';
    FrameStore store;
    store.init(1, 1, 1, path);
    uint8_t pixel[4] = {1, 2, 3, 255};
    auto err = store.push(pixel, 4);
    ASSERT_TRUE(err);
    EXPECT_EQ(*err, Err::NameTooLong);
    // An overlong path reports code 1, unlike the missing folder and the plain file used as a
    // folder, which report code 3.
    EXPECT_EQ(zt::base::errCode(*err), 1);
    EXPECT_EQ(store.count(), 0u);
  }
}

TEST(FrameStore, TempFolderThatIsAFileFails) {
  TempDir dir;
  std::string file = dir.path() + "/plain";
  FILE* f = std::fopen(file.c_str(), "w");
  std::fclose(f);
  FrameStore store;
  // The four-byte pixel exceeds the one-byte budget, so the push has to create its file below a
  // regular file, which gives NotDir.
  store.init(1, 1, 1, file);
  uint8_t pixel[4] = {1, 2, 3, 255};
  auto err = store.push(pixel, 4);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, Err::NotDir);
  EXPECT_EQ(zt::base::errCode(*err), 3);
}

TEST(FrameStore, MapWithoutSpilledFramesDoesNothing) {
  FrameStore store;
  // The folder does not exist, yet nothing fails: the four-byte frame fits the budget, so no file
  // is needed and frame(0) is readable without a mapping.
  store.init(1, 1, 1024, "/nonexistent");
  uint8_t pixel[4] = {9, 8, 7, 255};
  ASSERT_FALSE(store.push(pixel, 4));
  ASSERT_FALSE(store.map());
  EXPECT_FALSE(store.mapped());
  EXPECT_EQ(std::memcmp(store.frame(0), pixel, 4), 0);
}
