// DesktopAbilities: what the desktop the views run on lets them do, asked in one place: whether Qt
// is a Wayland client or an X11 one, and whether the screen comes through the desktop's sharing.
#pragma once

namespace zoetra {

class CaptureCoordinator;

class DesktopAbilities {
 public:
  enum class Client { x11, wayland, other };  // other: offscreen, and any platform without windows of its own

  DesktopAbilities(Client client, bool sharesScreen) : client_(client), sharesScreen_(sharesScreen) {}
  // The platform Qt runs on, and the screen shared as `coordinator` says (a Wayland session).
  static DesktopAbilities of(const CaptureCoordinator& coordinator);
  // The platform Qt runs on, for what has nothing to do with recording. Main thread, once the
  // application object is made.
  static DesktopAbilities ofWindows();

  // Windows.
  // A window may place itself, keep above the others past the window manager and take the keyboard
  // itself; a Wayland client may not (full screen on an output is the compositor's to give, and it
  // focuses that window itself).
  bool windowsPlaceThemselves() const { return client_ != Client::wayland; }
  // A window's opacity may be set; a Wayland compositor alone blends windows.
  bool windowOpacity() const { return client_ != Client::wayland; }
  // The window manager draws the frames, and may read their theme from the window (_GTK_THEME_VARIANT).
  bool framesReadTheTheme() const { return client_ == Client::x11; }
  // A window's minimum size is only a request: a tiling compositor gives windows their tiles' sizes.
  bool minimumIsARequest() const { return client_ == Client::wayland; }
  // The window system is the compositor, reached through Qt's Wayland connection.
  bool compositorIsTheWindowSystem() const { return client_ == Client::wayland; }
  // The compositor moves the keyboard focus between windows; a window asks for it only to come forward.
  bool compositorMovesFocus() const { return client_ == Client::wayland; }

  // Recording.
  // The screen comes through the desktop's screen sharing: its own chooser picks what is shared.
  bool sharesScreen() const { return sharesScreen_; }
  // A key of ours stops a recording while other applications have the focus.
  bool stopKeyAnywhere() const { return !sharesScreen_; }
  // Clicks in other applications reach us, to be highlighted.
  bool seesOtherClicks() const { return !sharesScreen_; }
  // What lies under a full-screen window of ours may not show (sway shows nothing else): the area
  // selector shows a picture of the display taken through the sharing instead.
  bool selectorNeedsAStill() const { return sharesScreen_ && client_ == Client::wayland; }

 private:
  Client client_;
  bool sharesScreen_;
};

}  // namespace zoetra
