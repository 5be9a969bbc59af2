// Opening GIF files: what is refused and how, the size cap, and what the info record reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "gif_builder.h"
#include "zoetra_engine.h"

namespace {

using namespace zt::gif::testing;

// Refused files are compared with this text exactly, so a changed wording in the engine must be
// changed here too.
const char kUnreadable[] = "The file is not a readable GIF";

// One 2x2 frame over a two-colour global table.
File tiny() {
  File f;
  f.width = 2;
  f.height = 2;
  f.global_table = {{255, 0, 0}, {0, 0, 255}};
  Frame frame;
  frame.width = 2;
  frame.height = 2;
  // Pixel 1 is index 1, blue; KeepsItsOwnCopyOfTheData reads that pixel back, so the order of
  // these indices matters there.
  frame.indices = {0, 1, 1, 0};
  f.frames = {frame};
  return f;
}

std::vector<uint8_t> bytesOf(std::string s) { return {s.begin(), s.end()}; }

// Header of a screen with the given size and no colour table, then `rest`.
std::vector<uint8_t> screen(uint16_t w, uint16_t h, std::vector<uint8_t> rest) {
  std::vector<uint8_t> out = bytesOf("GIF89a");
  putU16(out, w);
  putU16(out, h);
  // The packed byte is 0, so no global table is declared, and the background index and aspect
  // ratio follow. Blocks therefore begin at byte 13, an offset that
  // LoopBlockNeedsItsSubBlockOfKindOne relies on.
  out.insert(out.end(), {0, 0, 0});
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// An image descriptor of the given size followed by an empty code stream.
std::vector<uint8_t> image(uint16_t w, uint16_t h) {
  std::vector<uint8_t> out{0x2C, 0, 0, 0, 0};
  putU16(out, w);
  putU16(out, h);
  out.insert(out.end(), {0, 2, 1, 0x04, 0});  // packed, min code size 2, one block: a clear code
  return out;
}

int32_t openCode(const std::vector<uint8_t>& bytes, ZtError* error) {
  // The handle starts as a non-null dummy, so the check below proves that a failed open sets it to
  // null itself. Starting from null would let an untouched handle pass.
  ZtGifDecoder* d = reinterpret_cast<ZtGifDecoder*>(uintptr_t{1});
  int32_t rc = zt_gif_open(bytes.data(), bytes.size(), &d, error);
  if (rc != 0) {
    EXPECT_EQ(d, nullptr);
  }
  // After a refusal this passes null, so the helper also depends on zt_gif_free accepting null.
  zt_gif_free(d);
  return rc;
}

// The bad files come from three sources: cuts and byte changes of one valid file, builder files
// with one odd setting, and hand-written blocks behind a bare screen header. Each must give the
// same code and message, whatever is wrong with it.
TEST(GifOpen, RefusesUnreadableFilesWithOneMessage) {
  const std::vector<uint8_t> good = build(tiny());
  // Keeps the first n bytes; n must not exceed the size of the valid file. For example, 13 + 4
  // leaves 4 of the 6 bytes of the global table, and size - 2 drops the trailer and the terminator
  // of the image data.
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  // Changes a single byte in a copy. Offset 4 is the second digit of the version, so writing '8'
  // there makes the signature GIF88a.
  auto with = [&](size_t at, uint8_t value) {
    auto v = good;
    v[at] = value;
    return v;
  };
  File no_table = tiny();
  no_table.global_table.clear();
  File bad_code_size = tiny();
  bad_code_size.frames[0].min_code_size = 9;
  File cut_local = tiny();
  cut_local.frames[0].local_table.assign(256, Rgb{1, 2, 3});
  std::vector<uint8_t> cut_local_bytes = build(cut_local);
  // The local table declares 256 entries, 768 bytes, and the file ends after 100 of them, 300
  // bytes. The cut is at 13 + 6 + 10 + 300 = 329 bytes.
  cut_local_bytes.resize(13 + 6 + 10 + 3 * 100);  // header, global table, descriptor, part of the table
  File no_images = tiny();
  no_images.frames.clear();

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"twelve bytes", cut(12)},
      {"other signature", with(4, '8')},
      {"zero width", screen(0, 5, image(1, 1))},
      {"zero height", screen(5, 0, image(1, 1))},
      {"global table cut off", cut(13 + 4)},
      {"local table cut off", cut_local_bytes},
      {"minimum code size 9", build(bad_code_size)},
      {"unknown block", screen(1, 1, {0x00})},
      {"extension without its label", screen(1, 1, {0x21})},
      {"extension without its terminator", screen(1, 1, {0x21, 0xFE, 2, 'h', 'i'})},
      {"image descriptor cut off", screen(1, 1, {0x2C, 0, 0, 0, 0, 1})},
      {"last image data without its terminator", cut(good.size() - 2)},
      {"no image at all", build(no_images)},
  };
  for (const Case& c : cases) {
    ZtError error;
    // A non-zero fill shows which bytes the failed open wrote: anything it skips stays 0x5A and
    // fails the checks below.
    std::memset(&error, 0x5A, sizeof error);
    EXPECT_EQ(openCode(c.bytes, &error), 1) << c.name;
    EXPECT_EQ(error.code, 1) << c.name;
    EXPECT_STREQ(error.path, "") << c.name;
    EXPECT_STREQ(error.message, kUnreadable) << c.name;
    size_t len = std::strlen(kUnreadable);
    // The loop starts at the terminator and runs to the end of the array, so the unused tail must
    // be zeroed too, not just the text ended.
    for (size_t i = len; i < sizeof error.message; ++i) ASSERT_EQ(error.message[i], 0) << c.name;
    EXPECT_EQ(openCode(c.bytes, nullptr), 1) << c.name << " (no error record)";
  }
  // A file without any colour table opens: the lack shows only when a frame is drawn.
  EXPECT_EQ(openCode(build(no_table), nullptr), 0);
}

