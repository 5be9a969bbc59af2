// Tests of the start screen: the wordmark's space, the drop flow on a sticker library of its own,
// the entrance on a stepping animation clock, the cards and buttons through the real view, and
// pictures in both themes to look at, the cards' titles on one line.
#include "Views/StartContent.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <utility>

#include "App/Document/DocumentRouter.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Document/EditSliceKit.h"
#include "Integration/ZoetraIntegration.h"
#include "Media/ImageFixtures.h"
#include "Media/MediaAsset.h"
#include "Media/StickerLibrary.h"
#include "Support/WidgetKit.h"
#include "Views/WelcomeView.h"

namespace zoetra {
namespace {

// The panels, openings, recordings and commands of one start screen, and its library.
struct StartKit {
  // Declared before the library, whose path is made from it, and so destroyed after it: the files
  // stay on disk as long as the library lives.
  QTemporaryDir folder;
  StickerLibrary library{folder.filePath("library"), false};
  std::vector<std::vector<ContentType>> panels;
  std::vector<bool> multiple;
  // What the file panel's substitute returns. Empty stands for a cancelled panel.
  std::vector<QUrl> chosen;
  std::vector<QUrl> opened;
  // Runs parallel to opened: the number of stickers in the library at the moment of each opening,
  // which tells whether the import had finished by then.
  std::vector<std::size_t> stickersWhenOpened;
  std::vector<QString> recordings;
  std::vector<std::string> commands;
  int closed = 0;

