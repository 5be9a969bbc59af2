// The transport and action bars in a real document window: the document keys move the clock text
// and the scrubber, a playback tick repaints nothing else of the bars, Escape cancels a running
// export once no clip takes it, and the bars' pictures idle and exporting in both themes.
#include <gtest/gtest.h>

#include <QHash>
#include <QPointer>
#include <QTest>

#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Transport/Timecode.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "DocumentWindowKit.h"
#include "Support/WidgetKit.h"
#include "TransportKit.h"
#include "Views/DocumentKeyboard.h"
#include "Views/Transport/ActionBar.h"
#include "Views/Transport/RangeScrubber.h"
#include "Views/Transport/TransportBar.h"

namespace zoetra {
namespace {

using testing::waitFor;

struct TransportWindow {
  testing::HeldExports exports;
  testing::DocumentWindowKit window{DocumentWindowRegions::shared(), [this](DocumentServices& services) {
                                      services.exporters = exports.exporters();
                                    }};
  DocumentKeyboard keyboard{[this] { return window.kit.registry.keyModel(); }};
  TransportBar* transport = nullptr;
  ActionBar* actions = nullptr;

  TransportWindow() {
    window.show();
    testing::openRanged(*window.model, &window.document);
    EXPECT_TRUE(waitFor([&] { return window.view->transportBar() && window.view->actionBar(); }));
    transport = qobject_cast<TransportBar*>(window.view->transportBar());
    actions = qobject_cast<ActionBar*>(window.view->actionBar());
    settle();
  }
  DocumentWindowSlices& model() { return *window.model; }
  // The document keys on this window, which is made active and focused.
  void keys() {
    window.view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.view.get()));
    testing::setWindow(*window.model, window.view->windowHandle());
    keyboard.install();
  }
  // Lets every pending paint happen.
  static void settle() {
    for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
  }
};

// Counts the paint events each widget receives while it lives.
class PaintCounter : public QObject {
 public:
  PaintCounter() { qApp->installEventFilter(this); }
  ~PaintCounter() override { qApp->removeEventFilter(this); }
  // The widgets inside `root` that were painted, by object name or class.
  QStringList paintedIn(const QWidget& root) const {
    QStringList names;
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.append(const_cast<QWidget*>(&root));
    for (QWidget* widget : widgets)
      if (counts_.contains(widget)) names.append(QString::fromLatin1(widget->metaObject()->className()));
    names.sort();
    return names;
  }
  int paints(const QWidget& widget) const { return counts_.value(const_cast<QWidget*>(&widget)); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++counts_[watched];
    return false;
  }

 private:
  QHash<QObject*, int> counts_;  // read only for widgets that still exist
};

TEST(TransportWindow, DocumentKeysMoveTheClockTextAndTheScrubber) {
  TransportWindow t;
  t.keys();
  DocumentWindowSlices& model = t.model();
  model.transport().seek(Flicks::from(3));
  struct Case {
    const char* key;
    std::function<void()> act;
    double seconds;
  };
  const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(t.window.view.get(), key, modifiers);
  };
  // Playback moves the clock through the preview's ticks.
  const auto tick = [&](double seconds) { t.window.kit.preview->onPlaybackTime(Flicks::from(seconds)); };
  const Case cases[] = {
      {"Space", [&] { press(Qt::Key_Space), tick(3.5); }, 3.5},
      {"K", [&] { press(Qt::Key_K); }, 3.5},
      {"L", [&] { press(Qt::Key_L), tick(4.25); }, 4.25},
      {"J", [&] { press(Qt::Key_J), tick(4); }, 4},
      {"I", [&] { press(Qt::Key_I); }, 4},
      {"Right", [&] { press(Qt::Key_Right); }, 4 + 1 / 30.0},
      {"O", [&] { press(Qt::Key_O); }, 4 + 1 / 30.0},
      {"Shift+O", [&] { press(Qt::Key_O, Qt::ShiftModifier); }, 4},
      {"Left", [&] { press(Qt::Key_Left); }, 4 - 1 / 30.0},
      {"Shift+I", [&] { press(Qt::Key_I, Qt::ShiftModifier); }, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    PaintCounter counter;
    const std::int64_t before = model.transport().playhead();
    const std::int64_t range = *model.transport().rangeStart() + *model.transport().rangeEnd();
    c.act();
    EXPECT_NEAR(model.transport().playhead(), Flicks::from(c.seconds), 1);
    // The scrubber shows every move of the playhead or the range; the clock text only the first.
    if (model.transport().playhead() != before ||
        *model.transport().rangeStart() + *model.transport().rangeEnd() != range) {
      EXPECT_TRUE(waitFor([&] { return counter.paints(t.transport->scrubber()) > 0; }));
    }
    if (model.transport().playhead() != before) {
      EXPECT_TRUE(waitFor([&] { return counter.paints(t.transport->clockText()) > 0; }));
    }
    const QString shown = Timecode::clock(Flicks::from(c.seconds));
    EXPECT_EQ(t.transport->clockText().text(), shown);
    EXPECT_TRUE(t.transport->scrubber().accessibleValue().startsWith(QStringLiteral("Playhead ") + shown));
  }
  EXPECT_EQ(t.transport->scrubber().accessibleValue(),
            QStringLiteral("Playhead 00:04.00, range 00:04.00 to 00:04.03"));
}

