// The keyboard focus ring: drawn round each focusable control that Tab reaches, outside its edge,
// and nowhere after the pointer took over or round a control without the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "ComponentKit.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GFocusRing.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GSlider.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Components/GThemePicker.h"
#include "Support/WidgetKit.h"

using namespace zoetra;
using testkit::colours;

namespace {

// Where a control's focus indication lies, in the window: the band just outside the left edge of
// what the ring goes round, at its middle (fields: their own outline, just inside their box).
struct RingStop {
  QString name;
  QWidget* focus;  // the widget that holds the focus at this stop
  std::function<QRect()> band;
};

struct RingWindow {
  QWidget window;
  GButton* button;
  GCheckbox* checkbox;
  GSwitch* toggle;
  GSegmented* segmented;
  GSelect* select;
  GSlider* slider;
  GTextField* field;
  QList<RingStop> stops;

  RingWindow() {
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    button = new GButton(QStringLiteral("Export…"), {}, GButtonRole::primary, GButtonSize::medium, false, {});
    checkbox = new GCheckbox(QStringLiteral("Fit under a file size"), true);
    toggle = new GSwitch(QStringLiteral("Loop"), false);
    segmented = new GSegmented(QStringLiteral("Loop Type"), 1,
                               {{1, QStringLiteral("Normal")}, {2, QStringLiteral("Reverse")}});
    GSelectOption gif, mp4;
    gif.value = 1;
    gif.title = QStringLiteral("GIF");
    mp4.value = 2;
    mp4.title = QStringLiteral("MP4");
    select = new GSelect(QStringLiteral("Format"), 1, {gif, mp4});
    slider = new GSlider(QStringLiteral("Speed"), 0.5, {0, 1, 0.1}, 0, false, false, {});
    field = new GTextField(QStringLiteral("Name"), QString(), QStringLiteral("Name"));
    for (QWidget* control :
         {static_cast<QWidget*>(button), static_cast<QWidget*>(checkbox), static_cast<QWidget*>(toggle),
          static_cast<QWidget*>(segmented), static_cast<QWidget*>(select), static_cast<QWidget*>(slider),
          static_cast<QWidget*>(field)})
      column->addWidget(control, 0, Qt::AlignLeft);
    slider->setFixedWidth(200);
    field->setFixedWidth(200);
    window.resize(320, 400);

    const auto outside = [this](QWidget* control, std::function<QRectF()> shape) {
      return [this, control, shape] {
        const QRectF at = shape().translated(control->mapTo(&window, QPointF(0, 0)));
        return QRect(int(at.left()) - 3, int(at.center().y()) - 1, 2, 3);
      };
    };
    const auto whole = [](QWidget* control) { return [control] { return QRectF(control->rect()); }; };
    stops = {
        {"button", button, outside(button, whole(button))},
        {"check box", checkbox, outside(checkbox, [this] { return checkbox->focusRingRect(); })},
        {"switch", toggle, outside(toggle, [this] { return toggle->focusRingRect(); })},
        {"first segment", segmented->segments()[0],
         outside(segmented->segments()[0], whole(segmented->segments()[0]))},
        {"second segment", segmented->segments()[1],
         outside(segmented->segments()[1], whole(segmented->segments()[1]))},
        {"select", select, outside(select, whole(select))},
        {"slider's knob", slider, outside(slider, [this] { return slider->focusRingRect(); })},
        {"field", &field->entry(),
         [this] {
           const QPoint at = field->mapTo(&window, QPoint(0, field->height() / 2));
           return QRect(at.x(), at.y() - 1, 2, 3);
         }},
    };
  }

  QImage picture() { return testkit::grab(window); }
};

}  // namespace

