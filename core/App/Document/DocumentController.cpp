// The document controller: the list of documents, opening packages and the unsaved review.
#include "App/Document/DocumentController.h"

#include <QFileInfo>
#include <QTimer>
#include <algorithm>

#include "App/Document/RecentDocuments.h"
#include "App/Document/ZoetraProjectDocument.h"

namespace zoetra {

namespace {

QString canonical(const QUrl& url) {
  const QFileInfo info(url.toLocalFile());
  const QString path = info.canonicalFilePath();
  return path.isEmpty() ? info.absoluteFilePath() : path;
}

}  // namespace

DocumentController& DocumentController::shared() {
  static DocumentController* controller = new DocumentController();
  return *controller;
}

DocumentController::DocumentController(QObject* parent) : QObject(parent) {}

DocumentController::~DocumentController() = default;

void DocumentController::addDocument(Document* document) {
  if (std::find(documents_.begin(), documents_.end(), document) != documents_.end()) return;
  document->controller_ = this;
  document->setParent(this);
  documents_.push_back(document);
  emit documentsChanged();
}

void DocumentController::removeDocument(Document* document) {
  const auto at = std::find(documents_.begin(), documents_.end(), document);
  if (at == documents_.end()) return;
  documents_.erase(at);
  emit documentsChanged();
}

Document* DocumentController::documentFor(const QUrl& url) const {
  const QString wanted = canonical(url);
  for (Document* document : documents_) {
    if (document->fileURL() && canonical(*document->fileURL()) == wanted) return document;
  }
  return nullptr;
}

void DocumentController::openDocument(const QUrl& url, OpenCompletion completion) {
  QTimer::singleShot(0, this, [this, url, completion = std::move(completion)] {
    if (Document* open = documentFor(url)) {
      open->showWindows();
      completion(open, true, nullptr);
      return;
    }
    Document* document = nullptr;
    try {
      document = makeDocument(url);
    } catch (...) {
      completion(nullptr, false, std::current_exception());
      return;
    }
    addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
    noteRecent(url);
    completion(document, false, nullptr);
  });
}

Document* DocumentController::makeUntitledDocument() {
  auto* document = new ZoetraProjectDocument(services ? services() : DocumentServices{});
  document->setUntitledNumber(++untitledCount_);
  return document;
}

Document* DocumentController::makeDocument(const QUrl& url) {
  auto* document = new ZoetraProjectDocument(services ? services() : DocumentServices{});
  try {
    document->readFrom(url);
  } catch (...) {
    delete document;
    throw;
  }
  document->setFileURL(url);
  return document;
}

void DocumentController::noteRecent(const QUrl& url) {
  if (recentNotes) {
    recentNotes(url);
  } else {
    RecentDocuments::noteShared(url);
  }
}

void DocumentController::reviewUnsavedDocuments(std::function<void(bool)> done) {
  std::vector<QPointer<Document>> documents(documents_.begin(), documents_.end());
  reviewFrom(0, std::move(documents), std::move(done));
}

void DocumentController::reviewFrom(std::size_t index, std::vector<QPointer<Document>> documents,
                                    std::function<void(bool)> done) {
  while (index < documents.size() && !documents[index]) ++index;
  if (index == documents.size()) {
    done(true);
    return;
  }
  Document* document = documents[index];
  document->canClose([this, index, documents, done](bool may) mutable {
    if (!may) {
      done(false);
      return;
    }
    reviewFrom(index + 1, std::move(documents), std::move(done));
  });
}

}  // namespace zoetra
