// TextTextures: caption textures keyed by what changes their pixels.
#include "Render/TextTextures.h"

#include <QHashFunctions>
#include <algorithm>
#include <cmath>
#include <memory>

#include "Render/TextRasterizer.h"

namespace zoetra {

size_t TextTextures::KeyHash::operator()(const Key& key) const noexcept {
  return qHashMulti(qHash(key.text, 0), key.scale, key.revealed, key.progress);
}

TextTextures& TextTextures::shared() {
  static TextTextures* instance = new TextTextures;  // lives for the process, used by any thread
  return *instance;
}

double TextTextures::displayScale(const ZtLayer& layer, const snapshot::Text& text) {
  return std::hypot(double(layer.transform[0]), double(layer.transform[1])) /
         std::max<double>(double(text.width), 1.0);
}

TextTextures::Key TextTextures::key(const snapshot::Text& text, double scale, double reveal) {
  Key key;
  key.text = text.styleKey();
  // Captions are drawn at a multiple of 1/20 and at least 0.05: sharp at their on-canvas size, yet
  // shared between frames whose scale barely moves. A scale that is not a number draws at 0.05.
  const double twentieths = std::isfinite(scale) ? std::round(scale * 20) : 1.0;
  key.scale = int64_t(std::clamp(twentieths, 1.0, 1e9));
  if (reveal < 1 && text.revealStyle != snapshot::RevealStyle::typing) {
    key.progress = int64_t(std::lround(std::max(std::isfinite(reveal) ? reveal : 0.0, 0.0) * 120));
  } else {
    key.revealed = TextRasterizer::revealedLength(text, reveal);
  }
  return key;
}

std::optional<Texture> TextTextures::texture(const ZtLayer& layer, const ProjectSnapshot& snapshot,
                                             const RenderDevice& device) {
  if (layer.kind != ZT_LAYER_CAPTION) return std::nullopt;
  const snapshot::Clip* clip = snapshot.clip(layer);
  if (!clip || !clip->text) return std::nullopt;
  return texture(*clip->text, displayScale(layer, *clip->text), layer.reveal, device);
}

std::optional<Texture> TextTextures::texture(const snapshot::Text& text, double scale, double reveal,
                                             const RenderDevice&) {
  const Key wanted = key(text, scale, reveal);
  std::lock_guard guard(lock_);
  ++clock_;
  if (auto it = cache_.find(wanted); it != cache_.end()) {
    it->second.stamp = clock_;
    return it->second.texture;
  }
  const std::optional<QImage> image =
      wanted.progress >= 0 ? TextRasterizer::render(text, double(wanted.scale) / 20, std::nullopt,
                                                    double(wanted.progress) / 120)
                           : TextRasterizer::render(text, double(wanted.scale) / 20, int(wanted.revealed));
  if (!image || image->width() <= 0 || image->height() <= 0) return std::nullopt;
  // The image's premultiplied ARGB32 is BGRA in memory on the little-endian machines we run on:
  // the canvas format, wrapped as it is.
  auto owner = std::make_shared<const QImage>(*image);
  const Texture texture = Texture::wrap(owner->width(), owner->height(), PixelFormat::bgra8Srgb,
                                        owner->bytesPerLine(), owner, owner->constBits());
  if (cache_.size() >= capacity) {
    auto oldest = cache_.begin();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->second.stamp < oldest->second.stamp) oldest = it;
    }
    cache_.erase(oldest);
  }
  cache_.emplace(wanted, Entry{texture, clock_});
  return texture;
}

size_t TextTextures::count() const {
  std::lock_guard guard(lock_);
  return cache_.size();
}

bool TextTextures::contains(const Key& key) const {
  std::lock_guard guard(lock_);
  return cache_.count(key) != 0;
}

void TextTextures::clear() {
  std::lock_guard guard(lock_);
  cache_.clear();
}

}  // namespace zoetra
