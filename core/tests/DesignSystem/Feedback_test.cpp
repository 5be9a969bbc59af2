// Panels and rules, banners, toasts and drop zones; the appendix page of strips, scroll bars, panels,
// rules and feedback variants in light and dark (the shipped gallery's pictures come from the
// showcase test).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "ComponentKit.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GComponentShowcase.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GHorizontalScroller.h"
#include "DesignSystem/Components/GPanel.h"
#include "DesignSystem/Components/GScrollerSetup.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Support/WidgetKit.h"

using namespace zoetra;

namespace {

using testkit::colours;

// `top` drawn over an opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom) {
  // Source-over for each channel. A top of 0.5 at alpha 0.1 over 1.0 gives 0.05 + 0.9 = 0.95. The
  // alpha of `bottom` is ignored and the result is opaque.
  const qreal a = top.alphaF();
  return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                          static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                          static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// Returned without a parent, so whoever receives it takes ownership. A plain QWidget child does
// not paint its palette's window colour unless autoFillBackground is on.
QWidget* solid(const QColor& colour) {
  auto* widget = new QWidget;
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  return widget;
}

// A container of a given width that lays `child` out in a column, as a window would.
struct Column {
  QWidget box;
  // Adding the child to the layout makes the box its parent, and the box deletes it at the end. A
  // child that lives on the stack must therefore be taken out again before the column goes.
  explicit Column(QWidget* child, int width) {
    auto* layout = new QVBoxLayout(&box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // The stretch takes the rest of the 600 pixels, so the child keeps the height it asks for.
    layout->addStretch();
    box.resize(width, 600);
    box.show();
    // Delivers the queued layout requests and then lays out at once, so a test can read sizes
    // right after making the column without running an event loop.
    QCoreApplication::sendPostedEvents();
    layout->activate();
  }
};

}  // namespace

// ---- Panel and rules

TEST(Panel, borderStaysAboveContentAddedBeforeAndAfter) {
  const QColor red(200, 0, 0);
  GPanel panel(solid(red));
  panel.resize(120, 80);
  panel.show();
  // The border lies over the content, so the expected edge pixel is the border colour blended with
  // the red below it.
  const QColor border = over(colours().border(), red);
  QImage image = testkit::grab(panel);
  EXPECT_TRUE(testkit::sameColour(image.pixelColor(60, 0), border));
  EXPECT_TRUE(testkit::sameColour(image.pixelColor(0, 40), border));
  EXPECT_TRUE(testkit::sameColour(image.pixelColor(60, 40), red));
  // Put in by hand later, on top of everything.
  QWidget* late = solid(Qt::blue);
  // Bypasses the panel's own way of taking content: the widget becomes the newest child and would
  // normally cover the border.
  late->setParent(&panel);
  late->setGeometry(panel.rect());
  late->show();
  // Delivers whatever the new child has queued, after which the border has to be on top again.
  QCoreApplication::sendPostedEvents();
  image = testkit::grab(panel);
  EXPECT_TRUE(testkit::sameColour(image.pixelColor(60, 79), over(colours().border(), Qt::blue)));
  // Qt paints children in list order, so the last one is the topmost.
  EXPECT_EQ(panel.children().last(), &panel.borderOverlay());
  // Clicks go through the border to the content.
  EXPECT_EQ(panel.childAt(60, 0), late);
}

TEST(Panel, takesTheContentsSizeAndNothingMore) {
  QWidget* content = solid(Qt::green);
  content->setFixedSize(90, 30);
  GPanel panel(content);
  // The border is drawn over the content and adds no margin, so the hint equals the content's
  // fixed size exactly.
  EXPECT_EQ(panel.sizeHint(), QSize(90, 30));
  // The panel colour lies on the rounded rectangle: the corner pixel stays clear.
  GPanel empty;
  empty.resize(60, 40);
  const QImage image = testkit::grab(empty);
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  EXPECT_TRUE(testkit::sameColour(image.pixelColor(30, 20), colours().panel()));
}

// One rule stands between two labels in a row, the other lies across a column, and each is checked
// in the layout that offers it its length.
TEST(Rule, onePixelAcrossAndAsLongAsOfferedWithoutAnAccessibilityElement) {
  QWidget row;
  auto* across = new QHBoxLayout(&row);
  across->setContentsMargins(0, 0, 0, 0);
  auto* vertical = new GRule(true);
  across->addWidget(new QLabel(QStringLiteral("Left")));
  across->addWidget(vertical);
  across->addWidget(new QLabel(QStringLiteral("Right")));
  row.resize(200, 40);
  auto* horizontal = new GRule(false);
  Column column(horizontal, 300);
  row.show();
  QCoreApplication::sendPostedEvents();
  across->activate();
  // The row has no margins, so the upright rule gets the full height of 40 and keeps its thickness
  // of 1; the flat one gets the column's 300.
  EXPECT_EQ(vertical->size(), QSize(1, 40));
  EXPECT_EQ(horizontal->size(), QSize(300, 1));
  EXPECT_TRUE(testkit::sameColour(testkit::grab(*horizontal).pixelColor(150, 0), colours().borderSubtle()));
  for (GRule* rule : {vertical, horizontal}) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(rule);
    ASSERT_NE(element, nullptr);
    // The interface still exists, as it does for any widget, but it reports itself invisible so
    // that assistive tools pass over it.
    EXPECT_TRUE(element->state().invisible);
  }
}

