// Tests of the document router: what is a project, where opened files go, failures noted and
// presented once, and the open panel's choices opened in order.
#include "App/Document/DocumentRouter.h"

#include <gtest/gtest.h>

#include "DocumentPackageKit.h"

namespace zoetra {
namespace {

using namespace zoetra::testing;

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

}  // namespace
}  // namespace zoetra
