// Test kit for project documents: a document controller whose documents use a DocumentKit's
// services, a save panel that answers what the test says, and package helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <chrono>

#include "App/Document/DocumentController.h"
#include "App/Document/ProjectPackage.h"
#include "App/Document/ZoetraProjectDocument.h"
#include "Base/FilePanels.h"
#include "Base/PlatformError.h"
#include "DocumentTestKit.h"

namespace zoetra::testing {

using Kind = DocumentPhase::Kind;
using SaveOperation = Document::SaveOperation;

// Runs the event loop until `done` holds; a failure when it does not within a bound that only
// catches a hang.
template <class Predicate>
inline void waitUntil(Predicate done) {
  const QDeadlineTimer deadline(std::chrono::minutes(5));
  while (!done()) {
    if (deadline.hasExpired()) {
      ADD_FAILURE() << "waited 5 minutes in vain";
      return;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
  }
}

inline QString writeImage(const QString& path, int width = 40, int height = 30) {
  QDir().mkpath(QFileInfo(path).path());
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(20, 120, 200));
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Every entry under `folder`, relative, sorted: what a package holds.
inline QStringList entries(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) found << QDir(folder).relativeFilePath(it.next());
  found.sort();
  return found;
}

inline ino_t inode(const QString& path) {
  struct stat info {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
  return info.st_ino;
}

// A controller whose documents are made with the kit's services, and the outcome of its opens.
struct Harness {
  DocumentKit kit;
  DocumentController controller;
  std::vector<SavePanelRequest> saveRequests;
  std::optional<QUrl> saveAnswer;

  Harness() {
    controller.services = [this] { return kit.services(); };
    controller.recentNotes = [this](const QUrl& url) { kit.recent.push_back(url); };
    sharedSavePanel() = [this](const SavePanelRequest& request) {
      saveRequests.push_back(request);
      return saveAnswer;
    };
  }
  ~Harness() {
    sharedSavePanel() = nullptr;
    for (Document* document : controller.documents()) delete document;
  }

  struct Opened {
    Document* document = nullptr;
    bool alreadyOpen = false;
    std::exception_ptr error;
    bool done = false;
  };
  Opened open(const QString& path) {
    Opened opened;
    controller.openDocument(QUrl::fromLocalFile(path),
                            [&](Document* document, bool already, std::exception_ptr error) {
                              opened = {document, already, error, true};
                            });
    EXPECT_FALSE(opened.done);  // always on a later turn
    waitUntil([&] { return opened.done; });
    return opened;
  }

  // An untitled document made from an image, ready.
  ZoetraProjectDocument* imported(const QString& path) {
    ZoetraProjectDocument* document = ZoetraProjectDocument::importing(QUrl::fromLocalFile(path), controller);
    controller.addDocument(document);
    document->makeWindowControllers();
    waitUntil([&] { return document->model().phase().kind != Kind::loading; });
    EXPECT_EQ(document->model().phase().kind, Kind::ready) << document->model().phase().text.toStdString();
    return document;
  }

  // Saves and waits for the write to end on the writer thread.
  std::exception_ptr save(Document& document, SaveOperation operation, const QString& path) {
    std::exception_ptr result = std::make_exception_ptr(std::runtime_error("not completed"));
    bool done = false;
    document.save(QUrl::fromLocalFile(path), operation, [&](std::exception_ptr error) {
      result = error;
      done = true;
    });
    waitUntil([&] { return done; });
    return result;
  }

  std::vector<std::string> events() const { return kit.events(); }
};

inline PlatformError platformOf(const std::exception_ptr& error) { return PlatformError::of(error); }

inline std::string messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace zoetra::testing