  // Each callback writes into this kit through its address, so the kit must outlive the screens
  // made from it; the tests declare it first for that reason.
  StartServices services() {
    StartServices services;
    // Notes what was asked for and answers at once, so no real panel opens and the tests can check
    // the types and the multiple choice afterwards.
    services.choose = [this](const std::vector<ContentType>& types, bool many) {
      panels.push_back(types);
      multiple.push_back(many);
      return chosen;
    };
    services.open = [this](const QUrl& url) { open(url); };
    services.showRecording = [this](const QString& source) { recordings.push_back(source); };
    services.noteCommand = [this](const QString& command, const QString& via) {
      commands.push_back((command + " via " + via).toStdString());
    };
    services.library = &library;
    return services;
  }
  void open(const QUrl& url) {
    opened.push_back(url);
    stickersWhenOpened.push_back(library.stickers().size());
  }
  // The delay is in seconds and comes before the entrance. Tests that do not look at the entrance
  // pass 0.
  std::unique_ptr<StartContent> make(double delay = 0.15) {
    return std::make_unique<StartContent>(
        ZoetraDesign::Layout::startWallSize, delay, [this] { ++closed; }, services());
  }
  // Writes a file into the kit's folder. The QFile closes as the function returns, so the bytes
  // are on disk before anyone opens the URL.
  QUrl file(const QString& name, const QByteArray& bytes) {
    QFile out(folder.filePath(name));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return QUrl::fromLocalFile(out.fileName());
  }
};

// A small picture as PNG bytes; different seeds keep the pictures of one drop apart.
QByteArray png(int seed) { return testing::pngBytes(testing::testPicture(6, 6, seed)); }

// Runs the drop's opening to its end, failing the test when it never ends.
void runDrop(StartKit& kit, ImageDrop drop) {
  // Waits for the whole task, so the library pointer and the reference to the kit stay valid for
  // as long as it runs.
  testing::run(
      StartContent::openDropped(std::move(drop), &kit.library, [&kit](const QUrl& url) { kit.open(url); }));
}

// The space is the height of a wordmark 280 wide, plus 48. A box of 560 by 168 gives 280 * 0.3 +
// 48 = 132, and one of 1000 by 100 gives 28 + 48. No box counts like the first, and a box without
// width leaves the 48 alone.
TEST(StartContent, TheWordmarkSpaceFollowsTheViewBox) {
  EXPECT_EQ(StartContent::wordmarkSpace(QRectF(0, 0, 560, 168)), 132);
  EXPECT_EQ(StartContent::wordmarkSpace(std::nullopt), 132);
  EXPECT_EQ(StartContent::wordmarkSpace(QRectF(0, 0, 0, 168)), 48);
  EXPECT_EQ(StartContent::wordmarkSpace(QRectF(0, 0, 1000, 100)), 28 + 48);
}

TEST(StartContent, ItsPartsSitWhereTheLayoutPutsThemAndTellWhatTheyAre) {
  std::vector<QString> screens;
  // The hook is global and this lambda holds a reference to a local list, so it is reset below
  // before the first check that could leave the test.
  ZoetraIntegration::screen() = [&](const QString& name) { screens.push_back(name); };
  StartKit kit;
  std::unique_ptr<StartContent> start = kit.make(0);
  testkit::SteppingAnimationDriver driver;
  start->show();
  // A second of animation time brings the entrance to its end, so the places read below are the
  // resting ones.
  driver.step(1000);
  QCoreApplication::processEvents();
  ZoetraIntegration::resetToDefaults();
  EXPECT_EQ(screens, std::vector<QString>{"start"});

  // The row of cards is centred; the buttons sit 16 pt in from the top corners.
  EXPECT_EQ(start->cards()[0]->x(), (920 - (4 * 200 + 3 * 16)) / 2);
  // Four cards of 200 and three gaps of 16 make 848, which leaves 36 on each side of 920.
  // QRect::right is the last column inside the rectangle, hence the + 1.
  EXPECT_EQ(start->cards()[3]->geometry().right() + 1, 920 - 36);
  EXPECT_EQ(start->closeButton()->mapTo(start.get(), QPoint(0, 0)).x(), 16);
  EXPECT_EQ(start->projectButton()->geometry().right() + 1, 920 - 16);
  EXPECT_EQ(start->projectButton()->y(), 16);
  EXPECT_GT(start->statusLine()->y(), start->cards()[0]->geometry().bottom() + 16);

  QWidget* heading = nullptr;
  // The heading is looked up by its accessible role, as a screen reader would meet it, and not
  // through an accessor of the view.
  for (QWidget* child : start->findChildren<QWidget*>()) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(child);
    if (element && element->role() == QAccessible::Heading) heading = child;
  }
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(heading)->text(QAccessible::Name), "Zoetra");
  EXPECT_EQ(heading->geometry(), QRect(0, 0, 920, static_cast<int>(start->wordmarkSpace())));
  // The close button's own tooltip gives way to the hint around it.
  GTooltip* closeTip = GTooltip::of(*start->closeButton()->parentWidget());
  ASSERT_NE(closeTip, nullptr);
  EXPECT_EQ(closeTip->text(), "Close (Esc)");
  // Both the button and the widget around it have a tooltip. The button's own must be inactive, or
  // two would compete for the same hover.
  EXPECT_FALSE(GTooltip::of(*start->closeButton())->active());
  EXPECT_EQ(start->closeButton()->accessibleHint(), "Close (Esc)");
  EXPECT_EQ(GTooltip::of(*start->projectButton())->text(), "Open a Zoetra project you saved");
  EXPECT_EQ(start->projectButton()->accessibleHint(), "Open a Zoetra project you saved");
  // The fourth card stands for all of them here: its title is read as the name and its description
  // line as the description.
  QAccessibleInterface* card = QAccessible::queryAccessibleInterface(start->cards()[3]);
  EXPECT_EQ(card->text(QAccessible::Name), "Record Webcam");
  EXPECT_EQ(card->text(QAccessible::Description), "Any camera on this computer.");
}

