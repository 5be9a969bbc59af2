// The export overlay and the welcome view on a document model: each button notes its command and
// acts, the messages stack in their order, the slides only with full motion, and the welcome
// screen's open, record and survey hooks and its lit drop zone.
#include "Views/ExportOverlay.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMimeData>
#include <QTest>

#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Stickers/StickerNotice.h"
#include "App/Model/Window/DocumentWindowSlices.h"
#include "Base/FilePanels.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Theme/ZoetraThemeID.h"
#include "Document/DocumentSliceKit.h"
#include "DocumentWindowKit.h"
#include "Export/ExportOptions.h"
#include "Integration/ZoetraEventSink.h"
#include "Integration/ZoetraIntegration.h"
#include "Media/MediaAsset.h"
#include "Support/WidgetKit.h"
#include "Views/Canvas/CanvasArea.h"
#include "Views/ExportResultCard/ExportResultCard.h"
#include "Views/WelcomeView.h"

namespace zoetra {
namespace {

using testing::commandNotes;
using testing::waitFor;

// A ready model with an overlay as large as a canvas area's, inset as the window places it.
struct OverlayFixture {
  // Declared before the overlay, which takes references into this model: members are built in
  // order and destroyed in reverse, so the model outlives the overlay.
  testing::ReadyWindow document;
  ExportOverlay overlay{*document.model, document.model->panels(), document.model->stickerNotice(),
                        document.model->exportJobs(), document.model->exportOperations()};

