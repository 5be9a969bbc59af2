// Feedback attachments: text limits, screenshots re-encoded without metadata, what the image reader
// refuses, the diagnostics text, stored records and upload references.
#include "Feedback/FeedbackAttachment.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Feedback/ImageCodec.h"
#include "Support/Encoding.h"
#include "Support/JsonRecord.h"
#include "TestImages.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

using test::Bytes;

// Runs the image path only for its error code. An accepted image leaves the code empty, so a
// comparison with invalidReport fails for it too.
std::error_code imageError(const Bytes& data) {
  return test::thrownCode([&] { FeedbackAttachment::imageData(data); });
}

TEST(FeedbackAttachment, TextIsTakenAsItsUtf8BytesWithinTheByteLimit) {
  struct Case {
    std::string text;
    bool accepted;
  };
  // The limit of 65,536 bytes is inclusive. The third row has 21,846 characters of 3 bytes each,
  // 65,538 bytes in all, so a limit counted in characters would let it through. White space alone
  // counts as content; the empty string does not.
  const Case cases[] = {
      {std::string(65'536, 'a'), true},
      {std::string(65'537, 'a'), false},
      {test::repeated("\xE2\x82\xAC", 21'846), false},  // fewer characters than the limit, more bytes
      {"", false},
      {" \n\t \r\n", true},
  };
  for (const auto& c : cases) {
    if (!c.accepted) {
      EXPECT_EQ(test::thrownCode([&] { FeedbackAttachment::text(c.text); }), ClientError::invalidReport)
          << c.text.size();
      continue;
    }
    const auto attachment = FeedbackAttachment::text(c.text);
    EXPECT_EQ(attachment.filename(), "reviewed-diagnostics.txt");
    EXPECT_EQ(attachment.mime(), "text/plain");
    // Compared byte for byte, so trimming the text or turning its CRLF into LF would fail the
    // white-space row.
    EXPECT_EQ(std::string(attachment.bytes().begin(), attachment.bytes().end()), c.text);
  }
  // The id is drawn anew for each attachment and does not come from the content, so equal texts
  // stay distinct.
  EXPECT_NE(FeedbackAttachment::text("a").id(), FeedbackAttachment::text("a").id());
}

// An EXIF block with orientation 6 and a GPS latitude reference.
Bytes exifBlock() {
  // TIFF header: II for little-endian order, the number 42, then the offset of the first
  // directory, 8, which is right after these eight bytes.
  Bytes tiff = {'I', 'I', 0x2A, 0, 8, 0, 0, 0};
  const auto u16 = [&](unsigned v) { tiff.insert(tiff.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  // Low half first, in keeping with the little-endian mark in the header.
  const auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
  // Two directory entries follow, each 12 bytes: tag, type, count and a 4-byte value.
  u16(2);
  u16(0x0112), u16(3), u32(1), u16(6), u16(0);  // orientation: rotate 90 degrees
  // The pointer is counted from the start of the TIFF data: 8 header bytes, 2 for the entry count,
  // 2 x 12 for the entries and 4 for the next-directory offset make 38. Adding an entry above
  // moves the GPS directory and changes this number.
  u16(0x8825), u16(4), u32(1), u32(38);         // GPS IFD pointer
  // A next-directory offset of 0 ends the chain.
  u32(0);
  u16(1);
  // Type 2 is ASCII, and its count of 2 includes the closing NUL. A value of up to four bytes sits
  // in the entry itself, padded here with zeros.
  u16(0x0001), u16(2), u32(2), tiff.insert(tiff.end(), {'N', 0, 0, 0});
  u32(0);
  // JPEG wants this six-byte prefix before the TIFF data, while a PNG eXIf chunk holds the TIFF
  // data alone; the PNG test below cuts the prefix off again.
  Bytes block = {'E', 'x', 'i', 'f', 0, 0};
  block.insert(block.end(), tiff.begin(), tiff.end());
  return block;
}

// The chunk types a re-encoded picture may have, in file order. Any other type in the output means
// something besides pixels was carried over.
const std::vector<std::string> bareChunks = {"IHDR", "IDAT", "IEND"};

// std::unique merges neighbours only, so image data split over several IDAT chunks counts once,
// while a type that turns up again later in the file still shows.
std::vector<std::string> distinctChunkTypes(const Bytes& png) {
  auto types = test::pngChunkTypes(png);
  types.erase(std::unique(types.begin(), types.end()), types.end());
  return types;
}

TEST(FeedbackAttachment, JpegScreenshotBecomesABarePngOfTheDecodedPixels) {
  // Width and height differ on purpose: if the orientation in the EXIF block were applied, the
  // result would be 32 x 64.
  const auto jpeg = test::writeJpeg(test::gradient(64, 32), 90, exifBlock());
  // Makes sure that the source really holds the block, without which the chunk check below would
  // prove nothing. The - 1 leaves out the literal's closing NUL.
  ASSERT_NE(std::search(jpeg.begin(), jpeg.end(), std::begin("Exif"), std::end("Exif") - 1), jpeg.end());

  const auto attachment = FeedbackAttachment::imageData(jpeg);
  EXPECT_EQ(attachment.filename(), "reviewed-screenshot.png");
  EXPECT_EQ(attachment.mime(), "image/png");
  EXPECT_EQ(distinctChunkTypes(attachment.bytes()), bareChunks);

  // Unrotated: the JPEG's own width and height, pixel for pixel what the decoder gives.
  const auto png = test::readPngRgba(attachment.bytes());
  // JPEG is lossy, so the reference is the decoded file and not the gradient it was made from.
  const auto expected = test::readJpegRgb(jpeg);
  // The sizes are asserted first because the loop below indexes the PNG's pixels by the JPEG's
  // length.
  ASSERT_EQ(png.width, 64u);
  ASSERT_EQ(png.height, 32u);
  // Three bytes a pixel on the JPEG side and four on the PNG side, hence two indexes.
  for (std::size_t i = 0, o = 0; i < expected.data.size(); i += 3, o += 4) {
    ASSERT_EQ(png.data[o], expected.data[i]) << i;
    ASSERT_EQ(png.data[o + 1], expected.data[i + 1]) << i;
    ASSERT_EQ(png.data[o + 2], expected.data[i + 2]) << i;
    ASSERT_EQ(png.data[o + 3], 255) << i;
  }
}

TEST(FeedbackAttachment, PngScreenshotLosesTextProfileAndExifChunks) {
  // A tEXt chunk is a keyword, a NUL and the text.
  const Bytes text = {'A', 'u', 't', 'h', 'o', 'r', 0, 'm', 'e'};
  // An iCCP chunk starts with the profile name, its closing NUL and the compression method, 0 for
  // zlib; the compressed profile follows.
  Bytes profile = {'i', 'c', 'c', 0, 0};
  const auto compressedProfile = test::zlibCompressed(Bytes(128, 7));
  profile.insert(profile.end(), compressedProfile.begin(), compressedProfile.end());
  const Bytes exif = exifBlock();
  // Skips the six bytes of the Exif prefix, which do not belong in an eXIf chunk.
  const Bytes tiff(exif.begin() + 6, exif.end());
  const auto source = test::solidPng(
      3, 2, 10, 20, 30,
      {test::pngChunk("tEXt", text), test::pngChunk("iCCP", profile), test::pngChunk("eXIf", tiff)});
  // IHDR, the three extra chunks, IDAT and IEND: proof that the source had something to lose.
  ASSERT_EQ(test::pngChunkTypes(source).size(), 6u);

  const auto attachment = FeedbackAttachment::imageData(source);
  EXPECT_EQ(distinctChunkTypes(attachment.bytes()), bareChunks);
  const auto png = test::readPngRgba(attachment.bytes());
  EXPECT_EQ(png.data, (Bytes{10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255,  //
                             10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255}));
}

// Colour type byte of the written IHDR: 2 for RGB, 6 for RGBA.
int writtenColourType(const Bytes& png) { return png.at(25); }

TEST(FeedbackAttachment, EveryPixelLayoutBecomesEightBitRgbOrRgba) {
  test::Pixels cmyk{1, 1, 4, {255, 0, 0, 255}};  // Adobe CMYK, stored inverted: red
  test::Pixels grey{1, 1, 1, {200}};
  struct Case {
    const char* name;
    Bytes file;
    // 6 where the pixel is not fully opaque, 2 where it is. The 16-bit RGBA row has alpha 0xFFFF
    // and is therefore expected back as plain RGB.
    int colourType;
    std::uint8_t red, green, blue, alpha;
    // Allowed difference per colour channel: 0 for PNG sources, a little for the lossy JPEG ones.
    // Alpha is compared exactly in every row.
    int tolerance;
  };
  // In the PNG rows the pixel data starts with the scan line's filter byte, 0 for none. In the
  // 2-bit row 0x40 has the top bits 01, so the value is 1 of 3 and scales to 255 / 3 = 85, or
  // 0x55. The 16-bit samples come down to their high byte, 0x80FF to 0x80.
  const Case cases[] = {
      {"palette with transparency",
       test::pngFile(test::pngIhdr(1, 1, 8, 3), {0, 0},
                     {test::pngChunk("PLTE", {1, 2, 3}), test::pngChunk("tRNS", {128})}),
       6, 1, 2, 3, 128, 0},
      {"16-bit grey", test::pngFile(test::pngIhdr(1, 1, 16, 0), {0, 0x80, 0xFF}), 2, 0x80, 0x80, 0x80, 255,
       0},
      {"2-bit grey", test::pngFile(test::pngIhdr(1, 1, 2, 0), {0, 0x40}), 2, 0x55, 0x55, 0x55, 255, 0},
      {"grey with alpha", test::pngFile(test::pngIhdr(1, 1, 8, 4), {0, 9, 0}), 6, 9, 9, 9, 0, 0},
      {"16-bit RGBA", test::pngFile(test::pngIhdr(1, 1, 16, 6), {0, 1, 0, 2, 0, 3, 0, 0xFF, 0xFF}), 2, 1, 2,
       3, 255, 0},
      {"interlaced RGB", test::pngFile(test::pngIhdr(1, 1, 8, 2, 1), {0, 4, 5, 6}), 2, 4, 5, 6, 255, 0},
      {"grey JPEG", test::writeJpeg(grey, 100), 2, 200, 200, 200, 255, 2},
      {"CMYK JPEG", test::writeJpeg(cmyk, 100), 2, 255, 0, 0, 255, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto attachment = FeedbackAttachment::imageData(c.file);
    // The colour type is at offset 25: 8 signature bytes, 8 for the chunk's length and type, 4 for
    // the width, 4 for the height and 1 for the bit depth come before it.
    EXPECT_EQ(writtenColourType(attachment.bytes()), c.colourType);
    const auto png = test::readPngRgba(attachment.bytes());
    // One pixel of four bytes; asserted because the checks below index it.
    ASSERT_EQ(png.data.size(), 4u);
    EXPECT_NEAR(png.data[0], c.red, c.tolerance);
    EXPECT_NEAR(png.data[1], c.green, c.tolerance);
    EXPECT_NEAR(png.data[2], c.blue, c.tolerance);
    EXPECT_EQ(png.data[3], c.alpha);
  }
}

TEST(FeedbackAttachment, PixelAndByteLimits) {
  // 5,000 x 4,000 is 20,000,000 pixels, the most that is accepted. The refusal test below goes
  // just past it with 5,000 x 4,001 and 20,000,001 x 1.
  const auto largest = test::solidPng(5'000, 4'000, 0, 90, 200);
  const auto attachment = FeedbackAttachment::imageData(largest);
  EXPECT_LE(attachment.bytes().size(), FeedbackAttachment::maximumImageBytes);
  EXPECT_EQ(Bytes(attachment.bytes().begin() + 16, attachment.bytes().begin() + 24),
            (Bytes{0, 0, 0x13, 0x88, 0, 0, 0x0F, 0xA0}));  // IHDR: 5,000 x 4,000

  // A valid small PNG padded past the input limit is refused before it is read at all.
  auto padded = test::solidPng(2, 2, 1, 1, 1);
  padded.resize(FeedbackAttachment::maximumImageBytes + 1, 0);
  EXPECT_EQ(imageError(padded), ClientError::invalidReport);
  // One byte shorter and exactly at the limit, which is inclusive.
  padded.resize(FeedbackAttachment::maximumImageBytes);
  EXPECT_NO_THROW(FeedbackAttachment::imageData(padded));  // bytes after IEND are not the image's

  // Noise that fits as a JPEG but not as a PNG.
  test::Pixels noise{1'400, 1'400, 3, Bytes(1'400 * 1'400 * 3)};
  // A fixed seed makes the same noise on every run. The unsigned product wraps at 32 bits, and the
  // top byte is taken because the low bits of such a generator repeat soonest.
  std::uint32_t state = 12345;
  for (auto& byte : noise.data)
    byte = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
  const auto noisy = test::writeJpeg(noise, 95);
  // Keeps the input within its limit, so the refusal below must come from the size of the PNG
  // written. At 1,960,000 pixels the picture is far below the pixel limit, but its 5,880,000 raw
  // bytes of noise hardly shrink without loss.
  ASSERT_LE(noisy.size(), FeedbackAttachment::maximumImageBytes);
  EXPECT_EQ(imageError(noisy), ClientError::invalidReport);
}

TEST(FeedbackAttachment, DimensionsAreJudgedBeforeAnyPixelIsRead) {
  // A header of 100,000 x 100,000 on a 100-byte file: only the header is ever looked at.
  auto huge = test::pngFile(test::pngIhdr(100'000, 100'000, 8, 2), {0});
  huge.resize(100, 0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  // The decoder hands the header's size to this callback, and false makes it give up with an empty
  // result.
  const auto decoded = decodeImage(huge, [&](std::uint32_t w, std::uint32_t h) {
    seen.emplace_back(w, h);
    return false;
  });
  EXPECT_FALSE(decoded);
  // Exactly one call, with the numbers from the header. Decoded as RGB this image would take
  // 30,000,000,000 bytes, so the question has to come before memory is set aside.
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{100'000, 100'000}}));
  EXPECT_EQ(imageError(huge), ClientError::invalidReport);
}

TEST(FeedbackAttachment, DamagedForeignAndOversizedImagesAreRefused) {
  const auto png = test::solidPng(40, 30, 1, 2, 3);
  const auto jpeg = test::writeJpeg(test::gradient(40, 30));
  auto badIdatCrc = png;
  // The closing IEND chunk is 12 bytes, with length, type and CRC of 4 each, so the byte just
  // before it ends the IDAT chunk.
  badIdatCrc[badIdatCrc.size() - 12 - 1] ^= 1;  // last CRC byte of IDAT
  auto badAncillaryCrc = test::solidPng(4, 4, 1, 2, 3, {test::pngChunk("tEXt", {'k', 0, 'v'})});
  // 8 signature bytes, 25 for the whole IHDR chunk, 8 for the length and type of tEXt, 3 of data
  // and 3 more reach offset 47, the last CRC byte of tEXt. Damage in a chunk that holds no pixels
  // must count as well.
  badAncillaryCrc[8 + 25 + 8 + 3 + 3] ^= 1;
  // The JPEG cut right after its frame header (SOF0 segment).
  const std::uint8_t sofMarker[] = {0xFF, 0xC0};
  const auto sof = std::search(jpeg.begin(), jpeg.end(), std::begin(sofMarker), std::end(sofMarker));
  ASSERT_NE(sof, jpeg.end());
  // The segment's big-endian length includes its own two bytes but not the marker, hence the extra
  // 2.
  const std::size_t sofEnd = (sof - jpeg.begin()) + 2 + ((sof[2] << 8) | sof[3]);
  auto corruptJpeg = jpeg;
  // Leaves the last two bytes, the end-of-image marker, alone, so the file is complete in form and
  // only its coded data is broken.
  for (std::size_t i = corruptJpeg.size() / 2; i < corruptJpeg.size() - 2; ++i) corruptJpeg[i] = 0xFF;

  // A bare literal is taken up to its first NUL. The HEIC row begins with NULs and so states its
  // length, 16; it is also split in two, since the f after \x18 would otherwise be read as a
  // further hex digit.
  const auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  struct Case {
    const char* name;
    Bytes data;
  };
  const Case cases[] = {
      {"empty", {}},
      {"text", text("hello, this is not an image")},
      {"GIF", text("GIF89a\x01\x00\x01\x00\x80\x00\x00")},
      {"WebP", text("RIFF\x1a\x00\x00\x00WEBPVP8L")},
      {"HEIC", text(std::string_view("\x00\x00\x00\x18"
                                     "ftypheic\x00\x00\x00\x00",
                                     16))},
      {"BMP", text("BM\x3a\x00\x00\x00")},
      {"PNG signature only", Bytes(png.begin(), png.begin() + 8)},
      {"PNG cut in half", Bytes(png.begin(), png.begin() + png.size() / 2)},
      {"PNG without IEND", Bytes(png.begin(), png.end() - 12)},
      {"PNG with a wrong IDAT CRC", badIdatCrc},
      {"PNG with a wrong tEXt CRC", badAncillaryCrc},
      {"PNG of width 0", test::pngFile(test::pngIhdr(0, 5, 8, 2), {0})},
      {"PNG of 5,000 x 4,001", test::pngFile(test::pngIhdr(5'000, 4'001, 8, 2), {0})},
      {"PNG of 20,000,001 x 1", test::pngFile(test::pngIhdr(20'000'001, 1, 8, 2), {0})},
      {"PNG with a bad bit depth", test::pngFile(test::pngIhdr(1, 1, 7, 2), {0, 1, 2, 3})},
      {"PNG with too little image data", test::pngFile(test::pngIhdr(4, 4, 8, 2), {0, 1, 2, 3})},
      {"JPEG start only", {0xFF, 0xD8, 0xFF}},
      {"JPEG ending after its frame header", Bytes(jpeg.begin(), jpeg.begin() + sofEnd)},
      {"JPEG cut in half", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)},
      {"JPEG with corrupt entropy data", corruptJpeg},
  };
  for (const auto& c : cases) EXPECT_EQ(imageError(c.data), ClientError::invalidReport) << c.name;
}

TEST(FeedbackAttachment, DiagnosticsListTheFiveContextKeysSortedOnePerLine) {
  // The platform is not passed in, yet the text below lists it as the fifth key.
  const AppContext context("2.1.0", "2100", "x86_64", "12.5");
  const auto attachment = FeedbackAttachment::diagnostics(context);
  EXPECT_EQ(attachment.filename(), "reviewed-diagnostics.txt");
  EXPECT_EQ(attachment.mime(), "text/plain");
  EXPECT_EQ(std::string(attachment.bytes().begin(), attachment.bytes().end()),
            "{\n"
            "  \"appBuild\": \"2100\",\n"
            "  \"appVersion\": \"2.1.0\",\n"
            "  \"architecture\": \"x86_64\",\n"
            "  \"osVersion\": \"12.5\",\n"
            "  \"platform\": \"linux\"\n"
            "}");

  // Bytes that are not UTF-8 are replaced, never a failure; a context too large to send is refused.
  const AppContext odd("1.0\xFF", "1", "x86_64", "12");
  // 0xFF cannot occur in UTF-8, so it becomes the replacement character U+FFFD, whose bytes are EF
  // BF BD.
  const auto replaced = FeedbackAttachment::diagnostics(odd);
  EXPECT_NE(std::string(replaced.bytes().begin(), replaced.bytes().end()).find("1.0\xEF\xBF\xBD"),
            std::string::npos);
  // The version alone has 70,000 bytes, more than the 65,536 a text attachment may hold.
  const AppContext huge(std::string(70'000, 'v'), "1", "x86_64", "12");
  EXPECT_EQ(test::thrownCode([&] { FeedbackAttachment::diagnostics(huge); }), ClientError::invalidReport);
}

TEST(FeedbackAttachment, StoredRecordsShareTheDigestButNeverTheProof) {
  const auto attachment = FeedbackAttachment::text("abc");
  // Each call makes a new record of the same bytes: id, size and digest stay the same, while the
  // proof is drawn again.
  const auto first = attachment.stored();
  const auto second = attachment.stored();
  EXPECT_EQ(first.clientId, attachment.id());
  EXPECT_EQ(second.clientId, attachment.id());
  EXPECT_EQ(first.size, 3);
  // The well-known SHA-256 test value for abc, so the digest is checked against the standard and
  // not against the code's own helper.
  EXPECT_EQ(first.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(second.sha256, first.sha256);
  EXPECT_EQ(first.filename, "reviewed-diagnostics.txt");
  EXPECT_EQ(first.mime, "text/plain");
  // 64 lower-case hex digits, which is 32 bytes.
  EXPECT_EQ(first.proof.size(), 64u);
  EXPECT_EQ(first.proof.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first.proof, second.proof);

  // Both the proof and the attachment's id need random bytes. If the source fails, the call throws
  // instead of going on with a weak value.
  SeededRandomSource failing(1);
  failing.setFailing(true);
  EXPECT_EQ(test::thrownCode([&] { attachment.stored(failing); }), ClientError::storageUnavailable);
  EXPECT_EQ(test::thrownCode([&] { FeedbackAttachment::text("abc", failing); }),
            ClientError::storageUnavailable);
}

TEST(AttachmentReference, ReadsIdsInEitherCaseAndWritesUpperCase) {
  const auto reference = AttachmentReference::fromJson(
      parseJson(R"({"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","proof":"p"})"));
  EXPECT_EQ(dumpJson(reference.toJson()), R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","proof":"p"})");
  // Reading back the upper-case form gives an equal reference, so the case of the input leaves no
  // trace.
  EXPECT_EQ(AttachmentReference::fromJson(reference.toJson()), reference);
  EXPECT_EQ(test::thrownCode([] {
              AttachmentReference::fromJson(parseJson(R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"})"));
            }),
            DecodingError::keyNotFound);
  // A missing key and a present but unreadable id are told apart by their codes.
  EXPECT_EQ(test::thrownCode([] { AttachmentReference::fromJson(parseJson(R"({"id":"x","proof":"p"})")); }),
            DecodingError::dataCorrupted);
}

}  // namespace
}  // namespace beaconry
