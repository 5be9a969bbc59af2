// CameraSourceV4L2: a Video4Linux2 capture node read by memory-mapped streaming; the V4L2 provider.
#pragma once

#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "Capture/CameraSource.h"

namespace zoetra {

// What a node offers: a pixel format at a size with its frame rates (frames per second).
struct V4L2Offer {
  uint32_t fourcc = 0;
  QSize size;
  std::vector<double> rates;
};

struct V4L2Choice {
  uint32_t fourcc = 0;
  QSize size;
  double rate = 30;

  friend bool operator==(const V4L2Choice&, const V4L2Choice&) = default;
};

// MJPEG, else YUYV; the largest size within 1280 × 720 (else the smallest offered); the fastest rate
// up to 30 (else the slowest offered). Nothing when neither format is offered.
std::optional<V4L2Choice> chooseV4L2Format(const std::vector<V4L2Offer>& offers);

class CameraSourceV4L2 : public CameraSource {
 public:
  CameraSourceV4L2(QString node, CameraDevice device);
  ~CameraSourceV4L2() override;

  CameraDevice device() const override { return device_; }
  // EBUSY at open, format or stream-on: cameraBusy; EACCES and other failures: std::system_error.
  void start(FrameHandler onFrame) override;
  void stop() override;

 private:
  struct Stream;
  QString node_;
  CameraDevice device_;
  std::unique_ptr<Stream> stream_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The /dev/videoN nodes that capture video, in N order.
class V4L2CameraProvider : public CameraProvider {
 public:
  std::vector<CameraDevice> devices() override;
  std::unique_ptr<CameraSource> open(const CameraDevice& device) override;
};

}  // namespace zoetra
