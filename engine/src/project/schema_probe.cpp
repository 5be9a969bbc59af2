// The schema probe: a syntax-checking walk of the document that reads only one member.
#include "project/schema_probe.h"

#include "base/arena.h"
#include "base/json_scan.h"
#include "base/number_text.h"

namespace zt::project {

namespace {

using base::Err;
using base::Status;
using base::json::Token;

Status walk(base::json::Scanner& scanner, uint32_t& schema) {
  Token token;
  ZT_TRY(scanner.next(token));
  if (token != Token::ObjectBegin) {
    // Read on, so that a text nesting too deeply is told as that.
    ZT_TRY(scanner.skipValue(token));
    return Err::Invalid;
  }
  bool found = false;
  for (;;) {
    ZT_TRY(scanner.next(token));
    if (token == Token::ObjectEnd) break;
    bool is_schema = scanner.value() == "schema_version";  // token is a key here
    ZT_TRY(scanner.next(token));
    if (!is_schema) {
      ZT_TRY(scanner.skipValue(token));
      continue;
    }
    if (found || (token != Token::Number && token != Token::String)) return Err::Invalid;
    found = true;
    if (!base::numtext::readInteger(scanner.value(), schema).ok()) return Err::Invalid;
  }
  ZT_TRY(scanner.next(token));  // only whitespace may follow the object
  return {};
}

}  // namespace

Status probeSchema(std::string_view text, uint32_t& schema, bool& too_deep) {
  schema = 0;
  base::Arena scratch;  // strings with escapes are decoded here
  base::json::Scanner scanner(text, scratch, /*copy_strings=*/false);
  Status status = walk(scanner, schema);
  too_deep = !status.ok() && scanner.tooDeep();
  if (!status.ok()) {
    schema = 0;
    return status.err() == Err::OutOfMemory ? status : Status(Err::Invalid);
  }
  return {};
}

}  // namespace zt::project
