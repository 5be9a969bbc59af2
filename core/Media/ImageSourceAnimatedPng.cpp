// Animated PNG frames: our chunk reader cuts each frame out as a PNG of its own, libpng decodes it,
// and the frames are composed onto the canvas with their dispose and blend operations.
#include <png.h>

#include <QtEndian>
#include <array>
#include <cstring>
#include <vector>

#include "Media/ImageSource.h"

namespace zoetra::imagedecode {

namespace {

constexpr uint32_t tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
         uint32_t(uint8_t(t[3]));
}

}  // namespace

uint32_t pngCrc(const uint8_t* data, size_t size) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t v = n;
      for (int k = 0; k < 8; ++k) v = v & 1 ? 0xedb88320u ^ (v >> 1) : v >> 1;
      t[n] = v;
    }
    return t;
  }();
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

namespace {

struct Span {
  const uint8_t* data;
  size_t size;
};

enum class Dispose : uint8_t { none, background, previous };

struct Frame {
  uint32_t width = 0, height = 0, x = 0, y = 0;
  Dispose dispose = Dispose::none;
  bool blendOver = false;
  std::vector<Span> data;  // the frame's compressed image data, in order
  size_t dataSize = 0;
};

struct Animation {
  uint32_t width = 0, height = 0;
  Span header{};                // IHDR's 13 bytes
  std::vector<Span> ancillary;  // whole chunks before the image data that decoding needs
  std::vector<Frame> frames;
  size_t defaultImageSize = 0;  // compressed bytes of the default image
  uint8_t bitsPerPixel = 0;
};

// Bytes per pixel in bits for the header's colour type and depth; 0 for a combination PNG forbids.
uint8_t bitsPerPixel(uint8_t colourType, uint8_t depth) {
  switch (colourType) {
    case 0:
      return depth;
    case 2:
      return depth == 8 || depth == 16 ? uint8_t(3 * depth) : 0;
    case 3:
      return depth <= 8 ? depth : 0;
    case 4:
      return depth == 8 || depth == 16 ? uint8_t(2 * depth) : 0;
    case 6:
      return depth == 8 || depth == 16 ? uint8_t(4 * depth) : 0;
    default:
      return 0;
  }
}

// Deflate cannot shrink data by more than about 1:1032, so image data shorter than its raw size over
// that ratio cannot fill the picture: such headers are refused before anything of their size is
// allocated.
bool dataCanFill(size_t compressed, uint64_t width, uint64_t height, uint8_t bits) {
  const uint64_t raw = height * ((width * bits + 7) / 8);
  return raw / 1032 <= compressed + 64;
}

// Walks the chunks, checking every CRC, sequence number and frame rectangle. Frames after the
// declared count are not frames, as in the probe.
std::optional<Animation> readAnimation(QByteArrayView bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t size = size_t(bytes.size());
  Animation out;
  size_t at = 8;
  uint32_t declared = 0;
  uint32_t nextSequence = 0;
  bool sawImageData = false;
  bool defaultIsFrame = false;
  bool ended = false;
  // The frame whose data chunks come next; none after a control chunk past the declared count.
  Frame* current = nullptr;
  while (!ended && size - at >= 12) {
    const uint32_t length = qFromBigEndian<uint32_t>(data + at);
    const uint32_t type = qFromBigEndian<uint32_t>(data + at + 4);
    if (length > size - at - 12) return std::nullopt;
    const uint8_t* body = data + at + 8;
    if (pngCrc(data + at + 4, length + 4) != qFromBigEndian<uint32_t>(body + length)) return std::nullopt;
    const Span whole{data + at, length + 12};
    at += size_t(length) + 12;

    if (out.header.data == nullptr) {
      if (type != tag("IHDR") || length != 13) return std::nullopt;
      out.header = {body, length};
      out.width = qFromBigEndian<uint32_t>(body);
      out.height = qFromBigEndian<uint32_t>(body + 4);
      out.bitsPerPixel = bitsPerPixel(body[9], body[8]);
      if (out.bitsPerPixel == 0 || out.width == 0 || out.height == 0 || out.width > uint32_t(kMaxSide) ||
          out.height > uint32_t(kMaxSide)) {
        return std::nullopt;
      }
      continue;
    }
    switch (type) {
      case tag("IEND"):
        ended = true;
        break;
      case tag("acTL"):
        if (length < 8) return std::nullopt;
        declared = qFromBigEndian<uint32_t>(body);
        break;
      case tag("fcTL"): {
        if (length < 26 || qFromBigEndian<uint32_t>(body) != nextSequence++) return std::nullopt;
        current = nullptr;
        if (out.frames.size() >= declared) break;
        Frame frame;
        frame.width = qFromBigEndian<uint32_t>(body + 4);
        frame.height = qFromBigEndian<uint32_t>(body + 8);
        frame.x = qFromBigEndian<uint32_t>(body + 12);
        frame.y = qFromBigEndian<uint32_t>(body + 16);
        if (body[24] > 2 || body[25] > 1) return std::nullopt;
        frame.dispose = Dispose(body[24]);
        frame.blendOver = body[25] == 1;
        if (frame.width == 0 || frame.height == 0 || uint64_t(frame.x) + frame.width > out.width ||
            uint64_t(frame.y) + frame.height > out.height) {
          return std::nullopt;
        }
        // A control chunk ahead of the image data makes the default image the first frame, which
        // must then cover the canvas.
        if (!sawImageData) {
          if (!out.frames.empty() || frame.x != 0 || frame.y != 0 || frame.width != out.width ||
              frame.height != out.height) {
            return std::nullopt;
          }
          defaultIsFrame = true;
        }
        current = &out.frames.emplace_back(std::move(frame));
        break;
      }
      case tag("IDAT"):
        sawImageData = true;
        out.defaultImageSize += length;
        if (defaultIsFrame && current == &out.frames.front()) {
          current->data.push_back({body, length});
          current->dataSize += length;
        }
        break;
      case tag("fdAT"):
        if (length < 4 || qFromBigEndian<uint32_t>(body) != nextSequence++) return std::nullopt;
        if (!sawImageData) return std::nullopt;
        // The default image's frame takes image data chunks only.
        if (current && !(defaultIsFrame && current == &out.frames.front())) {
          current->data.push_back({body + 4, length - 4});
          current->dataSize += length - 4;
        }
        break;
      case tag("PLTE"):
      case tag("tRNS"):
      case tag("gAMA"):
      case tag("cHRM"):
      case tag("sRGB"):
      case tag("sBIT"):
        if (!sawImageData) out.ancillary.push_back(whole);
        break;
      default:
        break;
    }
  }
  if (!sawImageData || !dataCanFill(out.defaultImageSize, out.width, out.height, out.bitsPerPixel)) {
    return std::nullopt;
  }
  return out;
}

void appendChunk(std::vector<uint8_t>& png, const char (&type)[5], const std::vector<Span>& parts,
                 const uint8_t* replacedHeader = nullptr) {
  size_t length = 0;
  for (const Span& part : parts) length += part.size;
  const size_t start = png.size();
  png.resize(start + 8 + length + 4);
  uint8_t* out = png.data() + start;
  qToBigEndian(uint32_t(length), out);
  std::memcpy(out + 4, type, 4);
  size_t offset = 8;
  for (const Span& part : parts) {
    std::memcpy(out + offset, part.data, part.size);
    offset += part.size;
  }
  if (replacedHeader) std::memcpy(out + 8, replacedHeader, 8);
  qToBigEndian(pngCrc(out + 4, length + 4), out + 8 + length);
}

// One frame as a PNG of its own (the header with the frame's size, the palette and colour chunks,
// its data as one image data chunk), decoded by libpng into straight-alpha B, G, R, A.
std::optional<std::vector<uint8_t>> decodeFrame(const Animation& animation, const Frame& frame) {
  if (!dataCanFill(frame.dataSize, frame.width, frame.height, animation.bitsPerPixel)) return std::nullopt;
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  uint8_t size[8];
  qToBigEndian(frame.width, size);
  qToBigEndian(frame.height, size + 4);
  appendChunk(png, "IHDR", {animation.header}, size);
  for (const Span& chunk : animation.ancillary) png.insert(png.end(), chunk.data, chunk.data + chunk.size);
  appendChunk(png, "IDAT", frame.data);
  appendChunk(png, "IEND", {});

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
  if (image.width != frame.width || image.height != frame.height) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(size_t(frame.width) * frame.height * 4);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), int(frame.width * 4), nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return pixels;
}

