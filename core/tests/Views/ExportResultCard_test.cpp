// The result card of a finished export: its texts, its buttons and Escape through a recording
// workspace and the document's own sink, what it says when the desktop cannot take the file, and
// its pictures. Files are written at test time.
#include "Views/ExportResultCard/ExportResultCard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Base/Workspace.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GTooltip.h"
#include "Document/DocumentSliceKit.h"
#include "Export/ExportClipboard.h"
#include "Media/ImageFixtures.h"
#include "Support/WidgetKit.h"
#include "Views/ExportResultCard/ExportPreviewImage.h"
#include "Views/ExportResultCard/ExportPreviewTile.h"
#include "Views/Inspector/InspectorText.h"

namespace zoetra {
namespace {

// Drives the result card with clicks, key presses and a drag, and checks what comes out at each
// end: the card's texts, the document's export state and note, the delivered events and the
// requests made to the desktop. Finished puts a document into the finished state and builds the
// card on it, while ExportedFiles supplies real files to show. An action travels from the card to
// the document, whose note then comes back to the card's note line. Tests that click reveal or
// open need a RecordingWorkspace alive at that moment, since it replaces process-wide actions.
ExportReceipt receipt(std::int64_t width, std::int64_t height, std::int64_t frames, std::uint64_t bytes) {
  ExportReceipt made;
  made.width = width;
  made.height = height;
  made.frames = frames;
  made.bytes = bytes;
  return made;
}

// Records what the card asks of the desktop while it lives; a desktop that does not `handle` files
// has no file manager or application to take them.
struct RecordingWorkspace {
  std::vector<QUrl> revealed, opened;
  // Copied by the member initialiser, before the constructor body overwrites the shared actions.
  Workspace::Actions saved = Workspace::shared();
  explicit RecordingWorkspace(bool handles = true) {
    // Builds one action per list: record(revealed) returns a callback that appends to revealed.
    // The callbacks hold references to this object's vectors, so the object must stay where it was
    // built while they are installed.
    const auto record = [handles](std::vector<QUrl>& into) {
      return [&into, handles](const QUrl& url, const Workspace::Failed& failed) {
        into.push_back(url);
        // Failure is reported within the call itself, so a test can read the card's note right
        // after the click.
        if (!handles && failed) failed();
      };
    };
    Workspace::shared() = {record(revealed), record(opened)};
  }
  // Without this the shared actions would go on pointing at vectors that no longer exist.
  ~RecordingWorkspace() { Workspace::shared() = saved; }
};

// A document whose last export finished with `url`, and the card for it on a plain backdrop.
struct Finished {
  // The order of the members matters, as they are destroyed in reverse: the backdrop goes first
  // and takes the card with it, then the model the card refers to, and the kit that made the model
  // last.
  testing::DocumentKit kit;
  std::unique_ptr<DocumentWindowSlices> model = kit.window();
  QWidget backdrop;
  ExportResultCard* card;

