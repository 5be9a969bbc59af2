// The scroll view: content at the viewport's width, pinned to the top only while at the top.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>

#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Support/WidgetKit.h"

using namespace zoetra;

namespace {

// Content whose height the test can change while it is shown. Its hint is only 50 wide, so a wider
// geometry shows that the view stretched it.
class Tall : public QWidget {
 public:
  explicit Tall(int height) : height_(height) {}
  void setTall(int height) {
    height_ = height;
    // This only posts a layout request. Sending the posted events at once lets the view lay out
    // again before setTall returns, so callers can check the result directly.
    updateGeometry();
    QCoreApplication::sendPostedEvents();
  }
  QSize sizeHint() const override { return {50, height_}; }

 private:
  int height_;
};

}  // namespace

TEST(ScrollView, contentTakesTheWidthAndItsOwnHeightTopAligned) {
  auto* content = new Tall(60);
  GScrollView view(content);
  view.resize(300, 200);
  view.show();
  QCoreApplication::sendPostedEvents();
  // The content is shorter than the 200 high viewport and must keep its 60 rather than be
  // stretched.
  EXPECT_EQ(content->geometry(), QRect(0, 0, view.viewport()->width(), 60));
  EXPECT_EQ(view.viewport()->width(), 300);
  EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
}

TEST(ScrollView, growingContentKeepsTheTopOrTheOffset) {
  struct Case {
    int offset;
    int expected;
  };
  // An offset of 1 still counts as the top and goes back to 0, while 50 is a real position and
  // stays. Content of 400 in a view of 200 leaves enough range for both.
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{50, 50}}) {
    SCOPED_TRACE(c.offset);
    auto* content = new Tall(400);
    GScrollView view(content);
    view.resize(300, 200);
    view.show();
    QCoreApplication::sendPostedEvents();
    view.verticalScrollBar()->setValue(c.offset);
    // Makes sure the bar accepted the offset; otherwise the check after growing would prove
    // nothing.
    ASSERT_EQ(view.offset(), c.offset);
    content->setTall(700);
    EXPECT_EQ(content->height(), 700);
    EXPECT_EQ(view.offset(), c.expected);
  }
}

TEST(ScrollView, themeChangeKeepsTheOffset) {
  auto* content = new Tall(600);
  GScrollView view(content);
  view.resize(300, 200);
  view.show();
  QCoreApplication::sendPostedEvents();
  view.verticalScrollBar()->setValue(50);
  {
    testkit::ThemeScope dark({ZoetraThemeFamily::zoetra, true});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.offset(), 50);
  }
  // Checked again after the theme scope has ended.
  EXPECT_EQ(view.offset(), 50);
}
