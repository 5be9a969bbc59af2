// The PNG chunk walker (with the animation chunks libpng does not read) and the GIF block walker.
#include <QtEndian>
#include <cstdint>
#include <cstring>

#include "Media/ImageSource.h"

namespace zoetra::imageprobe {

namespace {

// Bounds-checked reading of a byte range; every read past the end sets `ok` false and gives 0.
class Reader {
 public:
  explicit Reader(QByteArrayView bytes)
      : data_(reinterpret_cast<const uint8_t*>(bytes.data())), size_(bytes.size()) {}

  bool ok() const { return ok_; }
  qsizetype pos() const { return pos_; }
  qsizetype remaining() const { return size_ - pos_; }
  const uint8_t* at() const { return data_ + pos_; }

  bool skip(qsizetype n) {
    if (n < 0 || n > remaining()) return ok_ = false;
    pos_ += n;
    return true;
  }
  uint8_t u8() { return has(1) ? data_[pos_++] : 0; }
  uint16_t u16le() {
    if (!has(2)) return 0;
    const uint16_t v = qFromLittleEndian<uint16_t>(data_ + pos_);
    pos_ += 2;
    return v;
  }
  uint16_t u16be() {
    if (!has(2)) return 0;
    const uint16_t v = qFromBigEndian<uint16_t>(data_ + pos_);
    pos_ += 2;
    return v;
  }
  uint32_t u32be() {
    if (!has(4)) return 0;
    const uint32_t v = qFromBigEndian<uint32_t>(data_ + pos_);
    pos_ += 4;
    return v;
  }

 private:
  bool has(qsizetype n) {
    if (remaining() < n) ok_ = false;
    return ok_;
  }

  const uint8_t* data_;
  qsizetype size_;
  qsizetype pos_ = 0;
  bool ok_ = true;
};

constexpr uint32_t tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
         uint32_t(uint8_t(t[3]));
}

constexpr uint32_t kMaxDimension = 0x7fffffff;  // PNG's own limit, also int's

}  // namespace

std::optional<ImageSource> png(QByteArrayView bytes) {
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return std::nullopt;
  Reader in(bytes);
  in.skip(8);

  ImageSource out;
  out.format = ImageSource::Format::png;
  bool sawHeader = false;
  bool animated = false;
  uint32_t declaredFrames = 0;
  std::vector<std::optional<double>> animationDelays;

  // Walks until IEND or the data runs out: a truncated tail keeps what was read before it, as long
  // as the header chunk came first and whole.
  while (in.remaining() >= 8) {
    const uint32_t length = in.u32be();
    const uint32_t type = in.u32be();
    if (length > 0x7fffffffu || length > uint64_t(in.remaining())) break;
    Reader chunk(QByteArrayView(in.at(), length));
    in.skip(length);
    in.skip(std::min<qsizetype>(4, in.remaining()));  // CRC, not checked: a metadata probe

    if (!sawHeader) {
      if (type != tag("IHDR") || length < 13) return std::nullopt;
      const uint32_t w = chunk.u32be();
      const uint32_t h = chunk.u32be();
      chunk.u8();  // bit depth
      const uint8_t colourType = chunk.u8();
      if (w == 0 || h == 0 || w > kMaxDimension || h > kMaxDimension) return std::nullopt;
      out.width = int(w);
      out.height = int(h);
      out.hasAlpha = colourType == 4 || colourType == 6;
      sawHeader = true;
      continue;
    }
    if (type == tag("IEND")) break;
    if (type == tag("tRNS")) {
      out.hasAlpha = true;
    } else if (type == tag("acTL") && length >= 8) {
      animated = true;
      declaredFrames = chunk.u32be();
    } else if (type == tag("fcTL") && length >= 26) {
      chunk.skip(20);  // sequence, width, height, x, y
      const uint16_t num = chunk.u16be();
      const uint16_t den = chunk.u16be();
      animationDelays.push_back(double(num) / (den == 0 ? 100.0 : double(den)));
    }
  }
  if (!sawHeader) return std::nullopt;
  // The frames are the frame-control chunks present, never more than the animation chunk declares
  // (decoders ignore extra ones), so a header claiming billions of frames costs nothing.
  if (animated && animationDelays.size() > declaredFrames) animationDelays.resize(declaredFrames);
  if (animated && animationDelays.size() >= 2) {
    out.frameDelays = std::move(animationDelays);
  } else {
    out.frameDelays = {std::nullopt};
  }
  return out;
}

namespace {

// Skips a chain of GIF data sub-blocks up to and including the zero-length terminator.
bool skipSubBlocks(Reader& in) {
  for (;;) {
    const uint8_t n = in.u8();
    if (!in.ok()) return false;
    if (n == 0) return true;
    if (!in.skip(n)) return false;
  }
}

}  // namespace

std::optional<ImageSource> gif(QByteArrayView bytes) {
  if (bytes.size() < 13 ||
      (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0)) {
    return std::nullopt;
  }
  Reader in(bytes);
  in.skip(6);
  ImageSource out;
  out.format = ImageSource::Format::gif;
  uint32_t width = in.u16le();
  uint32_t height = in.u16le();
  const uint8_t packed = in.u8();
  in.skip(2);  // background index, aspect
  if ((packed & 0x80) && !in.skip(3 * (qsizetype(2) << (packed & 7)))) return std::nullopt;

  // A graphic control block applies to the next image only.
  std::optional<double> pendingDelay;
  uint32_t frameRight = 0;
  uint32_t frameBottom = 0;
  while (in.ok() && in.remaining() > 0) {
    const uint8_t introducer = in.u8();
    if (introducer == 0x3b) break;  // trailer
    if (introducer == 0x21) {
      const uint8_t label = in.u8();
      if (label == 0xf9) {
        // The control block is the first sub-block: size, flags, delay, transparent index.
        const uint8_t size = in.u8();
        if (size >= 4 && in.remaining() >= size) {
          const uint8_t flags = in.u8();
          const uint16_t delayCs = in.u16le();
          in.skip(size - 3);
          if (flags & 1) out.hasAlpha = true;
          pendingDelay = delayCs / 100.0;
        } else if (!in.skip(size)) {
          break;
        }
      }
      if (!skipSubBlocks(in)) break;
    } else if (introducer == 0x2c) {
      const uint16_t left = in.u16le();
      const uint16_t top = in.u16le();
      const uint16_t w = in.u16le();
      const uint16_t h = in.u16le();
      const uint8_t flags = in.u8();
      if (!in.ok()) break;
      // A frame whose header is whole counts, even when its pixel data is cut short: the file shows
      // it (partly), as decoders do.
      out.frameDelays.push_back(pendingDelay);
      pendingDelay.reset();
      frameRight = std::max<uint32_t>(frameRight, uint32_t(left) + w);
      frameBottom = std::max<uint32_t>(frameBottom, uint32_t(top) + h);
      if ((flags & 0x80) && !in.skip(3 * (qsizetype(2) << (flags & 7)))) break;
      in.u8();  // LZW minimum code size
      if (!skipSubBlocks(in)) break;
    } else {
      break;  // not a block: the rest is damaged
    }
  }
  if (out.frameDelays.empty()) return std::nullopt;
  // A side of 0 in the logical screen is left to the frames, each side on its own, as the decoder
  // does: a screen of 0 x 16384 is as tall as it says, however short its frames.
  if (width == 0) width = frameRight;
  if (height == 0) height = frameBottom;
  if (width == 0 || height == 0) return std::nullopt;
  out.width = int(width);
  out.height = int(height);
  return out;
}

}  // namespace zoetra::imageprobe
