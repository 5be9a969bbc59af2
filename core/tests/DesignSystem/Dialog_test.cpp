// Dialogs: the surface's keys, focus and backdrop, the card's width, the host's choice of
// presentation, confirmations, notices shared by windows, and accessibility.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GComponentShowcase.h"
#include "DesignSystem/Components/GConfirm.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GNotice.h"
#include "Support/WidgetKit.h"

using namespace zoetra;

namespace {

// A window whose root holds content widgets, with a dialog host over it.
struct HostWindow {
  // The window is shown and made active before the constructor returns, because the tests read the
  // application's focus widget and send keys to it. The host goes on the root, above content, so a
  // presenter on any of the inner widgets can find it. With host false there is none, and layer()
  // then gives null.
  explicit HostWindow(int width = 800, bool host = true) {
    root.resize(width, 500);
    auto* layout = new QVBoxLayout(&root);
    content = new QWidget;
    layout->addWidget(content);
    auto* inner = new QVBoxLayout(content);
    first = new QWidget;
    second = new QWidget;
    inner->addWidget(first);
    inner->addWidget(second);
    if (host) GDialogHost::install(root);
    root.show();
    QApplication::setActiveWindow(&root);
    // ASSERT_TRUE returns from the function it stands in, which a constructor does not allow, so
    // it sits in a lambda. A failure is recorded but ends only the lambda; the constructor itself
    // runs on.
    [&] { ASSERT_TRUE(QTest::qWaitForWindowActive(&root)); }();
  }
  // Looked up again on each call, because the host has a layer only while something is presented.
  // A pointer kept from one presentation must not be used for the next.
  GDialogLayer* layer() const {
    GDialogHost* host = GDialogHost::nearest(*content);
    return host ? host->layer() : nullptr;
  }
  QWidget root;
  QWidget* content;
  QWidget* first;
  QWidget* second;
};

// Null when nothing is shown, and also when the card holds something other than a dialog surface,
// such as a modal's own panel.
GDialogSurface* surfaceOf(GDialogLayer* layer) {
  return layer ? qobject_cast<GDialogSurface*>(&layer->card().content()) : nullptr;
}

// An empty string means that no dialog surface is up in this window, so the tests also use it to
// check that a window stays bare. It relies on the title being the label that findChild returns
// for the surface.
QString shownTitle(const HostWindow& window) {
  GDialogSurface* surface = surfaceOf(window.layer());
  return surface ? surface->findChild<QLabel*>()->text() : QString();
}

// The point has to miss the card. Near the layer's top left corner it does so even in the 460 wide
// window, where the card is 428 wide and leaves 32 free.
void clickBackdrop(GDialogLayer& layer) { QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(3, 3)); }

}  // namespace

// Each round presents the same presenter again and closes it by another route. The two counters
// run on through the whole test, so each expected value includes the rounds before it.
TEST(DialogSurface, cancelAndDestructiveKeysFocusAndBackdrop) {
  HostWindow window;
  int cancels = 0, deletes = 0;
  // Declared after the window, so it is destroyed first, while the widget it is attached to still
  // exists. The counters outlive it too, which the actions need because they capture them by
  // reference.
  GDialogPresenter presenter(
      *window.content, QStringLiteral("Delete data?"), QStringLiteral("It cannot be undone."),
      {GDialogAction(QStringLiteral("Cancel"), GDialogAction::Kind::cancel, [&] { ++cancels; }),
       GDialogAction(QStringLiteral("Delete"), GDialogAction::Kind::destructive, [&] { ++deletes; })});
  presenter.setPresented(true);
  GDialogSurface* surface = surfaceOf(window.layer());
  ASSERT_TRUE(surface);
  ASSERT_EQ(surface->buttons().size(), 2);
  GButton* cancel = surface->buttons()[0];
  GButton* destroy = surface->buttons()[1];
  // Buttons stand in the order of the action list, so index 0 is Cancel and index 1 is Delete
  // throughout this test.
  EXPECT_LT(cancel->geometry().left(), destroy->geometry().left());
  EXPECT_EQ(destroy->role(), GButtonRole::danger);
  // No action here is primary, so focus starts on Cancel and a Return pressed without looking
  // deletes nothing.
  EXPECT_TRUE(cancel->hasFocus());
  QTest::keyClick(cancel, Qt::Key_Tab);
  EXPECT_TRUE(destroy->hasFocus()) << "Tab moves between the buttons";
  QTest::keyClick(destroy, Qt::Key_Backtab);
  EXPECT_TRUE(cancel->hasFocus());

  QTest::keyClick(cancel, Qt::Key_Tab);
  // The focus widget is asked for again because Tab has just moved it from Cancel to Delete.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_FALSE(presenter.isPresented()) << "Return presses the focused button, not a default";
  EXPECT_EQ(deletes, 1);
  EXPECT_EQ(cancels, 0);
  presenter.setPresented(true);
  // Escape runs the cancel action, not merely a dismissal: cancels goes from 0 to 1 here, and the
  // backdrop click below takes it to 2.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(presenter.isPresented());
  EXPECT_EQ(cancels, 1);

  presenter.setPresented(true);
  clickBackdrop(*window.layer());
  EXPECT_FALSE(presenter.isPresented());
  EXPECT_EQ(cancels, 2);

  presenter.setPresented(true);
  // The surface is fetched anew, since the one from the first round went away when that dialog
  // closed.
  QTest::mouseClick(surfaceOf(window.layer())->buttons()[1], Qt::LeftButton);
  EXPECT_FALSE(presenter.isPresented());
  EXPECT_EQ(deletes, 2);
  EXPECT_EQ(cancels, 2);

  presenter.setPresented(true);
  presenter.setPresented(false);
  // Two deletes (Return and the click) and two cancels (Escape and the backdrop) make 4. A sum
  // still at 4 shows that withdrawing the dialog from code ran neither action.
  EXPECT_EQ(cancels + deletes, 4) << "a false written from outside runs nothing";
}

