// What the portal says of a shared stream against the display an area was selected on: two displays
// of one size told apart by their places, a smaller one or one of another shape by its size, and a
// portal that places every display at 0, 0 (naming it a window) judged by the size alone.
#include "Capture/Portal/SharedDisplay.h"

#include <gtest/gtest.h>

namespace zoetra {
namespace {

TEST(SharedDisplay, AStreamIsRuledOutOnlyByWhatThePortalSays) {
  // The second of two 1920 x 1080 displays side by side.
  const SharedDisplay right{QStringLiteral("HEADLESS-2"), QRectF(1920, 0, 1920, 1080)};
  const auto monitor = [](QSize size, std::optional<QPoint> position) {
    ScreenCastPortal::Stream stream;
    stream.size = size;
    stream.position = position;
    return stream;
  };
  struct Case {
    const char* name;
    ScreenCastPortal::Stream stream;
    bool mayBe;
  };
  for (const Case& c : {
           Case{"the display itself", monitor({1920, 1080}, QPoint(1920, 0)), true},
           Case{"the display in pixels at scale 2", monitor({3840, 2160}, QPoint(1920, 0)), true},
           Case{"the display at a fractional scale", monitor({2880, 1620}, QPoint(1920, 0)), true},
           Case{"its neighbour of the same size", monitor({1920, 1080}, QPoint(0, 0)), false},
           Case{"a display placed a rounding away", monitor({1920, 1080}, QPoint(1921, 1)), true},
           Case{"a smaller display of the same shape", monitor({1280, 720}, std::nullopt), false},
           Case{"a display of another shape", monitor({1920, 1200}, std::nullopt), false},
           Case{"a portal that places nothing", monitor({1920, 1080}, std::nullopt), true},
           Case{"a portal that says nothing", monitor({}, std::nullopt), true},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(right.mayBe(c.stream), c.mayBe);
  }
}

TEST(SharedDisplay, TheSentenceNamesTheDisplayToChooseAsTheChooserNamesIt) {
  EXPECT_EQ(
      SharedDisplay({QStringLiteral("HEADLESS-1"), QRectF(0, 0, 1920, 1080)}).askAgainSentence(),
      QStringLiteral("The display shared is not HEADLESS-1, where the area was selected. Choose HEADLESS-1 "
                     "when the desktop asks again."));
  // Through Xwayland Qt knows the display by the X server's name for it, which no chooser shows.
  EXPECT_EQ(SharedDisplay({QStringLiteral("XWAYLAND0"), QRectF(0, 0, 1920, 1080)}).askAgainSentence(),
            QStringLiteral("The display shared is not the one the area was selected on. Choose that display "
                           "when the desktop asks again."));
}

}  // namespace
}  // namespace zoetra
