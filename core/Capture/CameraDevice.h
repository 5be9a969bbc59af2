// CameraDevice and CameraFrame: a camera as the recording windows list it, and one picture from it.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <chrono>

namespace zoetra {

struct CameraDevice {
  QString uniqueID;  // stable across runs: the node's /dev/v4l/by-id name where there is one
  QString name;      // what the camera calls itself
  QSize frameSize;   // the pixel size frames will have; empty until known

  friend bool operator==(const CameraDevice&, const CameraDevice&) = default;
};

// One frame: opaque B, G, R, A pixels (QImage::Format_RGB32) and its capture time on the
// monotonic clock. Images are shared, never written after delivery.
struct CameraFrame {
  QImage image;
  std::chrono::nanoseconds time{0};
};

}  // namespace zoetra
