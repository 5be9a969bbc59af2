// Tests of EncodeSettings, EncodeStage and the range checks of GIFEncoderSession.
#include "Engine/GIFEncoderSession.h"

#include <gtest/gtest.h>

#include <QDir>

#include "EncoderFrames.h"

namespace zoetra {
namespace {

using Kind = EngineError::Kind;
using Dither = ProjectSnapshot::Dither;
using testing::solidFrame;
using testing::thrownKind;

// The file stores repeats after the first play, so 10 plays become 9. A single play gives -1,
// meaning no loop block, and 0 or less gives 0, which loops forever. 65536 plays become 65535, the
// largest count that fits the 16-bit field.
TEST(EncodeSettingsTest, LoopCountMapsPlaysToTheNetscapeCount) {
  const std::pair<int64_t, int64_t> cases[] = {{-3, 0}, {0, 0}, {1, -1}, {2, 1}, {10, 9}, {65536, 65535}};
  for (auto [plays, count] : cases) EXPECT_EQ(GIFEncoderSession::netscapeLoopCount(plays), count) << plays;
}

// A colour is accepted with six or eight hex digits and at most one leading #, in either case of
// letters; the last two of eight digits are dropped as alpha. Anything else, such as five digits,
// a second # or a letter that is no hex digit, gives white.
TEST(EncodeSettingsTest, MatteComesFromTheCanvasColourWithoutAlpha) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"#FF000080", 0xFF0000}, {"00FF00FF", 0x00FF00}, {"#12345", 0xFFFFFF},   {"#GG0000FF", 0xFFFFFF},
      {"#abcdef", 0xABCDEF},   {"", 0xFFFFFF},         {"##123456", 0xFFFFFF}, {"#12345z", 0xFFFFFF},
  };
  for (auto [color, matte] : cases) EXPECT_EQ(EncodeSettings::matteFromColor(QString(color)), matte) << color;
}

TEST(EncodeSettingsTest, MemberwiseDefaultsAndSettingsFromASnapshot) {
  // The constructor takes only these five values; the checks below pin down what the other fields
  // start with.
  const EncodeSettings plain(320, 240, 64, Dither::ordered, 3);
  EXPECT_EQ(plain.ditherStrength, 100);
  EXPECT_EQ(plain.paletteMode, ProjectSnapshot::PaletteMode::global);
  EXPECT_EQ(plain.quantizer, ProjectSnapshot::Quantizer::wu);
  EXPECT_FALSE(plain.enhanced);
  EXPECT_TRUE(plain.optimize);
  EXPECT_EQ(plain.lossy, 0);
  EXPECT_EQ(plain.temporal, 5);
  EXPECT_EQ(plain.matte, 0xFFFFFFu);
  EXPECT_EQ(plain.memoryBudget, 0u);
  EXPECT_EQ(plain.tempDirectory, QDir::tempPath());

  // The values set here differ from the defaults checked above, so a field that the conversion
  // forgets to copy makes the comparison fail.
  ProjectSnapshot snapshot;
  snapshot.canvas.width = 640;
  snapshot.canvas.height = 360;
  snapshot.canvas.matte = "#10203040";
  snapshot.output.colors = 128;
  snapshot.output.dither = Dither::atkinson;
  snapshot.output.loopCount = 2;
  snapshot.output.ditherStrength = 70;
  snapshot.output.paletteMode = ProjectSnapshot::PaletteMode::perFrame;
  snapshot.output.quantizer = ProjectSnapshot::Quantizer::medianCut;
  snapshot.output.enhanced = true;
  snapshot.output.optimize = false;
  snapshot.output.lossy = 30;
  snapshot.output.temporal = 9;
  // The expected settings are built through the other constructor, with the snapshot's loopCount
  // given as the number of plays.
  EncodeSettings expected(640, 360, 128, Dither::atkinson, 2);
  expected.ditherStrength = 70;
  expected.paletteMode = ProjectSnapshot::PaletteMode::perFrame;
  expected.quantizer = ProjectSnapshot::Quantizer::medianCut;
  expected.enhanced = true;
  expected.optimize = false;
  expected.lossy = 30;
  expected.temporal = 9;
  // The matte #10203040 loses its last two digits, the alpha.
  expected.matte = 0x102030;
  EXPECT_EQ(EncodeSettings(snapshot), expected);
  // The folder is part of the comparison too, so settings that differ only there are not equal.
  expected.tempDirectory = "/elsewhere";
  EXPECT_FALSE(EncodeSettings(snapshot) == expected);
}