  Finished(const QUrl& url, const ExportReceipt& made) {
    testing::exportsOf(*model).setExportState(DocumentExportState::finished(url, made));
    backdrop.resize(540, 260);
    card = new ExportResultCard(model->exportJobs(), model->exportOperations(), url, made, &backdrop);
    card->move(40, 30);
    backdrop.move(600, 400);  // away from the pointer
    backdrop.show();
    // Drops whatever the setup delivered, so that the tests can compare the complete list of
    // events with their own actions.
    kit.sink.clearDelivered();
  }
};

struct ExportedFiles {
  QTemporaryDir folder;
  QUrl gif(const QString& name) {
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testing::gifBytes({10, 20, 30}, false, 16, 9));
    return QUrl::fromLocalFile(file.fileName());
  }
  QUrl frames(const QString& name) {
    QDir(folder.path()).mkpath(name);
    // The two frames differ in colour, blue first and red second, so the saved pictures reveal
    // which one the card shows.
    for (const auto& [file, colour] :
         {std::pair{"frame-0001.png", "#3A7BD5"}, std::pair{"frame-0002.png", "#D53A3A"}}) {
      QImage image(160, 90, QImage::Format_RGB32);
      image.fill(QColor(colour));
      QFile out(QDir(folder.filePath(name)).filePath(file));
      EXPECT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(testing::pngBytes(image));
    }
    return QUrl::fromLocalFile(folder.filePath(name));
  }
};

TEST(ExportResultCard, TitlesAndFactsByKindOfFile) {
  ExportedFiles files;
  const QUrl folder = files.frames("clip frames");
  struct Case {
    QUrl url;
    const char* title;
    const char* format;
  };
  // The paths under /e need not exist, as the extension decides. Its case is ignored for the title
  // but kept in the format, as "GIF" shows. A folder is recognised on disk or, when nothing is
  // there yet, by the trailing slash.
  const Case cases[] = {
      {QUrl::fromLocalFile("/e/clip.gif"), "GIF created", "gif"},
      {QUrl::fromLocalFile("/e/clip.GIF"), "GIF created", "GIF"},
      {QUrl::fromLocalFile("/e/clip.mp4"), "MP4 created", "mp4"},
      {QUrl::fromLocalFile("/e/clip.mov"), "Movie created", "mov"},
      {QUrl::fromLocalFile("/e/clip.png"), "Animated PNG created", "png"},
      {QUrl::fromLocalFile("/e/clip.webp"), "WebP created", "webp"},
      {QUrl::fromLocalFile("/e/x.dat"), "Exported", "dat"},
      {folder, "PNG sequence exported", "folder"},
      {QUrl::fromLocalFile("/e/not yet there/"), "PNG sequence exported", "folder"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExportResultCard::title(c.url), c.title) << c.url.toString().toStdString();
    EXPECT_EQ(ExportResultCard::format(c.url), c.format) << c.url.toString().toStdString();
  }

  struct Facts {
    ExportReceipt receipt;
    const char* text;
  };
  // Sizes use decimal units: 1,200,000 bytes read 1.2 MB, where units of 1024 would give about
  // 1.1. The other rows cover the singular "1 frame" and an empty export, which reads "Zero KB".
  const Facts facts[] = {
      {receipt(480, 270, 24, 1'200'000), "1.2 MB · 24 frames · 480×270"},
      {receipt(64, 64, 1, 999), "999 bytes · 1 frame · 64×64"},
      {receipt(1920, 1080, 0, 0), "Zero KB · 0 frames · 1920×1080"},
  };
  for (const Facts& f : facts) EXPECT_EQ(ExportResultCard::facts(f.receipt), f.text);
}

TEST(ExportResultCard, ShowsTheFileAndFollowsTheDocumentsNote) {
  ExportedFiles files;
  const QUrl gif = files.gif("party.gif");
  Finished shown(gif, receipt(1920, 1080, 3, 4096));
  ExportResultCard& card = *shown.card;
  EXPECT_EQ(card.width(), ExportResultCard::cardWidth);
  EXPECT_EQ(card.accessibleName(), "GIF created: party.gif");
  EXPECT_EQ(card.fileNameLine().text(), "party.gif");
  ASSERT_NE(GTooltip::of(card.fileNameLine()), nullptr);
  EXPECT_EQ(GTooltip::of(card.fileNameLine())->text(), gif.toLocalFile());
  EXPECT_EQ(card.tile().tileRect().size(), QSizeF(132, 74.25));
  ASSERT_NE(card.copyButton(), nullptr);

  // The hint stands in whenever the document has no note; clearing the note further down brings it
  // back.
  EXPECT_EQ(card.noteLine().text(), "Drag the preview into any app to share it.");
  testing::exportsOf(*shown.model)
      .setExportNote(QStringLiteral("Fitted under 5 MB with 128 colours, 12 fps and a width of 400 "
                                    "pixels after trying lossy compression first, then fewer colours."));
  EXPECT_EQ(card.noteLine().text().left(9), "Fitted un");
  // lines() gives the text as wrapped at a width. This note needs more than two lines at the
  // card's width, so the second one ends in an ellipsis, U+2026.
  const QStringList lines = card.noteLine().lines(card.noteLine().width());
  ASSERT_EQ(lines.size(), 2) << "at most two lines";
  EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
  EXPECT_GE(card.noteLine().height(), card.noteLine().heightForWidth(card.noteLine().width()))
      << "the card makes room for both lines";
  EXPECT_EQ(card.width(), ExportResultCard::cardWidth);
  testing::exportsOf(*shown.model).setExportNote(std::nullopt);
  EXPECT_EQ(card.noteLine().text(), "Drag the preview into any app to share it.");

  ASSERT_NE(card.shadow(), nullptr);
  // The shadow is a sibling of the card, not its child: Qt clips a child widget to its parent, so
  // a child could not reach beyond the card's edges.
  EXPECT_EQ(card.shadow()->parentWidget(), &shown.backdrop);
  EXPECT_TRUE(card.shadow()->geometry().contains(card.geometry()));
}

TEST(ExportResultCard, ButtonsNoteTheirActionThenAct) {
  ExportedFiles files;
  const QUrl gif = files.gif("party.gif");
  // Installed before the card exists and, being declared first, removed only after the card is
  // gone.
  RecordingWorkspace workspace;
  Finished shown(gif, receipt(320, 180, 3, 4096));
  ExportResultCard& card = *shown.card;

  QTest::mouseClick(card.copyButton(), Qt::LeftButton);
  const QMimeData* held = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->urls(), QList<QUrl>{gif});
  EXPECT_TRUE(held->hasFormat(ExportClipboard::gifType));
  // The note is checked in the document and then on the card, which covers both halves of the way
  // back.
  EXPECT_EQ(shown.model->exportJobs().exportNote(), "Copied to the clipboard.");
  EXPECT_EQ(card.noteLine().text(), "Copied to the clipboard.");

