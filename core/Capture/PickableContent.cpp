// The displays and other processes' windows a recording can be pointed at.
#include "Capture/PickableContent.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "Capture/X11/X11Connection.h"
#include "Capture/X11/X11Displays.h"
#include "Capture/X11/X11Windows.h"

namespace zoetra {

namespace {

// what() is the sentence alone: std::system_error would append the code's own message.
class NoDisplayError final : public std::system_error {
 public:
  // Callers can catch this as a std::system_error and compare its code with no_such_device; only
  // the text differs from the standard one.
  NoDisplayError() : std::system_error(std::make_error_code(std::errc::no_such_device)) {}
  const char* what() const noexcept override { return "Screen recording needs an X11 display."; }
};

QString pixelSize(const QRect& geometry) {
  return QStringLiteral("%1 × %2").arg(geometry.width()).arg(geometry.height());
}

}  // namespace

std::exception_ptr PickableContent::noDisplay() { return std::make_exception_ptr(NoDisplayError()); }

std::vector<PickableContent> PickableContent::list(X11Connection& x) {
  std::vector<PickableContent> entries;
  // A display without a name goes by its first output's name.
  for (const X11Display& display : X11Displays::list(x))
    entries.push_back({{ScreenRecorder::Target::Kind::display, display.id},
                       display.name.isEmpty() ? display.outputNames.value(0) : display.name,
                       pixelSize(display.geometry)});
  // The server's windows come bottom of the stack first, so they are reversed to put the topmost
  // window at the head of the choices.
  std::vector<X11Window> windows = X11Windows::list(x);
  std::reverse(windows.begin(), windows.end());
  for (const X11Window& window : windows) {
    if (window.ours) continue;
    // A window that goes by its class shows the class twice, as title and as detail.
    const QString title = window.title.isEmpty() ? window.className : window.title;
    if (title.isEmpty()) continue;
    entries.push_back({{ScreenRecorder::Target::Kind::window, window.client}, title, window.className});
  }
  return entries;
}

// The connection lives only for this call; the entries carry ids and text, so they outlast it.
std::vector<PickableContent> PickableContent::list() {
  std::unique_ptr<X11Connection> x;
  try {
    x = std::make_unique<X11Connection>();
  } catch (const std::system_error&) {
    // Only a std::system_error becomes the missing display; any other exception passes through
    // unchanged. Failures of the listing itself lie outside the try and keep their own error.
    throw NoDisplayError();
  }
  return list(*x);
}

}  // namespace zoetra