TEST(DialogSurface, primaryTakesReturnAndFirstCancelTakesTheBackdrop) {
  HostWindow window;
  std::vector<QString> ran;
  // Builds an action that appends its name to ran. The name pointer is captured by value, since
  // the parameter is gone once note returns; the string literal it points to lives on.
  const auto note = [&](const char* name) {
    return [&ran, name] { ran.push_back(QString::fromUtf8(name)); };
  };
  GDialogPresenter presenter(
      *window.content, QStringLiteral("Export"), QStringLiteral("Done."),
      {GDialogAction(QStringLiteral("Later"), GDialogAction::Kind::cancel, note("first")),
       GDialogAction(QStringLiteral("Never"), GDialogAction::Kind::cancel, note("second")),
       GDialogAction(QStringLiteral("Open"), GDialogAction::Kind::primary, note("open"))});
  presenter.setPresented(true);
  GDialogSurface* surface = surfaceOf(window.layer());
  EXPECT_TRUE(surface->buttons()[2]->hasFocus()) << "focus starts on the primary action";
  clickBackdrop(*window.layer());
  // Comparing the whole list checks two things at once: the first cancel action ran, and the
  // second one did not run as well.
  EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("first")}));
  presenter.setPresented(true);
  // The dialog was presented afresh, so focus is on the primary button again and Return reaches it
  // without a Tab.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(ran.back(), QStringLiteral("open"));
  EXPECT_FALSE(presenter.isPresented());
}

TEST(DialogSurface, withoutActionsTakesNoFocusAndTheBackdropDismisses) {
  HostWindow window;
  GDialogPresenter presenter(*window.content, QStringLiteral("Note"), QStringLiteral("Nothing to choose."),
                             {});
  // Focus is placed on the root first, so that the check below starts from a known widget outside
  // the layer.
  window.root.setFocus();
  presenter.setPresented(true);
  GDialogLayer* layer = window.layer();
  ASSERT_TRUE(layer);
  EXPECT_FALSE(layer->isAncestorOf(QApplication::focusWidget()));
  // There is no cancel action to run here, yet the click still has to clear the presented state.
  // Otherwise a dialog without buttons would cover the window with no way out by mouse.
  clickBackdrop(*layer);
  EXPECT_FALSE(presenter.isPresented());
}

TEST(DialogSurface, cardWidthIsAtMost440AndKeepsItsMargin) {
  // At 800 the cap decides and the card is 440 wide. At 460 the margin decides: 460 less 16 on
  // either side is 428.
  for (auto [width, card] : {std::pair{800, 440}, std::pair{460, 428}}) {
    HostWindow window(width);
    GDialogPresenter presenter(*window.content, QStringLiteral("Title"), QStringLiteral("Message"),
                               {GDialogAction(QStringLiteral("OK"), GDialogAction::Kind::primary)});
    presenter.setPresented(true);
    EXPECT_EQ(window.layer()->card().width(), card) << width;
  }
}

