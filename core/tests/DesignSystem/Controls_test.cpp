// Check box, switch, disclosure, badges, status lines, progress, spinner, segmented control and
// inspector layout: input, disabled behaviour, colours by probe, motion and accessibility.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

#include "ComponentKit.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Support/WidgetKit.h"

using namespace zoetra;
using testkit::sameColour;

namespace {

using testkit::colours;

// Gives the widget its natural size, so that fixed pixel positions in the tests hold. The image is
// a snapshot: after a change of state, shot has to be called again.
QImage shot(QWidget& widget) {
  widget.resize(widget.sizeHint());
  return testkit::grab(widget);
}

using testkit::accessible;

// The leftmost column of `row` where the colour is near `colour`.
int firstColumn(const QImage& image, int row, const QColor& colour) {
  // Scans from the left and returns -1 when no pixel matches. A knob expected at 2 with a
  // tolerance of 1 then fails, because -1 is 3 away.
  for (int x = 0; x < image.width(); ++x)
    if (sameColour(image.pixelColor(x, row), colour)) return x;
  return -1;
}

}  // namespace

TEST(Toggles, clickTitleAndSpaceToggle) {
  // Both controls run through the same steps by way of their base class, so the input rules below
  // hold for either.
  for (bool isSwitch : {false, true}) {
    SCOPED_TRACE(isSwitch ? "switch" : "check box");
    std::unique_ptr<GToggleBase> toggle;
    if (isSwitch)
      toggle = std::make_unique<GSwitch>(QStringLiteral("Loop forever"));
    else
      toggle = std::make_unique<GCheckbox>(QStringLiteral("Loop forever"));
    toggle->resize(toggle->sizeHint());
    toggle->show();
    QSignalSpy written(toggle.get(), &GToggleBase::isOnChanged);
    QTest::mouseClick(toggle.get(), Qt::LeftButton, {}, QPoint(4, toggle->height() / 2));
    EXPECT_TRUE(toggle->isOn());
    // Three pixels from the right edge lies over the title, far from the box or track that the
    // first click hit.
    QTest::mouseClick(toggle.get(), Qt::LeftButton, {}, QPoint(toggle->width() - 3, toggle->height() / 2));
    EXPECT_FALSE(toggle->isOn()) << "the title is part of the hit area";
    QTest::keyClick(toggle.get(), Qt::Key_Space);
    EXPECT_TRUE(toggle->isOn());
    // Three inputs, three signals: each change is reported once.
    EXPECT_EQ(written.count(), 3);

    QAccessibleInterface* element = accessible(toggle.get());
    EXPECT_EQ(element->role(), QAccessible::CheckBox);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Loop forever"));
    EXPECT_TRUE(element->state().checkable);
    EXPECT_TRUE(element->state().checked);

    toggle->setEnabled(false);
    QTest::mouseClick(toggle.get(), Qt::LeftButton, {}, QPoint(4, toggle->height() / 2));
    QTest::keyClick(toggle.get(), Qt::Key_Space);
    EXPECT_TRUE(toggle->isOn());
    // The signal count is the check that matters here. A click and a Space that both got through
    // would switch off and on again, and isOn() alone would look unchanged.
    EXPECT_EQ(written.count(), 3);
  }
}