  OverlayFixture() {
    // Both sinks are emptied after the window is built, so the exact lists compared with
    // `commandNotes()` hold only what the test itself does.
    ZoetraEventSink::shared().clearDelivered();
    document.kit.sink.clearDelivered();
    overlay.resize(900, 500);
    overlay.show();
    // An EXPECT and not an ASSERT, since GoogleTest's ASSERT macros return from the function and
    // cannot be used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&overlay));
  }
  DocumentWindowSlices& model() { return *document.model; }
  // Lets a discarded message go.
  static void settle() {
    // Qt holds back a `deleteLater` when `processEvents` is called outside a running event loop,
    // so the deletions are sent by name first. Without this a dismissed message would still be
    // found among the overlay's children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
};

// Also covers how the overlay shares the mouse with the canvas beneath it. With no message it lets
// all presses through; with one it takes presses only within its mask, which follows the messages.
TEST(ExportOverlay, DismissingTheEditBannerNotesItAndClearsIt) {
  OverlayFixture f;
  EXPECT_TRUE(f.overlay.rows().empty());
  EXPECT_TRUE(f.overlay.testAttribute(Qt::WA_TransparentForMouseEvents)) << "an empty overlay takes no press";
  f.model().panels().showBanner(QStringLiteral("That clip is locked."));
  GBanner* banner = f.overlay.editBanner();
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->title(), "That change wasn't applied");
  EXPECT_EQ(banner->message(), "That clip is locked.");
  EXPECT_LE(banner->width(), ExportOverlay::bannerMaxWidth);
  // `QRect::bottom()` is the last row inside the rectangle, so a banner flush with the edge of the
  // 500 high overlay ends at 499.
  EXPECT_EQ(banner->geometry().bottom(), f.overlay.height() - 1) << "at the bottom";
  EXPECT_FALSE(f.overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(f.overlay.mask().contains(banner->geometry().center()));
  // A point in the far corner must be outside the mask. An overlay that merely looked empty there
  // would still swallow the press.
  EXPECT_FALSE(f.overlay.mask().contains(QPoint(5, 5))) << "presses above the banner reach the canvas";
  QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
  EXPECT_EQ(commandNotes(), std::vector<std::string>{"banner.dismiss button"});
  EXPECT_EQ(f.model().panels().banner(), std::nullopt);
  // The accessor gives null at once, while the overlay's return to letting presses through is
  // checked only after `settle`.
  EXPECT_EQ(f.overlay.editBanner(), nullptr);
  f.settle();
  EXPECT_TRUE(f.overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Runs the button twice because the picker stays open after the first round. The second click must
// still clear the toast, but must not count as another opening.
TEST(ExportOverlay, ShowStickersClearsTheToastAndOpensThePickerOnce) {
  OverlayFixture f;
  // Counts over all events since the fixture was made, so the expected value stays at 1 in both
  // rounds.
  const auto openings = [&] {
    int count = 0;
    for (const std::string& line : f.document.kit.events())
      if (line == "panel.opened panel=stickers via=toolbar") ++count;
    return count;
  };
  for (int round = 0; round < 2; ++round) {
    testing::setStickerNotice(f.model(), QStringLiteral("2 stickers added."));
    GToast* toast = f.overlay.stickerToast();
    ASSERT_NE(toast, nullptr);
    ASSERT_EQ(toast->actions().size(), 2);
    // The actions keep a fixed order: "Show Stickers" at 0, the dismiss icon at 1. They are
    // different classes, so a swapped order makes the cast give null.
    auto* show = qobject_cast<GButton*>(toast->actions()[0]);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->title(), "Show Stickers");
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(f.model().stickerNotice().notice(), std::nullopt);
    EXPECT_EQ(f.overlay.stickerToast(), nullptr);
    EXPECT_TRUE(f.model().panels().stickerPickerVisible());
    EXPECT_EQ(openings(), 1) << "already open the second time: no second opening";
    f.settle();
  }
  testing::setStickerNotice(f.model(), QStringLiteral("Already in the library."));
  auto* dismiss = qobject_cast<GIconButton*>(f.overlay.stickerToast()->actions()[1]);
  ASSERT_NE(dismiss, nullptr);
  EXPECT_EQ(dismiss->label(), "Dismiss");
  QTest::mouseClick(dismiss, Qt::LeftButton);
  EXPECT_EQ(f.model().stickerNotice().notice(), std::nullopt);
  // The command is noted for each press, so "toastshow" is there twice although the picker opened
  // once.
  EXPECT_EQ(commandNotes(),
            (std::vector<std::string>{"stickers.toastshow button", "stickers.toastshow button",
                                      "stickers.toastdismiss button"}));
}

TEST(ExportOverlay, TheFailureRetriesThroughTheSavePanelAndDismissesToIdle) {
  OverlayFixture f;
  int panels = 0;
  // Stands in for the system's save dialog. Returning no URL is the same as the user cancelling,
  // so the retry never reaches an export.
  sharedSavePanel() = [&](const SavePanelRequest& request) -> std::optional<QUrl> {
    ++panels;
    EXPECT_EQ(request.extension, "gif");
    return std::nullopt;
  };
  testing::exportsOf(f.model()).setExportState(
      DocumentExportState::failed(QStringLiteral("The disk is full.")));
  GBanner* failure = f.overlay.failureBanner();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->title(), "The GIF couldn't be created");
  ASSERT_NE(failure->actionButton(), nullptr);
  QTest::mouseClick(failure->actionButton(), Qt::LeftButton);
  EXPECT_EQ(panels, 1);
  // Pressing the same banner's dismiss button relies on the cancelled retry having left the
  // failure on show.
  QTest::mouseClick(failure->dismissButton(), Qt::LeftButton);
  EXPECT_EQ(f.model().exportJobs().exportState(), DocumentExportState::idle());
  EXPECT_EQ(f.overlay.failureBanner(), nullptr);
  EXPECT_EQ(commandNotes(),
            (std::vector<std::string>{"export.retry button", "export.dismissfailure button"}));
  // The hook is shared by the whole process and the lambda refers to locals of this test, so it
  // must not stay in place once they are gone.
  sharedSavePanel() = nullptr;
}

// Lets real export calls fail, one format after another, instead of setting the failed state by
// hand. That way the title depends on the format the export was started with.
TEST(ExportOverlay, AFailedExportsTitleNamesTheFormatItWasWriting) {
  testing::DocumentKit kit;
  DocumentServices services = kit.services();
  // Throws a message that names the format it was given, so the banner's text shows which format
  // reached the exporter as well as the title does.
  const auto refuse = [](ExportFormat format) -> ExportReceipt {
    throw std::runtime_error("This computer can't write " + title(format).toStdString() + ".");
  };
  const auto byFormat = [refuse](const ExportParameters& parameters) { return refuse(parameters.format); };
  // GIF, movie and image exporters are all replaced, so whichever one a format is sent to, it
  // fails without writing anything. The estimate throws too and does no rendering either.
  services.exporters.gif = byFormat;
  services.exporters.movie = byFormat;
  services.exporters.images = byFormat;
  services.exporters.estimate = [](const QByteArray&, const FrameRenderer::Sources&, double,
                                   std::stop_token) -> DocumentExporters::Estimate {
    throw std::runtime_error("no estimate");
  };
  // The services are moved into the window here, so the replacements have to be in place before
  // this line.
  const std::unique_ptr<DocumentWindowSlices> made = testing::makeWindow(std::move(services));
  DocumentWindowSlices& model = *made;
  Document document;
  testing::open(model, testing::adjustmentProject(1), &document);
  MediaAsset clip;
  clip.url = QUrl::fromLocalFile(QStringLiteral("/films/clip.mov"));
  testing::setMedia(model, {{QStringLiteral("a1"), clip}});
  ExportOverlay overlay(model, model.panels(), model.stickerNotice(), model.exportJobs(),
                        model.exportOperations());
  overlay.resize(900, 500);
  overlay.show();

  const std::pair<ExportFormat, QString> cases[] = {
      {ExportFormat::hevcAlpha, "The MOV (HEVC with transparency) couldn't be created"},
      {ExportFormat::mp4, "The MP4 (H.264) couldn't be created"},
      {ExportFormat::pngSequence, "The PNG Sequence couldn't be created"},
      {ExportFormat::gif, "The GIF couldn't be created"},
  };
  // One window and one overlay serve all the formats, so a title left over from the previous round
  // would be caught as well.
  for (const auto& [format, expected] : cases) {
    ExportOptions options;
    options.format = format;
    // A true result only says that the export was started. The failure arrives later, hence the
    // wait that follows.
    ASSERT_TRUE(
        model.exportOperations().exportTo({.destination = QUrl::fromLocalFile(QStringLiteral("/nowhere/out")),
                                           .options = options,
                                           .trigger = QStringLiteral("sheet")}));
    ASSERT_TRUE(
        waitFor([&] { return model.exportJobs().exportState().kind == DocumentExportState::Kind::failed; }));
    GBanner* failure = overlay.failureBanner();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->title(), expected);
    EXPECT_EQ(failure->message(), "This computer can't write " + title(format) + ".");
    if (format == ExportFormat::hevcAlpha)
      testkit::grab(overlay).save(testkit::artefactPath("export-failure-hevc-alpha.png"));
    // Clears the failure before the next format. Left standing, it could satisfy the next round's
    // wait before that round's own export had failed.
    QTest::mouseClick(failure->dismissButton(), Qt::LeftButton);
    OverlayFixture::settle();
  }
}

// The messages are raised as failure, banner, toast but must be shown as banner, toast, outcome:
// the order is fixed by kind and not by arrival.
TEST(ExportOverlay, MessagesStackBannerToastOutcomeAndRunningShowsNoRow) {
  OverlayFixture f;
  // A running export is the one state besides idle that gives no row, so the overlay stays empty.
  testing::exportsOf(f.model()).setExportState(DocumentExportState::running());
  EXPECT_TRUE(f.overlay.rows().empty()) << "the progress lives in the action bar";
  testing::exportsOf(f.model()).setExportState(
      DocumentExportState::failed(QStringLiteral("The disk is full.")));
  f.model().panels().showBanner(QStringLiteral("That clip is locked."));
  testing::setStickerNotice(f.model(), QStringLiteral("2 stickers added."));
  const std::vector<QWidget*> rows = f.overlay.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], f.overlay.editBanner());
  EXPECT_EQ(rows[1], f.overlay.stickerToast());
  EXPECT_EQ(rows[2], f.overlay.failureBanner());
  // `bottom()` is inclusive, so the next free row is one further down: a row ending at 399 with a
  // spacing of 8 would put the next one's top at 408.
  EXPECT_EQ(rows[0]->geometry().bottom() + 1 + ExportOverlay::spacing, rows[1]->geometry().top());
  EXPECT_EQ(rows[1]->geometry().bottom() + 1 + ExportOverlay::spacing, rows[2]->geometry().top());
  // Off by one is allowed, since a row and an overlay of different parity cannot share an exact
  // centre pixel.
  for (QWidget* row : rows) EXPECT_NEAR(row->geometry().center().x(), f.overlay.width() / 2, 1);

