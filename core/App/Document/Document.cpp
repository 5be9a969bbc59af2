// Whole-project undo steps, their grouping by event-loop turn, and the change count.
#include "App/Document/Document.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QUndoCommand>
#include <algorithm>
#include <shared_mutex>

#include "App/Document/DocumentController.h"
#include "App/Document/RecoveryPackages.h"
#include "App/Document/WorkKeptAtExit.h"
#include "Base/FileError.h"
#include "Base/FilePanels.h"
#include "Base/PlatformError.h"
#include "Base/ProcessPool.h"

namespace zoetra {

namespace {

bool isCancelled(const std::exception_ptr& error) {
  return PlatformError::of(error) == PlatformError::of(make_error_code(FileError::cancelled));
}

}  // namespace

// Alternates between two whole saved projects under one title: each run restores the held project
// and keeps the one it replaced for the next run in the other direction.
class Document::ProjectCommand : public QUndoCommand {
 public:
  ProjectCommand(Document* document, QByteArray project, const std::optional<QString>& title,
                 UndoHandler handler)
      : document_(document), project_(std::move(project)), handler_(std::move(handler)) {
    retitle(title);
  }

  void retitle(const std::optional<QString>& title) {
    if (title && !title->isEmpty()) setText(*title);
  }

  // The push of a new step: the edit it records has already happened.
  void redo() override {
    if (!pushed_) {
      pushed_ = true;
      return;
    }
    run(true);
  }
  void undo() override { run(false); }

 private:
  void run(bool redo) {
    document_->closeGroup();
    const std::optional<QString> title = text().isEmpty() ? std::nullopt : std::optional<QString>(text());
    UndoOutcome outcome = handler_(project_, title, redo);
    if (outcome.unrestorable) {
      // A step that cannot restore its project would only claim to undo; the stack deletes it once
      // this returns, and the project, unchanged, keeps its change count.
      setObsolete(true);
      return;
    }
    if (outcome.replaced) project_ = std::move(*outcome.replaced);
    document_->updateChangeCount(redo ? Change::redone : Change::undone);
  }