TEST(Toggles, coloursKnobAndDisabledOpacity) {
  GCheckbox box(QString{}, false);
  QImage image = shot(box);
  // (8, 8) reads the fill and (8, 0) the outline in the top row. Off, they differ; on, fill and
  // outline share the accent.
  EXPECT_TRUE(sameColour(image.pixelColor(8, 8), colours().input()));
  EXPECT_TRUE(sameColour(image.pixelColor(8, 0), colours().border()));
  box.setOn(true);
  image = shot(box);
  EXPECT_TRUE(sameColour(image.pixelColor(2, 8), colours().accent()));
  EXPECT_TRUE(sameColour(image.pixelColor(8, 0), colours().accent()));
  box.setEnabled(false);
  image = shot(box);
  // The accent fill is opaque when enabled, so its alpha now equals the disabled opacity.
  EXPECT_NEAR(image.pixelColor(2, 8).alphaF(), 0.45, 0.01);

  GSwitch toggle(QStringLiteral("Hidden"), false, true);
  EXPECT_EQ(toggle.sizeHint(), QSize(30, 18)) << "only the track when the label is hidden";
  // Hiding the label removes it from the size only; assistive technology still reads it as the
  // name.
  EXPECT_EQ(accessible(&toggle)->text(QAccessible::Name), QStringLiteral("Hidden"));
  for (bool on : {false, true}) {
    toggle.setOn(on);
    image = shot(toggle);
    const QColor knob = on ? colours().surfaceElevated() : colours().textMuted();
    // The knob travels 12 px within the 30 px track, from 2 when off to 14 when on.
    EXPECT_EQ(toggle.knobX(), on ? 14 : 2);
    // The knob's widest row is its middle; its left edge is where its colour starts.
    EXPECT_NEAR(firstColumn(image, 9, knob), on ? 14 : 2, 1);
    // Samples the track on the side the knob has left. On, the knob starts at 14, so column 6 is
    // bare; off, it sits at the left and column 24 is bare.
    EXPECT_TRUE(sameColour(image.pixelColor(on ? 6 : 24, 9), on ? colours().accent() : colours().input()));
  }
  // The loop ended with the switch on, so column 6 is still the accent track and its alpha shows
  // the dimming.
  toggle.setEnabled(false);
  image = shot(toggle);
  EXPECT_NEAR(image.pixelColor(6, 9).alphaF(), 0.45, 0.01);
}

TEST(Toggles, motionFollowsTheSpringAndJumpsUnderReduceMotion) {
  GSwitch toggle(QStringLiteral("Sound"));
  toggle.setOn(true);
  EXPECT_EQ(toggle.onProgress(), 1) << "reduce motion: at once";
  // Switched on only after the first setOn, so the knob already rests at 14 when the animated way
  // back begins.
  testkit::FullMotion motion;
  testkit::SteppingAnimationDriver clock;
  toggle.setOn(false);
  clock.step(60);
  EXPECT_GT(toggle.knobX(), 2);
  EXPECT_LT(toggle.knobX(), 14);
  // Eighty steps of 16 bring the time to 60 + 1280 = 1340, by which the knob must rest at exactly
  // 2 and no longer swing around it.
  for (int i = 0; i < 80; ++i) clock.step(16);
  EXPECT_EQ(toggle.knobX(), 2);
}

TEST(Disclosure, chevronAndValueFollowClicks) {
  auto* content = new QWidget;
  content->setFixedSize(100, 40);
  GDisclosure disclosure(QStringLiteral("Advanced"), true, content);
  // isVisible() is true only when the ancestors are shown as well, so the disclosure has to be
  // shown before the content can be checked.
  disclosure.show();
  EXPECT_EQ(disclosure.chevronAngle(), 90);
  EXPECT_TRUE(content->isVisible());
  QAccessibleInterface* header = accessible(&disclosure.header());
  EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Advanced"));
  EXPECT_EQ(header->text(QAccessible::Value), QStringLiteral("Expanded"));
  EXPECT_TRUE(header->state().expanded);

  // Without a position, mouseClick hits the centre of the header. Motion is reduced, so the angle
  // and the visibility have their end values straight away.
  QTest::mouseClick(&disclosure.header(), Qt::LeftButton);
  EXPECT_EQ(disclosure.chevronAngle(), 0);
  EXPECT_FALSE(content->isVisible());
  EXPECT_EQ(header->text(QAccessible::Value), QStringLiteral("Collapsed"));
  EXPECT_TRUE(header->state().collapsed);

  testkit::FullMotion motion;
  testkit::SteppingAnimationDriver clock;
  QTest::mouseClick(&disclosure.header(), Qt::LeftButton);
  // Opening shows the content before the animation has advanced; angle and opacity then move
  // together. Content shown only at the end would leave no fade to see.
  EXPECT_TRUE(content->isVisible());
  clock.step(100);
  EXPECT_GT(disclosure.chevronAngle(), 0);
  EXPECT_LT(disclosure.chevronAngle(), 90);
  EXPECT_GT(disclosure.contentOpacity(), 0);
  EXPECT_LT(disclosure.contentOpacity(), 1);
  // 120 steps of 16 after the first 100 reach 2020, where both values must have settled exactly.
  for (int i = 0; i < 120; ++i) clock.step(16);
  EXPECT_EQ(disclosure.chevronAngle(), 90);
  EXPECT_EQ(disclosure.contentOpacity(), 1);
}

