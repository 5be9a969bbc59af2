// ImageSource frame decoding: the dispatch, sRGB conversion, and the WebP, HEIC and QImageReader
// decoders.
#include <libheif/heif.h>
#include <webp/demux.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Media/FileBytes.h"
#include "Media/ImageSource.h"

namespace zoetra {

namespace imagedecode {

namespace {

bool tooLarge(int width, int height) { return width > kMaxSide || height > kMaxSide; }

// Qt's readers refuse to allocate a picture above 256 MB by default, so a 12000 × 12000 photo (576 MB)
// would read as damaged. The largest picture accepted here (kMaxSide square at 16 bits a channel)
// sets the limit instead. Raised while the library loads, before any thread reads an image; a limit
// the environment gives (QT_IMAGEIO_MAXALLOC) still wins, as Qt reads that first.
[[maybe_unused]] const bool kReaderLimitRaised = [] {
  constexpr int needed = int(int64_t(kMaxSide) * kMaxSide * 8 >> 20) + 1;
  if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < needed)
    QImageReader::setAllocationLimit(needed);
  return true;
}();

}  // namespace

std::optional<QImage> webp(QByteArrayView bytes, const ImageSource& probed, int index) {
  if (tooLarge(probed.width, probed.height)) return std::nullopt;
  WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return std::nullopt;
  // Premultiplied B, G, R, A: the bytes of Format_ARGB32_Premultiplied, so nothing is converted.
  options.color_mode = MODE_bgrA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
      WebPAnimDecoderNew(&data, &options), WebPAnimDecoderDelete);
  if (!decoder) return std::nullopt;
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.frame_count == 0) return std::nullopt;
  const int width = int(info.canvas_width);
  const int height = int(info.canvas_height);
  if (width <= 0 || height <= 0 || tooLarge(width, height)) return std::nullopt;
  // The decoder composes frames in order, so frame n costs the n before it.
  const int last = std::min(index, int(info.frame_count) - 1);
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  for (int i = 0; i <= last; ++i) {
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) return std::nullopt;
  }
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  for (int y = 0; y < height; ++y)
    std::memcpy(image.scanLine(y), canvas + size_t(y) * size_t(width) * 4, size_t(width) * 4);

  const WebPDemuxer* demux = WebPAnimDecoderGetDemuxer(decoder.get());
  WebPChunkIterator icc;
  if (WebPDemuxGetChunk(demux, "ICCP", 1, &icc)) {
    image.setColorSpace(QColorSpace::fromIccProfile(
        QByteArray(reinterpret_cast<const char*>(icc.chunk.bytes), qsizetype(icc.chunk.size))));
    WebPDemuxReleaseChunkIterator(&icc);
  }
  return image;
}