// ---- Banner

TEST(Banner, toneGivesColourAndIcon) {
  struct Case {
    GBadgeTone tone;
    QColor colour;
    const char* icon;
  };
  const ZoetraPalette& p = colours();
  const Case cases[] = {
      {GBadgeTone::neutral, p.textSecondary(), "info.circle"},
      {GBadgeTone::success, p.success(), "checkmark.circle"},
      {GBadgeTone::warning, p.warning(), "exclamationmark.triangle"},
      {GBadgeTone::error, p.error(), "xmark.octagon"},
      {GBadgeTone::info, p.info(), "info.circle"},
      {GBadgeTone::accent, p.accent(), "info.circle"},
  };
  for (const Case& c : cases) {
    // The tone's number goes into the message, because the loop gives no other hint which case
    // failed.
    EXPECT_EQ(GBanner::toneColor(p, c.tone), c.colour) << static_cast<int>(c.tone);
    EXPECT_EQ(GBanner::icon(c.tone), QString::fromUtf8(c.icon)) << static_cast<int>(c.tone);
  }
  // The neutral tint over surfaceElevated, read off the drawn banner's plain area.
  GBanner neutral(QStringLiteral("Saved"), std::nullopt, GBadgeTone::neutral);
  // The banner is in no layout, so its height for this width has to be worked out and set by hand.
  neutral.resize(300, neutral.heightForWidth(300));
  const QColor tint = over(G::withAlpha(p.textSecondary(), 0.1), p.surfaceElevated());
  EXPECT_TRUE(testkit::sameColour(testkit::grab(neutral).pixelColor(250, neutral.height() / 2), tint));
}

// An action button needs both a title and a callback, while the dismiss button needs its callback
// alone. An empty std::function counts as not given.
TEST(Banner, buttonsOnlyForWhatTheCallerGave) {
  int actions = 0, dismissals = 0;
  const auto act = [&] { ++actions; };
  const auto dismiss = [&] { ++dismissals; };
  struct Case {
    std::optional<QString> actionTitle;
    bool action, dismiss;
    bool actionButton, dismissButton;
  };
  const Case cases[] = {
      {QStringLiteral("Retry"), false, false, false, false},  // a title without an action
      {std::nullopt, true, false, false, false},              // an action without a title
      {std::nullopt, false, true, false, true},
      {QStringLiteral("Retry"), true, true, true, true},
  };
  for (const Case& c : cases) {
    GBanner banner(QStringLiteral("Couldn't export"), QStringLiteral("The disk is full."), GBadgeTone::error,
                   c.actionTitle, c.action ? std::function<void()>(act) : nullptr,
                   c.dismiss ? std::function<void()>(dismiss) : nullptr);
    EXPECT_EQ(banner.actionButton() != nullptr, c.actionButton);
    EXPECT_EQ(banner.dismissButton() != nullptr, c.dismissButton);
    // Counting all buttons in the banner catches one that was made but is not returned by either
    // getter.
    EXPECT_EQ(banner.findChildren<GButtonBase*>().size(), int(c.actionButton) + int(c.dismissButton));
  }
  GBanner banner(QStringLiteral("Couldn't export"), std::nullopt, GBadgeTone::error, QStringLiteral("Retry"),
                 act, dismiss);
  // The column becomes the parent of this stack banner. Being declared later it is also destroyed
  // first, and it would delete the banner with it.
  Column column(&banner, 400);
  ASSERT_NE(banner.actionButton(), nullptr);
  EXPECT_EQ(banner.actionButton()->title(), QStringLiteral("Retry"));
  EXPECT_EQ(banner.dismissButton()->label(), QStringLiteral("Dismiss"));
  // Both at the top right, the dismiss button last, inside the padding.
  EXPECT_EQ(banner.dismissButton()->geometry().right(), banner.width() - GBanner::padding - 1);
  EXPECT_LT(banner.actionButton()->geometry().right(), banner.dismissButton()->x());
  QTest::mouseClick(banner.actionButton(), Qt::LeftButton);
  QTest::mouseClick(banner.dismissButton(), Qt::LeftButton);
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(dismissals, 1);
  // Takes the banner out of the column, so that it is destroyed once, at the end of its own scope.
  banner.setParent(nullptr);
}

