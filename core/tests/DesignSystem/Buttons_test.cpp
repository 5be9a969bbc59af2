// Buttons, icon buttons, key caps and button groups: geometry, colours by role and state, input,
// disabled behaviour, motion and accessibility.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>

#include "ComponentKit.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Support/WidgetKit.h"

using namespace zoetra;

namespace {

using testkit::sameColour;

using testkit::colours;

using testkit::enter;
using testkit::leave;

// Lets QPainter do the blending: bottom fills the single pixel, then top goes over it in the
// painter's default source-over mode. This gives the colour to expect where a translucent fill
// lies on an opaque one; a fully transparent top returns bottom.
QColor over(const QColor& top, const QColor& bottom) {
  QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
  image.fill(bottom);
  QPainter painter(&image);
  painter.fillRect(image.rect(), top);
  painter.end();
  return image.pixelColor(0, 0);
}

// Both samples come from one grab, so they show the same state of the button.
struct Probe {
  QColor fill;
  QColor border;
};

// An empty title leaves the middle of the button to the fill; the top row is the outline.
Probe probe(GButtonBase& button) {
  // No layout sizes the button here, so it takes its own hint first; both sample points are then
  // worked out from the size of the grabbed image.
  button.resize(button.sizeHint());
  const QImage image = testkit::grab(button);
  return {image.pixelColor(image.width() / 2, image.height() / 2), image.pixelColor(image.width() / 2, 0)};
}

}  // namespace

TEST(Buttons, sizesFollowTheTables) {
  struct Case {
    GButtonSize size;
    int height, padding, iconButtonWidth, segmentHeight;
  };
  for (const Case& c :
       {Case{GButtonSize::mini, 20, 2, 16, 18}, Case{GButtonSize::small, 26, 8, 32, 24},
        Case{GButtonSize::medium, 30, 12, 40, 28}, Case{GButtonSize::large, 38, 16, 48, 36}}) {
    // Names the row in a failure message, since all four sizes run through the same expectations.
    SCOPED_TRACE(static_cast<int>(c.size));
    GButton button(QStringLiteral("Export"), {}, GButtonRole::secondary, c.size);
    const qreal text =
        QFontMetricsF(GButtonStyle::labelFont(c.size)).horizontalAdvance(QStringLiteral("Export"));
    // Padding counts on both sides and the sum is rounded up once: a medium title 41.3 wide gives
    // ceil(41.3 + 2 * 12) = 66.
    EXPECT_EQ(button.sizeHint(), QSize(static_cast<int>(std::ceil(text + 2 * c.padding)), c.height));
    GIconButton icon(QStringLiteral("xmark"), QStringLiteral("Close"), GButtonRole::ghost, c.size);
    EXPECT_EQ(icon.sizeHint(), QSize(c.iconButtonWidth, c.height));
    GButtonGroup group({GButtonGroup::Item(QStringLiteral("A"))}, c.size);
    EXPECT_EQ(group.sizeHint().height(), c.segmentHeight);
    // Ties two columns of the table together: 30 - 28 for medium. A size whose button height
    // changes needs its segment height changed with it.
    EXPECT_EQ(c.height - group.sizeHint().height(), 2);
  }
}

