// Linked into the test executables labelled xvfb: without an X display every test skips, so that a
// run outside the test command's Xvfb says so instead of failing.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class NeedsDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs an X display (DISPLAY is unset)";
  }
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new NeedsDisplay);

}  // namespace
