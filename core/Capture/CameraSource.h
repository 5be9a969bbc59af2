// CameraSource: one camera's frames, whatever backend delivers them; CameraProvider lists and
// opens them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Capture/CameraDevice.h"

namespace zoetra {

// Delivers frames on a thread of its own between start() and stop(). Both block and are called
// from one thread at a time, never the frame thread.
class CameraSource {
 public:
  using FrameHandler = std::function<void(CameraFrame)>;
  virtual ~CameraSource() = default;
  virtual CameraDevice device() const = 0;
  // Throws CaptureError cameraBusy when another program holds the camera, or std::system_error.
  virtual void start(FrameHandler onFrame) = 0;
  // Once it returns no frame is delivered any more. Stopping a stopped source does nothing.
  virtual void stop() = 0;
};

class CameraProvider {
 public:
  virtual ~CameraProvider() = default;
  virtual std::vector<CameraDevice> devices() = 0;
  // A source for `device`; CaptureError noCamera when it is no longer there.
  virtual std::unique_ptr<CameraSource> open(const CameraDevice& device) = 0;
};

}  // namespace zoetra
