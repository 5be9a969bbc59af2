// X11FrameSource: what the X server's sources share: a grabber of their own, read on the capture
// thread, and the failures of a display or window gone.
#pragma once

#include <memory>
#include <system_error>

#include "Capture/FrameSource.h"
#include "Capture/X11/X11Grabber.h"

namespace zoetra {

class X11FrameSource : public FrameSource {
 public:
  void tryOnce(const BgraView& into) override;
  // Every grab is a request to the server.
  bool dropsLateTicks() const override { return true; }
  std::optional<QString> goneSentence(const std::exception_ptr& error) const override;

 protected:
  X11FrameSource(std::unique_ptr<X11Grabber> grabber, StreamShape shape, bool cursor)
      : FrameSource(shape), grabber_(std::move(grabber)), cursor_(cursor) {}

  // A display or window gone while the source is made or tried is CaptureError noDisplay.
  static void throwNoDisplayIfGone(const std::system_error& error);

  std::unique_ptr<X11Grabber> grabber_;
  bool cursor_ = true;
};

}  // namespace zoetra