  Document* document_;
  QByteArray project_;
  UndoHandler handler_;
  bool pushed_ = false;
};

Document::Document(QObject* parent) : EditedDocument(parent) {
  autosaveTimer_.setSingleShot(true);
  autosaveTimer_.setTimerType(Qt::PreciseTimer);
  autosaveTimer_.setInterval(autosaveDelayMs);
  // Its failure is not lost: saveFinished sees it, and the project document shows it.
  connect(&autosaveTimer_, &QTimer::timeout, this, [this] { autosave([](std::exception_ptr) {}); });
  connect(this, &Document::changeCountChanged, this, &Document::scheduleAutosave);
}

Document::~Document() = default;

void Document::registerUndo(QByteArray project, const std::optional<QString>& title, UndoHandler handler) {
  const int count = undoStack_.count();
  const bool openOnTop = openStep_ != nullptr && count > 0 && undoStack_.index() == count &&
                         undoStack_.command(count - 1) == openStep_;
  if (openOnTop) {
    // The first project of the turn is the one to go back to; only a title can still change.
    openStep_->retitle(title);
    return;
  }
  auto* step = new ProjectCommand(this, std::move(project), title, std::move(handler));
  undoStack_.push(step);
  updateChangeCount(Change::done);
  openStep_ = step;
  QMetaObject::invokeMethod(this, &Document::closeGroup, Qt::QueuedConnection);
}

void Document::holdWorkFromStart() {
  holdsWorkFromStart_ = true;
  updateChangeCount(Change::done);
}

void Document::clearUndoSteps() {
  // The open step belongs to the stack being emptied.
  closeGroup();
  undoStack_.clear();
  updateChangeCount(Change::cleared);
}

void Document::updateChangeCount(Change change) {
  if (writing_ && change != Change::cleared) ++changesDuringWrite_;
  switch (change) {
    case Change::done:
    case Change::redone:
      ++changeCount_;
      break;
    case Change::undone:
      --changeCount_;
      break;
    case Change::cleared:
      changeCount_ = 0;
      break;
  }
  emit changeCountChanged();
}

void Document::setFileURL(std::optional<QUrl> url) {
  fileURL_ = std::move(url);
  scheduleAutosave();
  emit displayNameChanged();
}

QString Document::displayName() const {
  if (displayName_) return *displayName_;
  if (fileURL_) return QFileInfo(fileURL_->toLocalFile()).completeBaseName();
  return untitledNumber_ <= 1 ? QStringLiteral("Untitled")
                              : QStringLiteral("Untitled %1").arg(untitledNumber_);
}

// A package is rewritten entry by entry or swapped in whole: its newest entry says when.
std::optional<QDateTime> Document::lastWritten(const QString& path) {
  const QFileInfo file(path);
  if (!file.exists()) return std::nullopt;
  QDateTime newest = file.lastModified();
  if (file.isDir()) {
    for (const QFileInfo& entry :
         QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
      newest = std::max(newest, entry.lastModified());
  }
  return newest.isValid() ? std::optional(newest) : std::nullopt;
}

void Document::setRecovered(bool recovered) {
  if (recovered_ == recovered) return;
  recovered_ = recovered;
  fromEarlierRun_ = false;
  recoveredFrom_ = recovered && fileURL_ ? lastWritten(fileURL_->toLocalFile()) : std::nullopt;
  emit displayNameChanged();
}

void Document::setRecoveredFromEarlierRun() {
  setRecovered(true);
  fromEarlierRun_ = true;
}

QString Document::windowTitle() const {
  return showsEditedMark() ? QStringLiteral("*") + displayName() : displayName();
}

void Document::setDisplayName(const std::optional<QString>& name) {
  displayName_ = name;
  emit displayNameChanged();
}

DocumentController& Document::controllerOrShared() const {
  return controller_ != nullptr ? *controller_ : DocumentController::shared();
}

void Document::scheduleAutosave() {
  // While the close question shows, the answer decides what becomes of the package: a write
  // started meanwhile would bring back a package the person deleted.
  if (isEdited() && (fileURL_ || autosavesUntitled()) && !closing_ && !asking_) {
    autosaveTimer_.start();
  } else {
    autosaveTimer_.stop();
  }
}

bool Document::autosavesUntitled() const {
  // A project just made from a file is unsaved but holds nothing the file cannot give again; the
  // person's first change makes it work to keep.
  return controllerOrShared().recoveryPlaces && holdsUntitledWork();
}

Document::WriteRunner& Document::sharedWriteRunner() {
  static WriteRunner runner = [](std::function<void()> job) {
    // One thread: writes of the process never overlap, and a slow disk never holds the shared pool.
    static QThreadPool* const writer = [] {
      QThreadPool* pool = makeProcessPool(1, QThread::NormalPriority, QueuedAtExit::run);
      pool->setExpiryTimeout(-1);
      return pool;
    }();
    writer->start(std::move(job));
  };
  return runner;
}

void Document::save(const QUrl& url, SaveOperation operation, const SaveCompletion& completion) {
  if (writing_) {
    QPointer<Document> self(this);
    afterWrite_.push_back([self, url, operation, completion] {
      if (self) {
        self->save(url, operation, completion);
      } else {
        completion(std::make_exception_ptr(std::system_error(make_error_code(FileError::cancelled))));
      }
    });
    return;
  }
  changesDuringWrite_ = 0;
  WriteJob job;
  try {
    job = prepareWrite(url, operation);
    if (!job) writeTo(url, operation);
  } catch (...) {
    finishSave(operation, std::current_exception(), completion);
    return;
  }
  if (job) {
    startWrite(url, operation, std::move(job), completion);
  } else {
    saved(url, operation, completion);
  }
}

void Document::startWrite(const QUrl& url, SaveOperation operation, WriteJob job,
                          const SaveCompletion& completion) {
  writing_ = true;
  changesDuringWrite_ = 0;
  QPointer<Document> self(this);
  QThread* const home = thread();
  // Runs on the main thread with what the job gave: straight away when the runner ran the job
  // there, else posted to the application object, which outlives every document.
  auto end = [self, url, operation, completion](std::function<void()> then, std::exception_ptr error) {
    if (!self) {
      completion(error);
      return;
    }
    if (error) {
      self->finishSave(operation, error, completion);
    } else {
      if (then) then();
      self->saved(url, operation, completion);
    }
    if (self) self->writeEnded();
  };
  sharedWriteRunner()([job = std::move(job), end, home] {
    std::function<void()> then;
    std::exception_ptr error;
    try {
      std::shared_lock writing(WorkKeptAtExit::writeLock());
      then = job();
    } catch (...) {
      error = std::current_exception();
    }
    if (QThread::currentThread() == home) {
      end(std::move(then), error);
      return;
    }
    QObject* const context = QCoreApplication::instance();
    Q_ASSERT_X(context != nullptr, "Document", "a write on another thread needs an application to end on");
    QMetaObject::invokeMethod(
        context, [end, then = std::move(then), error]() mutable { end(std::move(then), error); },
        Qt::QueuedConnection);
  });
}

void Document::writeEnded() {
  writing_ = false;
  // Waiting saves run in order; the first that starts a write holds the rest back again.
  std::vector<std::function<void()>> waiting = std::exchange(afterWrite_, {});
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    if (writing_) {
      afterWrite_.insert(afterWrite_.end(), waiting.begin() + static_cast<std::ptrdiff_t>(i), waiting.end());
      return;
    }
    waiting[i]();
  }
}

void Document::whenWritten(std::function<void()> then) {
  if (!writing_) {
    then();
    return;
  }
  afterWrite_.push_back(std::move(then));
}

void Document::saved(const QUrl& url, SaveOperation operation, const SaveCompletion& completion) {
  if (recovered_ && fileURL_ && *fileURL_ != url &&
      (operation == SaveOperation::save || operation == SaveOperation::saveAs)) {
    // The work is where the person chose: the recovery package has done its job.
    RecoveryPackages::discard(*fileURL_);
    recovered_ = false;
  }
  // The work is where the person chose: no package of theirs is behind it any more.
  if (operation == SaveOperation::save || operation == SaveOperation::saveAs) keptFrom_.reset();
  if (operation != SaveOperation::saveTo) {
    setFileURL(url);
    // Changes made while the write ran are not in it: the document stays edited and saves again.
    if (changesDuringWrite_ == 0) updateChangeCount(Change::cleared);
  }
  if (operation != SaveOperation::autosaveInPlace) controllerOrShared().noteRecent(url);
  finishSave(operation, nullptr, completion);
}

void Document::finishSave(SaveOperation operation, const std::exception_ptr& error,
                          const SaveCompletion& completion) {
  saveFinished(operation, error);
  completion(error);
}

void Document::saveDocument(const SaveCompletion& completion) {
  if (fileURL_ && !recovered_) {
    save(*fileURL_, SaveOperation::save, completion);
  } else {
    saveDocumentAs(SaveOperation::save, completion);
  }
}

void Document::saveDocumentAs(SaveOperation operation, const SaveCompletion& completion) {
  const SavePanelFunction& panel = sharedSavePanel();
  std::optional<QUrl> chosen;
  if (panel) {
    SavePanelRequest request;
    request.title = operation == SaveOperation::saveAs   ? QStringLiteral("Save As")
                    : operation == SaveOperation::saveTo ? QStringLiteral("Save To")
                                                         : QStringLiteral("Save");
    request.suggestedName = displayName();
    // The recovery folder is hidden and no place to keep work in.
    if (fileURL_ && !recovered_)
      request.directory = QUrl::fromLocalFile(QFileInfo(fileURL_->toLocalFile()).absolutePath());
    request.extension = fileExtension();
    request.purpose = PanelPurpose::project;
    chosen = panel(request);
  }
  if (!chosen) {
    finishSave(operation, std::make_exception_ptr(std::system_error(make_error_code(FileError::cancelled))),
               completion);
    return;
  }
  save(*chosen, operation, completion);
}

void Document::autosave(const SaveCompletion& completion) {
  if (!isEdited()) {
    completion(nullptr);
    return;
  }
  const bool places = controllerOrShared().recoveryPlaces.has_value();
  const bool ownRecovery = recovered_ && fileURL_ && RecoveryPackages::holds(*fileURL_);
  if (fileURL_ && places && (!recovered_ || ownRecovery)) {
    // The person's own package, or the recovery package that is the only copy of the work: when its
    // place stops taking writes (a full or read-only disk, a volume gone), the edits go where
    // untitled work goes, so that a crash keeps them. The person's package stays as they last saved
    // it; a recovery package is replaced.
    QPointer<Document> self(this);
    const QUrl own = *fileURL_;
    save(own, SaveOperation::autosaveInPlace, [self, own, completion](std::exception_ptr error) {
      if (!error || !self || self->fileURL_ != own || isCancelled(error)) {
        completion(error);
        return;
      }
      const bool titled = !self->recovered_;
      if (titled) self->keptFrom_ = own;
      self->autosaveIntoRecovery(titled ? std::nullopt : std::optional(own),
                                 {QFileInfo(own.toLocalFile()).path(), error},
                                 [self, own, titled, completion](std::exception_ptr kept) {
                                   // No place took it: the document stays what it was, its package's to
                                   // save in.
                                   if (kept && titled && self && self->fileURL_ == own) {
                                     self->setRecovered(false);
                                     self->keptFrom_.reset();
                                   }
                                   completion(kept);
                                 });
    });
    return;
  }
  if (fileURL_) {
    save(*fileURL_, SaveOperation::autosaveInPlace, completion);
    return;
  }
  if (!autosavesUntitled() || writing_) {
    // A write under way may be this document's first, which gives it its package.
    if (writing_) scheduleAutosave();
    completion(nullptr);
    return;
  }
  // An untitled project is autosaved too, into a recovery package of its own: a crash then costs
  // at most the last few seconds. The package is the person's work not yet saved where they chose,
  // so the document counts as recovered from then on.
  autosaveIntoRecovery(std::nullopt, {}, completion);
}

void Document::keepAtEnd(const SaveCompletion& completion) {
  QPointer<Document> self(this);
  // A write under way may be this document's first: the work goes after it, into the package it
  // gives, rather than into a second one.
  whenWritten([self, completion] {
    if (self) {
      self->autosave(completion);
    } else {
      completion(nullptr);
    }
  });
}

void Document::autosaveIntoRecovery(std::optional<QUrl> replaced, Refusal refusal,
                                    const SaveCompletion& completion) {
  const QString name = displayName();
  QPointer<Document> self(this);
  RecoveryPackages::Keeping work;
  work.name = name;
  work.replaced = std::move(replaced);
  work.refusedIn = refusal.folder;
  work.refusal = refusal.error;
  work.write = [self, name](const QUrl& package, std::function<void(const std::exception_ptr&)> written) {
    if (!self) {
      written(std::make_exception_ptr(std::system_error(make_error_code(FileError::cancelled))));
      return;
    }
    self->setDisplayName(name);
    self->setRecovered(true);
    self->save(package, SaveOperation::autosaveInPlace, [self, written](std::exception_ptr error) {
      if (error && self && !self->fileURL_) self->setRecovered(false);
      written(error);
    });
  };
  controllerOrShared().recoveryPlaces->keep(
      std::move(work), [self, completion](const RecoveryPackages::Kept& kept) {
        if (!kept.into) {
          const std::exception_ptr refusal =
              kept.refusal
                  ? kept.refusal
                  : std::make_exception_ptr(std::system_error(make_error_code(FileError::writeFailed)));
          if (self && !isCancelled(refusal)) self->autosavedNowhere(refusal);
          completion(refusal);
          return;
        }
        if (self && (kept.into->place > 0 || kept.refusal))
          self->autosavedElsewhere(kept.into->package, kept.refusedIn, kept.refusal);
        completion(nullptr);
      });
}

void Document::canClose(const std::function<void(bool)>& done) {
  if (writing_) {
    // Closing or quitting under a write in flight would cut the package off half written.
    QPointer<Document> self(this);
    whenWritten([self, done] {
      if (self) {
        self->canClose(done);
      } else {
        done(true);
      }
    });
    return;
  }
  if (!isEdited() && !recovered_) {
    done(true);
    return;
  }
  if (fileURL_ && !recovered_) {
    autosave([done](std::exception_ptr error) { done(!error); });
    return;
  }
  const DocumentController::ConfirmClose& confirm = controllerOrShared().confirmClose;
  // Closing without asking would lose the untitled project.
  if (!confirm) {
    done(false);
    return;
  }
  QPointer<Document> self(this);
  asking_ = true;
  autosaveTimer_.stop();
  confirm(*this, [self, done](DocumentController::CloseChoice choice) {
    if (self) self->asking_ = false;
    switch (choice) {
      case DocumentController::CloseChoice::save:
        if (!self) return done(false);
        self->saveDocument([done](std::exception_ptr error) { done(!error); });
        return;
      case DocumentController::CloseChoice::discard:
        if (!self) return done(true);
        // A write still running (or waiting) would put the package back after it went.
        self->whenWritten([self, done] {
          if (self) self->discardRecovery();
          done(true);
        });
        return;
      case DocumentController::CloseChoice::cancel:
        if (self) self->scheduleAutosave();
        return done(false);
    }
  });
}

void Document::discardRecovery() {
  if (!recovered_ || !fileURL_) return;
  RecoveryPackages::discard(*fileURL_);
  recovered_ = false;
  keptFrom_.reset();
  // Untitled again under its name: a later autosave (the person went on after all) takes a fresh
  // package instead of writing the deleted one back.
  setDisplayName(displayName());
  fileURL_.reset();
  emit displayNameChanged();
}

void Document::close() {
  if (closing_) return;
  closing_ = true;
  autosaveTimer_.stop();
  emit closed();
  if (controller_ != nullptr) controller_->removeDocument(this);
  deleteLater();
}

}  // namespace zoetra