TEST(Tones, badgeAndStatusLineColoursAndIcons) {
  // Badge and status colours are separate columns because the neutral tone differs: textSecondary
  // for the badge, textMuted for the status line. Neutral and accent have no status icon.
  struct Case {
    GBadgeTone tone;
    QColor badge, status;
    std::optional<QString> icon;
  };
  const ZoetraPalette& p = colours();
  for (const Case& c :
       {Case{GBadgeTone::neutral, p.textSecondary(), p.textMuted(), std::nullopt},
        Case{GBadgeTone::success, p.success(), p.success(), QStringLiteral("checkmark.circle")},
        Case{GBadgeTone::warning, p.warning(), p.warning(), QStringLiteral("exclamationmark.triangle")},
        Case{GBadgeTone::error, p.error(), p.error(), QStringLiteral("xmark.octagon")},
        Case{GBadgeTone::info, p.info(), p.info(), QStringLiteral("info.circle")},
        Case{GBadgeTone::accent, p.accent(), p.accent(), std::nullopt}}) {
    SCOPED_TRACE(static_cast<int>(c.tone));
    EXPECT_EQ(GTone::statusIcon(c.tone), c.icon);
    GBadge badge(QStringLiteral("Estimate"), c.tone);
    const QImage image = shot(badge);
    // The outline at 0.7 of the tone, no fill inside.
    EXPECT_TRUE(sameColour(image.pixelColor(image.width() / 2, 0), G::withAlpha(c.badge, 0.7)));
    EXPECT_EQ(image.pixelColor(3, image.height() / 2).alpha(), 0);

    GStatusLine line(QStringLiteral("Ready"), c.tone);
    const QImage lineImage = shot(line);
    // Where ink falls depends on the font and the icon, so the whole image is searched and one
    // pixel is enough. Alpha above 200 leaves out faint antialiased edges, and rgb() drops the
    // remaining alpha from the comparison.
    bool toneSeen = false;
    for (int y = 0; y < lineImage.height(); ++y)
      for (int x = 0; x < lineImage.width(); ++x) {
        const QColor pixel = lineImage.pixelColor(x, y);
        if (pixel.alpha() > 200 && sameColour(QColor(pixel.rgb()), QColor(c.status.rgb()))) toneSeen = true;
      }
    EXPECT_TRUE(toneSeen);
    // The icon and its spacing come before the text, only where the table has an icon.
    GStatusLine plain(QStringLiteral("Ready"), GBadgeTone::neutral);
    // Both lines carry the same text, so it cancels out. With an icon 16 px remain; for neutral
    // and accent the difference is 0.
    EXPECT_EQ(line.sizeHint().width() - plain.sizeHint().width(), c.icon ? 16 : 0);
  }
}

TEST(Tones, longStatusTextWraps) {
  GStatusLine line(QStringLiteral("GIF delays are whole hundredths of a second, so some frames run longer"),
                   GBadgeTone::info);
  // At 2000 the text fits on one line, which gives the unit for the next check: if one is 18, the
  // narrow height must reach 3 * 18 - 4 = 50, or about three lines.
  const int one = line.heightForWidth(2000);
  const int narrow = line.heightForWidth(120);
  EXPECT_GE(narrow, 3 * one - 4);
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  layout->addWidget(&line);
  host.resize(140, 10);
  host.show();
  layout->activate();
  EXPECT_GE(line.height(), narrow);
  // line lives on the stack, but the layout made it a child of host. host was declared later and
  // is destroyed first, deleting its children, so line must be taken out of the layout and lose
  // its parent before the test ends.
  layout->removeWidget(&line);
  line.setParent(nullptr);
}

