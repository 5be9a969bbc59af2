// Whole records carried by the adding operations: presence, strict reading and their refusals.
#include "project/edit_records.h"

namespace zt::project::ops {

namespace {

template <typename R>
core::Status readRecordArg(const OpContext& c, std::string_view op, std::string_view key, R& out) {
  const core::json::Value* value = c.edit.find(key);
  if (value == nullptr) return refuse(c.detail, key, op, " needs \"", key, "\"");
  core::Status read = readEditValue(c.arena, *value, out);
  if (read.ok() || outOfMemory(c.detail, read)) return read;
  return refuse(c.detail, key, key, " is malformed");
}

}  // namespace

core::Status recordArg(const OpContext& c, std::string_view op, std::string_view key, Asset& out) {
  return readRecordArg(c, op, key, out);
}

core::Status recordArg(const OpContext& c, std::string_view op, std::string_view key, Clip& out) {
  return readRecordArg(c, op, key, out);
}

core::Status recordArg(const OpContext& c, std::string_view op, std::string_view key, Transition& out) {
  return readRecordArg(c, op, key, out);
}

}  // namespace zt::project::ops
