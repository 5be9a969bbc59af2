// DocumentController: the open documents of the process, opening packages, making untitled
// documents, the recent list and the review of unsaved documents.
#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "App/Document/RecoveryPackages.h"
#include "App/Document/UntitledDocuments.h"
#include "App/Model/Window/DocumentServices.h"

namespace zoetra {

class Document;

// Main thread only. Owns the documents added to it (each is its child) until they close.
class DocumentController : public QObject, public UntitledDocuments {
  Q_OBJECT

 public:
  enum class CloseChoice { save, discard, cancel };
  // Asks about an edited untitled document that is about to close; answers through `reply`, maybe
  // later. The presentation layer installs it.
  using ConfirmClose = std::function<void(Document& document, std::function<void(CloseChoice)> reply)>;
  // The document and whether it was open already, or the error.
  using OpenCompletion = std::function<void(Document* document, bool alreadyOpen, std::exception_ptr error)>;

  static DocumentController& shared();

  explicit DocumentController(QObject* parent = nullptr);
  ~DocumentController() override;

  std::vector<Document*> documents() const { return documents_; }
  void addDocument(Document* document);
  // Forgets the document without deleting it: closing deletes it.
  void removeDocument(Document* document);
  // The open document whose file is the same file as `url` (symbolic links and "." resolved).
  Document* documentFor(const QUrl& url) const;

  // On a later turn of the event loop: brings an open document forward, or reads the package at
  // `url` into a new document that is added and shown, then completes.
  void openDocument(const QUrl& url, OpenCompletion completion);
  Document* makeUntitledDocument() override;
  // A new document read from `url`, not yet added; throws what reading threw.
  virtual Document* makeDocument(const QUrl& url);

  // Adds a file to the desktop's recent documents (RecentDocuments::noteShared by default).
  void noteRecent(const QUrl& url);
  std::function<void(const QUrl&)> recentNotes;

  ConfirmClose confirmClose;
  // Where the documents' work goes when it has no package of its own or its package takes no more
  // writes. None: untitled documents are not autosaved, and a package's failed autosave stays a
  // failure.
  std::optional<RecoveryPackages> recoveryPlaces;
  // What each document's model is made with; empty fields take the process's own.
  std::function<DocumentServices()> services;

  // Asks every document whether it may close (titled edited ones save in place, untitled edited
  // ones are asked), one after another; `done(false)` at the first that may not. Closes nothing.
  // Documents opened or edited while a question waits are reviewed too: `done(true)` comes only
  // once every open document is unedited or was let go unsaved as it is.
  void reviewUnsavedDocuments(std::function<void(bool)> done);

 signals:
  void documentsChanged();

 private:
  // Documents the person let go unsaved, each with its change count at that answer.
  using LetGo = std::vector<std::pair<QPointer<Document>, int>>;
  void reviewNext(std::shared_ptr<LetGo> letGo, std::function<void(bool)> done);

  std::vector<Document*> documents_;
  int untitledCount_ = 0;
};

}  // namespace zoetra