  // A finished export replaces the failure with the result card, still at the bottom.
  ExportReceipt receipt;
  receipt.bytes = 1234;
  // The export states share a single place in the stack: setting the finished state removes the
  // failure banner, and going back to running removes the card.
  testing::exportsOf(f.model()).setExportState(
      DocumentExportState::finished(QUrl::fromLocalFile("/tmp/none.gif"), receipt));
  ASSERT_NE(f.overlay.resultCard(), nullptr);
  EXPECT_EQ(f.overlay.failureBanner(), nullptr);
  EXPECT_EQ(f.overlay.rows().back(), f.overlay.resultCard());
  testing::exportsOf(f.model()).setExportState(DocumentExportState::running());
  EXPECT_EQ(f.overlay.resultCard(), nullptr);
}

// The first half runs with reduced motion, where showing and hiding take effect at once. The
// second half switches full motion on and moves the animation clock by hand.
TEST(ExportOverlay, TheToastAndTheOutcomeSlideOnlyWithFullMotion) {
  OverlayFixture f;
  testing::setStickerNotice(f.model(), QStringLiteral("2 stickers added."));
  testing::exportsOf(f.model()).setExportState(DocumentExportState::failed(QStringLiteral("No.")));
  EXPECT_FALSE(f.overlay.animating()) << "reduce motion: in place at once";
  f.model().panels().dismissStickerNotice();
  testing::exportsOf(f.model()).setExportState(DocumentExportState::idle());
  EXPECT_FALSE(f.overlay.animating());
  // The overlay has dropped the toast already; this lets the widget itself be deleted, so that the
  // search for children finds none.
  f.settle();
  EXPECT_TRUE(f.overlay.findChildren<GToast*>().isEmpty()) << "gone at once";

  testkit::FullMotion motion;
  // Animation time now moves only with `step`, so the states at the start and at the end of a
  // slide can be checked without waiting or racing a real clock.
  testkit::SteppingAnimationDriver clock;
  testing::setStickerNotice(f.model(), QStringLiteral("2 stickers added."));
  EXPECT_TRUE(f.overlay.animating());
  GToast* toast = f.overlay.stickerToast();
  // Resting, the toast's top would be the overlay's height less its own, as it sits flush with the
  // bottom. A larger y at the start means it comes up from below.
  EXPECT_GT(toast->y(), f.overlay.height() - toast->height()) << "starts below its place";
  // The step is meant to be longer than the slide, so that a single one finishes it.
  clock.step(3000);
  EXPECT_FALSE(f.overlay.animating());
  EXPECT_EQ(toast->geometry().bottom(), f.overlay.height() - 1) << "settled in place";
  // The banner has no slide of its own.
  f.model().panels().showBanner(QStringLiteral("That clip is locked."));
  EXPECT_FALSE(f.overlay.animating());
  // Dismissing starts the slide out, and the toast's widget lives on until that has ended. Hence
  // the order below: step the clock first, then let the deletion go through.
  f.model().panels().dismissStickerNotice();
  EXPECT_TRUE(f.overlay.animating()) << "sliding out";
  clock.step(3000);
  f.settle();
  EXPECT_FALSE(f.overlay.animating());
  EXPECT_TRUE(f.overlay.findChildren<GToast*>().isEmpty());
}

