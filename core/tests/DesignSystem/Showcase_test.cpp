// The showcase: its window, heading and the pictures of every control in light and dark.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GComponentShowcase.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Support/WidgetKit.h"

using namespace zoetra;

namespace {

// Controls the shipped gallery does not show, in its frame: sizes, on states, icon buttons and key
// caps.
GShowcaseFrame* appendix() {
  // The page has no parent, so whoever calls this owns it and must delete it;
  // picturesInLightAndDark holds it in a unique_ptr.
  auto* page = new GShowcaseFrame;
  QList<QWidget*> sizes;
  // Text, icon and role stay the same for the four buttons, so size is the only thing that differs
  // along the row.
  for (GButtonSize size : {GButtonSize::mini, GButtonSize::small, GButtonSize::medium, GButtonSize::large})
    sizes.append(new GButton(QStringLiteral("Size"), QStringLiteral("star"), GButtonRole::secondary, size));
  page->addSection(GShowcaseFrame::row(sizes, 8));
  // The first two buttons end with true for the on state, while the third leaves that argument out
  // and has no icon, which shows the mini size with text alone.
  page->addSection(GShowcaseFrame::row(
      {new GButton(QStringLiteral("Ghost on"), {}, GButtonRole::ghost, GButtonSize::medium, true),
       new GButton(QStringLiteral("Primary on"), {}, GButtonRole::primary, GButtonSize::medium, true),
       new GButton(QStringLiteral("Mini"), {}, GButtonRole::secondary, GButtonSize::mini)},
      8));
  page->addSection(
      GShowcaseFrame::row({new GIconButton(QStringLiteral("xmark"), QStringLiteral("Close")),
                           new GIconButton(QStringLiteral("gearshape"), QStringLiteral("Settings"),
                                           GButtonRole::secondary, GButtonSize::small),
                           new GKeyCap(QStringLiteral("Ctrl K")), new GKeyCap(QStringLiteral("Esc"))},
                          8));
  page->addSection(
      new GButtonGroup({GButtonGroup::Item(QStringLiteral("One")), GButtonGroup::Item(QStringLiteral("Two")),
                        GButtonGroup::Item(QStringLiteral("Three"))},
                       GButtonSize::small));
  page->addSection(
      GShowcaseFrame::row({new GSwitch(QStringLiteral("Loop"), true), new GSwitch(QStringLiteral("Sound")),
                           new GSwitch(QStringLiteral("Hidden label"), true, true)},
                          16));
  // The disclosure takes its content as a constructor argument, so the status line has to exist
  // first.
  auto* inside = new GStatusLine(QStringLiteral("Content of the open group"), GBadgeTone::neutral);
  page->addSection(new GDisclosure(QStringLiteral("Advanced"), true, inside));
  // Both segmented controls below get the same label, the same value 1 and this same list, so any
  // difference in the picture comes from the trailing flag alone.
  const QList<GSegmented::Option> phases = {
      {0, QStringLiteral("In")}, {1, QStringLiteral("Loop")}, {2, QStringLiteral("Out")}};
  page->addSection(GShowcaseFrame::row({new GSegmented(QStringLiteral("Phase"), 1, phases),
                                        new GSegmented(QStringLiteral("Phase"), 1, phases, true)},
                                       16));
  auto* field = new GTextField(QStringLiteral("Reply address"), QStringLiteral("name@example.com"),
                               QStringLiteral("Email"));
  // Both fields get a fixed width so they stand side by side in one row: 240 + 240 = 480, which
  // leaves room in a window 760 wide.
  field->setFixedWidth(240);
  auto* search = new GSearchField(QStringLiteral("Search filters"), QStringLiteral("blur"));
  search->setFixedWidth(240);
  page->addSection(GShowcaseFrame::row({field, search}, 16));
  auto* editor =
      new GTextEditor(QStringLiteral("Caption"), QStringLiteral("Two lines\nof caption"), 64, false, true);
  editor->setFixedWidth(320);
  page->addSection(editor);
  auto* command = new GCommandField(QStringLiteral("Type a command"), {}, {}, {});
  command->setFixedWidth(320);
  page->addSection(command);
  return page;
}

// The whole column, however tall, over the base colour.
QImage fullHeight(GShowcaseFrame& frame) {
  // The window's own width has to be set first, because the height the column needs can depend on
  // the width its content is laid out in.
  frame.resize(GComponentShowcase::windowWidth, GComponentShowcase::windowHeight);
  frame.show();
  // Layout work is posted as events. Without delivering them here, the column height read next
  // could be the one from before the layout.
  QCoreApplication::sendPostedEvents();
  QWidget& column = frame.column();
  // The frame never ends up shorter than it was: a column of 1500 in a frame of 860 gives 1500,
  // while a column of 600 keeps 860.
  const int height = std::max(column.height(), frame.height());
  frame.resize(frame.width(), height);
  // The second resize posts layout work again, which must be done before the frame is grabbed.
  QCoreApplication::sendPostedEvents();
  return testkit::grab(frame);
}

}  // namespace

TEST(Showcase, windowAndHeadingFollowTheTheme) {
  // makeWindow returns a bare pointer that the test takes over; the unique_ptr deletes the window
  // even when a check fails.
  std::unique_ptr<GComponentShowcase> showcase(GComponentShowcase::makeWindow());
  EXPECT_EQ(showcase->windowTitle(), QStringLiteral("Zoetra Design System"));
  EXPECT_EQ(showcase->size(), QSize(760, 860));
  EXPECT_EQ(showcase->headingText(), QStringLiteral("Zoetra design system · zoetra-light"));
  // The scope starts while the window already exists, so the heading can only read zoetra-dark if
  // the live window follows the change. It lasts to the end of the test, so the pixel check below
  // also runs in dark.
  testkit::ThemeScope dark({ZoetraThemeFamily::zoetra, true});
  EXPECT_EQ(showcase->headingText(), QStringLiteral("Zoetra design system · zoetra-dark"));
  // The point lies just inside the corner, away from the sections, so it shows the window's ground
  // rather than a control.
  EXPECT_EQ(testkit::grab(*showcase).pixelColor(2, 2), ZoetraThemeManager::shared().palette().base());
}

TEST(Showcase, picturesInLightAndDark) {
  for (bool dark : {false, true}) {
    // Declared before the widgets so that they are built under this theme, and destroyed after
    // them at the end of the pass because locals go in reverse order.
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    const QString name = dark ? QStringLiteral("zoetra-dark") : QStringLiteral("zoetra-light");
    GComponentShowcase showcase;
    // This call also shows the showcase and lays it out. The width check at the end of the loop
    // reads child geometry and relies on that having happened.
    const QImage shipped = fullHeight(showcase);
    std::unique_ptr<GShowcaseFrame> extra(appendix());
    const QImage more = fullHeight(*extra);
    ASSERT_TRUE(shipped.save(testkit::artefactPath(QStringLiteral("showcase-%1.png").arg(name))));
    ASSERT_TRUE(more.save(testkit::artefactPath(QStringLiteral("showcase-appendix-%1.png").arg(name))));
    // Everything fits across: no section is wider than the column.
    for (QWidget* child : showcase.column().findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      EXPECT_LE(child->geometry().right(), showcase.column().width() - GShowcaseFrame::padding);
  }
}
