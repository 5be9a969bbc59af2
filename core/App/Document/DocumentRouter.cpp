// Routing files to documents and windows, and the open panels.
#include "App/Document/DocumentRouter.h"

#include <QFileInfo>

#include "App/Document/DocumentController.h"
#include "App/Document/ErrorPresenter.h"
#include "App/Document/WindowRegistry.h"
#include "App/Document/ZoetraProjectDocument.h"
#include "App/Model/Window/DocumentServices.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/FilePanels.h"
#include "Capture/CaptureCoordinator.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

// A finished recording opens as a document, and so does a file a window is handed for another
// window; neither the capture nor the model can reach the router itself, so the router offers
// itself as the library loads.
[[maybe_unused]] const bool capturesOpenHere = [] {
  CaptureCoordinator::setDocumentOpener(
      [](const QString& path) { DocumentRouter::shared().open(QUrl::fromLocalFile(path)); });
  processOpener() = [](const QUrl& url) { DocumentRouter::shared().open(url); };
  return true;
}();

}  // namespace

DocumentRouter& DocumentRouter::shared() {
  static DocumentRouter router;
  return router;
}

std::vector<ContentType> DocumentRouter::movieTypes() {
  return {ContentType::movie, ContentType::mpeg4Movie, ContentType::quickTimeMovie};
}

bool DocumentRouter::isProjectByType(const QUrl& url) {
  const std::optional<ContentType> type = ContentType::fromExtension(QFileInfo(url.path()).suffix());
  return type && type->conformsTo(ContentType::zoetraProject);
}

bool DocumentRouter::isProjectByExtension(const QUrl& url) {
  return QFileInfo(url.path()).suffix() == QLatin1String("zoetra");
}

DocumentController& DocumentRouter::documentController() const {
  return controller != nullptr ? *controller : DocumentController::shared();
}

void DocumentRouter::fail(const QString& area, const std::exception_ptr& error) const {
  (sink != nullptr ? *sink : ZoetraEventSink::shared()).noteFailure(area, error);
  presentError(error);
}

void DocumentRouter::open(const QUrl& url) {
  if (isProject(url)) {
    // Copied: the router may be a temporary of the caller's.
    const DocumentRouter self = *this;
    documentController().openDocument(url, [self](Document*, bool, std::exception_ptr error) {
      if (error) self.fail(QStringLiteral("project.open"), error);
    });
    return;
  }
  WindowRegistry& windows = registry != nullptr ? *registry : WindowRegistry::shared();
  for (DocumentWindowModel* model : windows.all()) {
    if (model->isReplaceable()) {
      // Opening leaves the replaceable phases at once, so a next file gets a window of its own.
      model->open(url);
      return;
    }
  }
  ZoetraProjectDocument* document = nullptr;
  try {
    document = ZoetraProjectDocument::importing(url, documentController());
  } catch (...) {
    fail(QStringLiteral("media.open"), std::current_exception());
    return;
  }
  documentController().addDocument(document);
  document->makeWindowControllers();
  document->showWindows();
}

void DocumentRouter::runOpenPanel() {
  std::vector<ContentType> types{ContentType::zoetraProject};
  for (const ContentType& movie : movieTypes()) types.push_back(movie);
  for (const QUrl& url : choose(types, true)) open(url);
}

std::vector<QUrl> DocumentRouter::choose(const std::vector<ContentType>& types, bool multiple) {
  const OpenPanelFunction& panel = sharedOpenPanel();
  if (!panel) return {};
  return panel({.message = {},
                .prompt = {},
                .types = types,
                .multiple = multiple,
                .folders = false,
                .purpose = PanelPurpose::open});
}

}  // namespace zoetra
