// WindowPanels: a document window's panels, popovers and messages as its views read, follow and
// change them: the inspector and its tab, the media bin, the sticker picker, the command palette,
// the banner, the transition note and the timeline's size.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "App/Model/Shared/DocumentWindowState.h"

namespace zoetra {

// The window's panel part implements it; views hold it for the window's life and change the panels
// only through the operations, which note what the person did. Main thread only.
class WindowPanels : public QObject {
  Q_OBJECT

 public:
  virtual InspectorTab inspector() const = 0;
  virtual bool inspectorVisible() const = 0;
  virtual bool mediaBinVisible() const = 0;
  virtual bool stickerPickerVisible() const = 0;
  virtual bool paletteVisible() const = 0;
  virtual const std::optional<QString>& banner() const = 0;
  // What the banner is about: a refused edit's unless whoever set it said otherwise.
  virtual const QString& bannerTitle() const = 0;
  virtual const std::optional<QString>& transitionNote() const = 0;
  // Points: the width the timeline was laid out at, and the height it is given.
  virtual double timelineWidth() const = 0;
  virtual double timelineHeight() const = 0;

  // Notes "view.changed" when the tab changes while the inspector shows.
  virtual void chooseInspectorTab(InspectorTab tab) = 0;
  // Notes "view.changed" (the tab, or hidden) when that changes.
  virtual void showInspector(bool shown) = 0;
  // The menu's, the palette's and the toolbar's way to a tab: the tab first, then the inspector.
  void openInspector(InspectorTab tab) {
    chooseInspectorTab(tab);
    showInspector(true);
  }
  // Notes "view.changed" when that changes.
  virtual void showMediaBin(bool shown) = 0;
  // Opening notes "panel.opened".
  virtual void showStickerPicker(bool shown) = 0;
  virtual void showPalette(bool shown) = 0;

  // The refused-edit banner, until dismissed or replaced.
  virtual void showBanner(const QString& text) = 0;
  virtual void dismissBanner() = 0;
  virtual void dismissStickerNotice() = 0;

  // Points; kept in the defaults for the next window, and a change noted at most once in 3 s.
  virtual void resizeTimeline(double height) = 0;

 signals:
  void inspectorChanged();
  void inspectorVisibleChanged();
  void mediaBinVisibleChanged();
  void stickerPickerVisibleChanged();
  void paletteVisibleChanged();
  void bannerChanged();
  void transitionNoteChanged();
  void timelineHeightChanged();

 protected:
  using QObject::QObject;
};

}  // namespace zoetra
