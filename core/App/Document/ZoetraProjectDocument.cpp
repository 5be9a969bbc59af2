// The project document: reading and writing its package, its window and its events.
#include "App/Document/ZoetraProjectDocument.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QUndoStack>

#include "App/Document/ProjectPackage.h"
#include "App/Document/RecentDocuments.h"
#include "App/Document/RecoveryPackages.h"
#include "App/Document/UntitledDocuments.h"
#include "App/Document/WindowRegistry.h"
#include "App/Document/WorkKeptAtExit.h"
#include "App/Model/Exports/ExportOperations.h"
#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/FileError.h"
#include "Base/LaunchWindowHooks.h"
#include "Base/PlatformError.h"
#include "Base/WindowTitle.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

class PlainWindowHost : public DocumentWindowHost {
 public:
  PlainWindowHost() {
    window_.resize(ZoetraProjectDocument::contentSize);
    window_.setMinimumSize(ZoetraProjectDocument::minimumContentSize);
  }
  QWindow* window() const override { return const_cast<QWindow*>(&window_); }
  void show() override {
    window_.show();
    window_.raise();
    window_.requestActivate();
  }
  void close() override { window_.close(); }

 private:
  QWindow window_;
};

QString via(Document::SaveOperation operation) {
  switch (operation) {
    case Document::SaveOperation::saveAs:
      return QStringLiteral("save_as");
    case Document::SaveOperation::saveTo:
      return QStringLiteral("save_to");
    default:
      return QStringLiteral("save");
  }
}

}  // namespace

DocumentWindowFactory& sharedDocumentWindowFactory() {
  static DocumentWindowFactory factory;
  return factory;
}

ZoetraProjectDocument::ZoetraProjectDocument(DocumentServices services, QObject* parent)
    : Document(parent), sink_(services.sink != nullptr ? services.sink : &ZoetraEventSink::shared()) {
  if (services.registry == nullptr) services.registry = &WindowRegistry::shared();
  if (!services.noteRecent) services.noteRecent = RecentDocuments::noteShared;
  model_ = std::make_unique<DocumentWindowModel>(std::move(services));
  model_->setDocument(this);
  // The untitled name follows the media the model loads.
  connect(&model_->mediaFiles(), &MediaFiles::mediaChanged, this, &Document::displayNameChanged);
  connect(&undoStack(), &QUndoStack::indexChanged, this, [this] {
    ++undoMoves_;
    differsFromSaved_ = true;
  });
  // Every edit and every save: should the process be ended while its main thread is stuck, the
  // work is written as it stood.
  connect(model_.get(), &DocumentWindowModel::snapshotChanged, this, &ZoetraProjectDocument::keepForExit);
  connect(this, &Document::changeCountChanged, this, &ZoetraProjectDocument::keepForExit);
  connect(this, &Document::displayNameChanged, this, &ZoetraProjectDocument::keepForExit);
}

ZoetraProjectDocument::~ZoetraProjectDocument() {
  if (mediaPackage_) RecoveryPackages::doneReadingMedia(*mediaPackage_);
  // The base class empties the stack after this part has gone, and nothing is kept for the end of
  // the process from a document going away.
  disconnect(&undoStack(), nullptr, this, nullptr);
  disconnect(model_.get(), nullptr, this, nullptr);
  disconnect(this, &Document::changeCountChanged, this, nullptr);
  disconnect(this, &Document::displayNameChanged, this, nullptr);
  WorkKeptAtExit::forget(this);
}

ZoetraProjectDocument* ZoetraProjectDocument::importing(const QUrl& url, UntitledDocuments& documents) {
  Document* made = documents.makeUntitledDocument();
  auto* document = qobject_cast<ZoetraProjectDocument*>(made);
  if (document == nullptr) {
    delete made;
    throw std::system_error(make_error_code(FileError::writeFailed), "No project document could be made");
  }
  document->pendingMovie_ = url;
  return document;
}

ZoetraProjectDocument* ZoetraProjectDocument::duplicate(UntitledDocuments& documents) const {
  Document* made = documents.makeUntitledDocument();
  auto* copy = qobject_cast<ZoetraProjectDocument*>(made);
  if (copy == nullptr) {
    delete made;
    throw std::system_error(make_error_code(FileError::writeFailed), "No project document could be made");
  }
  copy->pendingProject_ = model_->projectJSONForSaving();
  copy->setDisplayName(displayName() + QStringLiteral(" copy"));
  // Its original may be deleted before the copy is ever changed: the copy is the work then.
  copy->holdWorkFromStart();
  copy->model_->collectedMedia() = model_->collectedMedia();
  if (const std::optional<QUrl> package = fileURL() ? fileURL() : mediaPackage_) {
    copy->mediaPackage_ = package;
    // Deleting this document's recovery package must leave the copy its media.
    RecoveryPackages::readMedia(*package);
    // The copy's first save takes them from the package as a save of the package itself does.
    copy->mediaNames_ = mediaNames_;
  }
  return copy;
}

