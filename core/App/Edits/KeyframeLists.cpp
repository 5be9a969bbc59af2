// Keyframe list arithmetic: ordering, the keyframe under a time, move, copy, interpolation, delete.
#include "App/Edits/KeyframeLists.h"

#include <algorithm>
#include <set>
#include <string>

namespace zoetra::keyframes {

// Builds, orders, searches and edits keyframe lists by value: the list functions leave the
// caller's list alone and return a new list, an index or a split. Times are clip-local integers,
// and a move or copy to a negative time lands on 0. Only `sorted` establishes the written order,
// so a list from `moved` or `copied` may be out of order until it has passed through there.
Keyframe make(KeyProperty property, std::int64_t t, double value) {
  Keyframe key;
  key.property = property;
  key.t = t;
  key.value = value;
  key.interp = Interp::linear;
  return key;
}

// The pointer leads into the caller's own transform, so writing through it changes that transform,
// and it must not outlive it.
double* transformField(ProjectSnapshot::Transform& transform, KeyProperty property) {
  switch (property) {
    case KeyProperty::x:
      return &transform.x;
    case KeyProperty::y:
      return &transform.y;
    case KeyProperty::scale:
      return &transform.scale;
    case KeyProperty::rotation:
      return &transform.rotation;
    case KeyProperty::opacity:
    case KeyProperty::reveal:
      break;
  }
  return nullptr;
}

// Takes a copy because transformField needs a mutable reference; the value is read out before the
// copy goes away.
std::optional<double> transformValue(ProjectSnapshot::Transform transform, KeyProperty property) {
  const double* field = transformField(transform, property);
  return field ? std::optional<double>(*field) : std::nullopt;
}

std::vector<Keyframe> sorted(std::vector<Keyframe> keys) {
  // Comparing names keeps the order independent of how the enum is declared. Stability matters for
  // keyframes equal in both property and time, since `moved` lets the later one win.
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) {
    const std::string_view an = snapshot::rawValue(a.property), bn = snapshot::rawValue(b.property);
    if (an != bn) return an < bn;
    return a.t < b.t;
  });
  return keys;
}

std::optional<std::size_t> near(const std::vector<Keyframe>& keys, KeyProperty property, std::int64_t t0,
                                std::int64_t frameStep) {
  // A step of 5 gives 2, so times from t0 - 2 to t0 + 2 match. A step of 0 or 1 matches only t0
  // itself.
  const std::int64_t half = frameStep / 2;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].property != property) continue;
    // In 128 bits: stored times come from files and may sit anywhere in the 64-bit range.
    const __int128 distance = static_cast<__int128>(keys[i].t) - t0;
    // The first match wins, even when a later keyframe is closer to t0.
    if (distance <= half && -distance <= half) return i;
  }
  return std::nullopt;
}

std::vector<Keyframe> moved(const std::vector<Keyframe>& keys, std::int64_t from, std::int64_t to) {
  std::vector<Keyframe> shifted = keys;
  for (Keyframe& key : shifted) {
    if (key.t == from) key.t = std::max<std::int64_t>(to, 0);
  }
  // Walking from the end keeps the later of two keyframes that now share a property and a time.
  std::set<std::pair<KeyProperty, std::int64_t>> seen;
  std::vector<Keyframe> kept;
  for (auto it = shifted.rbegin(); it != shifted.rend(); ++it) {
    // insert reports false for a pair already seen, which drops the earlier keyframe. The moved
    // one has no priority: moving 100 onto 200 in a list ordered by time keeps the keyframe that
    // was already at 200.
    if (seen.insert({it->property, it->t}).second) kept.push_back(*it);
  }
  // The backward walk collected the survivors in reverse, so this restores the list's order.
  std::reverse(kept.begin(), kept.end());
  return kept;
}

std::vector<Keyframe> copied(const std::vector<Keyframe>& keys, std::int64_t from, std::int64_t to) {
  std::vector<Keyframe> source;
  std::set<KeyProperty> properties;
  for (const Keyframe& key : keys) {
    if (key.t != from) continue;
    source.push_back(key);
    properties.insert(key.property);
  }
  // Replaced where the copies land, so a copy to a negative time cannot leave two keyframes of one
  // property at 0.
  const std::int64_t target = std::max<std::int64_t>(to, 0);
  std::vector<Keyframe> result;
  for (const Keyframe& key : keys) {
    // Only properties being copied are cleared at the target; others there stay. If `from` equals
    // the target, the originals are dropped here and added back below, so nothing is lost.
    if (key.t == target && properties.contains(key.property)) continue;
    result.push_back(key);
  }
  for (Keyframe key : source) {
    key.t = target;
    result.push_back(std::move(key));
  }
  return result;
}

std::vector<Keyframe> interpolated(std::vector<Keyframe> keys, std::int64_t t, Interp interp,
                                   const std::optional<std::vector<double>>& bezier) {
  for (Keyframe& key : keys) {
    if (key.t != t) continue;
    key.interp = interp;
    // Without a curve the keyframe keeps the one it had, even though its interpolation changed.
    if (bezier) key.bezier = *bezier;
  }
  return keys;
}

std::vector<Keyframe> removedAt(const std::vector<Keyframe>& keys, std::int64_t t) {
  std::vector<Keyframe> kept;
  std::copy_if(keys.begin(), keys.end(), std::back_inserter(kept),
               [t](const Keyframe& key) { return key.t != t; });
  return kept;
}

Split splitAt(const std::vector<Keyframe>& keys, std::int64_t length) {
  Split split;
  // A clip's times run from 0 to length - 1, so with length 100 a keyframe at 99 is inside and one
  // at 100 is offscreen.
  for (const Keyframe& key : keys) (key.t < length ? split.inside : split.offscreen).push_back(key);
  return split;
}

}  // namespace zoetra::keyframes
