// Tests of the work kept in recovery packages and of media kept through copies: untitled projects
// autosaved into a package of their own, Delete while a write runs or the question shows, a copy
// that reads a deleted package's media, autosaves without a media file that cannot be read, and
// collected copies that stay the files the project recorded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "App/Document/RecoveryPackages.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "DocumentPackageKit.h"

namespace zoetra {
namespace {

using namespace zoetra::testing;
using CloseChoice = DocumentController::CloseChoice;

int colorsIn(const QString& package) {
  return nlohmann::json::parse(ProjectPackage::read(package).projectJSON.toStdString())["output"]["colors"];
}

void setColors(ZoetraProjectDocument& document, int colors) {
  document.model().apply({{"op", "output.set"}, {"colors", colors}}, QString("Colors"));
}

// A controller that autosaves untitled documents into a recovery place of the test's own.
struct RecoveryHarness : Harness {
  QString place = kit.folder.filePath("Recovery");
  RecoveryHarness() { usePlaces({place}); }

  void usePlaces(const QStringList& places) { controller.recoveryPlaces = RecoveryPackages(places); }

  std::exception_ptr autosave(Document& document) {
    std::exception_ptr result = std::make_exception_ptr(std::runtime_error("not completed"));
    bool done = false;
    document.autosave([&](std::exception_ptr error) {
      result = error;
      done = true;
    });
    waitUntil([&] { return done; });
    return result;
  }

  // An untitled document of an image, with its media collected and autosaved into its package.
  ZoetraProjectDocument* recoveredWithMedia(const QString& image) {
    ZoetraProjectDocument* document = imported(writeImage(kit.folder.filePath(image)));
    document->model().collectMedia();
    setColors(*document, 32);
    EXPECT_FALSE(autosave(*document));
    return document;
  }
};

// Runs each write job on a thread of its own that waits until the test lets it swap its package in.
struct HeldWrites {
  Document::WriteRunner saved = Document::sharedWriteRunner();
  std::vector<std::thread> threads;
  std::mutex lock;
  std::condition_variable changed;
  bool released = false;
  std::atomic<int> waiting = 0;

  HeldWrites() {
    Document::sharedWriteRunner() = [this](std::function<void()> job) {
      threads.emplace_back(std::move(job));
    };
  }
  ~HeldWrites() {
    release();
    for (std::thread& thread : threads) thread.join();
    Document::sharedWriteRunner() = saved;
  }
  void hold(ZoetraProjectDocument& document) {
    document.beforeSwap = [this](const QString&) {
      ++waiting;
      std::unique_lock hold(lock);
      changed.wait(hold, [this] { return released; });
    };
  }
  void release() {
    {
      std::lock_guard hold(lock);
      released = true;
    }
    changed.notify_all();
  }
};

TEST(RecoveryPackage, AnEditedUntitledProjectIsAutosavedIntoAPackageOfItsOwn) {
  RecoveryHarness h;
  ZoetraProjectDocument* document = h.imported(writeImage(h.kit.folder.filePath("walk.png")));
  ASSERT_TRUE(document->isEdited());
  // Just made from the file, it holds nothing the file cannot give again.
  ASSERT_FALSE(h.autosave(*document));
  EXPECT_EQ(entries(h.place), QStringList{});
  EXPECT_FALSE(document->isRecovered());

  setColors(*document, 33);

  ASSERT_FALSE(h.autosave(*document));
  const QString package = h.place + "/walk.zoetra";
  EXPECT_EQ(colorsIn(package), 33);
  EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(package));
  EXPECT_TRUE(RecoveryPackages::holds(QUrl::fromLocalFile(package)));
  EXPECT_TRUE(document->isRecovered()) << "not yet saved where the person chose";
  EXPECT_EQ(document->model().window()->title(), "*walk");

