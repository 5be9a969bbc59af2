// What the validation rule groups share: value tests, message builders and the clip rules' entry.
#pragma once

#include <cmath>
#include <string_view>

#include "base/err.h"
#include "project/model.h"

namespace zt::project::validate {

// "#RRGGBB" or "#RRGGBBAA" with hexadecimal digits of either case; nothing else, not even "".
bool isColour(std::string_view text);

// Float bounds compare in float32 against float32 bounds; NaN fails every one of them.
inline bool within(float value, float lo, float hi) { return value >= lo && value <= hi; }
inline bool finiteWithin(float value, float limit) {
  return std::isfinite(value) && std::fabs(value) <= limit;
}

// Each rule refuses with its fixed path and a message of fixed texts with values copied between
// them unchanged, cut at 255 bytes.
using base::refuse;

// True when an id equals the id of any element of items before position `before`.
template <typename T>
bool repeatsEarlierId(const List<T>& items, size_t before) {
  for (size_t i = 0; i < before; ++i)
    if (items[i].id == items[before].id) return true;
  return false;
}

// Every rule of one clip (caption to duplicate id), which sits at tracks[track].clips[clip].
base::Status checkClip(const Model& model, size_t track, size_t clip, base::ErrorDetail& detail);

}  // namespace zt::project::validate