QString ZoetraProjectDocument::displayName() const {
  if (!fileURL() && !hasSetDisplayName()) {
    if (const std::optional<MediaAsset> main = model_->asset()) {
      return QFileInfo(main->url.toLocalFile()).completeBaseName();
    }
  }
  return Document::displayName();
}

void ZoetraProjectDocument::readFrom(const QUrl& url) {
  ProjectPackage::Contents contents = ProjectPackage::read(url.toLocalFile());
  mediaNames_ = std::move(contents.mediaNames);
  savedProject_ = std::move(contents.savedJSON);
  differsFromSaved_ = contents.projectJSON != *savedProject_;
  // Only work kept in a recovery package has a package of the person's it was kept from.
  if (contents.keptFrom && RecoveryPackages::holds(url)) setKeptFrom(QUrl::fromLocalFile(*contents.keptFrom));
  if (RecoveryPackages::holds(url)) recoveredFrame_ = contents.windowFrame;
  if (hasWindowControllers()) {
    model_->load(contents.projectJSON, fileURL());
  } else {
    pendingProject_ = std::move(contents.projectJSON);
  }
}

void ZoetraProjectDocument::revertToSaved() {
  if (!fileURL() || !savedProject_) return;
  model_->load(*savedProject_, fileURL());
  clearUndoSteps();
  differsFromSaved_ = false;
  QPointer<ZoetraProjectDocument> self(this);
  save(*fileURL(), SaveOperation::autosaveInPlace, [self](const std::exception_ptr& error) {
    if (error && self) self->updateChangeCount(Change::done);
  });
}

ProjectPackage::WriteRequest ZoetraProjectDocument::writeRequest(const QUrl& url,
                                                                 SaveOperation operation) const {
  ProjectPackage::WriteRequest request;
  request.target = url.toLocalFile();
  request.projectJSON = model_->projectJSONForSaving();
  if (const std::optional<QUrl> package = fileURL() ? fileURL() : mediaPackage_)
    request.source = package->toLocalFile();
  request.packageMedia = mediaNames_;
  request.collected = model_->collectedMedia();
  // An autosave is often the only copy of the work (an untitled project's, the one written as the
  // process ends): one media file gone must not cost the project.
  request.withoutUnreadableMedia = operation == SaveOperation::autosaveInPlace;
  request.beforeSwap = beforeSwap;
  // Written with the work wherever its autosave takes it but into the person's package itself.
  if (operation == SaveOperation::autosaveInPlace && keptFrom() && *keptFrom() != url)
    request.keptFrom = keptFrom()->toLocalFile();
  // Work kept for a later launch comes back where its window stands now. Only a recovery package
  // keeps it (the work kept as the process ends goes to one unless it has a package of its own): a
  // person's package holds their project alone.
  const QUrl target = url.isEmpty() ? fileURL().value_or(QUrl()) : url;
  if (operation == SaveOperation::autosaveInPlace && (target.isEmpty() || RecoveryPackages::holds(target)) &&
      host_ && host_->window())
    request.windowFrame = host_->window()->geometry();
  // What the person saves is what Revert to Saved goes back to; autosaves are not theirs. The
  // package keeps it too, so that it outlives this process. A copy saved elsewhere starts from
  // itself.
  request.savedJSON =
      operation == SaveOperation::autosaveInPlace ? savedProject_ : std::optional(request.projectJSON);
  return request;
}

void ZoetraProjectDocument::keepForExit() {
  if (!isEdited() || !model_->project() || (!fileURL() && !holdsUntitledWork())) {
    WorkKeptAtExit::forget(this);
    return;
  }
  WorkKeptAtExit::Work work;
  work.name = displayName();
  if (fileURL()) {
    work.package = fileURL()->toLocalFile();
    work.replacedByRecovery = isRecovered() && RecoveryPackages::holds(*fileURL());
  }
  try {
    work.request = writeRequest(fileURL().value_or(QUrl()), SaveOperation::autosaveInPlace);
  } catch (...) {
    // Nothing can be saved now; what was kept before is the best there is.
    return;
  }
  WorkKeptAtExit::keep(this, std::move(work));
}

Document::WriteJob ZoetraProjectDocument::prepareWrite(const QUrl& url, SaveOperation operation) {
  ProjectPackage::WriteRequest request = writeRequest(url, operation);
  QPointer<ZoetraProjectDocument> self(this);
  std::optional<QByteArray> saved;
  if (operation != SaveOperation::autosaveInPlace) saved = request.projectJSON;
  if (operation == SaveOperation::saveTo) saved.reset();
  return [request = std::move(request), keep = operation != SaveOperation::saveTo, saved = std::move(saved),
          self, moves = undoMoves_]() -> std::function<void()> {
    std::set<QString> written = ProjectPackage::write(request);
    if (!keep) return {};
    // The package now holds the collected files: later saves link them instead of copying again.
    return [self, written = std::move(written), saved, moves]() mutable {
      if (!self) return;
      self->mediaNames_ = std::move(written);
      if (!saved) return;
      self->savedProject_ = std::move(saved);
      // Edits made while it was written are not in the saved project.
      self->differsFromSaved_ = self->undoMoves_ != moves;
    };
  };
}