  // Later autosaves go to the same package; Save still asks where.
  setColors(*document, 34);
  ASSERT_FALSE(h.autosave(*document));
  EXPECT_EQ(colorsIn(package), 34);
  EXPECT_EQ(entries(h.place), (QStringList{".walk.zoetra.lock", "walk.zoetra", "walk.zoetra/project.json",
                                           "walk.zoetra/window-frame"}));
  // The work comes back where its window stands.
  ASSERT_NE(document->windowHost(), nullptr);
  EXPECT_EQ(ProjectPackage::read(package).windowFrame, document->windowHost()->window()->geometry());
  h.saveAnswer = QUrl::fromLocalFile(h.kit.folder.filePath("Walk kept.zoetra"));
  bool saved = false;
  document->saveDocument([&](std::exception_ptr error) {
    EXPECT_FALSE(error);
    saved = true;
  });
  waitUntil([&] { return saved; });
  EXPECT_EQ(h.saveRequests.size(), 1u);
  EXPECT_FALSE(QFileInfo::exists(package)) << "the work is where the person chose";
  EXPECT_FALSE(document->isRecovered());
  EXPECT_EQ(entries(h.saveAnswer->toLocalFile()), QStringList{"project.json"}) << "a person's package";
}

// Delete removes the package for good: no write brings it back, neither one under way when the
// person answers nor one the autosave timer would start while the question shows.
TEST(RecoveryPackage, DeleteLeavesNoPackageBehind) {
  struct Case {
    const char* name;
    bool writeUnderWay;
  };
  for (const Case& c :
       {Case{"a write under way", true}, Case{"the question shown past the autosave delay", false}}) {
    SCOPED_TRACE(c.name);
    RecoveryHarness h;
    HeldWrites writes;
    ZoetraProjectDocument* document = h.imported(writeImage(h.kit.folder.filePath("walk.png")));
    setColors(*document, 34);
    ASSERT_FALSE(h.autosave(*document));
    const QString package = h.place + "/walk.zoetra";
    ASSERT_TRUE(QFileInfo::exists(package + "/project.json"));

    std::function<void(CloseChoice)> reply;
    h.controller.confirmClose = [&](Document&, std::function<void(CloseChoice)> answer) { reply = answer; };
    std::optional<bool> may;
    document->canClose([&](bool answer) { may = answer; });
    ASSERT_TRUE(reply) << "a recovered project asks";
    setColors(*document, 35);
    if (c.writeUnderWay) {
      writes.hold(*document);
      document->autosave([](std::exception_ptr) {});
      waitUntil([&] { return writes.waiting == 1; });
    } else {
      QElapsedTimer shown;
      shown.start();
      waitUntil([&] { return shown.elapsed() > Document::autosaveDelayMs + 1000; });
      EXPECT_TRUE(document->isEdited()) << "no autosave while the question shows";
    }
    reply(CloseChoice::discard);
    writes.release();
    waitUntil([&] { return may.has_value() && !document->isWriting(); });
    EXPECT_EQ(may, true);
    EXPECT_FALSE(QFileInfo::exists(package));
    EXPECT_EQ(entries(h.place), QStringList{});
  }
}

TEST(RecoveryPackage, ACopyKeepsTheMediaOfAPackageDeletedUnderIt) {
  RecoveryHarness h;
  ZoetraProjectDocument* original = h.recoveredWithMedia("walk.png");
  const QString package = h.place + "/walk.zoetra";
  ASSERT_EQ(entries(package + "/media"), QStringList{"walk.png"});
  ASSERT_TRUE(QFile::remove(h.kit.folder.filePath("walk.png")));

  ZoetraProjectDocument* copy = original->duplicate(h.controller);
  h.controller.addDocument(copy);
  copy->makeWindowControllers();
  waitUntil([&] { return copy->model().phase().kind != Kind::loading; });
  ASSERT_EQ(copy->model().phase().kind, Kind::ready);

  h.controller.confirmClose = [](Document&, std::function<void(CloseChoice)> reply) {
    reply(CloseChoice::discard);
  };
  std::optional<bool> may;
  original->canClose([&](bool answer) { may = answer; });
  waitUntil([&] { return may.has_value(); });
  ASSERT_EQ(may, true);
  original->close();
  EXPECT_FALSE(QFileInfo::exists(package + "/project.json")) << "no later launch offers the deleted project";

  const QString kept = h.kit.folder.filePath("copy.zoetra");
  const std::exception_ptr error = h.save(*copy, SaveOperation::save, kept);
  ASSERT_FALSE(error) << messageOf(error);
  EXPECT_EQ(entries(kept + "/media"), QStringList{"walk.png"});
  EXPECT_EQ(entries(package), (QStringList{"media", "media/walk.png"}));
  copy->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(entries(h.place), QStringList{}) << "the media go with the last reader";
}

TEST(RecoveryPackage, AnAutosaveKeepsTheProjectWithoutAMediaFileThatCannotBeRead) {
  RecoveryHarness h;
  ZoetraProjectDocument* document = h.imported(writeImage(h.kit.folder.filePath("walk.png")));
  const QString second = writeImage(h.kit.folder.filePath("b/trip.png"), 30, 30);
  document->model().apply(
      {{"op", "asset.add"}, {"asset", MediaAsset::loadImage(QUrl::fromLocalFile(second)).engineAsset("a2")}});
  document->model().registerMedia(MediaAsset::loadImage(QUrl::fromLocalFile(second)), "a2");
  nextTurn();
  document->model().collectMedia();
  setColors(*document, 36);
  ASSERT_TRUE(QFile::remove(h.kit.folder.filePath("walk.png")));

  const std::exception_ptr error = h.autosave(*document);
  ASSERT_FALSE(error) << messageOf(error);
  const QString package = h.place + "/walk.zoetra";
  EXPECT_EQ(colorsIn(package), 36);
  EXPECT_EQ(entries(package + "/media"), QStringList{"trip.png"}) << "every file that could be read";
  document->close();

  // The recovered project opens and says what is missing.
  ZoetraProjectDocument* reopened = qobject_cast<ZoetraProjectDocument*>(h.open(package).document);
  ASSERT_NE(reopened, nullptr);
  waitUntil([&] { return reopened->model().phase().kind != Kind::loading; });
  EXPECT_EQ(reopened->model().phase().kind, Kind::ready);
  EXPECT_EQ(reopened->model().missingMedia().size(), 1u);
  ASSERT_TRUE(reopened->model().panelState().banner());
  EXPECT_NE(reopened->model().panelState().banner()->indexOf("1 media file is missing"), -1);
}

// A recovery place on a disk that fills up: the autosave goes to the next place, as the end of the
// process would send it, and the window says where and why; an untitled project's first autosave
// and a recovered project whose own package stops taking writes alike.
TEST(RecoveryPackage, AnAutosaveAFullDiskRefusesGoesToTheNextPlaceAndTheWindowSaysSo) {
  RecoveryHarness h;
  const QString fallback = h.kit.folder.filePath("Fallback");
  h.usePlaces({h.place, fallback});
  ZoetraProjectDocument* document = h.imported(writeImage(h.kit.folder.filePath("walk.png")));
  bool full = true;
  // A full disk fails a write after its folder was made.
  document->beforeSwap = [&, refusing = h.place + "/"](const QString& temporary) {
    if (full && temporary.startsWith(refusing))
      throw std::system_error(ENOSPC, std::generic_category(), "full");
  };
  const auto expectBanner = [&](const QString& package) {
    const WindowPanels& panels = document->model().panels();
    ASSERT_TRUE(panels.banner());
    EXPECT_EQ(panels.bannerTitle(), "Your work is kept in another folder");
    EXPECT_NE(panels.banner()->indexOf("The disk of " + h.place + " is full"), -1)
        << panels.banner()->toStdString();
    EXPECT_NE(panels.banner()->indexOf(package), -1) << panels.banner()->toStdString();
  };

  setColors(*document, 40);
  ASSERT_FALSE(h.autosave(*document)) << "the work is kept, so the autosave did not fail";
  const QString moved = fallback + "/walk.zoetra";
  EXPECT_EQ(colorsIn(moved), 40);
  EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(moved));
  EXPECT_EQ(entries(h.place), QStringList{}) << "nothing half made is left where the write failed";
  expectBanner(moved);