// Replaces the two hooks behind the welcome screen's buttons with recorders, so each press can be
// checked both for what it asked for and for the command it noted.
TEST(WelcomeView, OpenVideoAndTheRecordButtonsNoteAndAct) {
  std::vector<OpenPanelRequest> panels;
  sharedOpenPanel() = [&](const OpenPanelRequest& request) {
    panels.push_back(request);
    // An empty list means that nothing was chosen, so the press ends with the request and no
    // project is opened.
    return std::vector<QUrl>{};
  };
  std::vector<WelcomeRecording> asked;
  welcomeRecorder() = [&](WelcomeRecording source) { asked.push_back(source); };
  ZoetraEventSink::shared().clearDelivered();
  WelcomeView welcome(false);
  welcome.resize(900, 600);
  welcome.show();
  EXPECT_EQ(welcome.surveyCard(), nullptr);
  QTest::mouseClick(&welcome.dropZone().button(), Qt::LeftButton);
  EXPECT_EQ(panels.size(), 1u);
  QTest::mouseClick(&welcome.recordScreenButton(), Qt::LeftButton);
  QTest::mouseClick(&welcome.recordCameraButton(), Qt::LeftButton);
  // Compares order as well as content: the screen button asks for an area recording and the camera
  // button for the camera.
  EXPECT_EQ(asked, (std::vector<WelcomeRecording>{WelcomeRecording::area, WelcomeRecording::camera}));
  EXPECT_EQ(commandNotes(),
            (std::vector<std::string>{"welcome.openvideo button", "welcome.recordscreen button",
                                      "welcome.recordcamera button"}));
  // The column is centred: the zone over the buttons.
  EXPECT_NEAR(welcome.dropZone().geometry().center().x(), 450, 1);
  EXPECT_LT(welcome.dropZone().geometry().bottom(), welcome.recordScreenButton().y());
  // Both hooks are process-wide and refer to this test's vectors, so they are taken out before the
  // vectors go.
  sharedOpenPanel() = nullptr;
  welcomeRecorder() = {};
}

