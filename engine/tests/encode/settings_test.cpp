// zt_encoder_new: refusals, defaults and caps of the settings record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "encode/encoder.h"

namespace {

// Gives zt_encoder_new settings records and checks which are refused and how the accepted ones are
// stored in the handle. Tests start from this accepted record and change single fields, so a
// refusal comes from the changed field. Unknown modes and sizes out of range are refused with code
// 1, while strengths that are too large are lowered to their maximum.
ZtEncodeSettings validSettings() {
  ZtEncodeSettings s{};
  s.width = 16;
  s.height = 8;
  s.colors = 256;
  s.dither = 3;
  s.loop_count = 0;
  return s;
}

}  // namespace

TEST(EncoderNew, RefusesOutOfRangeSettings) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas capture nothing.
    void (*change)(ZtEncodeSettings&);
    int32_t code;
  } cases[] = {
      {"valid", [](ZtEncodeSettings&) {}, 0},
      {"width 65535 height 1", [](ZtEncodeSettings& s) { s.width = 65535, s.height = 1; }, 0},
      {"width 0", [](ZtEncodeSettings& s) { s.width = 0; }, 1},
      {"width 65536", [](ZtEncodeSettings& s) { s.width = 65536; }, 1},
      {"height 0", [](ZtEncodeSettings& s) { s.height = 0; }, 1},
      {"height 65536", [](ZtEncodeSettings& s) { s.height = 65536; }, 1},
      {"colors 1", [](ZtEncodeSettings& s) { s.colors = 1; }, 1},
      {"colors 2", [](ZtEncodeSettings& s) { s.colors = 2; }, 0},
      {"colors 257", [](ZtEncodeSettings& s) { s.colors = 257; }, 1},
      {"colors 65536 with an otherwise broken record",
       [](ZtEncodeSettings& s) { s.colors = 65536, s.width = 0; }, 1},
      {"dither 5", [](ZtEncodeSettings& s) { s.dither = 5; }, 0},
      {"dither 6", [](ZtEncodeSettings& s) { s.dither = 6; }, 1},
      {"loop -1", [](ZtEncodeSettings& s) { s.loop_count = -1; }, 0},
      {"loop -70000", [](ZtEncodeSettings& s) { s.loop_count = -70000; }, 0},
      {"loop 65535", [](ZtEncodeSettings& s) { s.loop_count = 65535; }, 0},
      {"loop 65536", [](ZtEncodeSettings& s) { s.loop_count = 65536; }, 1},
      {"palette mode 2", [](ZtEncodeSettings& s) { s.palette_mode = 2; }, 0},
      {"palette mode 3", [](ZtEncodeSettings& s) { s.palette_mode = 3; }, 1},
      {"quantizer 1", [](ZtEncodeSettings& s) { s.quantizer = 1; }, 0},
      {"quantizer 2", [](ZtEncodeSettings& s) { s.quantizer = 2; }, 1},
  };
  for (const Case& c : cases) {
    ZtEncodeSettings s = validSettings();
    c.change(s);
    // A value that is not null and is never followed. It shows that a refusal writes null to the
    // caller's pointer instead of leaving it alone.
    ZtEncoder* encoder = reinterpret_cast<ZtEncoder*>(0x1);
    EXPECT_EQ(zt_encoder_new(&s, &encoder), c.code) << c.what;
    EXPECT_EQ(encoder == nullptr, c.code != 0) << c.what;
    // Runs for refused cases too, where the pointer is null.
    zt_encoder_free(encoder);
  }
}

TEST(EncoderNew, StoresSettingsWithDefaultsAndCaps) {
  ZtEncodeSettings s = validSettings();
  s.dither_strength = 250;
  s.lossy = 500;
  s.temporal = 1000;
  s.enhanced = 7;
  s.optimize = 2;
  s.matte = 0xAB123456;  // the top byte is ignored
  s.loop_count = -1;
  ZtEncoder* encoder = nullptr;
  ASSERT_EQ(zt_encoder_new(&s, &encoder), 0);
  // Refers into the handle, so it must not be used after the handle is freed below.
  const zt::encode::Settings& got = encoder->settings;
  EXPECT_EQ(got.dither_strength, 100);
  EXPECT_EQ(got.lossy, 200);
  EXPECT_EQ(got.temporal, 255);
  // Any value other than zero switches these on: 7 here and 2 for optimize.
  EXPECT_TRUE(got.enhanced);
  EXPECT_TRUE(got.optimize);
  // A negative count is stored as no value, which differs from the stored 0 checked further down.
  EXPECT_FALSE(got.loop_count.has_value());
  EXPECT_EQ(got.matte.red, 0x12);
  EXPECT_EQ(got.matte.green, 0x34);
  EXPECT_EQ(got.matte.blue, 0x56);
  // The record leaves the budget at 0, which selects 256 * 1024 * 1024 bytes; its null folder
  // selects /tmp.
  EXPECT_EQ(got.memory_budget, 268435456u);
  EXPECT_EQ(std::string(encoder->temp_dir.get(), encoder->temp_dir_len), "/tmp");
  EXPECT_EQ(got.colors, 256);
  zt_encoder_free(encoder);

  s = validSettings();
  s.loop_count = 0;
  s.memory_budget = 5;
  std::string folder = "/var/tmp/zoetra";
  s.temp_dir = folder.c_str();
  ASSERT_EQ(zt_encoder_new(&s, &encoder), 0);
  folder.assign("overwritten");  // the handle keeps its own copy
  EXPECT_EQ(encoder->settings.loop_count, 0);
  EXPECT_EQ(encoder->settings.memory_budget, 5u);
  EXPECT_EQ(std::string(encoder->temp_dir.get(), encoder->temp_dir_len), "/var/tmp/zoetra");
  zt_encoder_free(encoder);
}

TEST(EncoderNew, StatsStartAtZeroAndFreeAcceptsNull) {
  ZtEncodeSettings s = validSettings();
  ZtEncoder* encoder = nullptr;
  ASSERT_EQ(zt_encoder_new(&s, &encoder), 0);
  ZtEncodeStats stats;
  // Filled with a pattern first, so a field that zt_encoder_stats does not write fails the
  // comparison with the zeroed record.
  std::memset(&stats, 0x5A, sizeof stats);
  zt_encoder_stats(encoder, &stats);
  ZtEncodeStats zero{};
  EXPECT_EQ(std::memcmp(&stats, &zero, sizeof stats), 0);
  zt_encoder_free(encoder);
  zt_encoder_free(nullptr);
}