  // Back in the first place, whose disk then fills up.
  full = false;
  document->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  document = h.imported(writeImage(h.kit.folder.filePath("trip.png")));
  setColors(*document, 41);
  ASSERT_FALSE(h.autosave(*document));
  const QString own = h.place + "/trip.zoetra";
  ASSERT_EQ(colorsIn(own), 41);
  full = true;
  document->beforeSwap = [&, refusing = h.place + "/"](const QString& temporary) {
    if (full && temporary.startsWith(refusing))
      throw std::system_error(ENOSPC, std::generic_category(), "full");
  };
  setColors(*document, 42);
  ASSERT_FALSE(h.autosave(*document));
  EXPECT_EQ(colorsIn(fallback + "/trip.zoetra"), 42);
  EXPECT_FALSE(QFileInfo::exists(own)) << "the older work is not offered beside the newer";
  expectBanner(fallback + "/trip.zoetra");

  // No place takes it: the autosave fails, and says it plainly.
  h.usePlaces({h.place});
  document->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  document = h.imported(writeImage(h.kit.folder.filePath("lost.png")));
  document->beforeSwap = [&, refusing = h.place + "/"](const QString& temporary) {
    if (temporary.startsWith(refusing)) throw std::system_error(ENOSPC, std::generic_category(), "full");
  };
  setColors(*document, 43);
  EXPECT_TRUE(h.autosave(*document));
  EXPECT_FALSE(document->isRecovered());
  ASSERT_TRUE(document->model().panels().banner());
  EXPECT_EQ(document->model().panels().bannerTitle(), "Your changes couldn't be saved");
  EXPECT_NE(document->model().panels().banner()->indexOf("its changes are gone when this session ends"), -1)
      << "the work lives in this process alone: " << document->model().panels().banner()->toStdString();
}

