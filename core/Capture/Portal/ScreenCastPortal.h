// ScreenCastPortal: asks the desktop's screen-sharing portal for a stream of a display or a window
// and holds the sharing session while it is recorded.
#pragma once

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace zoetra {

// On a Wayland session no client may read the screen itself: every pixel comes through the portal,
// whose own chooser decides what is shared. Main thread for open(); close() from any thread.
class ScreenCastPortal {
 public:
  struct Request {
    bool windows = false;  // a window may be chosen as well as a display
    bool cursor = true;    // the pointer drawn into the frames
    // What an earlier session handed back: where the desktop keeps it, the chooser is skipped.
    QString restoreToken;
  };

  // The one stream of an opened session, as the portal describes it.
  struct Stream {
    uint32_t node = 0;
    // As the portal gives it: in the compositor's coordinates or in pixels, as the desktop has it;
    // empty when the portal does not say.
    QSize size;
    // A display's place in the compositor's coordinates, where the portal says the stream is a
    // display's and gives one. (Some name a display a window, and place every display at 0, 0.)
    std::optional<QPoint> position;
    bool window = false;
  };

  // True where screen capture must go through the portal: the session is Wayland's, whether this
  // process is a Wayland client or an X11 one on Xwayland (which sees only X11 windows).
  static bool wanted();

  // Creates a session, lets the desktop choose and starts it. A chooser refused or cancelled throws
  // CaptureError notShared; a portal that is missing or fails throws CaptureError failed.
  static QCoro::Task<std::unique_ptr<ScreenCastPortal>> open(Request ask);

  ~ScreenCastPortal();
  ScreenCastPortal(const ScreenCastPortal&) = delete;
  ScreenCastPortal& operator=(const ScreenCastPortal&) = delete;

  const Stream& stream() const { return stream_; }
  // The token for the next session; empty when the desktop keeps none.
  const QString& restoreToken() const { return restoreToken_; }
  // A file descriptor of the PipeWire remote that serves the stream, once; the caller owns it. -1
  // once taken.
  int takeRemote();
  // Ends the sharing; safe to repeat.
  void close();

 private:
  ScreenCastPortal(QString session, Stream stream, QString restoreToken, int remote);

  QString session_;
  Stream stream_;
  QString restoreToken_;
  int remote_ = -1;
  bool closed_ = false;
};

}  // namespace zoetra
