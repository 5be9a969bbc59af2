// ImageTextures: the process's cache of textures decoded from still images and from single frames of
// animated GIF, PNG and WebP files.
#pragma once

#include <QString>
#include <QUrl>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Media/Texture.h"

namespace zoetra {

class GIFDecoder;

// One frame a file shows at a source time, decoded once and kept under a byte budget, least
// recently requested out first. The preview and every exporter share `shared()`, so a frame decoded
// for one is reused by the other. Thread-safe: one lock guards the whole object and is held across
// decoding, so concurrent misses are served one after another.
class ImageTextures {
 public:
  // 192 MiB of decoded pixels.
  static constexpr int64_t byteBudget = 201'326'592;
  // Engine GIF decoders kept open, each with its file's bytes; the least recently used closes first.
  static constexpr size_t openGifLimit = 32;

  // A cache of its own, for tests and benchmarks; the application uses shared().
  explicit ImageTextures(int64_t budget = byteBudget);
  ~ImageTextures();

  ImageTextures(const ImageTextures&) = delete;
  ImageTextures& operator=(const ImageTextures&) = delete;

  // Made on first use and never released.
  static ImageTextures& shared();

  // The frame of `url` shown at `sourceTime` (flicks), as a bgra8Srgb texture of the image's own size
  // (a still larger than imagedecode::kWholeStillBytes: fitted under them), premultiplied. `delaysCs` are the
  // frame delays of an animated file (empty for a still, which is frame 0 at every time). Nothing when the
  // file cannot be decoded; nothing is remembered then, so the next request tries again. The texture lives in
  // memory every render device draws from.
  std::optional<Texture> texture(const QUrl& url, const std::vector<int>& delaysCs, int64_t sourceTime);

  // The frame of an animation with these delays (centiseconds) at a time in flicks: the animation
  // loops in both directions, a time on a frame boundary belongs to the later frame, frames of 0 cs
  // are never shown. 0 with no delays or when they add up to 0 or less. Pure.
  static int frameIndex(const std::vector<int>& delaysCs, int64_t time);

  // For tests: what is held.
  size_t count() const;
  int64_t totalBytes() const;
  size_t openGifCount() const;
  bool hasOpenGif(const QUrl& url) const;

 private:
  struct Key {
    QUrl url;
    int frame;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const noexcept;
  };
  struct Entry {
    Texture texture;
    int64_t bytes = 0;
    uint64_t used = 0;
  };
  struct OpenGif {
    std::shared_ptr<const GIFDecoder> decoder;
    uint64_t used = 0;
  };

  // With the lock held.
  std::optional<Texture> decode(const QUrl& url, int frame, bool animated);
  std::shared_ptr<const GIFDecoder> gifDecoder(const QUrl& url);
  void evict();

  const int64_t budget_;
  mutable std::mutex lock_;
  std::unordered_map<Key, Entry, KeyHash> cache_;
  std::unordered_map<QString, OpenGif> gifs_;  // by the URL's text
  int64_t total_ = 0;
  uint64_t clock_ = 0;
};

}  // namespace zoetra
