// Tests of Flicks conversions and of EngineError: kinds, record reading, descriptions, equality.
#include "Engine/EngineError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace zoetra {
namespace {

using ErrorKind = EngineError::Kind;

// One second is 705,600,000 flicks, so 0.5 gives 352,800,000. A thirtieth has no exact binary
// form, and rounding brings it to 23,520,000, where truncation could land one flick short.
TEST(FlicksTest, SecondsRoundToNearestFlickWithHalvesAwayFromZero) {
  struct Case {
    double seconds;
    int64_t flicks;
  };
  const Case cases[] = {
      {0.5, 352'800'000},
      {1.0 / 30.0, 23'520'000},
      {-0.25, -176'400'000},
      {0.0, 0},
      // 2^-10 s is exactly 689,062.5 flicks: halves go away from zero on both sides.
      {1.0 / 1024.0, 689'063},
      {-1.0 / 1024.0, -689'063},
      {3.0 / 1024.0, 2'067'188},  // 2,067,187.5
  };
  for (const Case& c : cases) EXPECT_EQ(Flicks::from(c.seconds), c.flicks) << c.seconds;
  EXPECT_EQ(Flicks::seconds(705'600'000), 1.0);
  EXPECT_EQ(Flicks::seconds(-352'800'000), -0.5);
}

// 1e12 s would be about 7e20 flicks, while a 64-bit integer ends near 9.2e18. Converting such a
// double to an integer is undefined in C++, so the range has to be checked before the cast. NaN
// compares false with both limits and has its own result, 0.
TEST(FlicksTest, SecondsOutsideTheRangeSaturateInsteadOfOverflowing) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(Flicks::from(1e12), kMax);
  EXPECT_EQ(Flicks::from(-1e12), kMin);
  EXPECT_EQ(Flicks::from(std::numeric_limits<double>::infinity()), kMax);
  EXPECT_EQ(Flicks::from(-std::numeric_limits<double>::infinity()), kMin);
  EXPECT_EQ(Flicks::from(std::numeric_limits<double>::quiet_NaN()), 0);
  // Just inside the range still converts exactly.
  EXPECT_EQ(Flicks::from(1e9), int64_t{705'600'000} * 1'000'000'000);
}

// The two readings differ only for numbers that name no kind: kindFromRaw answers with nothing,
// while an error built from the code becomes unknown. -1 is the raw value of unknown itself, so
// both readings accept it.
TEST(EngineErrorTest, KindsFromRawValuesAndResultCodes) {
  struct Case {
    int32_t raw;
    std::optional<ErrorKind> fromRaw;
    ErrorKind fromCode;
    const char* name;
  };
  const Case cases[] = {
      {1, ErrorKind::invalid, ErrorKind::invalid, "invalid"},
      {2, ErrorKind::noMemory, ErrorKind::noMemory, "noMemory"},
      {3, ErrorKind::io, ErrorKind::io, "io"},
      {4, ErrorKind::cancelled, ErrorKind::cancelled, "cancelled"},
      {5, ErrorKind::unsupported, ErrorKind::unsupported, "unsupported"},
      {6, ErrorKind::schemaFuture, ErrorKind::schemaFuture, "schemaFuture"},
      {-1, ErrorKind::unknown, ErrorKind::unknown, "unknown"},
      {0, std::nullopt, ErrorKind::unknown, "unknown"},
      {7, std::nullopt, ErrorKind::unknown, "unknown"},
      {-2, std::nullopt, ErrorKind::unknown, "unknown"},
      {std::numeric_limits<int32_t>::max(), std::nullopt, ErrorKind::unknown, "unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EngineError::kindFromRaw(c.raw), c.fromRaw) << c.raw;
    // The record may be null; the kind then comes from the code alone.
    const EngineError error(c.raw, nullptr);
    EXPECT_EQ(error.kind(), c.fromCode) << c.raw;
    EXPECT_STREQ(EngineError::kindName(error.kind()), c.name) << c.raw;
  }
}

TEST(EngineErrorTest, DescriptionIsTheMessageElseTheSentenceOfTheKind) {
  struct Case {
    int32_t code;
    const char* sentence;
  };
  const Case cases[] = {
      {1, "The request was not valid."},
      {2, "There wasn't enough memory."},
      {3, "The file couldn't be written."},
      {4, "Cancelled."},
      {5, "That isn't supported."},
      {6, "This project was saved by a newer version of Zoetra."},
      {0, "Something went wrong in the engine."},
      {9, "Something went wrong in the engine."},
  };
  for (const Case& c : cases) {
    const EngineError bare(c.code);
    EXPECT_EQ(bare.description(), QString::fromUtf8(c.sentence)) << c.code;
    // what() must carry the same sentence as description(), so a handler that knows only
    // std::exception still shows readable text.
    EXPECT_STREQ(bare.what(), c.sentence) << c.code;
  }

  ZtError record{};
  record.code = 1;
  std::strcpy(record.path, "canvas.background");
  std::strcpy(record.message, "The project file is not valid JSON");
  const EngineError withMessage(1, &record);
  EXPECT_EQ(withMessage.description(), "The project file is not valid JSON");  // path stays out
  EXPECT_EQ(withMessage.path(), "canvas.background");

  // Only the message is emptied. The path is still set but does not serve as a substitute, and the
  // sentence for code 1 returns.
  record.message[0] = '\0';
  EXPECT_EQ(EngineError(1, &record).description(), "The request was not valid.");
}

// The fills leave no NUL in either field, so a reader that looked only for a terminator would run
// past the end. The field widths, 64 for the path and 256 for the message, have to bound the read.
TEST(EngineErrorTest, RecordFieldsAreReadUpToNulOrTheirFullWidth) {
  ZtError record;
  std::memset(record.path, 'p', sizeof record.path);
  std::memset(record.message, 'm', sizeof record.message);
  const EngineError full(3, &record);
  EXPECT_EQ(full.path(), QString(64, QLatin1Char('p')));
  EXPECT_EQ(full.message(), QString(256, QLatin1Char('m')));

  // A NUL ends the text even with bytes after it.
  std::memcpy(record.path, "output.fps\0junk", 15);
  // The 15 copied bytes are the 10 of "output.fps", the NUL and "junk"; the old fill still follows
  // them. Reading must stop at the first NUL, not trim from the end.
  EXPECT_EQ(EngineError(3, &record).path(), "output.fps");

  // Ill-formed UTF-8 (a lone continuation byte, a cut two-byte sequence) becomes U+FFFD.
  std::memcpy(record.message,
              "a\x80"
              "b\xC3",
              5);
  record.message[5] = '\0';
  // Each bad sequence becomes one replacement character and the letters around it survive. The
  // literal is split before the "b" because a hex escape takes in every hex digit that follows,
  // and "b" is one.
  EXPECT_EQ(EngineError(3, &record).message(), QString::fromUtf8("a\xEF\xBF\xBD"
                                                                 "b\xEF\xBF\xBD"));
  // Well-formed multi-byte text passes through.
  std::strcpy(record.message, "caf\xC3\xA9");
  EXPECT_EQ(EngineError(3, &record).message(), QString::fromUtf8("caf\xC3\xA9"));
}

// Each unequal row changes a single field, first the path, then the kind, then the message, so
// leaving any of them out of the comparison fails a row.
TEST(EngineErrorTest, EqualityComparesKindPathAndMessage) {
  const EngineError a(ErrorKind::invalid, "clips.start", "Clips overlap");
  EXPECT_EQ(a, EngineError(ErrorKind::invalid, "clips.start", "Clips overlap"));
  EXPECT_FALSE(a == EngineError(ErrorKind::invalid, "clips.id", "Clips overlap"));
  EXPECT_FALSE(a == EngineError(ErrorKind::io, "clips.start", "Clips overlap"));
  EXPECT_FALSE(a == EngineError(ErrorKind::invalid, "clips.start", "Clips collide"));
  // An error made from code 1 equals one made from the kind, and a path that was not given equals
  // a null string.
  EXPECT_EQ(EngineError(1, QString("x")), EngineError(ErrorKind::invalid, QString(), "x"));
}

TEST(EngineErrorTest, ThrownAsAnExceptionCarryingItsFields) {
  try {
    throwIfFailed(ZT_CANCELLED);
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    // Caught by reference to the base class, so the object is not sliced and the cast can recover
    // the EngineError with its fields.
    const auto* error = dynamic_cast<const EngineError*>(&e);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), ErrorKind::cancelled);
    EXPECT_TRUE(error->path().isEmpty());
    EXPECT_TRUE(error->message().isEmpty());
  }
  // Success must pass through silently, as callers wrap each engine result in this check.
  EXPECT_NO_THROW(throwIfFailed(ZT_OK));
}

}  // namespace
}  // namespace zoetra
