// Tests of the layout helpers of the design tokens.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DesignSystem/Theme/ZoetraDesign.h"

namespace zoetra {
namespace {

namespace Layout = ZoetraDesign::Layout;

TEST(ZoetraDesign, FitCentresTheLargestRectangleOfTheAspect) {
  struct Case {
    qreal aspect;
    QRectF area;
    qreal inset;
    QRectF expected;
  };
  const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
  // First row: width limits, so the height is 100 / 2 = 50 and y is (100 - 50) / 2 = 25. Third
  // row: the inset leaves 180 x 80 at (20, 30), height limits to 80 x 80, and x is 20 + (180 - 80)
  // / 2 = 70. Unusable aspects and empty areas expect a null rectangle at the origin.
  const Case cases[] = {
      {2, {0, 0, 100, 100}, 0, {0, 25, 100, 50}},
      {0.5, {0, 0, 100, 100}, 0, {25, 0, 50, 100}},
      {1, {10, 20, 200, 100}, 10, {70, 30, 80, 80}},
      {16.0 / 9, {0, 0, 1600, 900}, 16, {16 + (1568 - 868 * 16 / 9.0) / 2, 16, 868 * 16 / 9.0, 868}},
      {2, {0, 0, 100, 100}, 50, {}},  // nothing left inside the inset
      {2, {0, 0, 100, 100}, 70, {}},
      {0, {0, 0, 100, 100}, 0, {}},
      {-1, {0, 0, 100, 100}, 0, {}},
      {nan, {0, 0, 100, 100}, 0, {}},
      {1, {0, 0, 0, 100}, 0, {}},
  };
  for (const Case& c : cases) {
    const QRectF got = Layout::fit(c.aspect, c.area, c.inset);
    EXPECT_NEAR(got.x(), c.expected.x(), 1e-9) << c.aspect << " inset " << c.inset;
    EXPECT_NEAR(got.y(), c.expected.y(), 1e-9) << c.aspect << " inset " << c.inset;
    EXPECT_NEAR(got.width(), c.expected.width(), 1e-9) << c.aspect << " inset " << c.inset;
    EXPECT_NEAR(got.height(), c.expected.height(), 1e-9) << c.aspect << " inset " << c.inset;
  }
}

TEST(ZoetraDesign, InspectorNarrowsUpToTheCompactBreakpoint) {
  // The breakpoint itself still counts as compact: 1100 gives 280, one more gives 320.
  EXPECT_EQ(Layout::inspectorWidthFor(1100), 280);
  EXPECT_EQ(Layout::inspectorWidthFor(1101), 320);
  EXPECT_EQ(Layout::inspectorWidthFor(0), 280);
  // Evaluated at compile time, so inspectorWidthFor has to stay constexpr.
  static_assert(Layout::inspectorWidthFor(1280) == Layout::inspectorWidth);
}

TEST(ZoetraDesign, ShadowsCompareFieldByField) {
  EXPECT_EQ(ZoetraDesign::Shadow::none, (ZoetraDesign::ShadowStyle{0, 0, 0}));
  // Guards against an equality that holds for different shadows, which the two EXPECT_EQ checks
  // would not notice.
  EXPECT_NE(ZoetraDesign::Shadow::menu, ZoetraDesign::Shadow::toast);
  EXPECT_EQ(ZoetraDesign::Shadow::dialog, (ZoetraDesign::ShadowStyle{24, 0.28, 12}));
}

}  // namespace
}  // namespace zoetra