TEST(GifOpen, RefusesOversizedScreensAndImagesBeforeAllocating) {
  // 30 bytes that declare a 65535 x 65535 screen would otherwise ask for two 16 GiB canvases.
  const auto huge = screen(65535, 65535, image(1, 1));
  // The file is 13 header bytes plus 14 image bytes, 27 in all, so its size gives no hint of the
  // memory its declared screen would take.
  ASSERT_LE(huge.size(), 30u);
  EXPECT_EQ(openCode(huge, nullptr), 1);
  // 2^28 pixels is the largest screen; one row more is refused.
  EXPECT_EQ(openCode(screen(16384, 16384, image(1, 1)), nullptr), 0);
  // 16384 x 16385 is 2^28 + 16384 pixels, while the accepted size above is exactly 2^28.
  EXPECT_EQ(openCode(screen(16384, 16385, image(1, 1)), nullptr), 1);
  // An image far larger than its screen would need a 4 GiB index buffer per decode.
  EXPECT_EQ(openCode(screen(1, 1, image(65535, 65535)), nullptr), 1);
  // An image of 2^28 pixels opens even on a 1 x 1 screen, and although its data holds nothing but
  // a clear code: opening does not require the data to fill the image.
  EXPECT_EQ(openCode(screen(1, 1, image(16384, 16384)), nullptr), 0);
}

TEST(GifOpen, AcceptsOlderAndLooserFiles) {
  File gif87 = tiny();
  gif87.signature = "GIF87a";
  File no_trailer = tiny();
  no_trailer.trailer = false;
  File split = tiny();
  split.frames[0].sub_block = 1;
  std::vector<uint8_t> after_trailer = build(tiny());
  after_trailer.insert(after_trailer.end(), {0xDE, 0xAD});  // bytes after the trailer are ignored
  // Two extensions come before the image: label 0x01 with a one-byte sub-block and a terminator,
  // then label 0xFE with just the terminator. Both have to be skipped by their sub-block lengths
  // to reach the image. The file also ends without a trailer.
  std::vector<uint8_t> unknown_extensions = screen(1, 1, {0x21, 0x01, 1, 0, 0, 0x21, 0xFE, 0});
  auto with_image = image(1, 1);
  unknown_extensions.insert(unknown_extensions.end(), with_image.begin(), with_image.end());
  for (const auto& bytes : {build(gif87), build(no_trailer), build(split), after_trailer, unknown_extensions})
    EXPECT_EQ(openCode(bytes, nullptr), 0);
}

TEST(GifOpen, SuccessLeavesTheErrorRecordAlone) {
  ZtError error;
  std::memset(&error, 0x5A, sizeof error);
  ZtGifDecoder* d = nullptr;
  const auto bytes = build(tiny());
  ASSERT_EQ(zt_gif_open(bytes.data(), bytes.size(), &d, &error), 0);
  // Four untouched fill bytes read as 0x5A5A5A5A, so a success that wrote even a zero code would
  // fail here.
  EXPECT_EQ(error.code, 0x5A5A5A5A);
  zt_gif_free(d);
  zt_gif_free(nullptr);
}

