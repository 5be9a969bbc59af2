// FrameRenderer: layers resolved to textures (the shared caches, video readers per clip) and
// composited on the CPU render device.
#include "Export/FrameRenderer.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Export/ExportColor.h"
#include "Export/TaskCancelled.h"
#include "Media/MediaAssetError.h"
#include "Media/PixelBuffer.h"
#include "Media/VideoExportReader.h"
#include "Media/VideoPixelSettings.h"
#include "Render/CommandBuffer.h"
#include "Render/Compositor.h"
#include "Render/LayerEffects.h"
#include "Render/LayerSources.h"
#include "Render/RenderDevice.h"

namespace zoetra {

// Turns a project and a time into pixels. A render evaluates the layers at that time, resolves
// each to textures, takes video frames from readers kept per clip key, then composites and copies
// the result into the readback, which holds it until the next render. Readers outlive the call, so
// later times carry on decoding where the last one stopped, while an earlier time needs a new
// reader. The static helpers choose how large a new reader decodes.
FrameRenderer::FrameRenderer(const QByteArray& projectJSON, Sources sources)
    : project_(std::make_unique<EngineProject>(projectJSON)),
      // Decoded from the engine's own save, so the snapshot has the current schema whatever the
      // given JSON had.
      snapshot_(project_->snapshot()),
      sources_(std::move(sources)) {
  const RenderDevice::Shared& shared = RenderDevice::shared();
  if (!shared.device()) throw *shared.failure();
  device_ = shared.device();
  compositor_ = std::make_unique<Compositor>(device_);
  const int64_t width = snapshot_.canvas.width;
  const int64_t height = snapshot_.canvas.height;
  // The sides are compared as 64-bit values before they are narrowed to int. A canvas out of range
  // leaves the readback null and so ends in the same failure as a target that cannot be made.
  if (width > 0 && height > 0 && width <= Texture::maxSide && height <= Texture::maxSide)
    readback_ = FrameReadback::make(*device_, int(width), int(height));
  if (!readback_) throw RenderDevice::Failure::pipeline(QStringLiteral("readback"));
  background_ = ExportColor::linear(snapshot_.canvas.background);
}

FrameRenderer::~FrameRenderer() = default;

QString FrameRenderer::clipKey(const ProjectSnapshot& snapshot, const ZtLayer& layer) {
  if (const snapshot::Clip* clip = snapshot.clip(layer)) return clip->id;
  return QStringLiteral("%1:%2").arg(layer.track_index).arg(layer.clip_index);
}

// Factors multiply because the motions can act at once: a one-shot pop and a Ken Burns, both with
// amount 1, give 1.4 × 1.25 = 1.75. Other kinds count as 1, and so does an empty list.
double FrameRenderer::peakMotionScale(const std::vector<snapshot::Animation>& animations) {
  using snapshot::AnimationKind;
  double product = 1;
  for (const snapshot::Animation& animation : animations) {
    if (!animation.enabled || snapshot::isLight(animation.kind)) continue;
    const double a = animation.amount;
    const bool loop = animation.phase == snapshot::AnimationPhase::loop;
    switch (animation.kind) {
      case AnimationKind::pop:
        product *= loop ? 1 + 0.2 * a : 1 + 0.4 * a;
        break;
      case AnimationKind::zoom:
        product *= loop ? 1 + 0.08 * a : 1 + a;
        break;
      case AnimationKind::kenBurns:
        product *= 1 + 0.25 * a;
        break;
      default:
        break;
    }
  }
  return product;
}

FrameRenderer::Need FrameRenderer::decodeNeed(const ProjectSnapshot& snapshot, const ZtLayer& layer) {
  double headroom = 1.5;
  if (const snapshot::Clip* clip = snapshot.clip(layer)) {
    // The floor keeps the division by base below finite for a clip scaled to 0.
    const double base = std::max(clip->transform.scale, 0.01);
    // Scale keyframes replace the clip's own scale here, so the peak starts from the first
    // keyframe and may end up below base.
    std::optional<double> peak;
    for (const snapshot::Keyframe& keyframe : clip->keyframes) {
      if (keyframe.property == snapshot::KeyProperty::scale)
        peak = std::max(peak.value_or(keyframe.value), keyframe.value);
    }
    // With base 1, a keyframe at 2 and a one-shot zoom of amount 0.5 this is 1.5 × 2 × 1.25 =
    // 3.75. A still clip gets 1.25, raised to 1.5.
    headroom = std::max(peakMotionScale(clip->animations) * peak.value_or(base) * 1.25 / base, 1.5);
  }
  const float* t = layer.transform;
  // Vector lengths rather than single entries, so a rotated layer asks for as many pixels as an
  // upright one.
  const float sx = std::sqrt(t[0] * t[0] + t[1] * t[1]);
  const float sy = std::sqrt(t[2] * t[2] + t[3] * t[3]);
  const double motion = layer.motion_scale > 0 ? double(layer.motion_scale) : 1.0;
  // Dividing by the source rectangle's share asks for the whole source, not just the crop: sx 960,
  // motion 1, share 0.5 and headroom 1.5 give a width of 2880.
  return {double(sx) / motion / std::max(double(layer.src_rect[2]), 0.01) * headroom,
          double(sy) / motion / std::max(double(layer.src_rect[3]), 0.01) * headroom};
}

// A layer whose asset has no entry gives false, so render leaves it out instead of throwing.
bool FrameRenderer::isImageWithSource(const ZtLayer& layer) const {
  if (layer.kind != ZT_LAYER_IMAGE && layer.kind != ZT_LAYER_GIF) return false;
  const auto entry = sources_.find(layer.asset_index);
  return entry != sources_.end() && entry->second.kind != ExportSourceInfo::Kind::video;
}

// Sources are gathered first and drawn afterwards, so an exception while gathering leaves the
// previous frame in the readback.
void FrameRenderer::render(int64_t time, std::stop_token stop) {
  const std::vector<ZtLayer> layers = project_->evaluate(time);
  // Keyed by the layer's position in the evaluated list, as the effects are below; a layer without
  // an entry has no source to draw.
  std::unordered_map<uint32_t, LayerSource> sources;
  std::set<QString> live;
  for (size_t i = 0; i < layers.size(); ++i) {
    const ZtLayer& layer = layers[i];
    // Noted before the source is resolved, so a clip that yields no frame this time still keeps
    // its reader.
    if (layer.kind == ZT_LAYER_VIDEO) live.insert(clipKey(snapshot_, layer));
    LayerSources::Resolved resolved = LayerSources::resolve(layer, snapshot_, sources_, *device_);
    // An image whose file is there but does not decode would leave its place empty in every frame
    // it is in, and the output would still look like a success.
    if (resolved.kind == LayerSources::Resolved::Case::missing && isImageWithSource(layer))
      throw MediaAssetError(MediaAssetError::Failure::unreadable);
    if (resolved.kind == LayerSources::Resolved::Case::ready)
      sources.emplace(uint32_t(i), std::move(resolved.source));
    if (resolved.kind != LayerSources::Resolved::Case::video) continue;

    const ExportSourceInfo& info = resolved.video;
    const QString key = clipKey(snapshot_, layer);
    auto existing = readers_.find(key);
    std::unique_ptr<VideoExportReader> fresh;
    VideoExportReader* reader = nullptr;
    // An equal time reuses the reader too: with last at 100, times 100 and 150 continue and 90
    // makes a new one.
    if (existing != readers_.end() && layer.source_time >= existing->second.last) {
      reader = existing->second.reader.get();
    } else {
      // The decode size is fixed when the reader is made and serves its later frames, which is why
      // it allows for the clip's peak zoom and not just this frame's.
      const Need need = decodeNeed(snapshot_, layer);
      fresh = std::make_unique<VideoExportReader>(info.url, layer.source_time,
                                                  VideoPixelSettings::bgra(info, need.width, need.height));
      fresh->setBeforeDecode(beforeDecode_);
      ++readersMade_;
      reader = fresh.get();
    }
    throwIfCancelled(stop);
    const std::shared_ptr<const PixelBuffer> buffer = reader->frame(layer.source_time);
    if (!buffer) continue;
    auto wrapped = device_->texture(buffer);
    if (!wrapped) continue;
    // The map changes only once a frame is in hand. If reading throws or gives nothing, a fresh
    // reader is discarded and the older one stays with its last time.
    Reader& entry = readers_[key];
    if (fresh) entry.reader = std::move(fresh);
    entry.last = layer.source_time;
    sources.emplace(uint32_t(i), LayerSource{wrapped->first, info.rotation, {wrapped->second}});
  }
  // Readers of clips with no video layer at this time are released; a clip that comes back later
  // starts a new one.
  std::erase_if(readers_, [&](const auto& entry) { return !live.count(entry.first); });

  // Work runs as it is encoded; the buffer keeps the queue's shape (and its "command buffer"
  // failure has no cause on the CPU device).
  CommandBuffer commandBuffer;
  std::map<size_t, LayerEffects> effects;
  for (size_t i = 0; i < layers.size(); ++i) {
    if (std::optional<LayerEffects> found =
            LayerEffects::of(layers[i], snapshot_, project_.get(), time, *device_))
      effects.emplace(i, std::move(*found));
  }
  // The copy has to follow the drawing: since work runs as it is encoded, an earlier copy would
  // take the target's old contents.
  compositor_->encode(layers, sources, true, effects, background_, readback_->target(), commandBuffer);
  readback_->encodeCopy(commandBuffer);
  commandBuffer.commit();
}

}  // namespace zoetra
