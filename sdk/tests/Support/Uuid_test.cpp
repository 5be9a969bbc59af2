// Uuid: version 4 bits, canonical text in both cases, strict parsing.
#include "Support/Uuid.h"

#include <gtest/gtest.h>

#include "Support/Errors.h"
#include "Support/RandomSource.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

TEST(Uuid, RandomIdentifiersAreVersion4AndWrittenUpperCase) {
  SeededRandomSource random(7);
  const Uuid a = Uuid::random(random);
  const Uuid b = Uuid::random(random);
  EXPECT_NE(a, b);
  const std::string text = a.text();
  ASSERT_EQ(text.size(), 36u);
  EXPECT_EQ(text[14], '4');
  EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
  EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos) << text;
  EXPECT_EQ(a.lowercaseText().find_first_of("ABCDEF"), std::string::npos);
  EXPECT_NE(Uuid::random(), Uuid::random());
}

TEST(Uuid, ParsesCanonicalTextInEitherCase) {
  const auto upper = Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(upper->lowercaseText(), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  EXPECT_EQ(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), upper);
  EXPECT_EQ(Uuid::parse("e621E1F8-c36c-495A-93fc-0C247a3e6e5f"), upper);
}

TEST(Uuid, RefusesEveryOtherForm) {
  const char* bad[] = {
      "",
      "E621E1F8C36C495A93FC0C247A3E6E5F",
      "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
      "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
      "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF",
      "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
      "E621E1F8+C36C-495A-93FC-0C247A3E6E5F",
      " 621E1F8-C36C-495A-93FC-0C247A3E6E5F",
      "E621E1F8-C36C-495A-93FC0-C247A3E6E5F",
  };
  for (const char* text : bad) EXPECT_FALSE(Uuid::parse(text)) << text;
}

TEST(Uuid, FailingRandomSourceIsStorageUnavailable) {
  SeededRandomSource random(1);
  random.setFailing(true);
  EXPECT_EQ(test::thrownCode([&] { Uuid::random(random); }), ClientError::storageUnavailable);
}

TEST(RandomSource, UniformStaysInTheHalfOpenUnitInterval) {
  SeededRandomSource random(99);
  double low = 1, high = 0;
  for (int i = 0; i < 10000; ++i) {
    const double value = random.uniform();
    ASSERT_GE(value, 0.0);
    ASSERT_LT(value, 1.0);
    low = std::min(low, value);
    high = std::max(high, value);
  }
  // Spread over the interval rather than stuck in a corner.
  EXPECT_LT(low, 0.01);
  EXPECT_GT(high, 0.99);
  EXPECT_EQ(RandomSource::system().bytes(33).size(), 33u);
}

}  // namespace
}  // namespace beaconry
