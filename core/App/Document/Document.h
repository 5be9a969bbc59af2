// Document: the base of the application's documents: whole-project undo steps and the change count.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "App/Model/Shared/EditedDocument.h"

namespace zoetra {

class DocumentController;

// Main thread only. Undo keeps whole saved projects, never inverse operations: each step holds one
// saved project and a title, and undoing or redoing it hands that project to the step's handler,
// which restores it and gives back the project it replaced for the opposite direction. Steps
// registered in one turn of the event loop form one step (the first project is kept, a later title
// replaces the earlier), so a command that makes several edits undoes them together.
class Document : public EditedDocument {
  Q_OBJECT

 public:
  enum class Change { done, undone, redone, cleared };
  // The platform's raw values, which the save events and failure reports carry.
  enum class SaveOperation : int { save = 0, saveAs = 1, saveTo = 2, autosaveInPlace = 4 };
  using SaveCompletion = std::function<void(std::exception_ptr error)>;
  // How long a titled document waits after its last change before it saves itself in place.
  static constexpr int autosaveDelayMs = 5000;

  // The undo step's result and handler are the model layer's, which runs the steps.
  using UndoOutcome = zoetra::UndoOutcome;
  using UndoHandler = zoetra::UndoHandler;

  explicit Document(QObject* parent = nullptr);
  ~Document() override;

  QUndoStack& undoStack() { return undoStack_; }

  // Registers one step whose undo restores `project`; merges into the step of this turn of the
  // event loop when there is one. An empty or missing title leaves the step untitled.
  void registerUndo(QByteArray project, const std::optional<QString>& title, UndoHandler handler) override;

  // Forgets every undo and redo step and marks the document unedited.
  void clearUndoSteps();
  // Done +1, undone −1, redone +1, cleared 0.
  void updateChangeCount(Change change);
  int changeCount() const { return changeCount_; }
  // Edited while the change count is not 0.
  bool isEdited() const { return changeCount_ != 0; }
  // Whether an untitled document holds work of the person's: a project just made from a file is
  // unsaved, yet holds nothing the file cannot give again until its first change.
  bool holdsUntitledWork() const { return isEdited() && (holdsWorkFromStart_ || undoStack_.count() > 0); }
  // The document holds the person's work from its first moment, as a Duplicate does (its original
  // may go before it is ever changed): counted as changed, so that it is autosaved, kept at every
  // ending and asked about, whether or not it has undo steps of its own.
  void holdWorkFromStart();
  void countChange() override { updateChangeCount(Change::done); }

  // --- File, name and saving ---
  // Where the document was read from or last saved (Save To excepted); none while untitled.
  const std::optional<QUrl>& fileURL() const override { return fileURL_; }
  void setFileURL(std::optional<QUrl> url);
  // The file's name without its extension; an untitled document's "Untitled", "Untitled 2" … as
  // its controller numbered it; a name set with setDisplayName wins over both.
  QString displayName() const override;
  void setDisplayName(const std::optional<QString>& name);
  // Whether the window manager's title marks the document with a "*", as the desktop's editors mark
  // theirs: while it holds changes not yet saved, and while a recovered document's work is not yet
  // saved where the person chose. Follows displayNameChanged and changeCountChanged.
  bool showsEditedMark() const { return isEdited() || recovered_; }
  // The window manager's title: the display name after the edited mark when it shows.
  QString windowTitle() const;
  bool hasSetDisplayName() const { return displayName_.has_value(); }
  void setUntitledNumber(int number) { untitledNumber_ = number; }
  // A document reopened from a recovery package: its file is that package, which autosave keeps up
  // to date, but the work is not yet where the person chose. Closing it asks as an untitled
  // document does (Delete removes the package), Save goes through the save panel, and the package
  // goes once the work is saved elsewhere.
  void setRecovered(bool recovered);
  bool isRecovered() const { return recovered_; }
  // Recovered, and reopened from the package an earlier process left, where setRecovered alone is
  // a new project kept in a package of its own by its autosave: only such work is told to the person
  // as recovered. Its package's time is taken as it stands now.
  void setRecoveredFromEarlierRun();
  bool isFromEarlierRun() const { return recovered_ && fromEarlierRun_; }
  // When the recovered work was last written, as its file (for a package folder, the newest of its
  // entries) said when the document was marked recovered; later autosaves do not move it. None
  // when not recovered or the time could not be read.
  const std::optional<QDateTime>& recoveredFrom() const { return recoveredFrom_; }
  // The package the person saved this work in, when its place stopped taking the work's autosaves
  // and the work went to a recovery package instead; that package stays as the person last saved
  // it. Kept in the recovery package, so that a later launch can name it; none once the work is
  // saved where the person chooses.
  const std::optional<QUrl>& keptFrom() const { return keptFrom_; }
  void setKeptFrom(std::optional<QUrl> package) { keptFrom_ = std::move(package); }
  // When the package or file at `path` was last written: for a package folder, the newest of its
  // entries. None when it does not exist or its time cannot be read.
  static std::optional<QDateTime> lastWritten(const QString& path);
  // A plain document keeps no package.
  std::set<QString> packageMediaNames() const override { return {}; }
  Document& asDocument() override { return *this; }
  // The extension of the document's files, for the save panel ("zoetra").
  virtual QString fileExtension() const { return {}; }