// The raw numbers are what the engine reports, so they have to match the enum values exactly; 5 is
// the first number without a stage.
TEST(EncodeStageTest, RawValuesAndTitles) {
  const std::pair<uint32_t, const char*> cases[] = {{0, "Analyzing colors"},
                                                    {1, "Building palette"},
                                                    {2, "Compressing frames"},
                                                    {3, "Writing file"},
                                                    {4, "Done"}};
  for (auto [raw, title] : cases) {
    ASSERT_TRUE(encodeStageFromRaw(raw).has_value());
    EXPECT_EQ(static_cast<uint32_t>(*encodeStageFromRaw(raw)), raw);
    EXPECT_EQ(encodeStageTitle(*encodeStageFromRaw(raw)), title);
  }
  EXPECT_FALSE(encodeStageFromRaw(5).has_value());
}

TEST(GIFEncoderSessionTest, ValuesOutsideTheEnginesRangesAreRefusedAsInvalid) {
  // Starts from valid settings, changes one field and returns the kind of error that building a
  // session throws. As only that field differs, the refusal must be due to it.
  auto with = [](auto change) {
    EncodeSettings settings(32, 16, 16, Dither::none, 0);
    change(settings);
    return thrownKind([&] { GIFEncoderSession session(settings); });
  };
  EXPECT_EQ(with([](EncodeSettings& s) { s.width = -1; }), Kind::invalid);
  // Cut down to 32 bits, this height would be 0.
  EXPECT_EQ(with([](EncodeSettings& s) { s.height = int64_t{1} << 32; }), Kind::invalid);
  // The shift binds tighter than the |, so the value is 2^33 + 16.
  EXPECT_EQ(with([](EncodeSettings& s) { s.colors = int64_t{1} << 33 | 16; }),
            Kind::invalid);  // would wrap to 16
  EXPECT_EQ(with([](EncodeSettings& s) { s.loopCount = int64_t{1} << 40; }), Kind::invalid);
  EXPECT_EQ(with([](EncodeSettings& s) { s.lossy = -5; }), Kind::invalid);
  // Refused by the engine itself.
  EXPECT_EQ(with([](EncodeSettings& s) { s.colors = 1; }), Kind::invalid);

  // The unchanged settings are accepted, which shows that the changes above caused the refusals.
  GIFEncoderSession session(EncodeSettings(32, 16, 16, Dither::none, 0));
  // 128 bytes per row is exactly 32 pixels of four bytes, without padding.
  const std::vector<uint8_t> frame = solidFrame(32, 16, 128, 0x336699);
  EXPECT_EQ(thrownKind([&] { session.push(frame.data(), -128, 5); }), Kind::invalid);
  // The low 32 bits of this row length are 128, the correct value, so it is refused only if it is
  // checked before narrowing.
  EXPECT_EQ(thrownKind([&] { session.push(frame.data(), (int64_t{1} << 32) + 128, 5); }), Kind::invalid);
  // One valid frame has to be in the session, so that index 0 exists and the sequence below can
  // fail only because of its lengths.
  session.push(frame.data(), 128, 5);
  // Two indices with one delay: each entry of a sequence needs both.
  const uint32_t indices[] = {0, 0};
  const uint16_t delays[] = {5};
  EXPECT_EQ(thrownKind([&] { session.setSequence(indices, delays); }), Kind::invalid);
  EXPECT_EQ(thrownKind([&] { session.estimate(-1); }), Kind::invalid);
  // The buffer is one byte short of the 2048 that the preview needs.
  std::vector<uint8_t> tooSmall(32 * 16 * 4 - 1);
  EXPECT_EQ(thrownKind([&] { session.quantizePreview(frame.data(), 128, tooSmall); }), Kind::invalid);
}

}  // namespace
}  // namespace zoetra
