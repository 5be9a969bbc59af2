// PlaceholderDocumentWindow: the project window until the document window's views exist: an empty
// widget of the project window's size whose closing goes through the document's close check.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "App/ZoetraProjectDocument.h"

namespace zoetra {

class PlaceholderDocumentWindow : public QWidget {
  Q_OBJECT

 public:
  explicit PlaceholderDocumentWindow(ZoetraProjectDocument& document);

  // Closes without asking the document: the document is closing it.
  void closeForDocument();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QPointer<ZoetraProjectDocument> document_;
  bool documentCloses_ = false;
};

// A host for `document` around a placeholder window.
std::unique_ptr<DocumentWindowHost> makePlaceholderDocumentWindow(ZoetraProjectDocument& document);

// Makes placeholder windows the project documents' windows.
void installPlaceholderDocumentWindows();

}  // namespace zoetra
