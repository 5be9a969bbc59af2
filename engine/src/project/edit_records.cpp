// Whole records carried by the adding operations: presence, strict reading and their refusals.
#include "project/edit_records.h"

namespace zt::project::ops {

namespace {

template <typename R>
core::Status readRecordArg(const OpContext& c, std::string_view op, std::string_view key, R& out) {
  const core::json::Value* value = c.edit.find(key);
  if (value == nullptr) {
    c.detail.setPath(key);
    c.detail.setMessage(op);
    c.detail.append(" needs \"").append(key).append("\"");
    return core::Err::Invalid;
  }
  core::Status read = readEditValue(c.arena, *value, out);
  if (read.ok() || outOfMemory(c.detail, read)) return read;
  c.detail.setPath(key);
  c.detail.setMessage(key);
  c.detail.append(" is malformed");
  return core::Err::Invalid;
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
