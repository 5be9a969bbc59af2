// GIFDecoder: opening, locked frame decoding and frames as images.
#include "Engine/GIFDecoder.h"

#include <QColorSpace>
#include <limits>
#include <new>

namespace zoetra {

namespace {

// Whether one QImage can hold the whole screen: QImage keeps widths and heights in int and
// refuses rows whose bit count (plus padding) would overflow one.
bool fitsOneImage(const ZtGifInfo& info) {
  constexpr uint64_t kMaxWidth = (uint64_t{std::numeric_limits<int>::max()} - 31) / 32;
  const uint64_t bytes = uint64_t{info.width} * info.height * 4;
  return info.width <= kMaxWidth && info.height <= static_cast<uint32_t>(std::numeric_limits<int>::max()) &&
         bytes <= static_cast<uint64_t>(std::numeric_limits<qsizetype>::max());
}

}  // namespace

GIFDecoder::GIFDecoder(const QByteArray& data) {
  ZtError record{};
  const int32_t code = zt_gif_open(reinterpret_cast<const uint8_t*>(data.constData()),
                                   static_cast<size_t>(data.size()), &handle_, &record);
  if (code != ZT_OK) {
    zt_gif_free(handle_);
    throw EngineError(code, &record);
  }
  zt_gif_info(handle_, &info_);
  // Refused now as unreadable rather than as a failed allocation at every later frame.
  if (!fitsOneImage(info_)) {
    zt_gif_free(handle_);
    throw EngineError(ZT_INVALID, QStringLiteral("The file is not a readable GIF"));
  }
}

GIFDecoder::~GIFDecoder() { zt_gif_free(handle_); }

uint64_t GIFDecoder::canvasBytes() const { return uint64_t{info_.width} * info_.height * 4; }

uint16_t GIFDecoder::decodeInto(int64_t index, uint8_t* out) const {
  // The engine takes a 32-bit index; anything wider is as far out of range as frame_count itself.
  if (index < 0 || index > std::numeric_limits<uint32_t>::max()) throw EngineError(ZT_INVALID);
  uint16_t delay = 0;
  int32_t code;
  {
    std::lock_guard<std::mutex> hold(lock_);
    code = zt_gif_frame(handle_, static_cast<uint32_t>(index), out, &delay);
  }
  throwIfFailed(code);
  return delay;
}

GIFDecoder::Frame GIFDecoder::frame(int64_t index) const {
  Frame frame;
  try {
    frame.rgba = QByteArray(static_cast<qsizetype>(canvasBytes()), Qt::Uninitialized);
  } catch (const std::bad_alloc&) {
    throw EngineError(ZT_NO_MEMORY);
  }
  frame.delayCs = decodeInto(index, reinterpret_cast<uint8_t*>(frame.rgba.data()));
  return frame;
}

std::optional<QImage> GIFDecoder::image(int64_t index) const {
  // Decoded straight into the image's pixels: Format_RGBA8888 is the engine's byte order with
  // straight alpha, and its rows are exactly width x 4 bytes long.
  // A null image when its memory cannot be had.
  QImage image(static_cast<int>(info_.width), static_cast<int>(info_.height), QImage::Format_RGBA8888);
  if (image.isNull() || static_cast<uint64_t>(image.sizeInBytes()) != canvasBytes()) {
    // No image can be made; still decode, so that decoding errors surface as they would in frame().
    frame(index);
    return std::nullopt;
  }
  decodeInto(index, image.bits());
  image.setColorSpace(QColorSpace(QColorSpace::SRgb));
  return image;
}

}  // namespace zoetra