// Compares a screen with a survey card against one without, so the checks hold wherever the layout
// puts the status line.
TEST(StartContent, TheSurveyCardTakesRoomOnlyOnceItHasSomethingToAsk) {
  struct Card : QWidget {
    int tall = 0;
    QSize sizeHint() const override { return {400, tall}; }
  };
  StartKit kit;
  std::unique_ptr<StartContent> without = kit.make(0);
  Card* card = nullptr;
  // The hook is asked while a StartContent is being built. The screen without a card is therefore
  // made before it is set, and the hook is reset once the other one exists.
  ZoetraIntegration::surveyCard() = [&]() -> QWidget* { return card = new Card; };
  std::unique_ptr<StartContent> with = kit.make(0);
  ZoetraIntegration::resetToDefaults();
  ASSERT_NE(card, nullptr);
  without->show();
  with->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(with->statusLine()->y(), without->statusLine()->y()) << "an empty card takes no room";

  card->tall = 120;
  // Tells the layout that the size hint has changed. The layout works from posted events, so
  // processEvents has to run before the new geometry can be read.
  card->updateGeometry();
  QCoreApplication::processEvents();
  EXPECT_EQ(card->height(), 120);
  EXPECT_EQ(card->width(), 400);
  // The room comes from moving the content above upwards, while the card itself sits below the
  // status line.
  EXPECT_LT(with->statusLine()->y(), without->statusLine()->y());
  EXPECT_GT(card->y(), with->statusLine()->geometry().bottom());

  // A card that only prefers its width keeps the 400 of its hint. With an expanding policy it gets
  // 520, centred with 200 on each side.
  card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  QCoreApplication::processEvents();
  EXPECT_EQ(card->width(), 520) << "a card that wants the width gets the row's";
  EXPECT_EQ(card->x(), (920 - 520) / 2);
}

// Dropped image files go into the library, but the dropped files themselves are opened, in their
// order. Images dropped as data have no file, so the library's copy is what opens, and only the
// first of several is taken. Data the library refuses opens nothing.
TEST(StartContent, ADropImportsImageFilesThenOpensWhatWasDropped) {
  struct Case {
    const char* name;
    std::vector<const char*> files;   // names in the kit's folder: ".png" files are pictures
    std::vector<QByteArray> images;   // dropped as data
    std::vector<std::string> opened;  // file names, "sticker" for the library copy of the first image
    std::size_t stickers;
  };
  for (const Case& c : std::vector<Case>{
           {"a video", {"walk.mp4"}, {}, {"walk.mp4"}, 0},
           {"a PNG", {"star.png"}, {}, {"star.png"}, 1},
           {"a PNG and a video", {"star.png", "walk.mp4"}, {}, {"star.png", "walk.mp4"}, 1},
           {"image data", {}, {png(2)}, {"sticker"}, 1},
           {"image data the library refuses", {}, {"not a picture"}, {}, 0},
           {"two images as data", {}, {png(3), png(4)}, {"sticker"}, 1},
           {"nothing", {}, {}, {}, 0},
       }) {
    SCOPED_TRACE(c.name);
    StartKit kit;
    ImageDrop drop;
    int seed = 10;
    for (const char* name : c.files) {
      // Only the .png names get real picture bytes. The videos hold a few plain bytes, as the
      // kit's open just notes the URL and never reads them.
      drop.files.push_back(
          kit.file(name, QString(name).endsWith(".png") ? png(seed++) : QByteArray("movie")));
    }
    for (const QByteArray& bytes : c.images)
      drop.images.push_back({bytes, ContentType::png, QStringLiteral("Dragged")});
    runDrop(kit, drop);
    std::vector<std::string> opened;
    for (const QUrl& url : kit.opened) {
      // Counts as the library's copy only when no file was dropped. With a PNG file the library
      // holds a copy too, but there the expected opening is the original under its own name.
      const bool copy =
          !kit.library.stickers().empty() && url == kit.library.stickers()[0].url && c.files.empty();
      opened.push_back(copy ? "sticker" : url.fileName().toStdString());
    }
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(kit.library.stickers().size(), c.stickers);
    // The import is awaited before anything opens.
    for (std::size_t count : kit.stickersWhenOpened) EXPECT_EQ(count, c.stickers);
  }
}

// Sends the enter and the drop straight to the widget, in the order a real drag brings them.
// sendEvent returns after the handler has run, so the drop's accepted flag is final when it is
// read.
void dropOn(QWidget& target, QMimeData& mime, bool* accepted) {
  QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &drop);
  *accepted = drop.isAccepted();
}

