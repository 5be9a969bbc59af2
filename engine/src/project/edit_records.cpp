// Whole records carried by the adding operations: presence, strict reading and their refusals.
#include "project/edit_records.h"

namespace zt::project::ops {

namespace {

// Reads the record an edit carries under a key, with one template doing the work for the asset,
// clip and transition overloads. A missing key and an unreadable value become refusals under that
// key.
template <typename R>
base::Status readRecordArg(const OpContext& c, std::string_view op, std::string_view key, R& out) {
  const base::json::Value* value = c.edit.find(key);
  if (value == nullptr) return refuse(c.detail, key, op, " needs \"", key, "\"");
  base::Status read = readEditValue(c.arena, *value, out);
  // Success and lack of memory leave here unchanged, so only faults of the edit itself reach the
  // refusal below.
  if (read.ok() || outOfMemory(c.detail, read)) return read;
  return refuse(c.detail, key, key, " is malformed");
}

}  // namespace

base::Status recordArg(const OpContext& c, std::string_view op, std::string_view key, Asset& out) {
  return readRecordArg(c, op, key, out);
}

base::Status recordArg(const OpContext& c, std::string_view op, std::string_view key, Clip& out) {
  return readRecordArg(c, op, key, out);
}

base::Status recordArg(const OpContext& c, std::string_view op, std::string_view key, Transition& out) {
  return readRecordArg(c, op, key, out);
}

}  // namespace zt::project::ops
