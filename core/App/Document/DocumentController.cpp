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
  // A document edited before it joined (a Duplicate) autosaves where this controller keeps work.
  document->scheduleAutosave();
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
  reviewNext(std::make_shared<LetGo>(), std::move(done));
}

// The list is looked at afresh after every answer: a question leaves the event loop running, so a
// launch may hand over a file or the person may edit another window meanwhile.
void DocumentController::reviewNext(std::shared_ptr<LetGo> letGo, std::function<void(bool)> done) {
  const auto settled = [&letGo](Document* document) {
    // A recovered document is work not yet where the person chose, edited or not.
    if (!document->isEdited() && !document->isRecovered() && !document->isWriting()) return true;
    return std::any_of(letGo->begin(), letGo->end(), [document](const auto& entry) {
      return entry.first == document && entry.second == document->changeCount();
    });
  };
  const auto next = std::find_if_not(documents_.begin(), documents_.end(), settled);
  if (next == documents_.end()) {
    done(true);
    return;
  }
  QPointer<Document> document(*next);
  const int asked = document->changeCount();
  document->canClose([this, letGo, document, asked, done = std::move(done)](bool may) mutable {
    if (!may) {
      done(false);
      return;
    }
    // Still edited with nothing changed since the question: the person chose to let it go. A
    // change since (an edit during the question or during its save) is reviewed again.
    if (document && document->isEdited() && document->changeCount() == asked)
      letGo->emplace_back(document, asked);
    reviewNext(std::move(letGo), std::move(done));
  });
}

}  // namespace zoetra
