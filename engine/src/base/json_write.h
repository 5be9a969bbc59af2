// The JSON writer: exact bytes for strings and numbers, in an indented or a compact form.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/err.h"
#include "base/growable.h"
#include "base/json_value.h"

namespace zt::base::json {

enum class Form : uint8_t {
  Indented,  // one member or element per line, two spaces per level, "key": value
  Compact,   // no whitespace at all
};

// Writes into a growing buffer; the only failure is a buffer that cannot grow, which status()
// reports as OutOfMemory once writing is done. Callers pair begin/end and key/value correctly.
class Writer {
 public:
  Writer(ByteBuffer& out, Form form) : out_(out), indented_(form == Form::Indented) {}

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }
  void key(std::string_view name);

  // Valid UTF-8 as an escaped JSON string; any other bytes as an array of byte values.
  void string(std::string_view bytes);
  void integer(int64_t value);
  void unsignedInteger(uint64_t value);
  // Widened to 64 bits and written like float64; not-a-number and the infinities as the
  // strings "nan", "inf" and "-inf".
  void float32(float value);
  // Plain decimal with the shortest digits that read back as the value, no exponent and no
  // point for whole values (1, 0.5, -0, 1e21 as 1000000000000000000000). Must be finite.
  void float64(double value);
  void boolean(bool value);
  void null();
  // A number's text copied as it stands.
  void numberText(std::string_view text);

  Status status() const { return out_.failed() ? Status(Err::OutOfMemory) : Status(); }

 private:
  void prefix();
  void open(char bracket);
  void close(char bracket);
  void newline();
  void quoted(std::string_view bytes);

  ByteBuffer& out_;
  bool indented_;
  size_t depth_ = 0;
  bool empty_ = true;       // the innermost open container has no element yet
  bool after_key_ = false;  // the next value completes a member
};

// Writes a parsed tree: members in tree order, integers and floats as the writer writes numbers,
// number text as it was read.
void writeValue(Writer& writer, const Value& value);

}  // namespace zt::base::json