TEST(FocusRing, TabDrawsTheRingRoundEachControlInTurnAndThePointerPutsItAway) {
  RingWindow w;
  w.window.show();
  w.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
  const QColor ring = colours().borderFocus();

  // Focus given by the pointer shows no ring.
  QTest::mouseClick(w.button, Qt::LeftButton);
  ASSERT_TRUE(w.button->hasFocus());
  QImage picture = w.picture();
  EXPECT_FALSE(testkit::showsColour(picture, w.stops[0].band(), ring)) << "a click drew the ring";

  for (int i = 1; i < w.stops.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const RingStop& stop = w.stops[i];
    ASSERT_EQ(QApplication::focusWidget(), stop.focus) << "Tab did not reach the " << stop.name.toStdString();
    picture = w.picture();
    EXPECT_TRUE(testkit::showsColour(picture, stop.band(), ring))
        << "no ring round the " << stop.name.toStdString();
    for (int j = 0; j < w.stops.size(); ++j)
      if (j != i) {
        EXPECT_FALSE(testkit::showsColour(picture, w.stops[j].band(), ring))
            << "a ring round the " << w.stops[j].name.toStdString() << " while the "
            << stop.name.toStdString() << " has the focus";
      }
    picture.save(testkit::artefactPath(QStringLiteral("focus-ring-%1.png").arg(i)));
  }

  // Back to the knob: the ring follows it when the arrow keys move it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), w.slider);
  const QRect before = w.stops[6].band();
  QTest::keyClick(w.slider, Qt::Key_Right);
  QTest::keyClick(w.slider, Qt::Key_Right);
  ASSERT_GT(w.stops[6].band().left(), before.left());
  picture = w.picture();
  EXPECT_TRUE(testkit::showsColour(picture, w.stops[6].band(), ring)) << "the ring stayed behind the knob";
  EXPECT_FALSE(testkit::showsColour(picture, before, ring));

  // A press of the pointer anywhere in the window puts the ring away; the focus stays.
  QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(300, 390));
  ASSERT_EQ(QApplication::focusWidget(), w.slider);
  EXPECT_FALSE(testkit::showsColour(w.picture(), w.stops[6].band(), ring)) << "the ring outlived a click";
  // and the next Tab brings it back.
  QTest::keyClick(w.slider, Qt::Key_Tab);
  EXPECT_TRUE(testkit::showsColour(w.picture(), w.stops[7].band(), ring));
}

// A control in full view right at a viewport's edge (a sheet's check box at the left, its select at
// the right) keeps its whole ring: a viewport cuts only across the way a control is scrolled out. A
// theme card's ring, round its thumbnail at the card's top edge, shows above it too.
TEST(FocusRing, ARingShowsWholeOnEverySideOfItsControl) {
  QWidget window;
  window.resize(260, 280);
  auto* scroll = new QScrollArea(&window);
  scroll->setGeometry(40, 20, 180, 120);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->resize(180, 400);
  auto* checkbox = new GCheckbox(QStringLiteral("Fit under a file size"), true, content);
  checkbox->move(0, 20);
  GSelectOption gif;
  gif.value = 1;
  gif.title = QStringLiteral("GIF");
  auto* select = new GSelect(QStringLiteral("Format"), 1, {gif}, content);
  select->resize(100, select->sizeHint().height());
  select->move(content->width() - select->width(), 70);
  scroll->setWidget(content);
  auto* before = new GButton(QStringLiteral("Before"), {}, GButtonRole::secondary, GButtonSize::small, false,
                             {}, &window);
  before->move(4, 4);
  auto* card = new GThemeCard(ZoetraThemeFamily::zoetra, false, false, 80, {}, &window);
  card->move(60, 160);
  QWidget::setTabOrder(before, checkbox);
  QWidget::setTabOrder(checkbox, select);
  QWidget::setTabOrder(select, card);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  before->setFocus(Qt::MouseFocusReason);
  const QColor ring = colours().borderFocus();

  struct Case {
    const char* name;
    QWidget* control;
    std::function<QRect()> side;  // just outside the control's ring shape, on the viewport's edge
  };
  const Case cases[] = {
      {"check box at the left edge", checkbox,
       [&] {
         const QRectF box = checkbox->focusRingRect().translated(checkbox->mapTo(&window, QPointF(0, 0)));
         return QRect(int(box.left()) - 3, int(box.center().y()) - 1, 2, 3);
       }},
      {"select at the right edge", select,
       [&] {
         const QRect edge = select->rect().translated(select->mapTo(&window, QPoint(0, 0)));
         return QRect(edge.right() + 2, edge.center().y() - 1, 2, 3);
       }},
      {"theme card, above its thumbnail", card,
       [&] {
         const QRectF thumbnail = card->thumbnailRect().translated(card->mapTo(&window, QPointF(0, 0)));
         return QRect(int(thumbnail.center().x()) - 5, int(thumbnail.top()) - 3, 10, 2);
       }},
  };
  for (const Case& c : cases) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(c.control->hasFocus()) << c.name;
    EXPECT_TRUE(testkit::showsColour(testkit::grab(window), c.side(), ring)) << c.name << ": the ring is cut";
  }
}

