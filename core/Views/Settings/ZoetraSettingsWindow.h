// ZoetraSettingsWindow: the application's one settings window, and the harness's own copy of it.
#pragma once

#include <QWidget>

#include "Views/Settings/ZoetraSettingsView.h"

namespace zoetra {

class ZoetraHeaderStrip;

// "Zoetra Settings": the header strip over the settings view, fixed at the view's size, with a
// title bar and a close button only. Closing hides it; it is configured as a settings window.
// Main thread only.
class ZoetraSettingsWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr char title[] = "Zoetra Settings";

  explicit ZoetraSettingsWindow(ZoetraSettingsView::Section first);

  // The application's settings window, made on first use (on the section ZOETRA_SETTINGS names),
  // shown, raised and made active; the same window every time after. A window that was not showing
  // opens centred on the screen of the active window, which the request came from.
  static ZoetraSettingsWindow& show();

  ZoetraSettingsView& view() const { return *view_; }

 protected:
  // Escape and Ctrl+W close it, as they close a settings window elsewhere on the desktop.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ZoetraHeaderStrip* strip_;
  ZoetraSettingsView* view_;
};

// Lets the harness open its settings window: a new one for each request, centred, on the section
// the request's ZOETRA_SETTINGS value names, and kept until the next request replaces it.
void installSettingsWindows();

}  // namespace zoetra
