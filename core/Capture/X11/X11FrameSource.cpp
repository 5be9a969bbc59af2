// The X server's sources' failures: a display or window gone.
#include "Capture/X11/X11FrameSource.h"

#include <system_error>

#include "Capture/CaptureError.h"

namespace zoetra {

void X11FrameSource::throwNoDisplayIfGone(const std::system_error& error) {
  if (isGone(error)) throw CaptureError::noDisplay();
}

void X11FrameSource::tryOnce(const BgraView& into) {
  try {
    grabInto(into);
  } catch (const std::system_error& e) {
    throwNoDisplayIfGone(e);
    throw;
  }
}

std::optional<QString> X11FrameSource::goneSentence(const std::exception_ptr& error) const {
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    if (isGone(e)) return QString::fromStdString(e.code().message());
  } catch (...) {
    // Any other failure is not the source going away.
  }
  return std::nullopt;
}

}  // namespace zoetra
