// DocumentWindowView: the root of every project window: the header strip, the toolbar, the media
// bin, the editor stack with its phase screen, the inspector, the command palette's overlay, and
// the drops anywhere on the window.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "App/Model/Shared/DocumentWindowState.h"
#include "App/Model/Window/WindowParts.h"
#include "Media/ImageDrop.h"
#include "Views/DocumentWindowLayout.h"
#include "Views/DocumentWindowRegions.h"

namespace zoetra {

class DocumentWindowSlices;
class GDropGlowOverlay;
class RegionSlide;
class ScreenNameReporter;
class ZoetraHeaderStrip;

// Shows and drives one document window; keeps nothing of the project. Main thread.
class DocumentWindowView : public QWidget {
  Q_OBJECT

 public:
  explicit DocumentWindowView(DocumentWindowSlices& window,
                              const DocumentWindowRegions& regions = DocumentWindowRegions::shared(),
                              QWidget* parent = nullptr);
  ~DocumentWindowView() override;

  // The window's parts, each given only while the window lives.
  const WindowParts& parts() const { return window_; }
  ZoetraHeaderStrip& headerStrip() const { return *header_; }

  // The regions as placed now; none for a region that does not show.
  QWidget* toolbar() const { return toolbar_; }
  QWidget* mediaBin() const { return mediaBin_; }
  QWidget* inspector() const { return inspector_; }
  QWidget* phaseScreen() const { return phaseScreen_; }
  DocumentWindowLayout::PhaseScreen phaseScreenKind() const { return screenKind_; }
  QWidget* bottomStack() const { return bottomStack_; }
  QWidget* transportBar() const { return transportBar_; }
  QWidget* timelinePanel() const { return timelinePanel_; }
  QWidget* actionBar() const { return actionBar_; }
  // The open palette's overlay; a closed one fades out apart from these, taking no input.
  QWidget* paletteScrim() const { return scrim_; }
  QWidget* commandPalette() const { return palette_; }
  bool dropTargeted() const { return dropTargeted_; }
  QString screenName() const;

  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // The first window shown brings the document keys to the whole application.
  void showEvent(QShowEvent* event) override;

 private:
  void syncPhase();
  void syncRegions();
  void syncPalette();
  void arrange();
  // The phase screen and the export overlay fill the editor's top as it is now.
  void fitEditorTop();
  void setDropTargeted(bool targeted);
  QWidget* makePhaseScreen();
  // Gives the failed screen's "Open Another…" the window's focus.
  void focusFailedScreen();

  WindowParts window_;
  DocumentWindowRegions regions_;
  ZoetraHeaderStrip* header_ = nullptr;
  QWidget* toolbar_ = nullptr;
  QWidget* editorTop_ = nullptr;  // the phase screen under the export overlay
  QWidget* phaseScreen_ = nullptr;
  QWidget* exportOverlay_ = nullptr;
  DocumentWindowLayout::PhaseScreen screenKind_ = DocumentWindowLayout::PhaseScreen::welcome;
  std::optional<DocumentPhase> shownPhase_;
  QWidget* mediaBin_ = nullptr;
  QWidget* inspector_ = nullptr;
  QWidget* bottomStack_ = nullptr;
  QWidget* transportBar_ = nullptr;
  QWidget* timelinePanel_ = nullptr;
  QWidget* actionBar_ = nullptr;
  QWidget* scrim_ = nullptr;
  QWidget* palette_ = nullptr;
  QPointer<QObject> paletteFade_;    // the fade of the open overlay, a child of its scrim
  QPointer<QWidget> beforePalette_;  // the control that had the keys when the palette opened
  GDropGlowOverlay* glow_ = nullptr;
  RegionSlide* slide_ = nullptr;
  ScreenNameReporter* screenReporter_ = nullptr;
  bool dropTargeted_ = false;
};

}  // namespace zoetra