TEST(Banner, longMessageWrapsAndGrowsTheBanner) {
  auto* shortOne = new GBanner(
      QStringLiteral("Couldn't export"), QStringLiteral("The disk is full."), GBadgeTone::warning,
      QStringLiteral("Retry"), [] {}, [] {});
  auto* longOne = new GBanner(
      QStringLiteral("Couldn't export"),
      QStringLiteral(
          "The disk is full. Free some space on the volume that holds the export folder, or choose "
          "another folder in the export settings, then try again."),
      GBadgeTone::warning, QStringLiteral("Retry"), [] {}, [] {});
  // The columns own the two heap banners. Title, buttons and width are the same in both, so the
  // difference in height comes from the message alone.
  Column a(shortOne, 360);
  Column b(longOne, 360);
  EXPECT_EQ(longOne->width(), 360);
  EXPECT_GT(longOne->height(), shortOne->height() + 20);
  // The buttons stay in the top row.
  EXPECT_EQ(longOne->actionButton()->y(), GBanner::padding);
}

// ---- Toast

TEST(Toast, fixedWidthOneLineTitleAndTwoDetailLines) {
  const QString longTitle = QStringLiteral("GIF created from the whole recording of the afternoon session");
  const QString longDetail = QStringLiteral(
      "clip.gif · 2.4 MB · 640 × 360 · 120 frames at 12 frames per second, saved in the export folder beside "
      "the project, with the loop set to forever and the palette made from every frame");
  // Neither a long title nor details and a button may widen the toast; extra content shows up in
  // the height instead.
  for (const QString& title : {QStringLiteral("GIF created"), longTitle}) {
    GToast plain(title, std::nullopt);
    EXPECT_EQ(plain.sizeHint().width(), GToast::width);
    GToast full(title, longDetail,
                {new GButton(QStringLiteral("Reveal"), {}, GButtonRole::secondary, GButtonSize::small)});
    EXPECT_EQ(full.sizeHint().width(), GToast::width);
    EXPECT_GT(full.sizeHint().height(), plain.sizeHint().height());
  }
  GToast toast(QStringLiteral("GIF created"), longDetail);
  // At 200 pixels the detail needs more than two lines, so the second is cut and ends in an
  // ellipsis. At 2000 it fits in one, and the list has a single untouched entry.
  const QStringList lines = toast.detailLines(200);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
  EXPECT_EQ(toast.detailLines(2000), QStringList{longDetail});
}

