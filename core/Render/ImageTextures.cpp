// ImageTextures: frame choice, the locked cache with its byte budget, and decoding through the
// engine's GIF decoder or the image reader.
#include "Render/ImageTextures.h"

#include <QFile>
#include <QHash>
#include <QImage>

#include "Engine/GIFDecoder.h"
#include "Media/ImageSource.h"

namespace zoetra {

namespace {

constexpr int64_t kFlicksPerSecond = 705'600'000;

// The decoded frame as a texture over the image's own pixels, which the texture keeps alive.
std::optional<Texture> textureOf(QImage image) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  auto owner = std::make_shared<const QImage>(std::move(image));
  return Texture::wrap(owner->width(), owner->height(), PixelFormat::bgra8Srgb, owner->bytesPerLine(), owner,
                       owner->constBits());
}

}  // namespace

size_t ImageTextures::KeyHash::operator()(const Key& key) const noexcept {
  return size_t(qHashMulti(0, key.url, key.frame));
}

ImageTextures::ImageTextures(int64_t budget) : budget_(budget) {}

ImageTextures::~ImageTextures() = default;

ImageTextures& ImageTextures::shared() {
  static ImageTextures* const instance = new ImageTextures();
  return *instance;
}

int ImageTextures::frameIndex(const std::vector<int>& delaysCs, int64_t time) {
  if (delaysCs.empty()) return 0;
  int64_t sum = 0;
  for (int delay : delaysCs) sum += delay;
  if (sum <= 0) return 0;
  // Whole centiseconds, truncated toward zero; times beyond ±9.2e16 flicks (four years) would
  // overflow the product, so the seconds are split off first.
  const int64_t centiseconds =
      time / kFlicksPerSecond * 100 + time % kFlicksPerSecond * 100 / kFlicksPerSecond;
  int64_t remainder = centiseconds % sum;
  if (remainder < 0) remainder += sum;
  for (size_t i = 0; i < delaysCs.size(); ++i) {
    if (remainder < delaysCs[i]) return int(i);
    remainder -= delaysCs[i];
  }
  return int(delaysCs.size()) - 1;
}

std::optional<Texture> ImageTextures::texture(const QUrl& url, const std::vector<int>& delaysCs,
                                              int64_t sourceTime) {
  const Key key{url, frameIndex(delaysCs, sourceTime)};
  std::lock_guard<std::mutex> hold(lock_);
  const uint64_t now = ++clock_;
  if (auto hit = cache_.find(key); hit != cache_.end()) {
    hit->second.used = now;
    return hit->second.texture;
  }
  std::optional<Texture> made = decode(url, key.frame, !delaysCs.empty());
  if (!made) return std::nullopt;
  const int64_t bytes = int64_t(made->width()) * made->height() * 4;
  cache_.insert_or_assign(key, Entry{*made, bytes, now});
  total_ += bytes;
  evict();
  return made;
}

void ImageTextures::evict() {
  // The entry just made carries the newest stamp and leaves last: one that alone passes the budget
  // is handed back but not kept.
  while (total_ > budget_ && !cache_.empty()) {
    auto oldest = cache_.begin();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->second.used < oldest->second.used) oldest = it;
    }
    total_ -= oldest->second.bytes;
    cache_.erase(oldest);
  }
}

std::shared_ptr<const GIFDecoder> ImageTextures::gifDecoder(const QUrl& url) {
  const QString name = url.toString();
  const uint64_t now = clock_;
  if (auto open = gifs_.find(name); open != gifs_.end()) {
    open->second.used = now;
    return open->second.decoder;
  }
  QFile file(url.toLocalFile());
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray bytes = file.readAll();
  if (bytes.isEmpty()) return nullptr;
  std::shared_ptr<const GIFDecoder> decoder;
  try {
    decoder = std::make_shared<const GIFDecoder>(bytes);
  } catch (const EngineError&) {
    // Refused files are not remembered: the next miss offers the file again.
    return nullptr;
  } catch (const std::bad_alloc&) {
    // No texture this time, so the layer is left out of this frame; nothing is cached.
    return nullptr;
  }
  // Each open decoder holds its file's bytes; a long session over many GIFs keeps only the recent.
  if (gifs_.size() >= openGifLimit) {
    auto oldest = gifs_.begin();
    for (auto it = gifs_.begin(); it != gifs_.end(); ++it) {
      if (it->second.used < oldest->second.used) oldest = it;
    }
    gifs_.erase(oldest);
  }
  gifs_.emplace(name, OpenGif{decoder, now});
  return decoder;
}

std::optional<Texture> ImageTextures::decode(const QUrl& url, int frame, bool animated) {
  if (animated && url.path().endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
    if (const auto decoder = gifDecoder(url)) {
      try {
        if (std::optional<QImage> image = decoder->image(frame)) {
          if (auto made = textureOf(std::move(*image))) return made;
        }
      } catch (const EngineError&) {
        // A frame the engine cannot deliver falls back to the image reader below.
      } catch (const std::bad_alloc&) {
        // Likewise: the image reader below needs far less memory than the decoder's canvas.
      }
    }
  }
  // A large still is kept at a size the budget holds: whole, a 12000 × 12000 photo would pass the
  // budget alone and be decoded again for every frame drawn.
  std::optional<QImage> image = ImageSource::decodeFrameFileWithin(url.toLocalFile(), frame);
  if (!image) return std::nullopt;
  return textureOf(std::move(*image));
}

size_t ImageTextures::count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return cache_.size();
}

int64_t ImageTextures::totalBytes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return total_;
}

size_t ImageTextures::openGifCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return gifs_.size();
}

bool ImageTextures::hasOpenGif(const QUrl& url) const {
  std::lock_guard<std::mutex> hold(lock_);
  return gifs_.count(url.toString()) != 0;
}

}  // namespace zoetra