// Four presenters share one host, and only one of their dialogs is on screen at a time. The others
// stay active behind it, so dismissing the shown one uncovers the next instead of closing the
// layer.
TEST(DialogHost, showsTheLastPresentationInTreeOrder) {
  HostWindow window;
  const auto dialog = [](QWidget& on, const char* title) {
    return new GDialogPresenter(on, QString::fromUtf8(title), QString(),
                                {GDialogAction(QStringLiteral("OK"), GDialogAction::Kind::primary)});
  };
  // The presenters hang on content, on its first child and on its second child, the last of which
  // carries two. For those two the order in which they were made decides.
  GDialogPresenter* outer = dialog(*window.content, "outer");
  GDialogPresenter* inner = dialog(*window.first, "inner");
  GDialogPresenter* sibling = dialog(*window.second, "sibling");
  GDialogPresenter* again = dialog(*window.second, "same widget, later");
  GDialogHost& host = *GDialogHost::nearest(*window.content);

  inner->setPresented(true);
  EXPECT_EQ(shownTitle(window), QStringLiteral("inner"));
  outer->setPresented(true);
  EXPECT_EQ(shownTitle(window), QStringLiteral("outer")) << "the outer presenter follows its content";
  outer->setPresented(false);
  EXPECT_EQ(shownTitle(window), QStringLiteral("inner")) << "dismissing brings the earlier one back";
  sibling->setPresented(true);
  EXPECT_EQ(shownTitle(window), QStringLiteral("sibling"));
  again->setPresented(true);
  EXPECT_EQ(shownTitle(window), QStringLiteral("same widget, later"));
  // The list holds presentations that are active, shown or not. The outer one is missing because
  // it was set to false above, while inner and sibling are still in it although hidden.
  EXPECT_EQ(host.activePresentations(), (QList<GPresenter*>{inner, sibling, again}));

  // Hidden entries keep their content disabled.
  EXPECT_FALSE(window.first->isEnabled());
  EXPECT_FALSE(window.second->isEnabled());
  // The presenter is deleted while its dialog is the one on screen. Events are then processed
  // before the title is read, so that work left for the event loop is done.
  delete again;
  QCoreApplication::processEvents();
  EXPECT_EQ(shownTitle(window), QStringLiteral("sibling"))
      << "a removed presenter's dialog goes, running nothing";
  sibling->setPresented(false);
  // Both presenters on this widget are finished, one deleted and one dismissed, so it is enabled
  // again. The inner presentation on the first widget is still active and ends separately below.
  EXPECT_TRUE(window.second->isEnabled());
  inner->setPresented(false);
  // Only when the last active presentation has gone does the host give up its layer.
  EXPECT_EQ(window.layer(), nullptr);
  EXPECT_TRUE(window.first->isEnabled());
}

TEST(DialogHost, contentIsDisabledAndHiddenFromAccessibility) {
  HostWindow window;
  // One widget is disabled by its own call and the button below is not. Together they show that
  // covering the content and uncovering it restores each widget's earlier state, instead of
  // enabling everything.
  auto* own = new QWidget(window.first);
  own->setEnabled(false);
  auto* button = new GButton(QStringLiteral("Inside"), {}, GButtonRole::secondary, GButtonSize::medium, false,
                             {}, window.second);
  GDialogPresenter presenter(*window.content, QStringLiteral("Covered"), QString(),
                             {GDialogAction(QStringLiteral("OK"), GDialogAction::Kind::primary)});
  QAccessibleInterface* content = QAccessible::queryAccessibleInterface(window.content);
  // The two children are first and second. The same interface is asked again while the dialog is
  // up, when it must report none, and after dismissal, when both must be back.
  EXPECT_EQ(content->childCount(), 2);
  presenter.setPresented(true);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(content->childCount(), 0);
  QAccessibleInterface* card = QAccessible::queryAccessibleInterface(&window.layer()->card());
  EXPECT_EQ(card->role(), QAccessible::Dialog);
  EXPECT_TRUE(card->state().modal);
  EXPECT_EQ(card->text(QAccessible::Name), QStringLiteral("Covered"));
  presenter.setPresented(false);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(own->isEnabled()) << "disabled on its own before, disabled after";
  EXPECT_EQ(content->childCount(), 2);
}

