// The placeholder project window and its host.
#include "Views/PlaceholderDocumentWindow.h"

#include <QCloseEvent>
#include <QWindow>

namespace zoetra {

namespace {

class PlaceholderHost : public DocumentWindowHost {
 public:
  explicit PlaceholderHost(ZoetraProjectDocument& document)
      : widget_(new PlaceholderDocumentWindow(document)) {
    // The window handle exists from now on, so the model can hold it before the window shows.
    widget_->winId();
  }
  ~PlaceholderHost() override { delete widget_.data(); }

  QWindow* window() const override { return widget_ ? widget_->windowHandle() : nullptr; }
  void show() override {
    if (!widget_) return;
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
  }
  void close() override {
    if (widget_) widget_->closeForDocument();
  }

 private:
  QPointer<PlaceholderDocumentWindow> widget_;
};

}  // namespace

PlaceholderDocumentWindow::PlaceholderDocumentWindow(ZoetraProjectDocument& document) : document_(&document) {
  resize(ZoetraProjectDocument::contentSize);
  setMinimumSize(ZoetraProjectDocument::minimumContentSize);
  setWindowTitle(document.displayName());
}

void PlaceholderDocumentWindow::closeForDocument() {
  documentCloses_ = true;
  close();
}

void PlaceholderDocumentWindow::closeEvent(QCloseEvent* event) {
  if (documentCloses_ || !document_) {
    event->accept();
    return;
  }
  // The document decides, maybe after asking; it closes this window itself when it may close.
  event->ignore();
  QPointer<ZoetraProjectDocument> document = document_;
  document->canClose([document](bool may) {
    if (may && document) document->close();
  });
}

std::unique_ptr<DocumentWindowHost> makePlaceholderDocumentWindow(ZoetraProjectDocument& document) {
  return std::make_unique<PlaceholderHost>(document);
}

void installPlaceholderDocumentWindows() { sharedDocumentWindowFactory() = makePlaceholderDocumentWindow; }

}  // namespace zoetra