  // Reads the document's contents from `url`; throws what went wrong.
  virtual void readFrom(const QUrl& url) { (void)url; }
  // Writes the document's contents to `url`; throws what went wrong.
  virtual void writeTo(const QUrl& url, SaveOperation operation) {
    (void)url;
    (void)operation;
  }
  // The disk part of a write: runs on a writer thread and may throw; what it returns runs on the
  // main thread once it succeeded (it may be empty).
  using WriteJob = std::function<std::function<void()>()>;
  // Gathers on the main thread what writing to `url` needs and returns the disk work; throws what
  // went wrong. The default returns no job: writeTo then runs on the main thread.
  virtual WriteJob prepareWrite(const QUrl& url, SaveOperation operation) {
    (void)url;
    (void)operation;
    return {};
  }
  // Where write jobs run. The default is one writer thread for the process; a runner that calls
  // the job at once makes saves complete before save() returns (tools, benchmarks, tests).
  using WriteRunner = std::function<void(std::function<void()> job)>;
  static WriteRunner& sharedWriteRunner();

  // Writes to `url`; a save, save-as or in-place autosave then makes `url` the document's file and
  // marks the document unedited. The completion runs on the main thread with the error or nothing:
  // before this returns when there is no write job, else once the job has run. A save asked for
  // while a write runs waits for it, so that one package never has two writers.
  virtual void save(const QUrl& url, SaveOperation operation, const SaveCompletion& completion);
  // Whether a write job runs or saves wait for one.
  bool isWriting() const { return writing_; }
  // The person's Save: in place when titled, else where the save panel says (cancelling it
  // completes with FileError::cancelled).
  void saveDocument(const SaveCompletion& completion);
  // Save As and Save To: always through the save panel.
  void saveDocumentAs(SaveOperation operation, const SaveCompletion& completion);
  // An edited titled document saves itself in place; an untitled one the person has changed, when
  // its controller has recovery places, into a package reserved for it, after which it is
  // recovered; anything else does nothing. A recovery place that cannot take the write (a full or
  // read-only disk) passes the work on to the next place, as the process's end does, and a
  // recovered document whose own package fails moves on the same way. Completes with the save's
  // error: the first refusal when no place took the work.
  void autosave(const SaveCompletion& completion);
  // The process ends: once a write under way has ended, the work goes where autosave puts it.
  void keepAtEnd(const SaveCompletion& completion);

  // --- Windows and closing ---
  virtual void makeWindowControllers() {}
  virtual void showWindows() {}
  bool hasWindowControllers() const { return hasWindows_; }
  // Whether the document may close: unedited ones may; edited titled ones save in place first;
  // edited untitled ones and recovered ones ask their controller's confirm function (Save…,
  // Delete, Cancel), and stay open without one. No autosave starts while the question shows, and
  // Delete waits for a write under way before the package goes. `done` runs once, maybe later.
  virtual void canClose(const std::function<void(bool)>& done);
  // Closes the window and leaves the controller; the document is deleted later.
  virtual void close();

  DocumentController* controller() const { return controller_; }

 signals:
  void changeCountChanged();
  void displayNameChanged();
  void closed();

 protected:
  void setHasWindowControllers(bool has) { hasWindows_ = has; }
  // Runs `then` once no write runs: at once when none does, else after the last waiting save.
  void whenWritten(std::function<void()> then);
  // Sees the end of every save, a cancelled panel included, before the caller's completion.
  virtual void saveFinished(SaveOperation operation, const std::exception_ptr& error) {
    (void)operation;
    (void)error;
  }
  // An autosave went to `package`, in a recovery place after the first: `refusedIn` (a folder) did
  // not take it for `refusal`, or no earlier place could hold a package at all (both empty). Said on
  // stderr before this runs.
  virtual void autosavedElsewhere(const QUrl& package, const QString& refusedIn,
                                  const std::exception_ptr& refusal) {
    (void)package;
    (void)refusedIn;
    (void)refusal;
  }
  // An autosave that no recovery place took either: the work lives only in this process now, and
  // `refusal` is the first reason given. Said on stderr before this runs.
  virtual void autosavedNowhere(const std::exception_ptr& refusal) { (void)refusal; }

 private:
  friend class DocumentController;
  class ProjectCommand;

  void closeGroup() { openStep_ = nullptr; }
  // Delete on a recovered document: its package goes, and the document is untitled again.
  void discardRecovery();
  void scheduleAutosave();
  bool autosavesUntitled() const;
  // The work written into the first recovery place that takes it; `replaced` (a recovery package of
  // this document's that failed) goes once the new one is written. `refusal` carries the failure of
  // the document's own package along.
  struct Refusal {
    QString folder;
    std::exception_ptr error;
  };
  void autosaveIntoRecovery(std::optional<QUrl> replaced, Refusal refusal, const SaveCompletion& completion);
  void finishSave(SaveOperation operation, const std::exception_ptr& error, const SaveCompletion& completion);
  void saved(const QUrl& url, SaveOperation operation, const SaveCompletion& completion);
  void startWrite(const QUrl& url, SaveOperation operation, WriteJob job, const SaveCompletion& completion);
  void writeEnded();
  DocumentController& controllerOrShared() const;

  QUndoStack undoStack_;
  int changeCount_ = 0;
  ProjectCommand* openStep_ = nullptr;  // the step of this turn of the event loop, owned by the stack
  std::optional<QUrl> fileURL_;
  std::optional<QString> displayName_;
  int untitledNumber_ = 1;
  bool hasWindows_ = false;
  bool recovered_ = false;
  bool fromEarlierRun_ = false;
  std::optional<QDateTime> recoveredFrom_;
  std::optional<QUrl> keptFrom_;
  bool closing_ = false;
  bool asking_ = false;  // the close question shows
  bool holdsWorkFromStart_ = false;
  QTimer autosaveTimer_;
  bool writing_ = false;
  int changesDuringWrite_ = 0;
  std::vector<std::function<void()>> afterWrite_;  // saves and waiters, in the order they came
  DocumentController* controller_ = nullptr;
};

}  // namespace zoetra