TEST(Toast, shadowLiesUnderTheCardInItsParent) {
  QWidget parent;
  parent.resize(600, 200);
  // Without a background of its own the parent stays clear in the grab, so the alpha values below
  // belong to the shadow.
  parent.setAutoFillBackground(false);
  auto* toast = new GToast(QStringLiteral("GIF created"), QStringLiteral("clip.gif · 2.4 MB"), {}, &parent);
  toast->move(90, 60);
  // The parent has no layout, so the toast gets its size by hand.
  toast->resize(toast->sizeHint());
  parent.show();
  QCoreApplication::sendPostedEvents();
  // The shadow is a sibling of the toast and not a child, since a child would be clipped to the
  // card it has to reach beyond.
  QWidget* shadow = toast->shadow();
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->parentWidget(), &parent);
  EXPECT_TRUE(shadow->geometry().contains(toast->geometry()));
  // An earlier place in the parent's list means painted first, and so below the toast.
  EXPECT_LT(parent.children().indexOf(shadow), parent.children().indexOf(toast));
  const QImage image = testkit::grab(parent);
  // Darkest just below the card, where the 4-px drop shows; clear far away.
  EXPECT_GT(image.pixelColor(90 + GToast::width / 2, 60 + toast->height() + 3).alpha(), 0);
  EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
  EXPECT_TRUE(testkit::sameColour(image.pixelColor(300, 62), colours().surfaceElevated()));
  // As a sibling the shadow does not follow the toast by itself, so hiding and deleting must both
  // be passed on to it.
  toast->hide();
  EXPECT_FALSE(shadow->isVisible());
  delete toast;
  // No events are delivered after the delete, so the shadow has to be gone at once and not through
  // deleteLater.
  EXPECT_EQ(parent.findChildren<QWidget*>().size(), 0);
}

// ---- Drop zone

TEST(DropZone, atMost420WideAndAlways240High) {
  // Below the limit the zone takes the width it is offered, 300 of 300; above it the width stops
  // at 420 of 600.
  for (const auto& [offered, expected] : {std::pair{300, 300}, std::pair{600, 420}}) {
    auto* zone =
        new GDropZone(QStringLiteral("Drop a video"), QStringLiteral("Or open a movie to start a GIF"),
                      QStringLiteral("film"), false, QStringLiteral("Open…"), [] {});
    Column column(zone, offered);
    EXPECT_EQ(zone->size(), QSize(expected, GDropZone::zoneHeight));
    // The button stays whole and centred.
    EXPECT_EQ(zone->button().width(), zone->button().sizeHint().width());
    // One pixel of tolerance, because the centre of an integer rectangle is rounded down.
    EXPECT_NEAR(zone->button().geometry().center().x(), expected / 2, 1);
  }
}

TEST(DropZone, dashedBorderAndTheHighlight) {
  int opened = 0;
  GDropZone zone(QStringLiteral("Drop a video"), QStringLiteral("Or open a movie to start a GIF"),
                 QStringLiteral("film"), false, QStringLiteral("Open…"), [&] { ++opened; });
  zone.resize(420, 240);
  zone.show();
  // The top edge starts where the corner ends and runs 6 on, 5 off.
  const int start = static_cast<int>(std::ceil(1 + 11 * 1.28));
  // Grabs the zone anew on each call, so the same probe reads the idle and the highlighted state.
  const auto probe = [&](int x) { return testkit::grab(zone).pixelColor(x, 0); };
  const QColor idleFill = G::withAlpha(colours().surface(), 0.6);
  EXPECT_TRUE(testkit::sameColour(probe(start + 2), colours().border()));
  EXPECT_TRUE(testkit::sameColour(probe(start + 8), idleFill));
  EXPECT_TRUE(testkit::sameColour(probe(start + 13), colours().border()));

  // Reduce motion: at once.
  zone.setHighlighted(true);
  // With motion reduced the progress jumps to its end, so the colours can be checked without
  // moving a clock.
  EXPECT_EQ(zone.highlightProgress(), 1);
  EXPECT_TRUE(testkit::sameColour(probe(start + 2), colours().accent()));
  EXPECT_TRUE(testkit::sameColour(probe(start + 8), colours().dropTarget()));

  {
    testkit::FullMotion motion;
    // Animation time now advances only by step(). The driver is declared after the motion scope
    // and so is removed before it.
    testkit::SteppingAnimationDriver clock;
    zone.setHighlighted(false);
    // A step of 0 gives the animation its first frame, with the highlight still nearly full.
    clock.step(0);
    EXPECT_GT(zone.highlightProgress(), 0.9);
    clock.step(75);
    EXPECT_GT(zone.highlightProgress(), 0);
    EXPECT_LT(zone.highlightProgress(), 0.5);  // ease-out: past half way by half time
    // Together 175 ms, past the end of the fade, whose half time is the 75 above, so the value
    // must be exactly 0.
    clock.step(100);
    EXPECT_EQ(zone.highlightProgress(), 0);
  }
  QTest::mouseClick(&zone.button(), Qt::LeftButton);
  EXPECT_EQ(opened, 1);
}

