// Tests of GIFDecoder: opening, frames as straight-alpha RGBA, images, index errors, shared use.
#include "Engine/GIFDecoder.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <limits>
#include <thread>

#include "GifBytes.h"

namespace zoetra {
namespace {

using testing::gifBytes;
using testing::gifColor;
using testing::GifFrame;

// A 6x4 frame: index (x + y) % 4 + 10 everywhere, except pixel (0, 0) = `first`.
GifFrame patternFrame(uint8_t first, uint16_t delayCs, std::optional<uint8_t> transparent = std::nullopt) {
  // 24 indices are the 6 x 4 pixels of the whole screen, the number gifBytes() needs for a
  // complete frame.
  GifFrame frame{std::vector<uint8_t>(24), delayCs, transparent};
  // The pattern shifts by one index per row, so a row that is read from the wrong offset shows up.
  // Pixel (5, 3), for example, gets 8 % 4 + 10 = 10.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) frame.indices[y * 6 + x] = static_cast<uint8_t>((x + y) % 4 + 10);
  // Frames built with different first values differ in this pixel even though the rest of the
  // pattern is the same.
  frame.indices[0] = first;
  return frame;
}

// Builds the bytes that a decoder should return for a frame, with alpha 255 for every pixel. It
// ignores transparentIndex, so it only suits frames without transparency.
QByteArray expectedRgba(const GifFrame& frame) {
  QByteArray rgba;
  for (uint8_t index : frame.indices) {
    const auto c = gifColor(index);
    rgba.append(static_cast<char>(c[0])).append(static_cast<char>(c[1])).append(static_cast<char>(c[2]));
    rgba.append(static_cast<char>(0xFF));
  }
  return rgba;
}

TEST(GIFDecoderTest, BytesThatAreNotAGifAreRefusedWithTheEnginesMessage) {
  // The inputs are no data at all, a valid signature with nothing after it, and the signature of
  // another format.
  for (const QByteArray& bytes : {QByteArray(), QByteArray("GIF89a"), QByteArray("\x89PNG\r\n\x1A\n", 8)}) {
    try {
      GIFDecoder decoder(bytes);
      FAIL() << "opened " << bytes.toHex().constData();
    } catch (const EngineError& error) {
      EXPECT_EQ(error.kind(), EngineError::Kind::invalid);
      EXPECT_EQ(error.description(), "The file is not a readable GIF");
      EXPECT_TRUE(error.path().isEmpty());
    }
  }
}

TEST(GIFDecoderTest, SingleFrameWithoutLoopBlockDecodesTheSameBytesTwice) {
  const GifFrame only = patternFrame(200, 7);
  // The optional lets the decoder be built inside the block below and outlive the bytes it was
  // built from.
  std::optional<GIFDecoder> decoder;
  {
    // The decoder keeps its own copy: the caller's bytes may go away.
    QByteArray bytes = gifBytes(6, 4, {only});
    decoder.emplace(bytes);
    // Overwriting the bytes first makes the check dependable: a decoder that kept only a pointer
    // would find zeros here, while freed memory could still happen to hold the right data.
    bytes.fill('\0');
  }
  const ZtGifInfo& info = decoder->info();
  EXPECT_EQ(info.width, 6u);
  EXPECT_EQ(info.height, 4u);
  EXPECT_EQ(info.frame_count, 1u);
  // Without a loop block the count is -1, which keeps it apart from a block that says 0.
  EXPECT_EQ(info.loop_count, -1);
  EXPECT_EQ(info.total_duration_cs, 7u);

  const GIFDecoder::Frame first = decoder->frame(0);
  EXPECT_EQ(first.rgba, expectedRgba(only));
  EXPECT_EQ(first.delayCs, 7);
  // The only frame has already been decoded, so asking for it again works only if the decoder can
  // go back to the start.
  const GIFDecoder::Frame again = decoder->frame(0);
  EXPECT_EQ(again.rgba, first.rgba);
  EXPECT_EQ(again.delayCs, 7);
}

TEST(GIFDecoderTest, IndicesOutsideTheFramesAreInvalidWithoutMessage) {
  const GIFDecoder decoder(gifBytes(6, 4, {patternFrame(1, 5), patternFrame(2, 5)}, 0));
  ASSERT_EQ(decoder.info().frame_count, 2u);
  // The index must be checked before it is narrowed. 2^32 and the smallest int64 both have 32 low
  // bits of zero, so cut down to 32 bits they would pass as frame 0.
  const int64_t badIndices[] = {2, -1, int64_t{std::numeric_limits<uint32_t>::max()} + 1,
                                std::numeric_limits<int64_t>::min()};
  for (int64_t index : badIndices) {
    try {
      decoder.frame(index);
      FAIL() << "decoded frame " << index;
    } catch (const EngineError& error) {
      EXPECT_EQ(error.kind(), EngineError::Kind::invalid) << index;
      // With no message from the engine, description() falls back to a general sentence for the
      // kind.
      EXPECT_TRUE(error.message().isEmpty()) << index;
      EXPECT_EQ(error.description(), "The request was not valid.") << index;
    }
    EXPECT_THROW(decoder.image(index), EngineError) << index;
  }
}

TEST(GIFDecoderTest, FramesAndImagesKeepStraightAlpha) {
  // Frame 0 is all transparent; frame 1 draws one opaque pixel over it.
  GifFrame clear{std::vector<uint8_t>(24, 3), 4, uint8_t{3}};
  GifFrame dot{std::vector<uint8_t>(24, 3), 6, uint8_t{3}};
  // Row 2 of six pixels plus column 5 is position 17.
  dot.indices[6 * 2 + 5] = 77;  // (5, 2)
  const GIFDecoder decoder(gifBytes(6, 4, {clear, dot}, 3));
  EXPECT_EQ(decoder.info().loop_count, 3);
  // The total is the sum of the two delays, 4 + 6.
  EXPECT_EQ(decoder.info().total_duration_cs, 10u);

  const GIFDecoder::Frame empty = decoder.frame(0);
  // Transparent pixels are zero in all four bytes; the palette colour of index 3 must not remain
  // under an alpha of 0.
  EXPECT_EQ(empty.rgba, QByteArray(24 * 4, '\0'));
  const std::optional<QImage> transparent = decoder.image(0);
  ASSERT_TRUE(transparent.has_value());
  EXPECT_EQ(transparent->format(), QImage::Format_RGBA8888);
  EXPECT_EQ(transparent->size(), QSize(6, 4));
  EXPECT_EQ(transparent->colorSpace(), QColorSpace(QColorSpace::SRgb));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(transparent->pixelColor(x, y).alpha(), 0) << x << "," << y;

  const std::optional<QImage> drawn = decoder.image(1);
  ASSERT_TRUE(drawn.has_value());
  const auto c = gifColor(77);
  // Index 77 is the colour (77, 178, 38) in the palette of gifBytes().
  EXPECT_EQ(drawn->pixel(5, 2), qRgba(c[0], c[1], c[2], 255));
  // The neighbour has the transparent index in both frames and so stays clear.
  EXPECT_EQ(drawn->pixel(4, 2), qRgba(0, 0, 0, 0));
  // The image holds exactly the frame's bytes.
  const GIFDecoder::Frame bytes = decoder.frame(1);
  // Comparing the whole buffer works because a row of 6 pixels takes 24 bytes, a multiple of four,
  // and QImage adds no padding to it.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(drawn->constBits()), drawn->sizeInBytes()), bytes.rgba);
}

TEST(GIFDecoderTest, OneDecoderServesSeveralThreadsConsistentFrames) {
  std::vector<GifFrame> frames;
  // The frames differ only in pixel (0, 0), which runs from index 100 to 104, so one wrong pixel
  // is enough to reveal a mixed-up frame.
  for (uint8_t i = 0; i < 5; ++i) frames.push_back(patternFrame(static_cast<uint8_t>(100 + i), 3));
  const GIFDecoder decoder(gifBytes(6, 4, frames));
  std::vector<std::thread> threads;
  // Threads only count mismatches here, and the one expectation is checked after they have ended.
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes t while the threads run.
    threads.emplace_back([&, t] {
      // Each thread walks the frames from a different start, forcing restarts in the shared decoder.
      for (int step = 0; step < 40; ++step) {
        // Thread 2, for example, asks for frames 2, 3, 4, 0, 1 and then starts over.
        const int index = (t + step) % 5;
        if (decoder.frame(index).rgba != expectedRgba(frames[index])) ++mismatches;
      }
    });
  }
  // The threads use the decoder, the frames and the counter by reference, so all must have ended
  // before the count is read and these locals go away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace zoetra
