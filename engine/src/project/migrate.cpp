// Schema migration over a parsed document tree.
#include "project/migrate.h"

#include <algorithm>

#include "base/json_parse.h"
#include "base/json_write.h"
#include "project/model.h"

namespace zt::project::migrate {

namespace {

using base::Err;
using base::Status;
using base::json::Kind;
using base::json::Member;
using base::json::Value;

// Appends a member at the end of an object; the members move to a new span of the arena.
Status appendMember(base::Arena& arena, Value& object, std::string_view key, const Value& value) {
  // Only the member array is copied, and values keep pointing at their old contents. A Member or
  // Value pointer taken from this object earlier refers to the old span afterwards, so find() must
  // be repeated.
  size_t n = object.members.size;
  Member* members = arena.allocArray<Member>(n + 1);
  if (members == nullptr) return Err::OutOfMemory;
  std::copy(object.members.begin(), object.members.end(), members);
  members[n] = Member{Str(key), value};
  object.members = {members, n + 1};
  return {};
}

Status setSchemaVersion(base::Arena& arena, Value& root, uint32_t schema) {
  Value version;
  version.kind = Kind::Integer;
  version.integer = schema;
  // Overwriting in place keeps the member's position; only a document without the key gets it at
  // the end.
  if (Value* existing = root.find("schema_version")) {
    *existing = version;
    return {};
  }
  return appendMember(arena, root, "schema_version", version);
}

using Step = Status (*)(base::Arena&, Value&);

// kSteps[s] upgrades schema s to s + 1.
constexpr Step kSteps[kSchemaVersion] = {nullptr, v1ToV2, v2ToV3, v2ToV3, v2ToV3,
                                         v2ToV3,  v2ToV3, v2ToV3, v2ToV3, v2ToV3};

}  // namespace

Status v1ToV2(base::Arena& arena, Value& root) {
  Value* tracks = root.find("tracks");
  if (tracks == nullptr) return {};
  if (tracks->kind != Kind::Array) return Err::Invalid;
  for (size_t i = 0; i < tracks->elements.size; ++i) {
    Value& track = tracks->elements[i];
    if (track.kind != Kind::Object) return Err::Invalid;
    // Presence alone counts here: a name of any kind is left for the reader to judge.
    if (track.find("name") != nullptr) continue;
    Value value;
    value.kind = Kind::String;
    // Named tracks count too: if only the third track lacks a name, it becomes "Track 3".
    ZT_TRY(numberedTrackName(arena, i + 1, value.text));
    // This moves the track's own members, not the tracks array, so the tracks pointer stays good
    // through the loop.
    ZT_TRY(appendMember(arena, track, "name", value));
  }
  return {};
}

Status v2ToV3(base::Arena&, Value&) { return {}; }

Status upgrade(std::string_view text, uint32_t from, base::ByteBuffer& out) {
  base::Arena arena;
  Value* root = nullptr;
  // With copy_strings off, strings in the tree may point into text, which must stay alive until
  // the tree has been written out below.
  ZT_TRY(base::json::parse(text, arena, {.refuse_duplicates = true, .copy_strings = false}, root));
  if (root->kind != Kind::Object) return Err::Invalid;
  // From schema 8 this runs kSteps[8] and kSteps[9], setting the version to 9 and then 10. from
  // must be at least 1, since kSteps[0] is null.
  for (uint32_t schema = from; schema < kSchemaVersion; ++schema) {
    ZT_TRY(kSteps[schema](arena, *root));
    ZT_TRY(setSchemaVersion(arena, *root, schema + 1));
  }
  base::json::Writer writer(out, base::json::Form::Compact);
  base::json::writeValue(writer, *root);
  return writer.status();
}

}  // namespace zt::project::migrate
