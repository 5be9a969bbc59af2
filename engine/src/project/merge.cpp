// Field merges over the records' field lists; canvas.set and output.set.
#include "project/merge.h"

#include "project/model_fields.h"
#include "project/model_read.h"

namespace zt::project::ops {

namespace {

using base::Status;

// Applies the keys present in an edit to one model record. Each merge function supplies a section
// name for messages and a rule that maps a key to a KeyUse, and merge() then runs one visitor over
// the record's field list. A field added to that list is therefore mergeable without a change
// here, unless its key needs a special rule.
enum class KeyUse : uint8_t { Store, TestOnly, Skip };

// Visits the record's fields in order; stops reading after the first failure.
template <typename Use>
struct MergeVisitor {
  const OpContext& c;
  std::string_view section;
  Use use;
  Status status;

  template <typename F>
  void operator()(std::string_view key, F& field, bool /*required*/ = false) {
    // describe() cannot be stopped midway, so the remaining calls fall through here. Fields stored
    // before the failure keep their new values.
    if (!status.ok()) return;
    KeyUse how = use(key);
    if (how == KeyUse::Skip) return;
    const base::json::Value* value = c.edit.find(key);
    if (value == nullptr) return;
    // Reading goes into a copy, so a value that fails halfway, or is only tested, leaves the
    // record's field as it was.
    F read = field;
    Status s = readField(ReadContext{c.arena, ReadMode::Edit}, *value, read);
    if (!s.ok()) {
      status = wrongType(s, key);
      return;
    }
    if (how == KeyUse::Store) field = read;
  }

  Status wrongType(Status read, std::string_view key) {
    if (outOfMemory(c.detail, read)) return read;
    // A bad "hidden" in a track edit gives path "track" and message "track.hidden has the wrong
    // type".
    return refuse(c.detail, section, section, ".", key, " has the wrong type");
  }
};

template <typename R, typename Use>
Status merge(const OpContext& c, R& record, std::string_view section, Use use) {
  MergeVisitor<Use> visitor{c, section, use, {}};
  fields::describe(visitor, record);
  return visitor.status;
}

KeyUse storeAll(std::string_view) { return KeyUse::Store; }
// Skip means the value is not even read, so an id of the wrong type does not refuse the edit, as
// it would under TestOnly.
KeyUse allButId(std::string_view key) { return key == "id" ? KeyUse::Skip : KeyUse::Store; }

}  // namespace

Status mergeCanvas(const OpContext& c, Canvas& canvas) { return merge(c, canvas, "canvas", storeAll); }

Status mergeOutput(const OpContext& c, Output& output) { return merge(c, output, "output", storeAll); }

Status mergeAsset(const OpContext& c, Asset& asset) { return merge(c, asset, "asset", storeAll); }

Status mergeTrack(const OpContext& c, Track& track) {
  return merge(c, track, "track", [](std::string_view key) {
    // A clips value is still read in full, using arena space, and then dropped. An unreadable one
    // refuses the edit.
    return key == "id" || key == "clips" ? KeyUse::TestOnly : KeyUse::Store;
  });
}

Status mergeClip(const OpContext& c, Clip& clip) { return merge(c, clip, "clip", allButId); }

Status mergeTransition(const OpContext& c, Transition& transition) {
  return merge(c, transition, "transition", allButId);
}

Status mergeFrameOverride(const OpContext& c, FrameOverride& frame) {
  return merge(c, frame, "frame",
               [](std::string_view key) { return key == "time" ? KeyUse::TestOnly : KeyUse::Store; });
}

Status canvasSet(const OpContext& c) { return mergeCanvas(c, c.model.canvas); }

Status outputSet(const OpContext& c) { return mergeOutput(c, c.model.output); }

}  // namespace zt::project::ops