TEST(Feedback, themeChangeRecoloursWhatIsOnScreen) {
  GToast toast(QStringLiteral("GIF created"), std::nullopt);
  toast.resize(toast.sizeHint());
  GPanel panel;
  panel.resize(60, 40);
  toast.show();
  panel.show();
  // The theme changes after both widgets are on screen, and nothing tells them to update.
  // colours() is asked again below and so returns the dark palette.
  testkit::ThemeScope dark({ZoetraThemeFamily::zoetra, true});
  EXPECT_TRUE(testkit::sameColour(testkit::grab(toast).pixelColor(200, 3), colours().surfaceElevated()));
  EXPECT_TRUE(testkit::sameColour(testkit::grab(panel).pixelColor(30, 20), colours().panel()));
}

// ---- Pictures

namespace {

// Strips, slim scroll bars, panels, rules and feedback variants the shipped gallery does not show.
GShowcaseFrame* appendix() {
  // The page has no parent, so the caller must take ownership; the sections added to it go with
  // it.
  auto* page = new GShowcaseFrame;
  // Start and visible are fractions of the whole length: 0.25 with 0.5 shows the middle half, 0.6
  // with 0.1 a short thumb drawn as hovered, and 0 with 1 everything at once.
  const auto strip = [](double start, double visible, bool hovered) {
    auto* s =
        new GHorizontalScroller(QStringLiteral("Timeline position"), Qt::Horizontal, start, visible, {});
    s->setFixedWidth(320);
    if (hovered) testkit::enter(*s);
    return s;
  };
  auto* strips = new QWidget;
  auto* stripColumn = new QVBoxLayout(strips);
  stripColumn->setContentsMargins(0, 0, 0, 0);
  stripColumn->setSpacing(8);
  for (QWidget* s : {strip(0.25, 0.5, false), strip(0.6, 0.1, true), strip(0, 1, false)})
    stripColumn->addWidget(s);
  auto* lanes = new GHorizontalScroller(QStringLiteral("Tracks"), Qt::Vertical, 0.3, 0.4, {});
  lanes->setFixedHeight(120);
  page->addSection(GShowcaseFrame::row({strips, lanes}, 16));

  // A scroll area with more than it can show, its vertical bar hovered.
  auto* area = new QScrollArea;
  QString text;
  for (int line = 1; line <= 24; ++line)
    text += QStringLiteral(
                "Frame %1 of the recording, held for 8 hundredths of a second, then the next frame follows\n")
                .arg(line);
  // Trimming drops the last line break, which would otherwise add an empty line at the end of the
  // content.
  auto* content = new QLabel(text.trimmed());
  content->setFont(G::font(12, G::FontWeight::regular));
  // A scroll area that does not resize its widget uses the size the widget already has, so the
  // label is sized here, after its font is set.
  content->adjustSize();
  area->setWidget(content);
  area->setFixedSize(320, 120);
  area->setFrameShape(QFrame::NoFrame);
  area->viewport()->setAutoFillBackground(false);
  // Sets the hover flag directly, so the bar is drawn as hovered without a real mouse over it.
  area->verticalScrollBar()->setAttribute(Qt::WA_UnderMouse);

  auto* inside = new QWidget;
  auto* panelColumn = new QVBoxLayout(inside);
  panelColumn->setContentsMargins(12, 12, 12, 12);
  panelColumn->setSpacing(8);
  panelColumn->addWidget(new GButton(QStringLiteral("Play"), QStringLiteral("play.fill")), 0, Qt::AlignLeft);
  panelColumn->addWidget(new GRule);
  auto* rowOfItems = GShowcaseFrame::row(
      {new GButton(QStringLiteral("In"), {}, GButtonRole::ghost, GButtonSize::small), new GRule(true),
       new GButton(QStringLiteral("Out"), {}, GButtonRole::ghost, GButtonSize::small)},
      8);
  // An upright rule is as tall as the row offers, so the fixed height decides how long it is
  // drawn.
  rowOfItems->setFixedHeight(28);
  panelColumn->addWidget(rowOfItems, 0, Qt::AlignLeft);
  auto* panel = new GPanel(inside);
  panel->setFixedWidth(220);
  page->addSection(GShowcaseFrame::row({area, panel}, 16));

  // Neutral, success, info and accent with a title alone; the warning tone follows with a message.
  for (GBadgeTone tone : {GBadgeTone::neutral, GBadgeTone::success, GBadgeTone::info, GBadgeTone::accent})
    page->addSection(new GBanner(QStringLiteral("Tone sample"), std::nullopt, tone));
  auto* wrapping = new GBanner(
      QStringLiteral("Some frames were dropped"),
      QStringLiteral(
          "The recording could not keep up with the screen. Lower the frame rate or record a smaller "
          "area to keep every frame."),
      GBadgeTone::warning, QStringLiteral("Settings"), [] {});
  // The narrow width makes the message wrap, so the picture shows a banner with several lines.
  wrapping->setFixedWidth(420);
  page->addSection(wrapping);
  // Both texts are long, to show in the picture how a toast of fixed width handles them.
  page->addSection(
      new GToast(QStringLiteral("GIF created from the whole recording of the afternoon session"),
                 QStringLiteral("clip.gif · 2.4 MB · 640 × 360 · 120 frames at 12 frames per second, "
                                "saved in the export folder beside the project"),
                 {new GButton(QStringLiteral("Reveal"), {}, GButtonRole::secondary, GButtonSize::small),
                  new GIconButton(QStringLiteral("xmark"), QStringLiteral("Dismiss"), GButtonRole::ghost,
                                  GButtonSize::small)}));
  auto* narrow = new GDropZone(QStringLiteral("Drop a sticker"), QStringLiteral("PNG, GIF or WebP"),
                               QStringLiteral("photo"), true, QStringLiteral("Choose…"), [] {});
  // Narrower than the 420 a zone may take, so the picture shows it below its limit.
  narrow->setFixedWidth(300);
  page->addSection(narrow);
  return page;
}

// Lays the page out at the gallery's window size first, because the column's height is known only
// after that. The frame then grows to show the column without scrolling but never shrinks: a
// column of 1500 in a frame of 900 gives 1500, one of 600 keeps 900.
QImage fullHeight(GShowcaseFrame& frame) {
  frame.resize(GComponentShowcase::windowWidth, GComponentShowcase::windowHeight);
  frame.show();
  QCoreApplication::sendPostedEvents();
  const int height = std::max(frame.column().height(), frame.height());
  frame.resize(frame.width(), height);
  // The second round applies the new height before the picture is taken.
  QCoreApplication::sendPostedEvents();
  return testkit::grab(frame);
}

}  // namespace

TEST(Feedback, picturesInLightAndDark) {
  GScrollerSetup::configure();
  for (bool dark : {false, true}) {
    // In force before the page is built. The page is declared later and so is destroyed while the
    // theme still holds, before the next turn switches it.
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    const QString name = dark ? QStringLiteral("zoetra-dark") : QStringLiteral("zoetra-light");
    std::unique_ptr<GShowcaseFrame> page(appendix());
    // Qt draws the widgets of an inactive window with another palette group, so the page is made
    // active to keep the pictures the same from run to run.
    QApplication::setActiveWindow(page.get());
    // save() returns false when the file cannot be written, and the test stops there. Each theme
    // has its own name, such as feedback-appendix-zoetra-light.png.
    ASSERT_TRUE(
        fullHeight(*page).save(testkit::artefactPath(QStringLiteral("feedback-appendix-%1.png").arg(name))));
    // Direct children only, because a nested widget's geometry is relative to its own parent and
    // cannot be compared with the column's width. A section that reaches into the right padding
    // fails here.
    for (QWidget* child : page->column().findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      EXPECT_LE(child->geometry().right(), page->column().width() - GShowcaseFrame::padding);
  }
}
