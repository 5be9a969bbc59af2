// Tests of the document router: what is a project, where opened files go, failures noted and
// presented once, and the open panel's choices opened in order.
#include "App/Document/DocumentRouter.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <chrono>

#include "App/Document/ErrorPresenter.h"
#include "DocumentPackageKit.h"
#include "Support/FixtureMovies.h"

namespace zoetra {
namespace {

using namespace zoetra::testing;

// Waits for `done`; false after `seconds`, which only a hang reaches.
template <class Predicate>
bool waitAtMost(int seconds, Predicate done) {
  QDeadlineTimer deadline(std::chrono::seconds{seconds});
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
  }
  return true;
}

struct RouterHarness : Harness {
  DocumentRouter router;
  std::vector<std::string> presented;
  std::vector<OpenPanelRequest> panelRequests;
  std::vector<QUrl> panelAnswer;

  RouterHarness() {
    router.controller = &controller;
    router.registry = &kit.registry;
    router.sink = &kit.sink;
    presentErrorHandler() = [this](const std::exception_ptr& error) {
      presented.push_back(messageOf(error));
    };
    sharedOpenPanel() = [this](const OpenPanelRequest& request) {
      panelRequests.push_back(request);
      return panelAnswer;
    };
  }
  ~RouterHarness() {
    presentErrorHandler() = nullptr;
    sharedOpenPanel() = nullptr;
  }

  std::vector<ZoetraProjectDocument*> projectDocuments() const {
    std::vector<ZoetraProjectDocument*> found;
    for (Document* document : controller.documents())
      found.push_back(qobject_cast<ZoetraProjectDocument*>(document));
    return found;
  }

  void settleAll() {
    waitUntil([&] {
      for (DocumentWindowModel* model : kit.registry.all()) {
        if (model->phase().kind == Kind::loading) return false;
      }
      return true;
    });
  }

  std::vector<std::string> failureAreas() const {
    std::vector<std::string> areas;
    for (const auto& failure : kit.sink.failures()) areas.push_back(failure.operation.toStdString());
    return areas;
  }
};

TEST(DocumentRouter, TellsProjectsFromMedia) {
  QTemporaryDir folder;
  QDir(folder.path()).mkpath("trip.zoetra");
  EXPECT_TRUE(DocumentRouter::isProject(QUrl::fromLocalFile(folder.filePath("trip.zoetra"))));
  EXPECT_FALSE(DocumentRouter::isProject(QUrl::fromLocalFile(folder.filePath("clip.mov"))));
  EXPECT_TRUE(DocumentRouter::isProjectByExtension(QUrl::fromLocalFile("/x/trip.zoetra")));
  EXPECT_FALSE(DocumentRouter::isProjectByExtension(QUrl::fromLocalFile("/x/trip.ZOETRA")));
  EXPECT_FALSE(DocumentRouter::isProjectByExtension(QUrl::fromLocalFile("/x/trip.zoetra.mov")));
  EXPECT_FALSE(DocumentRouter::isProjectByType(QUrl::fromLocalFile("/x/clip.mp4")));
}

TEST(DocumentRouter, PanelFilesFillTheEmptyWindowThenNewDocuments) {
  RouterHarness h;
  auto empty = h.kit.model();
  h.panelAnswer = {QUrl::fromLocalFile(writeImage(h.kit.folder.filePath("one.png"))),
                   QUrl::fromLocalFile(writeImage(h.kit.folder.filePath("two.png"))),
                   QUrl::fromLocalFile(writeImage(h.kit.folder.filePath("three.png")))};
  h.router.runOpenPanel();
  ASSERT_EQ(h.panelRequests.size(), 1u);
  EXPECT_TRUE(h.panelRequests[0].multiple);
  std::vector<QString> types;
  for (const ContentType& type : h.panelRequests[0].types) types.push_back(type.name());
  EXPECT_EQ(types, (std::vector<QString>{"zoetra-project", "movie", "mpeg4-movie", "quicktime-movie"}));

  h.settleAll();
  EXPECT_EQ(empty->phase().kind, Kind::ready);
  EXPECT_EQ(empty->title(), "one.png");
  const std::vector<ZoetraProjectDocument*> made = h.projectDocuments();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->displayName(), "two");
  EXPECT_EQ(made[1]->displayName(), "three");
  EXPECT_FALSE(made[0]->fileURL());

  // Every window holds a project now: the next file gets a new document too.
  h.router.open(QUrl::fromLocalFile(h.kit.folder.filePath("one.png")));
  h.settleAll();
  EXPECT_EQ(h.projectDocuments().size(), 3u);
  EXPECT_TRUE(h.presented.empty());

  // An empty window that has closed stays until a later turn: a file opened meanwhile gets a
  // document of its own rather than going with it.
  auto closing = h.kit.model();
  closing->windowClosed();
  h.router.open(QUrl::fromLocalFile(h.kit.folder.filePath("two.png")));
  h.settleAll();
  EXPECT_EQ(closing->phase().kind, Kind::empty);
  EXPECT_EQ(h.projectDocuments().size(), 4u);
}

