// The interface's time and size texts, and paths with the home folder as a tilde.
#include "App/Model/Transport/Timecode.h"

#include <gtest/gtest.h>

#include <limits>

#include "Base/AbbreviateHome.h"

namespace zoetra {
namespace {

// Times are whole counts of 1/705,600,000 s. Frames and hundredths come out exact: a frame at 30
// fps is 23,520,000 and a hundredth is 7,056,000.
constexpr std::int64_t second = 705'600'000;

// Rounding has to come before the split into minutes and seconds, or 59.995 s would show as
// 00:60.00. Minutes run on past 99 without an hours field (6000 s is 100:00.00), and a negative
// time shows as zero.
TEST(Timecode, ClockRoundsToTheHundredthAndCarries) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "00:00.00"},
      {second, "00:01.00"},
      {60 * second, "01:00.00"},
      {42'332'472'000, "01:00.00"},  // 59.995 s carries into the minute
      {42'331'766'400, "00:59.99"},  // 59.994 s
      {4'233'600'000'000, "100:00.00"},
      {-second, "00:00.00"},
  };
  for (const auto& [time, text] : cases) EXPECT_EQ(Timecode::clock(time), text) << time;
}

// The choice of form hangs on whether the time is a whole second: 65 s is 1:05, but 61.25 s stays
// in seconds. The last case is 0.0005 s, near enough to count as whole.
TEST(Timecode, RulerShowsWholeSecondsAsMinutesAndTheRestWithTwoDecimals) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0:00"},           {65 * second, "1:05"},     {600 * second, "10:00"}, {second / 2, "0.50"},
      {117'600'000, "0.17"}, {43'218'000'000, "61.25"}, {352'800, "0:00"},  // within a millisecond
  };
  for (const auto& [time, text] : cases) EXPECT_EQ(Timecode::ruler(time), text) << time;
}

// 0.125 s lies halfway between 0.12 and 0.13 and goes to the even digit. Unlike the clock, this
// text keeps a minus sign.
TEST(Timecode, SecondsRoundExactTiesToEven) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0.00s"},
      {23'520'000, "0.03s"},  // one frame at 30 fps
      {88'200'000, "0.12s"},  // exactly 0.125
      {-second / 2, "-0.50s"},
  };
  for (const auto& [time, text] : cases) EXPECT_EQ(Timecode::seconds(time), text) << time;
}

// Units are decimal, 12,000 bytes being 12 KB. A plain cast of the largest unsigned count to
// signed would give -1, hence the check for a minus sign.
TEST(Timecode, BytesAreFileSizesHeldToTheLargestSignedCount) {
  EXPECT_EQ(Timecode::bytes(12'000), "12 KB");
  EXPECT_EQ(Timecode::bytes(std::numeric_limits<std::uint64_t>::max()),
            Timecode::bytes(std::numeric_limits<std::int64_t>::max()));
  EXPECT_FALSE(Timecode::bytes(std::numeric_limits<std::uint64_t>::max()).startsWith('-'));
}

// The home must match up to a path separator: /home/anna starts with the same letters as /home/ann
// but is another folder.
TEST(AbbreviateHome, OnlyTheHomeFolderItselfBecomesATilde) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/ann", "~"},
      {"/home/ann/Movies/a.mov", "~/Movies/a.mov"},
      {"/home/anna/a.mov", "/home/anna/a.mov"},
      {"/tmp/a.mov", "/tmp/a.mov"},
      {"", ""},
  };
  for (const auto& [path, shown] : cases) EXPECT_EQ(abbreviateHome(path, "/home/ann"), shown) << path;
  EXPECT_EQ(abbreviateHome("/home/ann/a", "/home/ann/"), "~/a") << "a home given with its slash";
  EXPECT_EQ(abbreviateHome("/a", "/"), "/a") << "a root home abbreviates nothing";
}

}  // namespace
}  // namespace zoetra