TEST(Buttons, coloursByRoleAndState) {
  const ZoetraPalette& p = colours();
  const QColor clear(0, 0, 0, 0);
  QColor errorTenth = p.error();
  // The hover fill is translucent, and the grab keeps alpha, so the expected colour carries alpha
  // 0.1 instead of being blended with a background.
  errorTenth.setAlphaF(0.1f);

  GButton danger(QString(), {}, GButtonRole::danger);
  Probe rest = probe(danger);
  EXPECT_TRUE(sameColour(rest.fill, clear));
  EXPECT_TRUE(sameColour(rest.border, clear));
  // No clock is stepped in this test: with motion reduced, hover reaches its end value at once, so
  // the next probe sees the final colours.
  enter(danger);
  Probe hovered = probe(danger);
  EXPECT_TRUE(sameColour(hovered.fill, errorTenth));
  EXPECT_TRUE(sameColour(hovered.border, p.error()));

  // On changes ghost buttons only, and looks hovered without the pointer.
  GButton ghostOn(QString(), {}, GButtonRole::ghost, GButtonSize::medium, true);
  EXPECT_TRUE(sameColour(probe(ghostOn).fill, p.accentSubtle()));
  // The last flag is the on state and the first is hover: ghost maps both to the same colours. The
  // loop below checks that the other roles ignore the last flag.
  EXPECT_EQ(GButtonStyle::colors(p, GButtonRole::ghost, false, false, true),
            GButtonStyle::colors(p, GButtonRole::ghost, true, false, false));
  for (GButtonRole role : {GButtonRole::primary, GButtonRole::danger, GButtonRole::secondary})
    EXPECT_EQ(GButtonStyle::colors(p, role, false, false, true),
              GButtonStyle::colors(p, role, false, false, false));

  GButton secondary(QString(), {}, GButtonRole::secondary);
  enter(secondary);
  hovered = probe(secondary);
  EXPECT_TRUE(sameColour(hovered.fill, p.surfaceElevated()));
  EXPECT_TRUE(sameColour(hovered.border, p.borderFocus()));
  secondary.resize(secondary.sizeHint());
  // The button is still hovered, so the pressed fill has to win: surface() replaces the
  // surfaceElevated() seen just before.
  QTest::mousePress(&secondary, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(sameColour(probe(secondary).fill, p.surface()));
  QTest::mouseRelease(&secondary, Qt::LeftButton, {}, QPoint(5, 5));

  GButton primary(QString(), {}, GButtonRole::primary);
  EXPECT_TRUE(sameColour(probe(primary).fill, p.accent()));
  enter(primary);
  EXPECT_TRUE(sameColour(probe(primary).fill, p.accentHover()));
}

TEST(Buttons, pressScalesTheWholeButton) {
  // The title has to be wide because the shrink is a share of the width: at 140 px, 3 % is 4.2 px,
  // or 2.1 on each side, which empties column 0. At 60 px it would be only 0.9 and the edge column
  // could keep some ink.
  GButton button(QStringLiteral("A fairly wide title"), {}, GButtonRole::secondary);
  button.resize(button.sizeHint());
  const int middle = button.height() / 2;
  EXPECT_EQ(testkit::grab(button).pixelColor(0, middle).alpha(), 255);
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_DOUBLE_EQ(button.pressProgress(), 1);
  // 3 % of the width is more than a pixel on either side.
  EXPECT_EQ(testkit::grab(button).pixelColor(0, middle).alpha(), 0);
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(testkit::grab(button).pixelColor(0, middle).alpha(), 255);
}

TEST(Buttons, clickAndSpaceRunTheActionOnceEach) {
  // The action captures this by reference. Declared before the button, the counter is destroyed
  // after it and stays valid for as long as the button can run the action.
  int runs = 0;
  GButton button(QStringLiteral("Run"), {}, GButtonRole::primary, GButtonSize::medium, false,
                 [&runs] { ++runs; });
  button.resize(button.sizeHint());
  button.show();
  // The count is checked after each input, so an action that ran on both press and release would
  // show as 2 here and not hide in a final total.
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(runs, 1);
  button.setFocus();
  QTest::keyClick(&button, Qt::Key_Space);
  EXPECT_EQ(runs, 2);
}

TEST(Buttons, disabledButtonDimsKeepsHoverAndRunsNothing) {
  int runs = 0;
  GButton button(QString(), {}, GButtonRole::secondary, GButtonSize::medium, false, [&runs] { ++runs; });
  button.setEnabled(false);
  button.resize(button.sizeHint());
  button.show();
  // Shown under the pointer, the disabled button may already have had its Enter.
  leave(button);
  Probe rest = probe(button);
  // The fill is opaque when enabled, so the alpha of the middle pixel is the opacity itself.
  // Stored in 8 bits, 0.45 becomes 115 / 255 = 0.451, hence the tolerance.
  EXPECT_NEAR(rest.fill.alphaF(), GButtonStyle::disabledOpacity, 0.01);
  // Pins the constant itself; the check above would follow it to any other value.
  EXPECT_NEAR(GButtonStyle::disabledOpacity, 0.45, 1e-9);

  // Hover is still tracked while disabled and still changes the outline, although no input may run
  // the action.
  enter(button);
  EXPECT_TRUE(button.hovering());
  EXPECT_FALSE(sameColour(probe(button).border, rest.border));
  leave(button);
  EXPECT_FALSE(button.hovering());

  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
  button.setFocus();
  QTest::keyClick(&button, Qt::Key_Space);
  // click() is a direct call that does not pass through the delivery of mouse and key events, so
  // it is tried besides them. The counter must stay at 0 after all three.
  button.click();
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(button.hasFocus());
}

TEST(Buttons, longTitleIsNeverCut) {
  const QString title = QStringLiteral("Export every frame of the selection as a looping animation");
  QWidget narrow;
  // Adding the button to this layout makes it a child of narrow, which deletes it; that is why it
  // is created with new.
  auto* layout = new QHBoxLayout(&narrow);
  auto* button = new GButton(title);
  layout->addWidget(button);
  narrow.resize(80, 40);
  narrow.show();
  // Runs the pending layout now, so that the widths read below are final. The 80 px asked for are
  // less than the title needs, and the button must not give way.
  layout->activate();
  const qreal text = QFontMetricsF(GButtonStyle::labelFont(GButtonSize::medium)).horizontalAdvance(title);
  EXPECT_GE(button->width(), text + 2 * GButtonStyle::horizontalPadding(GButtonSize::medium));
  // The need for room has to reach the parent too: its minimum may not be smaller than the button,
  // or the window could be squeezed until the title is cut.
  EXPECT_GE(narrow.minimumSizeHint().width(), button->width());
}

TEST(Buttons, unknownIconLeavesAnEmptySquare) {
  QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Red on a cleared image makes a stray stroke show up as a non-zero pixel. The return value
  // reports that nothing was painted.
  EXPECT_FALSE(G::paintIcon(painter, QRectF(2, 2, 16, 16), QStringLiteral("no.such.icon"), Qt::red));
  painter.end();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(image.pixel(x, y), 0u);

  GButton plain(QStringLiteral("Go"));
  GButton withIcon(QStringLiteral("Go"), QStringLiteral("no.such.icon"));
  // Both hints hold the same text and padding, which cancel out. What remains is the icon square
  // and its gap, so an unknown name takes the same room as a known one.
  EXPECT_EQ(withIcon.sizeHint().width() - plain.sizeHint().width(),
            GButtonStyle::iconSize(GButtonSize::medium) + GButtonStyle::labelSpacing);
}

TEST(Buttons, hoverAndPressAnimateUnlessMotionIsReduced) {
  GButton button(QStringLiteral("Hover"));
  enter(button);
  EXPECT_DOUBLE_EQ(button.hoverProgress(), 1);  // reduced: at once
  leave(button);
  EXPECT_DOUBLE_EQ(button.hoverProgress(), 0);

  // From here to the end of the test, animations run in full and advance only when the clock is
  // stepped.
  testkit::FullMotion motion;
  testkit::SteppingAnimationDriver clock;
  enter(button);
  // At 75 the hover must be well under way but not finished; after another 100, at 175 in all, it
  // must be exactly 1.
  clock.step(75);
  EXPECT_GT(button.hoverProgress(), 0.3);
  EXPECT_LT(button.hoverProgress(), 1);
  clock.step(100);
  EXPECT_DOUBLE_EQ(button.hoverProgress(), 1);

  button.resize(button.sizeHint());
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  clock.step(50);
  const double early = button.pressProgress();
  EXPECT_GT(early, 0);
  EXPECT_LT(early, 1);
  // Forty steps of 16 add 640 to the first 50. By 690 the progress has to be exactly 1, not merely
  // close to it.
  for (int i = 0; i < 40; ++i) clock.step(16);
  EXPECT_DOUBLE_EQ(button.pressProgress(), 1);
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST(Buttons, accessibilityNamesAndSelection) {
  GButton button(QStringLiteral("Loop"), QStringLiteral("repeat"), GButtonRole::ghost);
  // Qt owns the interface and keeps it for the life of the widget, so it is not deleted here.
  // Reading the same pointer again after setOn shows that the state is not a copy from the time of
  // the query.
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&button);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->role(), QAccessible::Button);
  EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Loop"));
  EXPECT_FALSE(face->state().selected);
  button.setOn(true);
  EXPECT_TRUE(face->state().selected);

  GIconButton icon(QStringLiteral("xmark"), QStringLiteral("Close"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&icon)->text(QAccessible::Name), QStringLiteral("Close"));
  // The title serves as the tooltip text, while Qt's own toolTip property stays empty, so Qt has
  // no tip of its own to show.
  EXPECT_EQ(icon.tooltipText(), QStringLiteral("Close"));
  EXPECT_TRUE(icon.toolTip().isEmpty());

  GButtonGroup group({GButtonGroup::Item(QStringLiteral("Set Start"), std::nullopt, std::nullopt,
                                         QStringLiteral("Start the export here"))});
  QAccessibleInterface* segment = QAccessible::queryAccessibleInterface(group.segments().front());
  EXPECT_EQ(segment->text(QAccessible::Name), QStringLiteral("Set Start"));
  EXPECT_EQ(segment->text(QAccessible::Description), QStringLiteral("Start the export here"));

  GKeyCap cap(QStringLiteral("⌘K"));
  // The key cap is hidden from assistive technology, even though it has text.
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(&cap)->state().invisible);
}