namespace {

using HeifContext = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using HeifHandle = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;

// A context over the bytes without copying them; nothing when they do not parse.
HeifContext heifContext(QByteArrayView bytes) {
  HeifContext context(heif_context_alloc(), heif_context_free);
  if (!context ||
      heif_context_read_from_memory_without_copy(context.get(), bytes.data(), size_t(bytes.size()), nullptr)
              .code != heif_error_Ok) {
    return HeifContext(nullptr, heif_context_free);
  }
  return context;
}

// Top-level image `index` (the last one beyond the count).
HeifHandle heifTopLevelImage(heif_context* context, int index) {
  const int count = heif_context_get_number_of_top_level_images(context);
  if (count < 1) return HeifHandle(nullptr, heif_image_handle_release);
  std::vector<heif_item_id> ids(static_cast<size_t>(count));
  heif_context_get_list_of_top_level_image_IDs(context, ids.data(), count);
  heif_image_handle* raw = nullptr;
  if (heif_context_get_image_handle(context, ids[size_t(std::min(index, count - 1))], &raw).code !=
      heif_error_Ok)
    raw = nullptr;
  return HeifHandle(raw, heif_image_handle_release);
}

// The item's picture, in the colour space its profile declares.
std::optional<QImage> heifPicture(heif_context* context, heif_image_handle* handle) {
  const int shownWidth = heif_image_handle_get_width(handle);
  const int shownHeight = heif_image_handle_get_height(handle);
  if (shownWidth <= 0 || shownHeight <= 0 || tooLarge(shownWidth, shownHeight)) return std::nullopt;
  // A grid's own header names the size its tiles are pasted into, and the decoder allocates that
  // before it reads a tile: a few bytes could ask for gigabytes behind a small declared size. The
  // stored size, before any crop or turn, is the most a sound file's grid can cover; coded pictures
  // are padded up to the codec's largest block (128 pixels at most) and checked as coded.
  const int stored =
      std::max(heif_image_handle_get_ispe_width(handle), heif_image_handle_get_ispe_height(handle));
  constexpr int kCodedPadding = 128;
  heif_context_set_maximum_image_size_limit(
      context, std::min(std::max({shownWidth, shownHeight, stored}), kMaxSide) + kCodedPadding);
  heif_image* decodedRaw = nullptr;
  // Default options: the item's rotation, mirroring and crop are applied, so the picture is upright.
  if (heif_decode_image(handle, &decodedRaw, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
          .code != heif_error_Ok) {
    return std::nullopt;
  }
  std::unique_ptr<heif_image, decltype(&heif_image_release)> decoded(decodedRaw, heif_image_release);
  const int width = heif_image_get_width(decodedRaw, heif_channel_interleaved);
  const int height = heif_image_get_height(decodedRaw, heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(decodedRaw, heif_channel_interleaved, &stride);
  if (!plane || width <= 0 || height <= 0 || tooLarge(width, height) || stride < width * 4)
    return std::nullopt;
  const bool premultiplied = heif_image_handle_is_premultiplied_alpha(handle) != 0;
  QImage image(width, height,
               premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
  if (image.isNull()) return std::nullopt;
  for (int y = 0; y < height; ++y)
    std::memcpy(image.scanLine(y), plane + size_t(y) * size_t(stride), size_t(width) * 4);

  const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle);
  if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
    QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
    if (!icc.isEmpty() && heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
      image.setColorSpace(QColorSpace::fromIccProfile(icc));
  }
  return image;
}

}  // namespace

std::optional<QImage> heic(QByteArrayView bytes, const ImageSource& probed, int index) {
  if (tooLarge(probed.width, probed.height)) return std::nullopt;
  const HeifContext context = heifContext(bytes);
  if (!context) return std::nullopt;
  const HeifHandle handle = heifTopLevelImage(context.get(), index);
  if (!handle) return std::nullopt;
  return heifPicture(context.get(), handle.get());
}

std::optional<QImage> heicThumbnail(QByteArrayView bytes, const ImageSource& probed, int longestSide) {
  if (tooLarge(probed.width, probed.height)) return std::nullopt;
  const HeifContext context = heifContext(bytes);
  if (!context) return std::nullopt;
  const HeifHandle image = heifTopLevelImage(context.get(), 0);
  if (!image) return std::nullopt;
  const int count = heif_image_handle_get_number_of_thumbnails(image.get());
  if (count < 1) return std::nullopt;
  std::vector<heif_item_id> ids(static_cast<size_t>(count));
  heif_image_handle_get_list_of_thumbnail_IDs(image.get(), ids.data(), count);
  // The smallest thumbnail that still fills the box.
  std::optional<QImage> best;
  for (const heif_item_id id : ids) {
    heif_image_handle* raw = nullptr;
    if (heif_image_handle_get_thumbnail(image.get(), id, &raw).code != heif_error_Ok) continue;
    const HeifHandle thumbnail(raw, heif_image_handle_release);
    const int side = std::max(heif_image_handle_get_width(raw), heif_image_handle_get_height(raw));
    if (side < longestSide || (best && side >= std::max(best->width(), best->height()))) continue;
    std::optional<QImage> picture = heifPicture(context.get(), raw);
    // A thumbnail turned otherwise than the image (its own rotation or none) would show it sideways.
    if (!picture || (picture->width() > picture->height()) != (probed.width > probed.height)) continue;
    best = std::move(picture);
  }
  return best;
}

std::optional<QImage> qtReader(QByteArrayView bytes, const ImageSource& probed, int index) {
  if (tooLarge(probed.width, probed.height)) return std::nullopt;
  const char* format = "png";
  switch (probed.format) {
    case ImageSource::Format::gif:
      format = "gif";
      break;
    case ImageSource::Format::jpeg:
      format = "jpeg";
      break;
    case ImageSource::Format::tiff:
      format = "tiff";
      break;
    case ImageSource::Format::png:
      format = "png";
      break;
    case ImageSource::Format::webp:
    case ImageSource::Format::heic:
      return std::nullopt;
  }
  QByteArray view = QByteArray::fromRawData(bytes.data(), bytes.size());
  QBuffer buffer(&view);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer, format);
  reader.setAutoTransform(true);
  QImage image;
  if (probed.format == ImageSource::Format::gif) {
    // GIF frames build on the ones before them, so the reader walks there in order.
    for (int i = 0; i <= index; ++i) {
      if (!reader.read(&image)) return std::nullopt;
    }
  } else {
    if (index > 0 && !reader.jumpToImage(index)) return std::nullopt;
    if (!reader.read(&image)) return std::nullopt;
  }
  if (image.isNull()) return std::nullopt;
  return image;
}

// sRGB, premultiplied, B, G, R, A bytes: what every texture holds. Colour is premultiplied as
// encoded values (encode(C)·α), the renderer's 8-bit rule.
std::optional<QImage> toSrgbPremultiplied(QImage image) {
  const QColorSpace srgb(QColorSpace::SRgb);
  const QColorSpace own = image.colorSpace();
  if (own.isValid() && own != srgb) {
    // The colour transform works on 8-bit RGB formats; grey, indexed and deep images go there first.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied &&
        image.format() != QImage::Format_RGB32) {
      image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    image.convertToColorSpace(srgb);
  }
  image.convertTo(QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  image.setColorSpace(srgb);
  return image;
}

}  // namespace imagedecode

std::optional<QImage> ImageSource::decodeFrame(QByteArrayView bytes, int index) {
  const std::optional<ImageSource> probed = probe(bytes);
  if (!probed) return std::nullopt;
  const int frame = std::clamp(index, 0, probed->frameCount() - 1);
  std::optional<QImage> decoded;
  switch (probed->format) {
    case Format::png:
      decoded = probed->frameCount() > 1 ? imagedecode::animatedPng(bytes, *probed, frame)
                                         : imagedecode::qtReader(bytes, *probed, frame);
      break;
    case Format::webp:
      decoded = imagedecode::webp(bytes, *probed, frame);
      break;
    case Format::heic:
      decoded = imagedecode::heic(bytes, *probed, frame);
      break;
    case Format::gif:
    case Format::jpeg:
    case Format::tiff:
      decoded = imagedecode::qtReader(bytes, *probed, frame);
      break;
  }
  // A frame whose size disagrees with the header is damaged data: textures are sized from the header.
  if (!decoded || decoded->width() != probed->width || decoded->height() != probed->height)
    return std::nullopt;
  return imagedecode::toSrgbPremultiplied(std::move(*decoded));
}

std::optional<QImage> ImageSource::decodeFrameFile(const QString& path, int index) {
  return readFileBytes(path, [index](QByteArrayView bytes) { return decodeFrame(bytes, index); });
}

std::optional<QImage> ImageSource::decodeFrameFileWithin(const QString& path, int index) {
  return readFileBytes(path, [index](QByteArrayView bytes) -> std::optional<QImage> {
    const std::optional<ImageSource> probed = probe(bytes);
    if (!probed) return std::nullopt;
    const double bytesWhole = double(probed->width) * double(probed->height) * 4;
    if (probed->frameCount() > 1 || bytesWhole <= double(imagedecode::kWholeStillBytes) ||
        imagedecode::tooLarge(probed->width, probed->height))
      return decodeFrame(bytes, index);
    const double shrink = std::sqrt(double(imagedecode::kWholeStillBytes) / bytesWhole);
    const int longestSide = std::max(1, int(std::max(probed->width, probed->height) * shrink));
    std::optional<QImage> small = decodeThumbnail(bytes, longestSide);
    if (!small) return std::nullopt;
    return imagedecode::toSrgbPremultiplied(std::move(*small));
  });
}

}  // namespace zoetra
