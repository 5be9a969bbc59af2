// WindowPanels: what a person does with a document window's panels, popovers and messages: choosing
// an inspector tab, showing or hiding a panel, resizing the timeline, dismissing a message.
#pragma once

#include <QString>

#include "App/Model/Window/DocumentWindowState.h"

namespace zoetra {

// Operations only: the state they change is read, with its signals, from the window's published
// properties. The document window implements them and notes each as its setter does. Main thread
// only; held by views for the window's life.
class WindowPanels {
 public:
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

 protected:
  ~WindowPanels() = default;
};

}  // namespace zoetra