TEST(RecoveryPackage, CollectedCopiesStayTheFilesTheProjectRecorded) {
  Harness h;
  const QString original = writeImage(h.kit.folder.filePath("a/walk.png"));
  // A file made long before it is collected: its copy's time would differ by more than a second.
  const utimbuf old{1'600'000'000, 1'600'000'000};
  ASSERT_EQ(::utime(QFile::encodeName(original).constData(), &old), 0);
  ZoetraProjectDocument* document = h.imported(original);
  document->model().collectMedia();
  const QString package = h.kit.folder.filePath("walk.zoetra");
  ASSERT_FALSE(h.save(*document, SaveOperation::save, package));
  document->close();
  ASSERT_TRUE(QFile::remove(original));

  // A copy of the package as cp makes it: every file new, with a time of its own.
  const QString copied = h.kit.folder.filePath("copied.zoetra");
  ASSERT_TRUE(QDir().mkpath(copied + "/media"));
  for (const QString& name : entries(package)) {
    if (!QFileInfo(package + "/" + name).isFile()) continue;
    ASSERT_TRUE(QFile::copy(package + "/" + name, copied + "/" + name));
    ASSERT_EQ(::utime(QFile::encodeName(copied + "/" + name).constData(), nullptr), 0);
  }
  struct Case {
    const char* name;
    QString package;
  };
  for (const Case& c : {Case{"the saved package", package}, Case{"a copy of it", copied}}) {
    SCOPED_TRACE(c.name);
    auto* reopened = qobject_cast<ZoetraProjectDocument*>(h.open(c.package).document);
    ASSERT_NE(reopened, nullptr);
    waitUntil([&] { return reopened->model().phase().kind != Kind::loading; });
    EXPECT_EQ(reopened->model().phase().kind, Kind::ready) << reopened->model().phase().text.toStdString();
    EXPECT_TRUE(reopened->model().missingMedia().empty());
    reopened->close();
  }
}

}  // namespace
}  // namespace zoetra
