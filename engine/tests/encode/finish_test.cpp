// zt_encoder_finish around the run: the partial file, cancellation, file failures and their
// codes, refused runs, spilled frames; zt_encoder_estimate and zt_encoder_quantize_preview.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <thread>

#include "encode_test_util.h"

using namespace zt::test;

namespace {

// Drives zt_encoder_finish, zt_encoder_estimate and zt_encoder_quantize_preview with small
// generated frames and checks result codes, progress calls, statistics and what is left on disk.
// Frames go from frame() through pushFrames() into an encoder, a run writes them under
// "<target>.partial", and a successful run ends with the bytes under the target name, where
// walkGif or ffmpegFrames reads them back. The codes expected here are 0 for success, 1 for a
// refusal, 3 for a file failure and 4 for a cancelled run. Frames and any sequence must be set
// before the run, and a cancelled handle stays cancelled.
constexpr uint32_t kFrameW = 24, kFrameH = 16;

// Red and blue wrap at 256 through the casts, while green depends on the row alone. Pixel 100 of
// frame 2 gets red 300 + 80 = 380, stored as 124, green 100 / 24 * 9 = 36 and blue 60. Blue is
// constant within a frame and changes with f, so neighbouring frames differ in every pixel and
// cannot pass for duplicates.
std::vector<uint8_t> frame(uint32_t f) {
  std::vector<uint8_t> px;
  for (uint32_t i = 0; i < kFrameW * kFrameH; ++i)
    putPixel(px, static_cast<uint8_t>(i * 3 + f * 40), static_cast<uint8_t>(i / kFrameW * 9),
             static_cast<uint8_t>(f * 30));
  return px;
}

// Frame f gets the delay 5 + f, which stays above the minimum of 2, so the stored delays equal the
// ones given here.
void pushFrames(Encoder& enc, uint32_t count) {
  for (uint32_t f = 0; f < count; ++f) enc.push(frame(f), kFrameW, static_cast<uint16_t>(5 + f));
}

// Keeps each progress call as {stage, done, total} in the order of arrival, so a test can compare
// the whole run at once.
struct Progress {
  std::vector<std::array<uint32_t, 3>> calls;
  ZtEncoder* cancel_at_encoding = nullptr;  // cancels from another thread at the first window
  // Static because the encoder takes a plain function pointer; the object comes back through self.
  static void fn(void* self, uint32_t stage, uint32_t done, uint32_t total) {
    auto* p = static_cast<Progress*>(self);
    p->calls.push_back({stage, done, total});
    if (p->cancel_at_encoding != nullptr && stage == ZT_STAGE_ENCODING) {
      // Joining before the callback returns means the cancel request is in place when the run goes
      // on, so the outcome does not depend on thread timing. It also means that zt_encoder_cancel
      // must not wait for the run, or this join would never end.
      std::thread([e = p->cancel_at_encoding] { zt_encoder_cancel(e); }).join();
    }
  }
};

}  // namespace

TEST(Finish, ReplacesTheTargetAndReportsStagesInOrder) {
  TempDir dir;
  std::string path = dir.file("anim.gif");
  // An existing target makes the run replace a file instead of creating one.
  writeFile(path, "old contents");
  ZtEncodeSettings s = settings(kFrameW, kFrameH, 64);
  Encoder enc(s);
  pushFrames(enc, 3);
  Progress progress;
  ASSERT_EQ(zt_encoder_finish(enc, path.c_str(), &Progress::fn, &progress), 0);
  EXPECT_FALSE(exists(path + ".partial"));
  auto bytes = readFile(path);
  EXPECT_TRUE(walkGif(bytes).ok);
  ZtEncodeStats stats;
  zt_encoder_stats(enc, &stats);
  EXPECT_EQ(stats.bytes, bytes.size());
  EXPECT_EQ(stats.frames, 3u);
  EXPECT_EQ(stats.written_frames, 3u);

  // Three frames never fill a window here, so the frames are written after the trailer only.
  const std::vector<std::array<uint32_t, 3>> expected = {
      {0, 0, 3}, {1, 0, 1}, {2, 3, 3}, {3, 0, 1}, {4, 1, 1}};
  // Compares the complete list, so an extra, missing or reordered progress call fails as well as a
  // wrong count.
  EXPECT_EQ(progress.calls, expected);
}