TEST(ButtonGroups, dividersBetweenSegmentsInTheBorderColour) {
  for (int count : {1, 2, 3}) {
    SCOPED_TRACE(count);
    QList<GButtonGroup::Item> items;
    for (int i = 0; i < count; ++i) items.append(GButtonGroup::Item(QStringLiteral("Item %1").arg(i)));
    GButtonGroup group(items);
    group.resize(group.sizeHint());
    const QList<QRect> dividers = group.dividerRects();
    ASSERT_EQ(dividers.size(), count - 1);
    const QImage image = testkit::grab(group);
    for (const QRect& divider : dividers) {
      EXPECT_EQ(divider.width(), 1);
      EXPECT_TRUE(sameColour(image.pixelColor(divider.x(), group.height() / 2), colours().border()));
    }
    int segments = 0;
    for (const GButtonGroupSegment* segment : group.segments()) segments += segment->width();
    // The segments and the 1 px dividers fill the whole width with nothing left at the ends: three
    // segments have two dividers, so the group is 2 wider than their sum.
    EXPECT_EQ(group.width(), segments + count - 1);
  }
}

TEST(ButtonGroups, segmentHoverIconTintAndDisabledGroup) {
  int runs = 0;
  GButtonGroup group({GButtonGroup::Item(QStringLiteral("Tinted"), QStringLiteral("star"), QColor(Qt::red),
                                         {}, [&runs] { ++runs; }),
                      GButtonGroup::Item(QStringLiteral("Plain"), QStringLiteral("star"))});
  group.resize(group.sizeHint());
  group.show();
  EXPECT_EQ(group.segments()[0]->iconColor(), QColor(Qt::red));
  // Without a tint of its own, the icon falls back to the secondary text colour.
  EXPECT_EQ(group.segments()[1]->iconColor(), colours().textSecondary());

  GButtonGroupSegment& second = *group.segments()[1];
  enter(second);
  // Away from the title: the segment's fill, inside the group's outline.
  const QPoint inside = second.geometry().topLeft() + QPoint(3, group.height() / 2);
  EXPECT_TRUE(sameColour(testkit::grab(group).pixelColor(inside),
                         over(colours().accentSubtle(), colours().surfaceElevated())));
  leave(second);
  EXPECT_TRUE(sameColour(testkit::grab(group).pixelColor(inside), colours().surfaceElevated()));

  QTest::mouseClick(group.segments()[0], Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(runs, 1);
  // Qt passes the disabled state on to child widgets, so the click on the segment must leave the
  // count at 1.
  group.setEnabled(false);
  QTest::mouseClick(group.segments()[0], Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(runs, 1);
  // The opacity may be applied only once. If group and segment both dimmed, the alpha would be
  // 0.45 * 0.45, about 0.2.
  EXPECT_NEAR(testkit::grab(group).pixelColor(inside).alphaF(), 0.45, 0.02);
}
