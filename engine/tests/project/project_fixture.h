// A project handle whose model tests assemble record by record, its lists kept in the handle's arena.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "project/handle.h"
#include "project/model.h"

namespace zt::project::testing {

inline constexpr Time kSecond = kFlicksPerSecond;

// Owns one handle; the model is default (480 × 270) until a test fills it.
class ProjectFixture {
 public:
  ProjectFixture() : handle_(allocateHandle()) { EXPECT_NE(handle_, nullptr); }
  ~ProjectFixture() { releaseHandle(handle_); }
  ProjectFixture(const ProjectFixture&) = delete;
  ProjectFixture& operator=(const ProjectFixture&) = delete;

  ZtProject* handle() const { return handle_; }
  Model& model() const { return handle_->model; }

  // A copy of the records in the handle's arena, as the loader would leave it.
  template <typename T>
  List<T> list(const std::vector<T>& items) {
    List<T> out;
    out.data = handle_->arena.allocArray<T>(items.size());
    out.size = items.size();
    for (size_t i = 0; i < items.size(); ++i) out.data[i] = items[i];
    return out;
  }
  template <typename T>
  List<T> list(std::initializer_list<T> items) {
    return list(std::vector<T>(items));
  }

 private:
  ZtProject* handle_;
};

inline Asset makeAsset(std::string_view id, AssetKind kind, uint32_t width, uint32_t height, Time duration) {
  Asset a;
  a.id = id;
  a.kind = kind;
  a.width = width;
  a.height = height;
  a.duration = duration;
  return a;
}

// A clip of media [sourceIn, sourceOut) placed at start, speed 100.
inline Clip makeClip(std::string_view id, std::string_view asset, Time start, Time sourceIn, Time sourceOut) {
  Clip c;
  c.id = id;
  c.asset = asset;
  c.start = start;
  c.source_in = sourceIn;
  c.source_out = sourceOut;
  return c;
}

inline Track makeTrack(std::string_view id, List<Clip> clips) {
  Track t;
  t.id = id;
  t.clips = clips;
  return t;
}

inline Keyframe makeKey(KeyProperty property, Time t, float value, Interp interp = Interp::Linear) {
  Keyframe k;
  k.property = property;
  k.t = t;
  k.value = value;
  k.interp = interp;
  return k;
}

inline Animation makeAnimation(AnimationKind kind, AnimationPhase phase, Time duration) {
  Animation a;
  a.id = Str("a");
  a.kind = kind;
  a.phase = phase;
  a.duration = duration;
  return a;
}

}  // namespace zt::project::testing