TEST(TransportWindow, APlaybackTickRepaintsOnlyTheClockTextAndTheScrubber) {
  TransportWindow t;
  t.model().transport().play();
  TransportWindow::settle();
  for (const double seconds : {1.0, 1.04, 1.08}) {
    PaintCounter counter;
    t.window.kit.preview->onPlaybackTime(Flicks::from(seconds));
    ASSERT_TRUE(waitFor([&] { return counter.paints(t.transport->clockText()) > 0; }));
    TransportWindow::settle();
    EXPECT_EQ(counter.paintedIn(*t.transport),
              (QStringList{"zoetra::PlayheadClockText", "zoetra::RangeScrubber"}));
    EXPECT_EQ(counter.paintedIn(*t.actions), QStringList());
  }
}

TEST(TransportWindow, EscapeCancelsARunningExportOnceNoClipIsSelected) {
  TransportWindow t;
  t.keys();
  QTemporaryDir out;
  t.model().exportOperations().exportTo(
      {.destination = QUrl::fromLocalFile(out.filePath("a.gif")), .trigger = QStringLiteral("create")});
  CreateButton& create = t.actions->createButton();
  ASSERT_NE(create.progressRow(), nullptr);
  // The document keys come first: a selected clip takes the first Escape.
  testing::setSelectedClipID(t.model(), QStringLiteral("c0"));
  QTest::keyClick(t.window.view.get(), Qt::Key_Escape);
  EXPECT_FALSE(t.model().selection().selectedClipID().has_value());
  QApplication::processEvents();
  EXPECT_TRUE(t.model().exportJobs().isExporting());
  QTest::keyClick(t.window.view.get(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !t.model().exportJobs().isExporting(); }));
  EXPECT_EQ(t.model().exportJobs().exportState(), DocumentExportState::idle());
  EXPECT_NE(create.buttons(), nullptr);
  EXPECT_EQ(create.progressRow(), nullptr);
}

// A tiling desktop's narrow tile: with the inspector closed the editor has the whole 480 pixels,
// and the footer keeps every button it has, each whole inside the window and drawn.
TEST(TransportWindow, A480WideWindowWithoutItsInspectorKeepsEveryFooterButton) {
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    TransportWindow t;
    t.model().panels().showInspector(false);
    t.window.view->setMinimumSize(0, 0);
    t.window.view->resize(480, 800);
    TransportWindow::settle();
    DocumentWindowView& view = *t.window.view;
    ASSERT_EQ(view.width(), 480);
    const QImage picture = testkit::grab(view);
    picture.save(testkit::artefactPath(QStringLiteral("footer-480-%1.png").arg(dark ? "dark" : "light")));
    QStringList kept;
    for (const GButtonGroupSegment* segment : t.actions->findChildren<GButtonGroupSegment*>()) {
      if (!segment->isVisibleTo(&view)) continue;
      kept << segment->item().title;
      SCOPED_TRACE(segment->item().title.toStdString());
      // Whole inside its group, which clips it, and the group whole inside the bar.
      const QWidget& group = *segment->parentWidget();
      EXPECT_TRUE(group.rect().contains(segment->geometry()));
      EXPECT_TRUE(t.actions->rect().contains(testkit::areaIn(group, *t.actions)));
      EXPECT_TRUE(testkit::writtenIn(picture, testkit::areaIn(*segment, view)));
    }
    EXPECT_EQ(kept, (QStringList{"Set Start", "Set End", "Go to Start", "Go to End"}));
    QWidget* create = t.actions->createButton().buttons();
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(t.actions->rect().contains(testkit::areaIn(*create, *t.actions)));
    EXPECT_TRUE(view.rect().contains(testkit::areaIn(*t.actions, view)));
  }
}

TEST(TransportWindow, PicturesOfTheBarsIdleAndExporting) {
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    TransportWindow t;
    t.model().transport().seek(Flicks::from(5));
    TransportWindow::settle();
    // The part a state is for written inside the bars: the create buttons idle, the progress row
    // while exporting.
    const auto save = [&](const char* state, const QWidget& shown) {
      QWidget& stack = *t.window.view->bottomStack();
      const QImage picture = testkit::grab(stack);
      picture.save(testkit::artefactPath(
          QStringLiteral("transport-%1-%2.png").arg(QLatin1String(state), dark ? "dark" : "light")));
      EXPECT_TRUE(stack.rect().contains(testkit::areaIn(shown, stack))) << state;
      EXPECT_TRUE(testkit::writtenIn(picture, testkit::areaIn(shown, stack))) << state;
    };
    ASSERT_NE(t.actions->createButton().buttons(), nullptr);
    save("idle", *t.actions->createButton().buttons());
    QTemporaryDir out;
    t.model().exportOperations().exportTo(
        {.destination = QUrl::fromLocalFile(out.filePath("a.gif")), .trigger = QStringLiteral("create")});
    testing::exportsOf(t.model()).progress().setPhase(ExportPhase::rendering(42, 120));
    TransportWindow::settle();
    ASSERT_NE(t.actions->createButton().progressRow(), nullptr);
    save("exporting", *t.actions->createButton().progressRow());
    t.model().exportOperations().cancel();
    ASSERT_TRUE(waitFor([&] { return !t.model().exportJobs().isExporting(); }));
  }
}

}  // namespace
}  // namespace zoetra