TEST(DialogHost, withoutAHostTheLayerIsDrawnInPlace) {
  HostWindow window(800, false);
  GDialogPresenter presenter(*window.first, QStringLiteral("In place"), QString(),
                             {GDialogAction(QStringLiteral("OK"), GDialogAction::Kind::primary)});
  presenter.setPresented(true);
  // With no host to ask, the layer is read from the presenter itself; window.layer() would be null
  // here.
  GDialogLayer* layer = presenter.layer();
  ASSERT_TRUE(layer);
  // Geometry is relative to the parent, so the two rectangles can be compared directly only
  // because the layer and the widget share one, as the next check confirms.
  EXPECT_EQ(layer->geometry(), window.first->geometry());
  EXPECT_EQ(layer->parentWidget(), window.first->parentWidget());
  // A presentation opened inside a drawn layer is drawn in place inside it too.
  GDialogPresenter nested(layer->card().content(), QStringLiteral("Nested"), QString(), {});
  EXPECT_EQ(nested.host(), nullptr);
}

TEST(Confirm, answersRunTheStepOnceAndOnlyTheLastAsk) {
  HostWindow window;
  GConfirm& confirm = GConfirm::install(*window.content);
  // The lookup goes from a widget up through its ancestors. It finds the one on content from a
  // child, but not from the root, which lies above it.
  EXPECT_EQ(GConfirm::nearest(*window.first), &confirm);
  EXPECT_EQ(GConfirm::nearest(window.root), nullptr);
  int first = 0, second = 0;
  confirm.ask(QStringLiteral("Clear the cache?"), QStringLiteral("Thumbnails are made again."),
              QStringLiteral("Clear"), [&] { ++first; });
  // A second ask while the first is still open replaces it. The first question's step is dropped,
  // not queued, which is why first is still 0 after the answer.
  confirm.ask(QStringLiteral("Remove the sticker?"), QStringLiteral("It leaves the library."),
              QStringLiteral("Remove"), [&] { ++second; });
  EXPECT_EQ(shownTitle(window), QStringLiteral("Remove the sticker?"));
  GDialogSurface* surface = surfaceOf(window.layer());
  ASSERT_EQ(surface->buttons().size(), 2);
  EXPECT_EQ(surface->buttons()[0]->title(), QStringLiteral("Cancel"));
  QTest::mouseClick(surface->buttons()[1], Qt::LeftButton);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(first, 0);
  // Answering clears the request as well as closing the dialog, so the next ask starts from an
  // empty state.
  EXPECT_FALSE(confirm.request());
  EXPECT_EQ(window.layer(), nullptr);

  confirm.ask(QStringLiteral("Restore presets?"), QString(), QStringLiteral("Restore"), [&] { ++first; });
  // Escape answers with Cancel: the request is cleared and the step is not run.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(first, 0);
  EXPECT_FALSE(confirm.request());
}