TEST(Progress, valuesFillAndBadInput) {
  struct Case {
    double fraction;
    const char* value;
  };
  // Percentages are cut, not rounded: 0.426 reads 42, and 0.999 stays 99 so that 100 appears only
  // when done. 0.29 is the trap: 0.29 * 100 is 28.999999999999996 in double, which a bare cast
  // would turn into 28.
  for (const Case& c : {Case{0, "0 percent"}, Case{0.29, "29 percent"}, Case{0.426, "42 percent"},
                        Case{0.999, "99 percent"}, Case{1, "100 percent"}}) {
    GProgressBar bar(c.fraction, QStringLiteral("Export"));
    QAccessibleInterface* element = accessible(&bar);
    EXPECT_EQ(element->role(), QAccessible::ProgressBar);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Export"));
    EXPECT_EQ(element->text(QAccessible::Value), QString::fromUtf8(c.value)) << c.fraction;
  }
  // Values outside 0 to 1 are clamped. NaN needs its own care, since every ordering comparison
  // with it is false and a plain clamp would let it through; it has to be stored as 0.
  for (auto [in, stored] : {std::pair{-0.5, 0.0}, std::pair{std::nan(""), 0.0}, std::pair{7.0, 1.0}})
    EXPECT_EQ(GProgressBar(in, {}).fraction(), stored);

  GProgressBar empty(0, QStringLiteral("Export"));
  empty.resize(200, 4);
  QImage image = testkit::grab(empty);
  // Even at 0 a piece of fill remains, as wide as the bar is high: 4. Column 2 lies in it, column
  // 100 in the bare track.
  EXPECT_EQ(empty.fillWidth(), 4);
  EXPECT_TRUE(sameColour(image.pixelColor(2, 2), colours().accent()));
  EXPECT_TRUE(sameColour(image.pixelColor(100, 2), colours().borderSubtle()));
  GProgressBar full(1, {});
  full.resize(200, 4);
  EXPECT_TRUE(sameColour(testkit::grab(full).pixelColor(190, 2), colours().accent()));
  GProgressBar narrow(0.5, {});
  narrow.resize(2, 4);
  // Half of 2 would be 1, but the minimum fill still applies and is not cut to the widget, so
  // fillWidth() can exceed width().
  EXPECT_GT(narrow.fillWidth(), narrow.width());
}

TEST(Spinner, stillUnderReduceMotionAndKeptAcrossThemes) {
  GSpinner still;
  EXPECT_EQ(still.turn().state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(still.angle(), 0);
  EXPECT_EQ(accessible(&still)->text(QAccessible::Name), QStringLiteral("In progress"));

  testkit::FullMotion motion;
  testkit::SteppingAnimationDriver clock;
  GSpinner spinner;
  spinner.show();
  clock.step(250);
  ASSERT_EQ(spinner.turn().state(), QAbstractAnimation::Running);
  const int time = spinner.turn().currentTime();
  EXPECT_GT(time, 0);
  EXPECT_EQ(spinner.turn().duration(), 1000);
  {
    testkit::ThemeScope dark({ZoetraThemeFamily::zoetra, true});
    EXPECT_EQ(spinner.turn().state(), QAbstractAnimation::Running);
    // The clock is not stepped between the two readings, so the time must match exactly; an
    // animation started anew by the theme change would be back at 0.
    EXPECT_EQ(spinner.turn().currentTime(), time) << "a theme change only recolours";
    const QImage image = testkit::grab(spinner);
    bool accent = false;
    // colours() is read after the theme change, so the accent searched for is that of the new
    // theme.
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 14; ++x) accent = accent || sameColour(image.pixelColor(x, y), colours().accent());
    EXPECT_TRUE(accent);
  }
  // An 85 % ring: the gap shows as uninked pixels on the ring at rest.
  ZoetraMotion::setOverrideReduceMotion(true);
  // The override has changed since the spinner was started, and sync() brings it in line: the
  // angle goes back to 0, where the ring is measured.
  spinner.sync();
  EXPECT_EQ(spinner.angle(), 0);
  const QImage ring = testkit::grab(spinner);
  int inked = 0, onRing = 0;
  // Walks a circle of radius 6 around (7, 7) in steps of 5 degrees, 72 samples. 85 % of them is
  // about 61; the limits in whole numbers are 50 and 68, so 51 to 67 inked samples pass. A closed
  // ring would give 72 and fail.
  for (int i = 0; i < 360; i += 5) {
    const double a = i * M_PI / 180;
    const QPoint at(static_cast<int>(7 + 6 * std::cos(a)), static_cast<int>(7 + 6 * std::sin(a)));
    ++onRing;
    if (ring.pixelColor(at).alpha() > 100) ++inked;
  }
  EXPECT_GT(inked, onRing * 7 / 10);
  EXPECT_LT(inked, onRing * 95 / 100);
  ZoetraMotion::setOverrideReduceMotion(false);
}