TEST(WelcomeView, ASurveyHookShowsItsViewAtMost520Wide) {
  // Set before the view is made, because the welcome screen asks the hook for its card. With no
  // hook set there is no card, as the test above shows.
  ZoetraIntegration::surveyCard() = [] {
    // Its text alone asks for more than 520 points.
    return new QLabel(QStringLiteral("How is it going? ").repeated(12));
  };
  WelcomeView welcome(false);
  welcome.resize(900, 700);
  welcome.show();
  // Resets the hook before the first assertion, so that even an early return leaves no survey card
  // for the tests that follow. The card already made stays with the view.
  ZoetraIntegration::resetToDefaults();
  ASSERT_NE(welcome.surveyCard(), nullptr);
  EXPECT_TRUE(welcome.surveyCard()->isVisible());
  // The label asks for more than the limit, so a width equal to the limit shows that the cap was
  // applied and not that the text happened to be narrow.
  EXPECT_EQ(welcome.surveyCard()->width(), WelcomeView::surveyMaxWidth);
  EXPECT_GT(welcome.surveyCard()->y(), welcome.recordScreenButton().geometry().bottom());
}

TEST(WelcomeView, TheDropZoneLightsWhileTheWindowHoldsAnAcceptedDrag) {
  // With no project opened yet, the window's phase screen is the welcome view; the cast below
  // gives null for another screen.
  testing::DocumentWindowKit window(DocumentWindowRegions::shared());
  window.show();
  auto* welcome = qobject_cast<WelcomeView*>(window.view->phaseScreen());
  ASSERT_NE(welcome, nullptr);
  EXPECT_FALSE(welcome->dropZone().highlighted());
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QStringLiteral("/films/a.mov"))});
  // The drag is sent to the window and not to the zone, since the whole window accepts the drop
  // and the zone only reflects it. The event keeps a plain pointer to `files`, which has to
  // outlive it.
  QDragEnterEvent enter(QPoint(640, 400), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.view.get(), &enter);
  EXPECT_TRUE(welcome->dropZone().highlighted());
  QDragLeaveEvent leave;
  QApplication::sendEvent(window.view.get(), &leave);
  EXPECT_FALSE(welcome->dropZone().highlighted());
}

}  // namespace
}  // namespace zoetra