TEST(GifOpen, KeepsItsOwnCopyOfTheData) {
  auto bytes = build(tiny());
  DecoderPtr d = openGif(bytes);
  // Overwriting comes before releasing because shrink_to_fit is a request that need not free
  // anything. A decoder still pointing at the caller's buffer would then read zeros instead of the
  // image.
  std::fill(bytes.begin(), bytes.end(), 0);
  bytes.clear();
  bytes.shrink_to_fit();
  Canvas canvas = frameOf(d.get(), 0);
  ASSERT_EQ(canvas.size(), 4u);
  EXPECT_EQ(canvas[1], (Pixel{0, 0, 255, 255}));
}

TEST(GifInfo, ReportsSizeFramesLoopAndDuration) {
  auto withLoop = [](int loop, std::vector<uint16_t> delays, bool control) {
    File f = tiny();
    // The screen is 300 x 7 while the frames stay 2 x 2, so a size taken from a frame instead of
    // the screen would show.
    f.width = 300;
    f.height = 7;
    f.loop = loop;
    f.frames.clear();
    for (uint16_t d : delays) {
      Frame frame = tiny().frames[0];
      // The delay is stored in the graphic control block. With control off, the two delays of 7
      // are not written and the expected duration is 0.
      frame.control = control;
      frame.delay_cs = d;
      f.frames.push_back(frame);
    }
    return build(f);
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t frames;
    int32_t loop;
    // The sum needs more than the 16 bits of a single delay: 65535 + 65535 + 0 = 131070.
    uint64_t duration;
  } cases[] = {
      {"no loop block", withLoop(-1, {10, 20}, true), 2, -1, 30},
      {"loop forever", withLoop(0, {5}, true), 1, 0, 5},
      {"loop count", withLoop(65535, {65535, 65535, 0}, true), 3, 65535, 131070},
      {"no graphic control blocks", withLoop(3, {7, 7}, false), 2, 3, 0},
  };
  for (const Case& c : cases) {
    DecoderPtr d = openGif(c.bytes);
    ASSERT_TRUE(d) << c.name;
    ZtGifInfo info = infoOf(d.get());
    EXPECT_EQ(info.width, 300u) << c.name;
    EXPECT_EQ(info.height, 7u) << c.name;
    EXPECT_EQ(info.frame_count, c.frames) << c.name;
    EXPECT_EQ(info.loop_count, c.loop) << c.name;
    EXPECT_EQ(info.total_duration_cs, c.duration) << c.name;
  }
}

TEST(GifInfo, LoopBlockNeedsItsSubBlockOfKindOne) {
  // `sub` holds raw sub-blocks with their terminator. {3, 1, 4, 0, 0} is length 3, kind 1, the
  // count 4 with its low byte first, then the terminator; in {5, 1, 9, 0, 7, 7, 0} the two sevens
  // are extra bytes to be ignored.
  auto app = [](std::vector<uint8_t> sub) {
    std::vector<uint8_t> block{0x21, 0xFF, 11};
    for (char c : std::string("NETSCAPE2.0")) block.push_back(static_cast<uint8_t>(c));
    block.insert(block.end(), sub.begin(), sub.end());
    auto img = image(1, 1);
    block.insert(block.end(), img.begin(), img.end());
    return screen(1, 1, block);
  };
  auto other = app({3, 1, 4, 0, 0});
  // Skips the 13 header bytes and the 3 bytes before the name, then replaces its first 8
  // characters. The 11-byte length and the loop data stay as in the "loop 4" case, so the name
  // alone decides the result.
  std::memcpy(other.data() + 13 + 3, "ANIMEXTS", 8);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t loop;
  } cases[] = {
      {"loop 4", app({3, 1, 4, 0, 0}), 4},
      {"longer sub-block", app({5, 1, 9, 0, 7, 7, 0}), 9},
      {"sub-block of kind 2", app({3, 2, 4, 0, 0}), -1},
      {"sub-block shorter than 3", app({2, 1, 4, 0}), -1},
      {"other application", other, -1},
  };
  for (const Case& c : cases) {
    DecoderPtr d = openGif(c.bytes);
    ASSERT_TRUE(d) << c.name;
    EXPECT_EQ(infoOf(d.get()).loop_count, c.loop) << c.name;
  }
}

TEST(GifVersion, IsTheProjectVersion) { EXPECT_STREQ(zt_version(), ZT_PROJECT_VERSION); }

}  // namespace