TEST(StartContent, TheViewRefusesAnEmptyDropAndOpensADroppedFile) {
  StartKit kit;
  std::unique_ptr<StartContent> start = kit.make();
  start->show();
  QMimeData text;
  text.setText("words");
  // Starts as true, so the check below passes only if dropOn reports the refusal.
  bool accepted = true;
  dropOn(*start, text, &accepted);
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(kit.commands.empty());

  // Uses the same screen after a refused drop, which also shows that the refusal leaves nothing
  // behind: the list of commands holds the one from this drop alone.
  QMimeData files;
  const QUrl movie = kit.file("walk.mp4", "movie");
  files.setUrls({movie});
  dropOn(*start, files, &accepted);
  EXPECT_TRUE(accepted);
  EXPECT_FALSE(start->dropTargeted());
  EXPECT_EQ(kit.commands, std::vector<std::string>{"start.drop via drop"});
  // The opening follows an awaited import and so comes after the drop event has returned.
  // QTRY_COMPARE runs the event loop until the count fits or its time is up.
  QTRY_COMPARE(kit.opened.size(), 1u);
  EXPECT_EQ(kit.opened[0], movie);
}

// The first step at which each element has moved, in milliseconds after the view appeared.
struct Starts {
  // In each field -1 means not yet. It also makes startsAt fail for an element that never moved.
  int shown = -1;
  std::vector<int> cards = std::vector<int>(4, -1);
  int status = -1;
  int subtitle = -1;
};

// Steps the animation clock by 1 ms at a time for 1.2 s and notes only the first step with
// progress above 0, so the starts are exact to a millisecond and do not depend on how fast the
// test runs.
Starts stepEntrance(StartContent& start, testkit::SteppingAnimationDriver& driver) {
  Starts starts;
  for (int ms = 1; ms <= 1200; ++ms) {
    driver.step(1);
    const StartContent::Entrance& e = start.entrance();
    if (starts.shown < 0 && start.shown()) starts.shown = ms;
    if (starts.subtitle < 0 && e.subtitle > 0) starts.subtitle = ms;
    for (std::size_t i = 0; i < 4; ++i) {
      if (starts.cards[i] < 0 && e.cards[i] > 0) starts.cards[i] = ms;
    }
    if (starts.status < 0 && e.statusLine > 0) starts.status = ms;
  }
  return starts;
}

// Within the step that follows the given time.
::testing::AssertionResult startsAt(int step, int ms) {
  // A start at 150 ms has progress 0 at that moment and shows movement at step 151 or 152, so both
  // are taken and 150 itself is not.
  if (step > ms && step <= ms + 2) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "started at " << step << " ms, not just after " << ms;
}

// Runs the entrance once with full and once with reduced motion. The delay of 0.15 s holds for
// both; what reduced motion drops is the stagger and the rise of the cards.
TEST(StartContent, TheEntranceStaggersTheCardsAndReduceMotionDoesNot) {
  for (bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
    // The test main reduces motion, so only the full pass sets up the scope that lifts this, and
    // it ends with that turn of the loop.
    std::optional<testkit::FullMotion> full;
    if (!reduce) full.emplace();
    StartKit kit;
    std::unique_ptr<StartContent> start = kit.make(0.15);
    testkit::SteppingAnimationDriver driver;
    start->show();
    // Read before the first step, so with full motion this is the lowered place the card rises
    // from, 24 below its final one.
    const int restingY = start->cards()[0]->y();
    const Starts starts = stepEntrance(*start, driver);
    EXPECT_TRUE(startsAt(starts.shown, 149));
    EXPECT_TRUE(startsAt(starts.subtitle, 150));
    // The first card follows the delay by 70 ms and each next one by 70 more: 150 + 70 = 220, then
    // 290, 360 and 430. With reduced motion all four start with the subtitle at 150. The row is
    // picked by the flag.
    const int cardStarts[2][4] = {{220, 290, 360, 430}, {150, 150, 150, 150}};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(startsAt(starts.cards[i], cardStarts[reduce][i])) << i;
    EXPECT_TRUE(startsAt(starts.status, 500));
    for (double p : start->entrance().cards) EXPECT_DOUBLE_EQ(p, 1.0);
    EXPECT_DOUBLE_EQ(start->entrance().statusLine, 1.0);
    // Risen 24 pt until its spring, in place at once under reduce motion.
    EXPECT_EQ(restingY - start->cards()[0]->y(), reduce ? 0 : 24);
  }
}