namespace zoetra {
namespace {

// In both themes: the welcome screen's drop zone whole, and lit by a drag over the window; a
// solid-colour project shows its colour on the canvas, plain and in the GIF look; the three
// messages at once stack inside the canvas area, each drawn whole.
TEST(CanvasPictures, CanvasMessagesAndWelcome) {
  ExportReceipt receipt;
  receipt.bytes = 1'234'567;
  for (const bool dark : {false, true}) {
    // Opened before the window is made and closed after it is gone, so the window lives wholly
    // within one theme.
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
    testing::DocumentWindowKit window(DocumentWindowRegions::shared());
    window.show();
    // Handles the pending events first, so that the picture shows the state just set, then saves
    // it under a name ending in the theme and returns it for the pixel checks.
    const auto picture = [&](const char* name) {
      QCoreApplication::processEvents();
      const QImage image = testkit::grab(*window.view);
      image.save(testkit::artefactPath(QString::fromLatin1(name) + suffix));
      return image;
    };
    auto* welcome = qobject_cast<WelcomeView*>(window.view->phaseScreen());
    ASSERT_NE(welcome, nullptr);
    // Kept as the unlit reference: the lit picture is compared with it at the same point, so no
    // colour of the theme has to be written here.
    const QImage plain = picture("canvas-welcome");
    GDropZone& zone = welcome->dropZone();
    EXPECT_TRUE(window.view->rect().contains(testkit::areaIn(zone, *window.view)));
    EXPECT_TRUE(testkit::drawnWhole(*welcome));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/films/a.mov"))});
    QDragEnterEvent enter(QPoint(640, 400), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.view.get(), &enter);
    const QImage lit = picture("canvas-welcome-lit");
    // Inside the zone's edge, clear of its icon and text: the fill changes with the light.
    const QPoint inZone = testkit::areaIn(zone, *window.view).topLeft() + QPoint(12, zone.height() / 2);
    EXPECT_FALSE(testkit::sameColour(lit.pixelColor(inZone), plain.pixelColor(inZone)));
    // Ends the drag before a project is opened, so that its highlight is not carried into the
    // pictures that follow.
    QDragLeaveEvent leave;
    QApplication::sendEvent(window.view.get(), &leave);

    testing::open(*window.model, testing::adjustmentProject(5), &window.document);
    window.model->setCanvasSize(480, 270, QStringLiteral("Resize"));
    const QColor blue(40, 140, 220);
    // The same size as the canvas and all one colour, so scaling cannot change the pixel read at
    // its centre.
    QImage solid(480, 270, QImage::Format_RGB32);
    solid.fill(blue);
    testing::setEvidenceCanvas(*window.model, solid);
    testing::exportsOf(*window.model).setEstimate(DocumentEstimateState::ready(1'234'567));
    // Looks the canvas area up at each call and maps its centre to the window's coordinates, which
    // are those of the grabbed picture. With no area it gives (-1, -1), which lies outside any
    // picture and so fails the `contains` check instead of reading through a null pointer.
    const auto canvasCentre = [&] {
      auto* area = window.view->findChild<CanvasArea*>();
      return area ? area->mapTo(window.view.get(), area->canvasRect().center().toPoint()) : QPoint(-1, -1);
    };
    const QImage onCanvas = picture("canvas-solid");
    ASSERT_TRUE(onCanvas.rect().contains(canvasCentre()));
    EXPECT_TRUE(testkit::sameColour(onCanvas.pixelColor(canvasCentre()), blue));
    window.model->exportOperations().setGIFPreview(true);
    testing::exportsOf(*window.model).setEstimate(DocumentEstimateState::computing());
    // A picture of one colour needs no more than one palette entry, so the GIF look has no reason
    // to shift or dither it.
    EXPECT_TRUE(testkit::sameColour(picture("canvas-gif").pixelColor(canvasCentre()), blue))
        << "a colour a GIF holds exactly stays as it is";

    window.model->panels().showBanner(QStringLiteral("That clip is locked."));
    testing::setStickerNotice(*window.model, QStringLiteral("2 stickers added to your library."));
    testing::exportsOf(*window.model)
        .setExportState(DocumentExportState::failed(QStringLiteral("The disk is full.")));
    // The picture is taken before the rows are measured, and taking it handles pending events, so
    // the layout has come to rest by then.
    picture("canvas-messages");
    auto* area = window.view->findChild<CanvasArea*>();
    auto* overlay = window.view->findChild<ExportOverlay*>();
    ASSERT_NE(area, nullptr);
    ASSERT_NE(overlay, nullptr);
    const std::vector<QWidget*> rows = overlay->rows();
    ASSERT_EQ(rows.size(), 3u);
    // The area and the rows have different parents, so all rectangles are mapped to the window
    // before they are compared.
    const QRect canvasArea = testkit::areaIn(*area, *window.view);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const QRect row = testkit::areaIn(*rows[i], *window.view);
      EXPECT_TRUE(canvasArea.contains(row)) << i;
      if (i > 0) {
        // Strictly greater, because `bottom()` still belongs to the row above; equal values would
        // mean an overlap of one pixel.
        EXPECT_GT(row.top(), testkit::areaIn(*rows[i - 1], *window.view).bottom()) << i;
      }
      EXPECT_TRUE(testkit::drawnWhole(*rows[i])) << i;
    }
  }
}

}  // namespace
}  // namespace zoetra