TEST(Segmented, markingWritingAndForms) {
  using Options = QList<GSegmented::Option>;
  // Two options share the value 2 on purpose: selection goes by value, so both are marked
  // together. A value found in no option, such as 9, marks none.
  const Options options = {
      {1, QStringLiteral("Normal")}, {2, QStringLiteral("Reverse")}, {2, QStringLiteral("Bounce")}};
  GSegmented none(QStringLiteral("Loop"), 9, options);
  for (GSegment* segment : none.segments()) EXPECT_FALSE(segment->selected());
  GSegmented twins(QStringLiteral("Loop"), 2, options);
  EXPECT_FALSE(twins.segments()[0]->selected());
  EXPECT_TRUE(twins.segments()[1]->selected());
  EXPECT_TRUE(twins.segments()[2]->selected());

  twins.resize(twins.sizeHint());
  twins.show();
  QSignalSpy written(&twins, &GSegmented::selectionWritten);
  QTest::mouseClick(twins.segments()[1], Qt::LeftButton);
  ASSERT_EQ(written.count(), 1) << "the selected segment writes again";
  EXPECT_EQ(written.at(0).at(0), QVariant(2));
  QTest::mouseClick(twins.segments()[0], Qt::LeftButton);
  EXPECT_EQ(twins.selection(), QVariant(1));
  EXPECT_TRUE(twins.segments()[0]->selected());
  const QImage image = testkit::grab(twins);
  const QRect first = twins.segments()[0]->geometry();
  EXPECT_TRUE(
      sameColour(image.pixelColor(first.left() + 3, first.center().y()), colours().surfaceElevated()));

  twins.setEnabled(false);
  QTest::mouseClick(twins.segments()[2], Qt::LeftButton);
  EXPECT_EQ(twins.selection(), QVariant(1));
  // Two writes came from the clicks before; the click on the disabled control adds none and leaves
  // the selection alone.
  EXPECT_EQ(written.count(), 2);

  // With no segments, only the container's own 4 px in each direction remain.
  EXPECT_EQ(GSegmented(QStringLiteral("Empty"), 0, {}).sizeHint(), QSize(4, 4));

  const Options two = {{1, QStringLiteral("Yes")}, {2, QStringLiteral("No")}};
  GSegmented regular(QStringLiteral("Answer"), 1, two), compact(QStringLiteral("Answer"), 1, two, true);
  for (int i = 0; i < 2; ++i) {
    const QString title = two[i].second;
    const QSize r = regular.segments()[i]->sizeHint(), c = compact.segments()[i]->sizeHint();
    const qreal regularText = QFontMetricsF(G::font(12, G::FontWeight::medium)).horizontalAdvance(title);
    const qreal compactText = QFontMetricsF(G::font(11, G::FontWeight::medium)).horizontalAdvance(title);
    EXPECT_EQ(r.width(), static_cast<int>(std::ceil(regularText + 20)));
    EXPECT_EQ(c.width(), static_cast<int>(std::ceil(compactText + 16)));
    // Each height is rounded up before subtracting, as the segments do it. With font heights of
    // 14.6 and 13.2 that is 21 - 18 = 3, whereas rounding the difference of 3.4 would give 4.
    EXPECT_EQ(
        r.height() - c.height(),
        static_cast<int>(std::ceil(QFontMetricsF(G::font(12, G::FontWeight::medium)).height() + 6)) -
            static_cast<int>(std::ceil(QFontMetricsF(G::font(11, G::FontWeight::medium)).height() + 4)));
  }

  QAccessibleInterface* container = accessible(&regular);
  EXPECT_EQ(container->text(QAccessible::Name), QStringLiteral("Answer"));
  QAccessibleInterface* yes = accessible(regular.segments()[0]);
  EXPECT_EQ(yes->role(), QAccessible::Button);
  EXPECT_TRUE(yes->state().selected);
  EXPECT_FALSE(accessible(regular.segments()[1])->state().selected);
}

