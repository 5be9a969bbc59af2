// Arguments every operation reads the same way, the lock test, and the refusal helpers.
#include "project/ops.h"

namespace zt::project::ops {

using core::Err;
using core::Status;
using core::json::Kind;
using core::json::Value;

Status refuse(core::ErrorDetail& detail, std::string_view path, std::string_view message) {
  detail.setPath(path);
  detail.setMessage(message);
  return Err::Invalid;
}

bool outOfMemory(core::ErrorDetail& detail, Status read) {
  if (read.ok() || read.err() != Err::OutOfMemory) return false;
  detail.clear();
  return true;
}

namespace {

// Path key, "The edit needs \"key\"".
Status needs(const OpContext& c, std::string_view key) {
  c.detail.setPath(key);
  c.detail.setMessage("The edit needs \"");
  c.detail.append(key).append("\"");
  return Err::Invalid;
}

// Path key, "\"key\" must be " + what.
Status mustBe(const OpContext& c, std::string_view key, std::string_view what) {
  c.detail.setPath(key);
  c.detail.setMessage("\"");
  c.detail.append(key).append("\" must be ").append(what);
  return Err::Invalid;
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
  if (value->kind != Kind::Integer) return mustBe(c, key, "an integer");
  out = value->integer;
  return {};
}

Status trackIndex(const OpContext& c, std::string_view key, size_t& out) {
  std::string_view id;
  ZT_TRY(str(c, key, id));
  std::optional<size_t> position = Model::findTrack(c.model.tracks, id);
  if (!position) {
    c.detail.setPath(key);
    c.detail.setMessage("No track ");
    c.detail.append(id);
    return Err::Invalid;
  }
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
  if (value->integer < 0 || static_cast<uint64_t>(value->integer) > bound) {
    c.detail.setPath("index");
    c.detail.setMessage("Track position ");
    c.detail.appendInt(value->integer).append(" is out of range");
    return Err::Invalid;
  }
  out = static_cast<size_t>(value->integer);
  return {};
}

Status unlocked(const OpContext& c, size_t position) {
  const Track& track = c.model.tracks[position];
  if (!track.locked) return {};
  c.detail.setPath("track");
  c.detail.setMessage(track.name.empty() ? track.id.view() : track.name.view());
  c.detail.append(" is locked");
  return Err::Invalid;
}

}  // namespace zt::project::ops