uint8_t scale(unsigned value, unsigned alpha) { return uint8_t((value * alpha + 127) / 255); }

void drawFrame(QImage& canvas, const Frame& frame, const std::vector<uint8_t>& straight) {
  for (uint32_t row = 0; row < frame.height; ++row) {
    const uint8_t* src = straight.data() + size_t(row) * frame.width * 4;
    uint8_t* dst = canvas.scanLine(int(frame.y + row)) + size_t(frame.x) * 4;
    for (uint32_t i = 0; i < frame.width; ++i, src += 4, dst += 4) {
      const unsigned a = src[3];
      const uint8_t premultiplied[4] = {scale(src[0], a), scale(src[1], a), scale(src[2], a), uint8_t(a)};
      if (!frame.blendOver || a == 255) {
        std::memcpy(dst, premultiplied, 4);
      } else if (a != 0) {
        for (int c = 0; c < 4; ++c) dst[c] = uint8_t(premultiplied[c] + scale(dst[c], 255 - a));
      }
    }
  }
}

void clearRegion(QImage& canvas, const Frame& frame) {
  for (uint32_t row = 0; row < frame.height; ++row)
    std::memset(canvas.scanLine(int(frame.y + row)) + size_t(frame.x) * 4, 0, size_t(frame.width) * 4);
}

}  // namespace

std::optional<QImage> animatedPng(QByteArrayView bytes, const ImageSource&, int index) {
  std::optional<Animation> animation = readAnimation(bytes);
  if (!animation || animation->frames.empty()) return std::nullopt;
  const int last = std::min(index, int(animation->frames.size()) - 1);
  QImage canvas(int(animation->width), int(animation->height), QImage::Format_ARGB32_Premultiplied);
  if (canvas.isNull()) return std::nullopt;
  canvas.fill(Qt::transparent);
  for (int i = 0; i <= last; ++i) {
    const Frame& frame = animation->frames[size_t(i)];
    const std::optional<std::vector<uint8_t>> pixels = decodeFrame(*animation, frame);
    if (!pixels) return std::nullopt;
    // "Previous" keeps what lay under the frame; on the first frame there is nothing before it, and
    // it clears as "background" does.
    Dispose dispose = frame.dispose;
    if (dispose == Dispose::previous && i == 0) dispose = Dispose::background;
    QImage under;
    if (dispose == Dispose::previous && i < last)
      under = canvas.copy(int(frame.x), int(frame.y), int(frame.width), int(frame.height));
    drawFrame(canvas, frame, *pixels);
    if (i == last) break;
    if (dispose == Dispose::background) {
      clearRegion(canvas, frame);
    } else if (dispose == Dispose::previous) {
      for (uint32_t row = 0; row < frame.height; ++row)
        std::memcpy(canvas.scanLine(int(frame.y + row)) + size_t(frame.x) * 4, under.constScanLine(int(row)),
                    size_t(frame.width) * 4);
    }
  }
  return canvas;
}

}  // namespace zoetra::imagedecode