TEST(Inspector, sectionsRowsAndValueFields) {
  // A missing title and an empty one are different cases: nullopt creates no header, even with an
  // icon, while an empty string still creates one.
  GInspectorSection untitled(std::nullopt, QStringLiteral("gearshape"));
  EXPECT_EQ(untitled.header(), nullptr);
  GInspectorSection empty(QString{}, std::nullopt);
  ASSERT_NE(empty.header(), nullptr);

  GInspectorSection section(QStringLiteral("Output Size"), QStringLiteral("gearshape"));
  ASSERT_NE(section.header(), nullptr);
  EXPECT_EQ(section.header()->text(), QStringLiteral("OUTPUT SIZE"));
  QAccessibleInterface* heading = accessible(section.header());
  EXPECT_EQ(heading->role(), QAccessible::Heading);
  EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("OUTPUT SIZE"));
  // Qt keeps letter spacing in 1/64 px.
  EXPECT_NEAR(GInspectorHeader::font().letterSpacing(), 0.08, 1.0 / 64);

  std::vector<GInspectorRow*> rows;
  for (const char* label : {"Width", "Height", "A label long enough to wrap onto more lines in its column"}) {
    auto* control = new GValueField(QStringLiteral("480 px"));
    rows.push_back(new GInspectorRow(QString::fromUtf8(label), control));
    section.addContent(rows.back());
  }
  section.resize(320, section.sizeHint().height());
  section.show();
  // Layout requests are posted events. Delivering them here settles the geometry before it is
  // read.
  QCoreApplication::sendPostedEvents();
  // QRect::bottom() is the last row inside the rectangle, hence the extra - 1: a header ending in
  // row 29 and a row starting at 40 are 10 apart.
  EXPECT_EQ(rows[0]->geometry().top() - section.header()->geometry().bottom() - 1, 10);
  EXPECT_EQ(rows[1]->geometry().top() - rows[0]->geometry().bottom() - 1, 10);
  EXPECT_EQ(section.header()->geometry().top(), 14) << "12 inside the card, 2 outside";
  EXPECT_EQ(rows[0]->label().width(), 132);
  GInspectorRow* tall = rows[2];
  EXPECT_GT(tall->label().height(), rows[0]->label().height() * 2);
  // A wrapped label makes the row tall, and the control stays centred on it. A pixel of tolerance
  // covers centres that fall between two rows.
  EXPECT_NEAR(tall->control().geometry().center().y(), tall->label().geometry().center().y(), 1);
  EXPECT_EQ(tall->control().geometry().left(), 132 + 8);

  // Takes the first fully opaque pixel, because antialiased edges are only partly covered. A label
  // without such a pixel yields an invalid QColor.
  const auto labelInk = [](GInspectorRow& row) {
    const QImage image = testkit::grab(row.label());
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).alpha() == 255) return image.pixelColor(x, y);
    return QColor();
  };
  EXPECT_TRUE(sameColour(labelInk(*rows[0]), colours().textPrimary()));
  rows[0]->control().setEnabled(false);
  EXPECT_TRUE(sameColour(labelInk(*rows[0]), colours().textPrimary()))
      << "the control alone leaves the label";
  section.setEnabled(false);
  EXPECT_TRUE(sameColour(labelInk(*rows[0]), colours().textMuted()));
  // The control was disabled on its own and Qt keeps it so when the parent is enabled again; the
  // label has to return to the primary colour all the same.
  section.setEnabled(true);
  EXPECT_TRUE(sameColour(labelInk(*rows[0]), colours().textPrimary()));

  GValueField value(QStringLiteral("A value that is far too long for one line of this field"));
  EXPECT_EQ(value.focusPolicy(), Qt::NoFocus);
  EXPECT_GT(value.heightForWidth(120), value.heightForWidth(2000));
  EXPECT_EQ(accessible(&value)->text(QAccessible::Name), value.text());
}
