// Arguments every operation reads the same way, the lock test, and the refusal helpers.
#include "project/ops.h"

namespace zt::project::ops {

using base::Err;
using base::Status;
using base::json::Kind;
using base::json::Value;

bool outOfMemory(base::ErrorDetail& detail, Status read) {
  // For any other error the detail is left alone, and the caller goes on to word its own refusal.
  // The error is asked for only after ok() has ruled out success.
  if (read.ok() || read.err() != Err::OutOfMemory) return false;
  detail.clear();
  return true;
}

namespace {

// The key serves twice, as the refusal's path and inside its message.
Status needs(const OpContext& c, std::string_view key) {
  return refuse(c.detail, key, "The edit needs \"", key, "\"");
}

Status mustBe(const OpContext& c, std::string_view key, std::string_view what) {
  return refuse(c.detail, key, "\"", key, "\" must be ", what);
}

}  // namespace

Status str(const OpContext& c, std::string_view key, std::string_view& out) {
  const Value* value = c.edit.find(key);
  if (value == nullptr) return needs(c, key);
  if (value->kind != Kind::String) return mustBe(c, key, "a string");
  out = value->text.view();
  return {};
}

Status integer(const OpContext& c, std::string_view key, int64_t& out) {
  const Value* value = c.edit.find(key);
  if (value == nullptr) return needs(c, key);
  // Stricter than the model's readInteger, which in edit mode also takes 5.0 and number text.
  if (value->kind != Kind::Integer) return mustBe(c, key, "an integer");
  out = value->integer;
  return {};
}

Status trackIndex(const OpContext& c, std::string_view key, size_t& out) {
  std::string_view id;
  ZT_TRY(str(c, key, id));
  // The result is a position, not a reference, so it holds only until the track list is reordered
  // or shortened.
  std::optional<size_t> position = Model::findTrack(c.model.tracks, id);
  if (!position) return refuse(c.detail, key, "No track ", id);
  out = *position;
  return {};
}

Status optIndex(const OpContext& c, size_t bound, size_t& out) {
  const Value* value = c.edit.find("index");
  if (value == nullptr) {
    out = bound;
    return {};
  }
  if (value->kind != Kind::Integer) return refuse(c.detail, "index", "\"index\" must be an integer");
  // The bound itself is allowed: with a bound of 3, positions 0 to 3 pass, while 4 and -1 are
  // refused. The sign is tested before the cast to unsigned.
  if (value->integer < 0 || static_cast<uint64_t>(value->integer) > bound)
    return refuse(c.detail, "index", "Track position ", value->integer, " is out of range");
  out = static_cast<size_t>(value->integer);
  return {};
}

Status unlocked(const OpContext& c, size_t position) {
  // The position is not checked here; it must already be a valid index, such as one from
  // trackIndex.
  const Track& track = c.model.tracks[position];
  if (!track.locked) return {};
  return refuse(c.detail, "track", track.name.empty() ? track.id : track.name, " is locked");
}

}  // namespace zt::project::ops