TEST(Notices, showInOrderInOneDialogAcrossWindows) {
  // The store is shared by the whole process. A notice left pending would turn up in the next test
  // that installs a presenter, so each test here has to empty it.
  GNotice& notices = GNotice::shared();
  notices.post(QStringLiteral("Early"), QStringLiteral("Posted before any window."));
  // Each window activates itself when it is built, so b, built last, is the active one when the
  // notice is shown.
  HostWindow a, b;
  GNotice::install(*a.content);
  GNotice::install(*b.content);
  EXPECT_EQ(shownTitle(a), QString()) << "one notice is read once: in the active window";
  EXPECT_EQ(shownTitle(b), QStringLiteral("Early"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(notices.pending().isEmpty()) << "its OK clears it";
  EXPECT_EQ(a.layer(), nullptr);
  EXPECT_EQ(b.layer(), nullptr);

  GDialogHost& host = *GDialogHost::nearest(*b.content);
  // The host already opened and closed once for the early notice, so the counts are taken here and
  // only the difference is checked.
  const int openings = host.openings(), closings = host.closings();
  for (const char* title : {"One", "Two", "Three"}) notices.post(QString::fromUtf8(title), QString());
  for (const char* title : {"One", "Two", "Three"}) {
    EXPECT_EQ(shownTitle(b), QString::fromUtf8(title));
    // The surface is looked up in each round because the click replaces it with the next notice's.
    QTest::mouseClick(surfaceOf(b.layer())->buttons()[0], Qt::LeftButton);
  }
  EXPECT_TRUE(notices.pending().isEmpty());
  // Three notices give one opening and one closing: the layer stays up between them and only its
  // content changes. Without that, the dialog would close and open again after each OK.
  EXPECT_EQ(host.openings() - openings, 1);
  EXPECT_EQ(host.closings() - closings, 1);
}

TEST(Notices, aNoticeOverAModalRestoresTheModal) {
  HostWindow window;
  GNotice::install(window.root);
  // The builder returns a panel without a parent. Its fixed width of 300 is what the card's width
  // is compared with below.
  GModalPresenter modal(*window.first, QStringLiteral("Export"), [] {
    auto* panel = new QWidget;
    panel->setFixedSize(300, 200);
    return panel;
  });
  modal.setPresented(true);
  GDialogHost& host = *GDialogHost::nearest(*window.content);
  EXPECT_EQ(host.shown(), &modal);
  EXPECT_EQ(window.layer()->card().width(), 300) << "a modal keeps its panel's size";
  GNotice::shared().post(QStringLiteral("Saved"), QString());
  // The notice takes the place on screen while the modal stays presented behind it. This is the
  // case in which surfaceOf changes from null to a real surface.
  EXPECT_NE(host.shown(), &modal);
  ASSERT_EQ(shownTitle(window), QStringLiteral("Saved"));
  QTest::mouseClick(surfaceOf(window.layer())->buttons()[0], Qt::LeftButton);
  EXPECT_EQ(host.shown(), &modal);
  EXPECT_TRUE(modal.isPresented()) << "its binding never changed";
}

// Draws four pictures, a confirmation and a notice in the light and the dark theme, and saves
// them. The checks on areas and drawn words catch an empty or misplaced card without comparing
// whole images.
TEST(Dialog, pictures) {
  for (bool dark : {false, true}) {
    // The theme is set before the window is built and stays for both kinds of dialog; the scope
    // ends with each pass of the outer loop.
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    for (bool notice : {false, true}) {
      std::unique_ptr<GComponentShowcase> showcase(GComponentShowcase::makeWindow());
      GDialogHost::install(*showcase);
      showcase->show();
      std::unique_ptr<GDialogPresenter> presenter;
      GConfirm* confirm = nullptr;
      if (notice) {
        // Posted before a presenter is installed, so the notice is already waiting when the
        // install below happens.
        GNotice::shared().post(
            QStringLiteral("Couldn't move your data"),
            QStringLiteral("The new folder is read-only.\n\nEverything is still in the old folders."));
      } else {
        confirm = &GConfirm::install(showcase->column());
        confirm->ask(QStringLiteral("Clear the thumbnail cache?"),
                     QStringLiteral("Thumbnails are made again the next time a project opens."),
                     QStringLiteral("Clear"), [] {});
      }
      GDialogPresenter* noticePresenter = notice ? &GNotice::install(*showcase) : nullptr;
      // Delivers the events already posted, such as layout requests, so the picture shows the
      // dialog in its final place.
      QCoreApplication::sendPostedEvents();
      const QImage image = testkit::grab(*showcase);
      EXPECT_TRUE(image.save(testkit::artefactPath(
          QStringLiteral("dialog-%1-%2.png").arg(notice ? "notice" : "confirm", dark ? "dark" : "light"))));
      // The card over the window, with its title and each button's words drawn.
      GDialogHost* host = GDialogHost::nearest(showcase->column());
      ASSERT_NE(host, nullptr);
      GDialogSurface* surface = surfaceOf(host->layer());
      ASSERT_NE(surface, nullptr);
      EXPECT_TRUE(showcase->rect().contains(testkit::areaIn(host->layer()->card(), *showcase)));
      EXPECT_TRUE(testkit::writtenIn(image, testkit::areaIn(*surface->findChild<QLabel*>(), *showcase)));
      // A notice has its single OK, and a confirmation has Cancel and the named step.
      ASSERT_EQ(surface->buttons().size(), notice ? 1 : 2);
      for (GButton* button : surface->buttons())
        EXPECT_TRUE(testkit::writtenIn(image, testkit::areaIn(*button, *showcase)));
      // The notice lives in the shared store, not in the showcase, so it must be dismissed by hand
      // or the next pass would start with it still pending.
      if (noticePresenter) GNotice::shared().dismiss(GNotice::shared().pending().first().id);
    }
  }
}