// Clicks the four cards in their order. The first two ask the panel and open its answer, the last
// two start a recording, and each notes its command.
TEST(StartContent, CardsAndButtonsNoteTheirCommandAndCallTheirService) {
  StartKit kit;
  std::unique_ptr<StartContent> start = kit.make(0);
  start->show();
  const QUrl movie = kit.file("walk.mp4", "movie");
  kit.chosen = {movie};
  for (StartCard* card : start->cards()) QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_EQ(kit.commands,
            (std::vector<std::string>{"start.video via start_card", "start.image via start_card",
                                      "start.screen via start_card", "start.camera via start_card"}));
  // Two panels for four clicks, as the record cards need no file. Fatal, because the next lines
  // index both entries.
  ASSERT_EQ(kit.panels.size(), 2u);
  EXPECT_EQ(kit.panels[0], DocumentRouter::movieTypes());
  EXPECT_EQ(kit.panels[1].size(), MediaAsset::imageTypes().size());
  EXPECT_EQ(kit.multiple, (std::vector<bool>{false, false}));
  // The panel gives the same movie to both cards, so it is opened twice; the view passes on the
  // answer as it is.
  EXPECT_EQ(kit.opened, (std::vector<QUrl>{movie, movie}));
  EXPECT_EQ(kit.recordings, (std::vector<QString>{"area", "camera"}));

  // The panels are not cleared, so the checks below read the last entry.
  kit.commands.clear();
  kit.opened.clear();
  const QUrl one = kit.file("a.zoetra", "x"), two = kit.file("b.zoetra", "y");
  kit.chosen = {one, two};
  QTest::mouseClick(start->projectButton(), Qt::LeftButton);
  EXPECT_EQ(kit.panels.back().size(), 1u);
  EXPECT_EQ(kit.panels.back()[0], ContentType(ContentType::zoetraProject));
  EXPECT_TRUE(kit.multiple.back());
  EXPECT_EQ(kit.opened, (std::vector<QUrl>{one, two}));
  // An empty answer opens nothing, so the count stays at the two from before. The command is noted
  // all the same, which is why start.project appears twice below.
  kit.chosen = {};
  QTest::mouseClick(start->projectButton(), Qt::LeftButton);  // cancelled
  EXPECT_EQ(kit.opened.size(), 2u);
  QTest::mouseClick(start->closeButton(), Qt::LeftButton);
  EXPECT_EQ(kit.commands, (std::vector<std::string>{"start.project via button", "start.project via button",
                                                    "start.close via button"}));
  EXPECT_EQ(kit.closed, 1);
}

// The start window is made without a recording service at launch: its record cards must reach the
// opener the recording windows install, as an empty document's record buttons do.
TEST(StartContent, RecordCardsWithoutAServiceUseTheInstalledOpener) {
  StartKit kit;
  StartServices services = kit.services();
  // An empty function and not a callback that does nothing: this is the case in which the view
  // falls back on the installed opener.
  services.showRecording = nullptr;
  std::vector<WelcomeRecording> asked;
  // The opener is global. The exchange installs one that writes into a local list and keeps the
  // former, which is put back after the screen is gone, so that no later test calls into a list
  // that no longer exists.
  const std::function<void(WelcomeRecording)> installed =
      std::exchange(welcomeRecorder(), [&asked](WelcomeRecording recording) { asked.push_back(recording); });
  {
    StartContent start(
        ZoetraDesign::Layout::startWallSize, 0, [] {}, services);
    start.show();
    for (StartCard* card : start.cards()) QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 100));
  }
  welcomeRecorder() = installed;
  EXPECT_EQ(asked, (std::vector<WelcomeRecording>{WelcomeRecording::area, WelcomeRecording::camera}));
}

