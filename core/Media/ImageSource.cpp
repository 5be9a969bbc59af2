// ImageSource: format recognition, the library-backed probes (WebP, HEIC, JPEG, TIFF) and file
// reading.
#include "Media/ImageSource.h"

#include <libheif/heif.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <QBuffer>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <cstring>
#include <memory>

#include "Media/FileBytes.h"

namespace zoetra {

namespace imageprobe {

// Recognises an image by its leading bytes and reports its format, upright size, alpha and one
// delay entry per frame. ImageSource::probeFile passes a file's bytes to ImageSource::probe, which
// picks one probe by signature and returns that probe's answer as it is: bytes with a matching
// signature that fail to parse give nullopt, with no second format tried. The WebP, HEIC and Qt
// probes read the caller's bytes in place, so these must stay valid until the call returns. A
// delay of nullopt means that the frame has no display time; of these three probes, only the WebP
// one fills in real delays, in seconds.
std::optional<ImageSource> webp(QByteArrayView bytes) {
  WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())};
  std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(WebPDemux(&data), WebPDemuxDelete);
  if (!demux) return std::nullopt;
  const uint32_t width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const uint32_t height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  const uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
  const uint32_t frames = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
  if (width == 0 || height == 0 || frames == 0) return std::nullopt;

  ImageSource out;
  out.format = ImageSource::Format::webp;
  out.width = int(width);  // WebP canvases are at most 2^24 pixels wide
  out.height = int(height);
  out.hasAlpha = flags & ALPHA_FLAG;
  if (!(flags & ALPHA_FLAG)) {
    // A simple (lossless or lossy) file has no extended header; its bitstream says whether it has alpha.
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.bytes, data.size, &features) == VP8_STATUS_OK) out.hasAlpha = features.has_alpha;
  }
  if (!(flags & ANIMATION_FLAG)) {
    out.frameDelays = {std::nullopt};
    return out;
  }
  WebPIterator it;
  // Frame numbers start at 1 here; 0 would ask for the last frame. Durations come in milliseconds,
  // so 40 is stored as 0.04.
  if (WebPDemuxGetFrame(demux.get(), 1, &it)) {
    do {
      out.frameDelays.push_back(it.duration / 1000.0);
    } while (WebPDemuxNextFrame(&it));
    // The iterator has to be released before its demuxer is deleted, which happens when `demux`
    // goes out of scope.
    WebPDemuxReleaseIterator(&it);
  }
  // The header announced an animation but no frame could be fetched.
  if (out.frameDelays.empty()) return std::nullopt;
  return out;
}

std::optional<ImageSource> heic(QByteArrayView bytes) {
  std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(),
                                                                      heif_context_free);
  if (!context) return std::nullopt;
  // Without a copy: the bytes outlive the context, which is freed before returning.
  if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), size_t(bytes.size()), nullptr)
          .code != heif_error_Ok) {
    return std::nullopt;
  }
  heif_image_handle* primary = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok)
    return std::nullopt;
  // Declared after `context`, so the handle is released first.
  std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(primary,
                                                                                  heif_image_handle_release);
  const int count = heif_context_get_number_of_top_level_images(context.get());
  ImageSource out;
  out.format = ImageSource::Format::heic;
  // libheif reports the size with the item's rotation, mirroring and crop applied: upright already.
  out.width = heif_image_handle_get_width(primary);
  out.height = heif_image_handle_get_height(primary);
  out.hasAlpha = heif_image_handle_has_alpha_channel(primary) != 0;
  if (out.width <= 0 || out.height <= 0 || count < 1) return std::nullopt;
  // One entry for each top-level image, though size and alpha come from the primary alone: a file
  // with three images gives three entries.
  out.frameDelays.assign(size_t(count), std::nullopt);
  return out;
}

std::optional<ImageSource> qtReader(QByteArrayView bytes, ImageSource::Format format) {
  // fromRawData wraps the caller's memory without copying it, and the buffer is opened read-only
  // so that nothing writes to it.
  QByteArray view = QByteArray::fromRawData(bytes.data(), bytes.size());
  QBuffer buffer(&view);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer, format == ImageSource::Format::jpeg ? "jpeg" : "tiff");
  reader.setAutoTransform(false);
  if (!reader.canRead()) return std::nullopt;
  const QSize stored = reader.size();
  if (stored.width() <= 0 || stored.height() <= 0) return std::nullopt;
  ImageSource out;
  out.format = format;
  // The stored orientation turns a quarter for EXIF orientations 5 to 8: the upright size is swapped.
  const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  // The mask above catches each quarter turn, mirrored or not, because they share the Rotate90
  // bit, while a half turn lacks it. A photo stored as 4032 by 3024 with EXIF orientation 6 is
  // reported as 3024 by 4032.
  out.width = turned ? stored.height() : stored.width();
  out.height = turned ? stored.width() : stored.height();
  const QImage::Format pixels = reader.imageFormat();
  // An unknown pixel format counts as opaque.
  out.hasAlpha = pixels != QImage::Format_Invalid &&
                 QImage::toPixelFormat(pixels).alphaUsage() == QPixelFormat::UsesAlpha;
  // imageCount answers 0 for formats without several images and -1 on an error; both become a
  // single frame.
  out.frameDelays.assign(size_t(std::max(1, reader.imageCount())), std::nullopt);
  return out;
}

}  // namespace imageprobe

namespace {

// The length check comes first, so input shorter than the signature is a plain mismatch. strlen
// ends at a zero byte, so `magic` cannot contain one.
bool startsWith(QByteArrayView bytes, qsizetype offset, const char* magic) {
  const qsizetype n = qsizetype(std::strlen(magic));
  return bytes.size() >= offset + n && std::memcmp(bytes.data() + offset, magic, size_t(n)) == 0;
}

}  // namespace

std::optional<ImageSource> ImageSource::probe(QByteArrayView bytes) {
  if (startsWith(bytes, 0, "\x89PNG")) return imageprobe::png(bytes);
  if (startsWith(bytes, 0, "GIF8")) return imageprobe::gif(bytes);
  // Bytes 4 to 7 hold the RIFF chunk size, hence the second test at 8; "RIFF" alone also starts
  // WAV and AVI files.
  if (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP")) return imageprobe::webp(bytes);
  if (startsWith(bytes, 0, "\xff\xd8\xff")) return imageprobe::qtReader(bytes, Format::jpeg);
  if (startsWith(bytes, 0, "II*") || startsWith(bytes, 0, "MM")) {
    // Big-endian TIFF starts with "MM", a zero byte and '*', which startsWith cannot match as one
    // string. The '*' therefore is checked here, at index 2 for "II" and 3 for "MM".
    if (bytes.size() >= 4 && (bytes[2] == '*' || bytes[3] == '*'))
      return imageprobe::qtReader(bytes, Format::tiff);
  }
  // MP4 and QuickTime files also carry "ftyp" at offset 4, so libheif judges the brand from at
  // most the first 64 bytes. Anything short of a definite yes is declined.
  if (startsWith(bytes, 4, "ftyp") &&
      heif_check_filetype(reinterpret_cast<const uint8_t*>(bytes.data()),
                          int(std::min<qsizetype>(bytes.size(), 64))) == heif_filetype_yes_supported) {
    return imageprobe::heic(bytes);
  }
  return std::nullopt;
}

std::optional<ImageSource> ImageSource::probeFile(const QString& path) {
  // Probing happens inside the callback, so no view of the file's bytes is kept beyond it.
  return readFileBytes(path, [](QByteArrayView bytes) { return probe(bytes); });
}

}  // namespace zoetra