void ZoetraProjectDocument::makeWindowControllers() {
  if (hasWindowControllers()) return;
  const DocumentWindowFactory& factory = sharedDocumentWindowFactory();
  if (factory) {
    host_ = factory(*this);
  } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    host_ = std::make_unique<PlainWindowHost>();
  }
  setHasWindowControllers(true);
  if (host_ && host_->window()) {
    QWindow* window = host_->window();
    const auto showTitle = [this, window] { WindowTitle::show(*window, displayName(), showsEditedMark()); };
    showTitle();
    connect(this, &Document::displayNameChanged, window, showTitle);
    connect(this, &Document::changeCountChanged, window, showTitle);
    model_->setWindow(window);
  }
  if (pendingProject_) {
    const QByteArray json = std::move(*pendingProject_);
    pendingProject_.reset();
    model_->load(json, fileURL() ? fileURL() : mediaPackage_);
  } else if (pendingMovie_) {
    const QUrl movie = std::move(*pendingMovie_);
    pendingMovie_.reset();
    model_->open(movie);
  }
}

void ZoetraProjectDocument::showWindows() {
  // A document opened during the launch splash shows after it; either way the start window gives
  // way to it.
  QPointer<ZoetraProjectDocument> self(this);
  LaunchWindowHooks::afterSplash()([self] {
    if (!self) return;
    if (self->host_) self->host_->show();
    LaunchWindowHooks::closeStart()();
  });
}

void ZoetraProjectDocument::canClose(const std::function<void(bool)>& done) {
  model_->exportOperations().cancel();
  Document::canClose(done);
}

void ZoetraProjectDocument::close() {
  const DocumentWindowModel::Phase& phase = model_->phase();
  if (phase.kind == DocumentWindowModel::Phase::Kind::ready && model_->snapshot()) {
    std::int64_t clips = 0;
    for (const ProjectSnapshot::Track& track : model_->snapshot()->tracks) clips += track.clips.size();
    sink_->note(ZoetraEvent::projectClosed(isEdited(), clips,
                                           static_cast<std::int64_t>(model_->snapshot()->tracks.size())));
  }
  model_->windowClosed();
  WorkKeptAtExit::forget(this);
  if (host_) host_->close();
  Document::close();
}

void ZoetraProjectDocument::saveFinished(SaveOperation operation, const std::exception_ptr& error) {
  if (static_cast<int>(operation) < 3) sink_->note(ZoetraEvent::projectSaved(!error, via(operation)));
  showSaveOutcome(error);
  // A duplicate's "<name> copy" lasts until it has a file of its own to be named after; a recovery
  // package is none (its name may carry a number that tells it from another process's).
  if (!error && operation != SaveOperation::saveTo &&
      !(operation == SaveOperation::autosaveInPlace && isRecovered()))
    setDisplayName(std::nullopt);
  if (!error) return;
  const PlatformError platform = PlatformError::of(error);
  if (platform.code == static_cast<int>(FileError::cancelled)) return;
  sink_->noteFailure(QStringLiteral("project.save"), error);
}

void ZoetraProjectDocument::showSaveOutcome(const std::exception_ptr& error) {
  if (!error) {
    // Only the banner a failed save put up goes; another one still has something to say.
    if (saveBanner_ && model_->panels().banner() == saveBanner_) model_->panelState().setBanner(std::nullopt);
    saveBanner_.reset();
    return;
  }
  if (PlatformError::of(error) == PlatformError::of(make_error_code(FileError::cancelled))) return;
  // The document stays edited, so the next change tries again; until then the person knows the
  // work is not kept.
  saveBanner_ = userText(error);
  model_->panelState().setBanner(saveBanner_, QStringLiteral("Your changes couldn't be saved"));
}

void ZoetraProjectDocument::autosavedElsewhere(const QUrl& package, const QString& refusedIn,
                                               const std::exception_ptr& refusal) {
  QString why;
  if (!refusal) {
    why = QStringLiteral("The usual recovery folders can't take it");
  } else if (isDiskFull(PlatformError::of(refusal))) {
    why = QStringLiteral("The disk of %1 is full").arg(refusedIn);
  } else {
    why = QStringLiteral("%1 can't take it (%2)").arg(refusedIn, userText(refusal));
  }
  // Not the failed save's banner: the next successful autosave must not take it away unread.
  saveBanner_.reset();
  model_->panelState().setBanner(
      QStringLiteral("%1, so \u201c%2\u201d is autosaved in %3 until you save it where you choose.")
          .arg(why, displayName(), package.toLocalFile()),
      QStringLiteral("Your work is kept in another folder"));
}

void ZoetraProjectDocument::autosavedNowhere(const std::exception_ptr& refusal) {
  // As the failed save's banner: the next save that works takes it away.
  saveBanner_ = QStringLiteral(
                    "%1 No recovery folder takes \u201c%2\u201d either: its changes are gone when "
                    "this session ends, unless you save it on a disk that has room.")
                    .arg(userText(refusal), displayName());
  model_->panelState().setBanner(saveBanner_, QStringLiteral("Your changes couldn't be saved"));
}

}  // namespace zoetra
