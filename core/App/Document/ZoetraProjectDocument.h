// ZoetraProjectDocument: the document behind every project window: the project package on disk,
// the window's model, and the usage events of saving and closing.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QWindow>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "App/Document/Document.h"
#include "App/Document/ProjectPackage.h"
#include "App/Model/Window/DocumentServices.h"

namespace zoetra {

class UntitledDocuments;
class DocumentWindowModel;
class ZoetraProjectDocument;

// What shows a project document; the widget library builds it around the model.
class DocumentWindowHost {
 public:
  virtual ~DocumentWindowHost() = default;
  virtual QWindow* window() const = 0;
  virtual void show() = 0;
  virtual void close() = 0;
};

using DocumentWindowFactory = std::function<std::unique_ptr<DocumentWindowHost>(ZoetraProjectDocument&)>;

// The process's window factory. Empty: a plain window when the process has a GUI application,
// else no window at all (the model works without one).
DocumentWindowFactory& sharedDocumentWindowFactory();

// Main thread only.
class ZoetraProjectDocument : public Document {
  Q_OBJECT

 public:
  static constexpr char typeIdentifier[] = "com.virovadivirur.zoetra.project";
  static constexpr QSize contentSize{1280, 800};
  static constexpr QSize minimumContentSize{960, 620};

  explicit ZoetraProjectDocument(DocumentServices services = {}, QObject* parent = nullptr);
  ~ZoetraProjectDocument() override;

  static bool isNativeType(const QString& type) { return type == QLatin1String(typeIdentifier); }

  // A new untitled document of `documents` that makes its project from the media file at `url`
  // when its window is made; not yet added. Throws what `documents` throws.
  static ZoetraProjectDocument* importing(const QUrl& url, UntitledDocuments& documents);

  // A new untitled document of this project as it stands, named "<name> copy", not yet added. The
  // package's media go along as collected media, read from this package until the copy is saved
  // into a package of its own. Throws what `documents` throws.
  ZoetraProjectDocument* duplicate(UntitledDocuments& documents) const;

  DocumentWindowModel& model() const { return *model_; }
  DocumentWindowHost* windowHost() const { return host_.get(); }
  // The regular files of the package's media folder as last read or written.
  const std::set<QString>& mediaNames() const { return mediaNames_; }
  std::set<QString> packageMediaNames() const override { return mediaNames_; }
  const std::optional<QByteArray>& pendingProject() const { return pendingProject_; }
  const std::optional<QUrl>& pendingMovie() const { return pendingMovie_; }
  // Where the window of work read from a recovery package stood when the package was written;
  // none for any other document, or when the package kept no frame.
  const std::optional<QRect>& recoveredFrame() const { return recoveredFrame_; }

  // Untitled with loaded media: the main media file's name without its extension.
  QString displayName() const override;
  QString fileExtension() const override { return QStringLiteral("zoetra"); }
  // Reads the package; with a window the project goes to the model at once, else when the window
  // is made.
  void readFrom(const QUrl& url) override;
  // Goes back to the project as the person last saved it (Save, Save As; the package keeps it
  // beside the autosaved project, so it survives closing, quitting and crashes; a package of an
  // earlier version: as it was opened) into the same model, forgets the undo steps and writes that
  // project into the package, which autosaving has kept up with the edits since. Nothing while
  // untitled. A failed write shows on
  // the banner and leaves the document edited, so that autosaving tries again.
  void revertToSaved();
  // The project JSON revertToSaved goes back to; none while untitled.
  const std::optional<QByteArray>& savedProject() const { return savedProject_; }
  // Whether reverting would change anything: titled, and edited since the person's last save (an
  // autosave keeps those edits, so an unedited change count does not tell).
  bool differsFromSaved() const { return fileURL() && savedProject_ && differsFromSaved_; }
  // The project's bytes and the media lists are taken here; the package is written by the job.
  WriteJob prepareWrite(const QUrl& url, SaveOperation operation) override;
  void makeWindowControllers() override;
  void showWindows() override;
  // Cancels a running export first; it stays cancelled even when the document stays open.
  void canClose(const std::function<void(bool)>& done) override;
  void close() override;

  // Runs inside a write, just before the new package takes the old one's place. For tests.
  std::function<void(const QString& temporary)> beforeSwap;

 protected:
  void saveFinished(SaveOperation operation, const std::exception_ptr& error) override;
  // The banner says where the work went and why, until dismissed or replaced.
  void autosavedElsewhere(const QUrl& package, const QString& refusedIn,
                          const std::exception_ptr& refusal) override;
  void autosavedNowhere(const std::exception_ptr& refusal) override;

 private:
  ZoetraEventSink* sink_;
  std::unique_ptr<DocumentWindowModel> model_;
  std::optional<QByteArray> pendingProject_;
  std::optional<QByteArray> savedProject_;
  bool differsFromSaved_ = false;
  // Moves of the undo stack (a step done, undone or redone) so far: a save knows whether any came
  // while it was written.
  std::uint64_t undoMoves_ = 0;
  // Where a duplicate's package media are read from while it has no package of its own.
  std::optional<QUrl> mediaPackage_;
  std::optional<QUrl> pendingMovie_;
  std::set<QString> mediaNames_;
  std::optional<QRect> recoveredFrame_;
  std::unique_ptr<DocumentWindowHost> host_;
  // The sentence of the last failed save while the banner may still show it.
  std::optional<QString> saveBanner_;

  // A failed save (the person's or an autosave) shows its sentence on the banner; the next
  // successful one takes that banner away.
  void showSaveOutcome(const std::exception_ptr& error);
  // What writing the package to `url` takes; throws when there is no project to write.
  ProjectPackage::WriteRequest writeRequest(const QUrl& url, SaveOperation operation) const;
  // Hands the work as it stands to WorkKeptAtExit, or takes it back when nothing is unsaved.
  void keepForExit();
};

}  // namespace zoetra