TEST(StartContent, HoverLiftsACard) {
  testkit::FullMotion full;
  StartKit kit;
  std::unique_ptr<StartContent> start = kit.make(0);
  testkit::SteppingAnimationDriver driver;
  start->show();
  // Lets the entrance finish first, or the card's own rise would be mixed with the lift by 2 on
  // hover.
  driver.step(1000);
  StartCard* card = start->cards()[1];
  const int resting = card->y();
  testkit::enter(*card);
  driver.step(200);
  EXPECT_TRUE(card->hovering());
  EXPECT_EQ(card->y(), resting - 2);
  testkit::leave(*card);
  driver.step(200);
  EXPECT_EQ(card->y(), resting);
}

TEST(StartContent, Pictures) {
  for (bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    StartKit kit;
    std::unique_ptr<StartContent> start = kit.make(0);
    testkit::SteppingAnimationDriver driver;
    start->show();
    // Takes the screen past its entrance, so the picture named resting shows every part in place.
    driver.step(1000);
    const QString suffix = dark ? "dark" : "light";
    EXPECT_EQ(start->size(), QSize(920, 600));
    const QImage resting = testkit::grab(*start);
    resting.save(testkit::artefactPath("start-" + suffix + ".png"));
    // Every card whole on the screen with its words on it.
    EXPECT_TRUE(testkit::drawnWhole(*start));
    for (QWidget* card : start->cards())
      EXPECT_TRUE(testkit::writtenIn(resting, testkit::areaIn(*card, *start)));
    // The four titles stand on one line, however many lines each card's description takes ("Any
    // camera on this computer." takes one where the others take two). A title's top is the first
    // row under the icon tile with a pixel of the titles' colour, a pixel higher where the title
    // has an ascender ("d") than where it has capitals alone.
    std::vector<int> tops;
    for (QWidget* card : start->cards()) {
      const QRect area = testkit::areaIn(*card, *start);
      int top = -1;
      // Starts below the card's 16 of padding and the icon tile's 56, and stops at the first row
      // that shows the title colour. If none does, top stays -1 and the check on the first card or
      // the comparison with it fails.
      for (int y = area.top() + 16 + 56; y < area.bottom() - 16 && top < 0; ++y) {
        if (testkit::showsColour(resting, QRect(area.left() + 16, y, area.width() - 32, 1),
                                 G::palette().textPrimary()))
          top = y;
      }
      // Kept relative to the card's own top, so the comparison is about the place of the title
      // within each card.
      tops.push_back(top - area.top());
    }
    ASSERT_EQ(tops.size(), 4u);
    EXPECT_GT(tops[0], 0) << "no title drawn";
    for (std::size_t i = 1; i < tops.size(); ++i)
      EXPECT_LE(std::abs(tops[i] - tops[0]), 1) << StartActions::title(StartActions::all[i]).toStdString();
    testkit::enter(*start->cards()[2]);
    // Taken without a step of the animation clock, so it shows what the hover changes at once.
    const QImage hovered = testkit::grab(*start);
    hovered.save(testkit::artefactPath("start-hover-" + suffix + ".png"));
    EXPECT_NE(hovered, resting) << "the hovered card looks as it did";
    // Back to rest before the drag, so that the next picture can differ from the resting one only
    // through the drop's own marking.
    testkit::leave(*start->cards()[2]);
    QMimeData files;
    // The file need not exist. Only the enter event is sent and no drop follows, so nothing is
    // opened.
    files.setUrls({QUrl::fromLocalFile("/x/walk.mp4")});
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(start.get(), &enter);
    EXPECT_TRUE(start->dropTargeted());
    const QImage targeted = testkit::grab(*start);
    targeted.save(testkit::artefactPath("start-drop-" + suffix + ".png"));
    EXPECT_NE(targeted, resting) << "a drop over the screen shows nothing";
  }
}

}  // namespace
}  // namespace zoetra