TEST(DocumentRouter, APackageOpensOnceAndFailuresAreNotedAndPresentedOnce) {
  RouterHarness h;
  ZoetraProjectDocument* source = h.imported(writeImage(h.kit.folder.filePath("still.png")));
  const QString package = h.kit.folder.filePath("trip.zoetra");
  ASSERT_FALSE(h.save(*source, SaveOperation::save, package));
  source->close();
  QCoreApplication::processEvents();

  h.router.open(QUrl::fromLocalFile(package));
  h.router.open(QUrl::fromLocalFile(package));
  waitUntil([&] { return h.controller.documents().size() == 1; });
  QCoreApplication::processEvents();
  EXPECT_EQ(h.controller.documents().size(), 1u);

  // A corrupt package: one note, one presentation, no document.
  writeFile(h.kit.folder.filePath("corrupt.zoetra/media/x.png"), "x");
  h.router.open(QUrl::fromLocalFile(h.kit.folder.filePath("corrupt.zoetra")));
  waitUntil([&] { return !h.presented.empty(); });
  QCoreApplication::processEvents();
  EXPECT_EQ(h.presented,
            std::vector<std::string>{
                "The file “corrupt.zoetra” couldn't be opened because it isn't in the correct format."});
  EXPECT_EQ(h.failureAreas(), std::vector<std::string>{"project.open"});
  EXPECT_EQ(h.controller.documents().size(), 1u);
}

TEST(DocumentRouter, RefusedUntitledDocumentsAndCancelledPanels) {
  struct Refusing : DocumentController {
    Document* makeUntitledDocument() override {
      throw std::system_error(make_error_code(FileError::writeFailed), "no untitled documents");
    }
  };
  RouterHarness h;
  Refusing refusing;
  h.router.controller = &refusing;
  h.router.open(QUrl::fromLocalFile(writeImage(h.kit.folder.filePath("still.png"))));
  EXPECT_EQ(h.failureAreas(), std::vector<std::string>{"media.open"});
  EXPECT_EQ(h.presented.size(), 1u);
  EXPECT_TRUE(refusing.documents().empty());

  // A cancelled panel opens nothing and notes nothing.
  h.router.controller = &h.controller;
  h.panelAnswer = {};
  h.router.runOpenPanel();
  EXPECT_EQ(h.panelRequests.size(), 1u);
  EXPECT_TRUE(h.controller.documents().empty());
  EXPECT_EQ(h.failureAreas().size(), 1u);
  EXPECT_EQ(h.presented.size(), 1u);
}

// Each file a person might pick that cannot become a project: the window made for it stays and
// shows the failure, in the reader's own sentence or, for any other error, naming the file with
// what is wrong; nothing else is presented.
TEST(DocumentRouter, AFileThatCannotOpenFailsInItsOwnWindow) {
  RouterHarness h;
  const QDir folder(h.kit.folder.path());
  writeFile(folder.filePath("empty.mp4"), {});
  writeFile(folder.filePath("notes.gif"), "shopping: milk, eggs\n");
  QFile movie(
      QString::fromStdString(fixtureMovie({.width = 64, .height = 36, .fps = 10, .frames = 20}).string()));
  ASSERT_TRUE(movie.open(QIODevice::ReadOnly));
  writeFile(folder.filePath("cut.mp4"), movie.read(movie.size() / 3));
  ASSERT_TRUE(folder.mkpath("Holiday clips"));
  writeImage(folder.filePath("wide.png"), 17000, 200);
  const QString unreadable = "Zoetra can't read this file. It may be damaged or in an unsupported format.";
  struct Case {
    QString path;
    QString said;
  };
  for (const Case& c :
       {Case{folder.filePath("empty.mp4"), unreadable}, Case{folder.filePath("notes.gif"), unreadable},
        Case{folder.filePath("cut.mp4"), unreadable}, Case{folder.filePath("gone.png"), unreadable},
        Case{folder.filePath("gone.mp4"),
             "Zoetra couldn't open “gone.mp4”. It isn't there: it may have been moved, renamed or deleted."},
        Case{folder.filePath("Holiday clips") + "/",
             "Zoetra couldn't open “Holiday clips”. It is a folder, not a picture or movie."},
        Case{folder.filePath("wide.png"),
             "Zoetra couldn't open “wide.png”. This image is too large for Zoetra to open. Zoetra opens "
             "images of up to 16,384 × 16,384 pixels."}}) {
    SCOPED_TRACE(c.path.toStdString());
    h.router.open(QUrl::fromLocalFile(c.path));
    std::vector<ZoetraProjectDocument*> made = h.projectDocuments();
    ASSERT_EQ(made.size(), 1u) << "a window of its own";
    ASSERT_TRUE(waitAtMost(120, [&] { return made[0]->model().phase().kind != Kind::loading; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(h.projectDocuments(), made) << "the window stays";
    EXPECT_EQ(made[0]->model().phase().kind, Kind::failed);
    EXPECT_EQ(made[0]->model().phase().text.toStdString(), c.said.toStdString());
    EXPECT_TRUE(h.presented.empty());
    EXPECT_EQ(h.failureAreas().back(), "media.open");
    made[0]->close();
  }

  // A window the person already had shows the failure in its place.
  auto empty = h.kit.model();
  h.router.open(QUrl::fromLocalFile(folder.filePath("notes.gif")));
  h.settleAll();
  EXPECT_EQ(empty->phase().kind, Kind::failed);
  EXPECT_EQ(empty->phase().text, unreadable);
  EXPECT_TRUE(empty->isReplaceable());
  EXPECT_TRUE(h.presented.empty());
}

}  // namespace
}  // namespace zoetra