TEST(Finish, SequenceOrdersRepeatsAndTimesTheFrames) {
  TempDir dir;
  std::string path = dir.file("seq.gif");
  ZtEncodeSettings s = settings(kFrameW, kFrameH, 64);
  Encoder enc(s);
  pushFrames(enc, 3);
  // The entries are indices of pushed frames. Frame 2 is shown twice, and four images come out of
  // three pushed frames.
  const uint32_t order[] = {2, 0, 2, 1};
  const uint16_t delays[] = {7, 0, 300, 9};
  ASSERT_EQ(zt_encoder_set_sequence(enc, order, delays, 4), 0);
  ASSERT_EQ(zt_encoder_finish(enc, path.c_str(), nullptr, nullptr), 0);
  GifLayout g = walkGif(readFile(path));
  ASSERT_TRUE(g.ok);
  ASSERT_EQ(g.images.size(), 4u);
  // These delays take the place of the pushed 5, 6 and 7; the 0 is raised to the minimum of 2.
  const uint16_t stored[] = {7, 2, 300, 9};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(g.images[i].delay, stored[i]) << i;
  auto decoded = ffmpegFrames(path, kFrameW, kFrameH);
  ASSERT_EQ(decoded.size(), 4u);
  // Images 0 and 2 both come from pushed frame 2, while image 1 comes from frame 0. Comparing
  // decoded pictures shows that the order reached the pixels and not just the delays.
  EXPECT_EQ(decoded[0], decoded[2]);
  EXPECT_NE(decoded[0], decoded[1]);
}

TEST(Finish, IdenticalFramesMergeIntoOneImageWithTheSumOfDelays) {
  TempDir dir;
  std::string path = dir.file("merge.gif");
  ZtEncodeSettings s = settings(kFrameW, kFrameH, 64);
  // Merging is tested with optimize on; the two equal frames then become one image lasting 10 + 15
  // = 25.
  s.optimize = 1;
  Encoder enc(s);
  enc.push(frame(0), kFrameW, 10);
  enc.push(frame(0), kFrameW, 15);
  enc.push(frame(1), kFrameW, 20);
  ASSERT_EQ(zt_encoder_finish(enc, path.c_str(), nullptr, nullptr), 0);
  GifLayout g = walkGif(readFile(path));
  ASSERT_TRUE(g.ok);
  ASSERT_EQ(g.images.size(), 2u);
  EXPECT_EQ(g.images[0].delay, 25);
  EXPECT_EQ(g.images[1].delay, 20);
  ZtEncodeStats stats;
  zt_encoder_stats(enc, &stats);
  // frames counts what went in, 3, and written_frames counts the images in the file, 2.
  EXPECT_EQ(stats.frames, 3u);
  EXPECT_EQ(stats.written_frames, 2u);
}

TEST(Finish, CancelBeforeOrDuringLeavesTheOldTargetAndNoPartialFile) {
  for (bool during : {false, true}) {
    TempDir dir;
    std::string path = dir.file("anim.gif");
    writeFile(path, "old contents");
    ZtEncodeSettings s = settings(kFrameW, kFrameH, 64);
    Encoder enc(s);
    pushFrames(enc, 40);  // more than a window, so the encoding stage reports before the end
    Progress progress;
    if (during) {
      // The other branch cancels before the run starts; this one leaves it to the callback, in the
      // middle of the run.
      progress.cancel_at_encoding = enc;
    } else {
      zt_encoder_cancel(enc);
    }
    EXPECT_EQ(zt_encoder_finish(enc, path.c_str(), &Progress::fn, &progress), 4) << during;
    EXPECT_FALSE(exists(path + ".partial")) << during;
    EXPECT_EQ(readFile(path),
              std::vector<uint8_t>({'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'}));
    // Even a run cancelled in advance reports progress at least once, but its last report must not
    // be the done stage.
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_NE(progress.calls.back()[0], uint32_t{ZT_STAGE_DONE});
    // The flag stays set: every later run of the handle is cancelled too.
    EXPECT_EQ(zt_encoder_finish(enc, path.c_str(), nullptr, nullptr), 4);
    // An arbitrary start value: a cancelled estimate must leave the caller's variable as it was.
    uint64_t estimate = 77;
    EXPECT_EQ(zt_encoder_estimate(enc, 10, &estimate), 4);
    EXPECT_EQ(estimate, 77u);
    EXPECT_FALSE(exists(path + ".partial"));
  }
}

