// Tests of the render device: failure sentences and codes.
#include "Render/RenderDevice.h"

#include <gtest/gtest.h>

namespace zoetra {
namespace {

using Failure = RenderDevice::Failure;

TEST(RenderDeviceFailureTest, SentencesNamesAndPositions) {
  struct Case {
    Failure failure;
    const char* sentence;
    const char* name;
    int position;
  };
  const Case cases[] = {
      {Failure::pipeline("readback"), "The compositor could not start (readback).", "pipeline", 0},
      {Failure::pipeline(""), "The compositor could not start ().", "pipeline", 0},
      {Failure::noDevice(), "This computer has no graphics device.", "noDevice", 1},
      {Failure::noLibrary(), "The compositor shaders are missing from the app bundle.", "noLibrary", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.failure.description(), QString::fromUtf8(c.sentence));
    EXPECT_STREQ(c.failure.what(), c.sentence);
    EXPECT_STREQ(c.failure.name(), c.name);
    EXPECT_EQ(c.failure.position(), c.position);
  }
  // A detail holding "%1" is text, not a placeholder.
  EXPECT_EQ(Failure::pipeline("%1 %2").description(), "The compositor could not start (%1 %2).");
}

TEST(RenderDeviceFailureTest, CopiesCompareByCaseAndDetail) {
  const Failure a = Failure::pipeline("sampler");
  Failure b = a;
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == Failure::pipeline("texture cache"));
  EXPECT_FALSE(Failure::noDevice() == Failure::noLibrary());
  try {
    throw a;
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "The compositor could not start (sampler).");
  }
}

}  // namespace
}  // namespace zoetra