  QTest::mouseClick(&card.revealButton(), Qt::LeftButton);
  QTest::mouseClick(&card.openButton(), Qt::LeftButton);
  EXPECT_EQ(workspace.revealed, std::vector<QUrl>{gif});
  EXPECT_EQ(workspace.opened, std::vector<QUrl>{gif});

  // Stands in for a real drag, which would need a drop target. The starter owns the data it is
  // given and so has to delete it.
  card.tile().setDragStarter([](QWidget&, QMimeData* data) { delete data; });
  QTest::mousePress(&card.tile(), Qt::LeftButton, {}, QPoint(20, 40));
  // A move of 50 pixels with the left button held, sent directly because the drag starts on the
  // move, not on the press or the release.
  QMouseEvent move(QEvent::MouseMove, QPointF(70, 40), card.tile().mapToGlobal(QPointF(70, 40)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&card.tile(), &move);
  QTest::mouseRelease(&card.tile(), Qt::LeftButton, {}, QPoint(70, 40));

  QTest::mouseClick(&card.dismissButton(), Qt::LeftButton);
  // Dismissing clears the finished export in the document itself, not just the widget.
  EXPECT_EQ(shown.model->exportJobs().exportState(), DocumentExportState::idle());
  // One event per action in the order performed; press, move and release together count as a
  // single drag.
  EXPECT_EQ(shown.kit.events(), (std::vector<std::string>{
                                    "export.result_action action=copy format=gif",
                                    "export.result_action action=reveal format=gif",
                                    "export.result_action action=open format=gif",
                                    "export.result_action action=drag format=gif",
                                    "export.result_action action=dismiss format=gif",
                                }));
}

TEST(ExportResultCard, EscapeDismissesTheCardWhereverTheFocusIsInItsWindow) {
  ExportedFiles files;
  const QUrl gif = files.gif("party.gif");
  Finished shown(gif, receipt(320, 180, 3, 4096));
  // Being a sibling of the card, the field would pass an unhandled key up to the backdrop and
  // never to the card, so the card has to catch Escape for the whole window.
  auto* field = new QLineEdit(&shown.backdrop);  // a control of the window beside the card
  field->show();
  shown.backdrop.activateWindow();
  // Keyboard focus and window shortcuts work only in an active window, so the key press has to
  // wait for this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.backdrop));
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(shown.model->exportJobs().exportState(), DocumentExportState::idle());
  EXPECT_EQ(shown.kit.events(), std::vector<std::string>{"export.result_action action=dismiss format=gif"});
}

TEST(ExportResultCard, ADesktopThatCannotShowOrOpenTheFileSaysSoOnTheCard) {
  ExportedFiles files;
  const QUrl gif = files.gif("party.gif");
  RecordingWorkspace workspace(false);
  Finished shown(gif, receipt(320, 180, 3, 4096));
  ExportResultCard& card = *shown.card;
  QTest::mouseClick(&card.revealButton(), Qt::LeftButton);
  EXPECT_EQ(card.noteLine().text(), "No file manager on this computer could show the file.");
  QTest::mouseClick(&card.openButton(), Qt::LeftButton);
  // The second failure replaces the first message; the notes do not pile up.
  EXPECT_EQ(card.noteLine().text(), "No application on this computer is set to open this file.");
  EXPECT_EQ(shown.model->exportJobs().exportNote(),
            "No application on this computer is set to open this file.");
  testkit::grab(shown.backdrop).save(testkit::artefactPath("export-card-no-application.png"));
  // The request did reach the desktop once; the message comes from its refusal, not from the card
  // holding back.
  EXPECT_EQ(workspace.opened, std::vector<QUrl>{gif});
}

TEST(ExportResultCard, APngSequenceHasNoCopyAndNotesFolder) {
  ExportedFiles files;
  const QUrl folder = files.frames("clip frames");
  RecordingWorkspace workspace;
  Finished shown(folder, receipt(160, 90, 2, 20'000));
  ExportResultCard& card = *shown.card;
  // A sequence is a folder rather than one file, and the card then builds no copy button at all,
  // so callers must expect null here.
  EXPECT_EQ(card.copyButton(), nullptr);
  EXPECT_EQ(card.accessibleName(), "PNG sequence exported: clip frames");
  QTest::mouseClick(&card.revealButton(), Qt::LeftButton);
  EXPECT_EQ(workspace.revealed, std::vector<QUrl>{folder});
  EXPECT_EQ(shown.kit.events(), std::vector<std::string>{"export.result_action action=reveal format=folder"});
}

TEST(ExportResultCard, Pictures) {
  ExportedFiles files;
  struct Shot {
    QUrl url;
    ExportReceipt made;
    const char* name;
  };
  const Shot shots[] = {{files.gif("party.gif"), receipt(1920, 1080, 3, 1'234'567), "export-card-gif"},
                        {files.frames("clip frames"), receipt(160, 90, 2, 20'000), "export-card-frames"}};
  for (const Shot& shot : shots) {
    Finished shown(shot.url, shot.made);
    // Polls the current frame instead of spying on a signal: the card makes its tile itself, so
    // the load is already under way by the time the test could attach a spy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.card->tile().image().currentFrame().isNull(); }, 20000));
    for (bool dark : {false, true}) {
      testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
      const QImage picture = testkit::grab(shown.backdrop);
      picture.save(
          testkit::artefactPath(QString::fromLatin1(shot.name) + (dark ? "-dark.png" : "-light.png")));
      // The card starts at (40, 30) on the backdrop, so (5, 5) is outside it, while a point 30
      // pixels in from its right edge and 60 down lies on its surface.
      const QPoint inside = shown.card->geometry().topRight() + QPoint(-30, 60);
      EXPECT_FALSE(testkit::sameColour(picture.pixelColor(inside), picture.pixelColor(5, 5)))
          << "the card stands out from what lies under it";
    }
  }
}

}  // namespace
}  // namespace zoetra