TEST(Finish, FileFailuresMapToResultCodesAndLeaveNothingBehind) {
  TempDir dir;
  ZtEncodeSettings s = settings(kFrameW, kFrameH, 64);
  // One encoder serves all the cases, so a failed run must also leave the handle fit for another
  // run.
  Encoder enc(s);
  pushFrames(enc, 2);
  // A directory under the target's own name, which the finished file cannot replace.
  mkdir(dir.file("folder.gif").c_str(), 0755);
  // Takes off the folder, the slash and the 8 characters of ".partial". With a folder path of 20
  // bytes the name gets 1024 - 20 - 1 - 8 = 995 characters, and the partial path is 20 + 1 + 995 +
  // 8 = 1024 bytes.
  std::string long_name(1024 - dir.path().size() - 1 - 8, 'n');  // partial path of exactly 1024 bytes
  struct Case {
    const char* what;
    std::string path;
    int32_t code;
  } cases[] = {
      {"missing folder", dir.file("no/such/folder/a.gif"), 3},
      {"a folder in the way", dir.file("folder.gif"), 3},
      {"partial path of 1024 bytes", dir.path() + "/" + long_name, 1},
      {"partial path beyond 1024 bytes", dir.path() + "/" + long_name + "x", 3},
      {"name too long for the file system", dir.file(std::string(300, 'z')), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zt_encoder_finish(enc, c.path.c_str(), nullptr, nullptr), c.code) << c.what;
    EXPECT_FALSE(exists(c.path + ".partial")) << c.what;
  }
  struct stat st;
  // The failed run must not have removed or replaced the directory.
  ASSERT_EQ(stat(dir.file("folder.gif").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// What sits under "<target>.partial" before an export (in a folder others may write to, or left by
// a crash) is never written through: a link's file keeps its bytes, another user's file too.
TEST(Finish, WhatSitsUnderThePartialNameIsNeverWrittenThrough) {
  TempDir dir;
  ZtEncodeSettings s = settings(kFrameW, kFrameH, 64);
  Encoder enc(s);
  pushFrames(enc, 2);
  // The file the first link points to; its text is written anew for each case and must survive the
  // export.
  const std::string victim = dir.file("victim.txt");
  struct Case {
    const char* what;
    std::function<void(const std::string& partial)> plant;
    bool left;  // the planted entry is still there afterwards
  };
  std::vector<Case> cases = {
      {"a link to another file",
       [&](const std::string& partial) { symlink(victim.c_str(), partial.c_str()); }, true},
      {"a link to nothing",
       [&](const std::string& partial) { symlink(dir.file("made.txt").c_str(), partial.c_str()); }, true},
      {"a crashed export's leftover", [](const std::string& partial) { writeFile(partial, "half a GIF"); },
       false},
  };
  // Giving a file to another user needs root, so this case joins the list only then.
  if (geteuid() == 0) {
    cases.push_back({"another user's file",
                     [](const std::string& partial) {
                       writeFile(partial, "theirs");
                       ASSERT_EQ(chown(partial.c_str(), 65534, 65534), 0);
                     },
                     true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(victim, "victim");
    // Each case gets a target name of its own, because all of them share the folder and some
    // planted entries remain in it.
    const std::string path = dir.file(std::string(c.what) + ".gif");
    c.plant(path + ".partial");
    struct stat planted {};
    // lstat looks at the entry itself. stat would follow the link, and would fail on the one that
    // points to nothing.
    ASSERT_EQ(lstat((path + ".partial").c_str(), &planted), 0);
    ASSERT_EQ(zt_encoder_finish(enc, path.c_str(), nullptr, nullptr), 0);
    EXPECT_TRUE(walkGif(readFile(path)).ok);
    struct stat target {};
    ASSERT_EQ(lstat(path.c_str(), &target), 0);
    // Had the link itself been moved into place, lstat would report a link here, although reading
    // through it could still give a valid GIF.
    EXPECT_TRUE(S_ISREG(target.st_mode)) << "the target is a file of its own";
    EXPECT_EQ(readFile(victim), std::vector<uint8_t>({'v', 'i', 'c', 't', 'i', 'm'}));
    // Opening the dangling link for writing would have created this file.
    EXPECT_FALSE(exists(dir.file("made.txt")));
    struct stat after {};
    const bool left = lstat((path + ".partial").c_str(), &after) == 0;
    EXPECT_EQ(left, c.left);
    if (left) {
      // The same inode and size show that the planted entry was left alone, not deleted and made
      // again.
      EXPECT_EQ(after.st_ino, planted.st_ino);
      EXPECT_EQ(after.st_size, planted.st_size);
    }
  }
  // Nothing else stays behind: no fresh partial name.
  size_t partials = 0;
  // Counts names with something before ".partial". The expected number is that of the entries that
  // stay: 2, or 3 when run as root.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 8 && name.compare(name.size() - 8, 8, ".partial") == 0) ++partials;
  }
  EXPECT_EQ(partials, static_cast<size_t>(
                          std::count_if(cases.begin(), cases.end(), [](const Case& c) { return c.left; })));
}

// A partial name swapped while the file is written (a folder others may write to) is not moved
// over the target: what now sits under the name is theirs and stays as it is.
TEST(Finish, APartialNameSwappedDuringTheRunIsNotMovedIntoPlace) {
  TempDir dir;
  ZtEncodeSettings s = settings(kFrameW, kFrameH, 64);
  Encoder enc(s);
  pushFrames(enc, 2);
  const std::string path = dir.file("swapped.gif");
  writeFile(path, "old target");
  struct Swap {
    std::string partial;
    std::string aside;
    static void fn(void* self, uint32_t stage, uint32_t, uint32_t) {
      auto* swap = static_cast<Swap*>(self);
      // By this stage the partial file exists, which the rename below relies on.
      if (stage != ZT_STAGE_WRITING) return;
      // Moving the file aside does not disturb a descriptor already open on it, so writing can go
      // on while the name belongs to a different file. The run has to notice that before it moves
      // the name over the target.
      ASSERT_EQ(rename(swap->partial.c_str(), swap->aside.c_str()), 0);
      writeFile(swap->partial, "theirs");
    }
  } swap{path + ".partial", dir.file("aside")};
  EXPECT_EQ(zt_encoder_finish(enc, path.c_str(), &Swap::fn, &swap), 3);
  EXPECT_EQ(readFile(path), std::vector<uint8_t>({'o', 'l', 'd', ' ', 't', 'a', 'r', 'g', 'e', 't'}));
  EXPECT_EQ(readFile(swap.partial), std::vector<uint8_t>({'t', 'h', 'e', 'i', 'r', 's'}));
}

TEST(Finish, WriteFailureOfTheFileIsAFileFailure) {
  // A file size limit makes the header or a batch write fail (as a full disk would).
  TempDir dir;
  std::string path = dir.file("big.gif");
  ZtEncodeSettings s = settings(kFrameW, kFrameH, 64);
  Encoder enc(s);
  pushFrames(enc, 4);
  struct sigaction ignore {
  }, old{};
  // By default SIGXFSZ ends the process. Once it is ignored, a write beyond the limit fails with
  // an error that the encoder can report.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
  // without privileges. The header takes at most 13 + 3 * 64 + 19 = 224 of the 300 bytes.
  rlimit small = saved;
  small.rlim_cur = 300;  // the header fits, the frames do not
  setrlimit(RLIMIT_FSIZE, &small);
  int32_t code = zt_encoder_finish(enc, path.c_str(), nullptr, nullptr);
  // The limit holds for the whole process, so it is lifted before any check can write output of
  // its own.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(code, 3);
  EXPECT_FALSE(exists(path));
  EXPECT_FALSE(exists(path + ".partial"));
}

TEST(Finish, RefusedRunsCreateNothing) {
  TempDir dir;
  std::string path = dir.file("x.gif");
  ZtEncodeSettings s = settings(kFrameW, kFrameH, 64);
  Encoder empty(s);
  // A start value that both refused estimates must leave alone; it is checked at the end.
  uint64_t bytes = 5;
  EXPECT_EQ(zt_encoder_finish(empty, path.c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(zt_encoder_estimate(empty, 3, &bytes), 1);
  std::vector<uint8_t> out(kFrameW * kFrameH * 4);
  EXPECT_EQ(zt_encoder_quantize_preview(empty, frame(0).data(), kFrameW * 4, out.data()), 1);

  Encoder enc(s);
  pushFrames(enc, 2);
  // Two frames were pushed, so index 2 is one past the last. Setting the sequence accepts it, and
  // the run or estimate refuses it.
  const uint32_t order[] = {0, 2};
  const uint16_t delays[] = {3, 3};
  ASSERT_EQ(zt_encoder_set_sequence(enc, order, delays, 2), 0);
  EXPECT_EQ(zt_encoder_finish(enc, path.c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(zt_encoder_estimate(enc, 3, &bytes), 1);
  EXPECT_EQ(bytes, 5u);
  EXPECT_FALSE(exists(path));
  EXPECT_FALSE(exists(path + ".partial"));
}

TEST(Finish, SpilledFramesEncodeLikeFramesInMemory) {
  TempDir dir;
  std::vector<std::vector<uint8_t>> files;
  // A budget of 0 selects the default, which holds these five frames of 24 * 16 * 4 = 1536 bytes
  // each. A budget of 1 byte sends them to the spill file.
  for (uint64_t budget : {uint64_t{0}, uint64_t{1}}) {
    ZtEncodeSettings s = settings(kFrameW, kFrameH, 64);
    s.memory_budget = budget;
    s.temp_dir = dir.path().c_str();
    Encoder enc(s);
    pushFrames(enc, 5);
    std::string path = dir.file("spill" + std::to_string(budget) + ".gif");
    ASSERT_EQ(zt_encoder_finish(enc, path.c_str(), nullptr, nullptr), 0);
    ZtEncodeStats stats;
    zt_encoder_stats(enc, &stats);
    EXPECT_EQ(stats.spilled, budget == 1 ? 1u : 0u);
    // After a run has mapped the spill file, the frame list is final.
    EXPECT_EQ(zt_encoder_push(enc, frame(9).data(), kFrameW * 4, 3), budget == 1 ? 1 : 0);
    files.push_back(readFile(path));
  }
  // Where the frames were kept must not change a single byte of the output.
  EXPECT_EQ(files[0], files[1]);
}

TEST(Estimate, ExtrapolatesFrameBytesAndWritesNoFile) {
  TempDir dir;
  ZtEncodeSettings s = settings(kFrameW, kFrameH, 64);
  s.loop_count = 0;
  s.temp_dir = dir.path().c_str();
  Encoder enc(s);
  pushFrames(enc, 4);
  const uint32_t order[] = {0, 1, 2, 3};
  const uint16_t delays[] = {4, 4, 4, 4};
  ASSERT_EQ(zt_encoder_set_sequence(enc, order, delays, 4), 0);

  uint64_t four = 0, forty = 0, zero = 0, one = 0;
  // Asking for as many frames as the sequence holds scales nothing, so this value must equal the
  // real file size.
  ASSERT_EQ(zt_encoder_estimate(enc, 4, &four), 0);
  ZtEncodeStats stats;
  zt_encoder_stats(enc, &stats);
  EXPECT_EQ(stats.bytes, four) << "the statistics keep the unscaled size";
  ASSERT_EQ(zt_encoder_estimate(enc, 40, &forty), 0);
  ASSERT_EQ(zt_encoder_estimate(enc, 0, &zero), 0);
  ASSERT_EQ(zt_encoder_estimate(enc, 1, &one), 0);
  // A count of 0 is treated as 1.
  EXPECT_EQ(zero, one);

  std::string path = dir.file("same.gif");
  ASSERT_EQ(zt_encoder_finish(enc, path.c_str(), nullptr, nullptr), 0);
  auto file = readFile(path);
  EXPECT_EQ(four, file.size());
  const uint64_t header = walkGif(file).header_bytes;
  EXPECT_EQ(header, 13u + 3 * 64 + 19);  // signature and screen, table of 64, loop extension
  // The header is counted once and only the bytes after it scale. If four were 1224 with a header
  // of 224, forty would be 224 + 1000 * 10 = 10224 and one would be 224 + 1000 / 4 = 474.
  EXPECT_EQ(forty, header + (four - header) * 10);
  EXPECT_EQ(one, header + (four - header) / 4);

  // Only the finish above wrote a file.
  size_t entries = 0;
  // Any other entry adds 100, so a total of 1 proves that same.gif is there and nothing else is.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    entries += e.path().filename() == "same.gif" ? 1 : 100;
  EXPECT_EQ(entries, 1u);
}

TEST(QuantizePreview, ShowsThePushedColoursPackedAndOpaque) {
  ZtEncodeSettings s = settings(4, 2, 16);
  Encoder enc(s);
  std::vector<uint8_t> px;
  // Eight colours fit a palette of 16, so each can come back exactly.
  const uint8_t colours[8][3] = {{255, 0, 0}, {0, 255, 0},   {0, 0, 255},   {255, 255, 255},
                                 {0, 0, 0},   {128, 64, 32}, {200, 200, 0}, {10, 90, 170}};
  for (auto& c : colours) putPixel(px, c[0], c[1], c[2]);
  enc.push(px, 4);
  // The image comes with rows 20 bytes apart; the output is packed.
  std::vector<uint8_t> padded;
  // Each row is 4 * 4 = 16 bytes of pixels and 4 filler bytes, which must not show up in the
  // output.
  for (int y = 0; y < 2; ++y) {
    padded.insert(padded.end(), px.begin() + y * 16, px.begin() + y * 16 + 16);
    padded.insert(padded.end(), 4, 0xCD);
  }
  std::vector<uint8_t> out(4 * 2 * 4, 0x11);
  // A stride of 15 is one byte short of a row and is refused.
  EXPECT_EQ(zt_encoder_quantize_preview(enc, padded.data(), 15, out.data()), 1);
  ASSERT_EQ(zt_encoder_quantize_preview(enc, padded.data(), 20, out.data()), 0);
  EXPECT_EQ(out, px);
}
