// DocumentWindow: the project window: the document window view as a top-level window with the
// project window's size, its frame kept between launches, cascading, and closing through its
// document. Also what the application installs to make such windows.
#pragma once

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <memory>
#include <optional>

#include "App/Document/ZoetraProjectDocument.h"
#include "Base/DefaultsStore.h"
#include "Views/DocumentWindowView.h"

namespace zoetra {

// Main thread. 1280 x 800 at first, at least 960 x 620; work from a recovery package at the frame
// its window had, else placed 22 px down and right of the last project window still showing, else
// at the frame saved under "windowFrame.ZoetraDocument", else centred; configured as a document
// window. Every move and resize saves the frame (coalesced).
class DocumentWindow : public DocumentWindowView {
  Q_OBJECT

 public:
  static constexpr char frameKey[] = "windowFrame.ZoetraDocument";
  static constexpr int cascadeStep = 22;

  DocumentWindow(ZoetraProjectDocument& document, std::shared_ptr<DefaultsStore> defaults,
                 const DocumentWindowRegions& regions = DocumentWindowRegions::shared());
  ~DocumentWindow() override;

  // Closes without asking the document: the document is closing it.
  void closeForDocument();

  // The saved frame when it is four finite numbers with a positive size lying at least partly on
  // one of the screens; otherwise nothing.
  static std::optional<QRect> savedFrame(const DefaultsStore& defaults);
  // `frame` when it has a positive size and lies at least partly on one of the screens.
  static std::optional<QRect> onAScreen(const QRect& frame);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  void saveFrame();

  QPointer<ZoetraProjectDocument> document_;
  std::shared_ptr<DefaultsStore> defaults_;
  QTimer saveTimer_;
  bool documentCloses_ = false;
};

// A host for `document` around a new DocumentWindow on the application's defaults store.
std::unique_ptr<DocumentWindowHost> makeDocumentWindow(ZoetraProjectDocument& document);

// Makes DocumentWindow the project documents' windows, and gives the process what they rely on:
// each document model a drawing preview, the question before an edited untitled window closes,
// errors presented as notices, window drops, and the scrollers' style.
void installDocumentWindows();

}  // namespace zoetra