// The ring lies outside its control: a container as tall as the control (a row of the inspector)
// leaves it whole; only a scroll area's viewport cuts it, where the control is scrolled out of view.
TEST(FocusRing, OnlyAScrollAreaCutsTheRing) {
  QWidget window;
  window.resize(260, 160);
  auto* scroll = new QScrollArea(&window);
  scroll->setGeometry(20, 20, 180, 120);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->resize(180, 400);
  // A row exactly as tall as its select, as the inspector lays its rows out.
  auto* row = new QWidget(content);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  GSelectOption gif;
  gif.value = 1;
  gif.title = QStringLiteral("GIF");
  auto* select = new GSelect(QStringLiteral("Format"), 1, {gif});
  rowLayout->addWidget(select);
  row->setGeometry(30, 30, 120, select->sizeHint().height());
  auto* button = new GButton(QStringLiteral("Half shown"), {}, GButtonRole::secondary, GButtonSize::medium,
                             false, {}, content);
  button->move(30, 100);
  scroll->setWidget(content);
  auto* before = new GButton(QStringLiteral("Before"), {}, GButtonRole::secondary, GButtonSize::small, false,
                             {}, &window);
  before->move(205, 60);
  QWidget::setTabOrder(before, select);
  QWidget::setTabOrder(select, button);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  before->setFocus(Qt::MouseFocusReason);
  const QColor ring = colours().borderFocus();

  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_TRUE(select->hasFocus());
  const QRect edge = select->rect().translated(select->mapTo(&window, QPoint(0, 0)));
  QImage picture = testkit::grab(window);
  const int centre = edge.center().x();
  EXPECT_TRUE(testkit::showsColour(picture, QRect(centre - 10, edge.top() - 3, 20, 2), ring))
      << "the ring's top edge is cut off by the row";
  EXPECT_TRUE(testkit::showsColour(picture, QRect(centre - 10, edge.bottom() + 2, 20, 2), ring))
      << "the ring's bottom edge is cut off by the row";

  // Scrolled so that the viewport's top edge runs through the button: only the part below shows.
  QTest::keyClick(select, Qt::Key_Tab);
  ASSERT_TRUE(button->hasFocus());
  scroll->verticalScrollBar()->setValue(100 + button->height() / 2);
  QApplication::processEvents();
  GFocusRing* shown = GFocusRing::of(window);
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown->isVisible());
  EXPECT_GE(shown->geometry().top(), scroll->geometry().top()) << "the ring ran out of the viewport";
  picture = testkit::grab(window);
  const int left = button->mapTo(&window, QPoint(0, 0)).x();
  // The ring's left side, just outside the button, above the viewport and inside it.
  EXPECT_FALSE(testkit::showsColour(picture, QRect(left - 4, 8, 3, 10), ring))
      << "the ring shows above the viewport";
  EXPECT_TRUE(testkit::showsColour(picture, QRect(left - 4, 22, 3, 6), ring)) << "the shown half has no ring";
}
