// The JSON writer.
#include "base/json_write.h"

#include <charconv>
#include <cmath>

#include "base/utf8.h"

namespace zt::base::json {

// Turns writer calls into JSON text appended to the output buffer. Values, keys and opening
// brackets pass through prefix(), which works out from depth_, empty_ and after_key_ whether a
// comma or line break is due, so calls must come in document order. Finite numbers are laid out in
// stack buffers and end in numberText(), while writeValue() drives the same calls recursively over
// a parsed tree.
void Writer::newline() {
  out_.append('\n');
  for (size_t i = 0; i < depth_; ++i) out_.append("  ");
}

void Writer::prefix() {
  // The key already placed the comma and marked the container as filled, so its value only clears
  // the flag.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (depth_ == 0) return;
  if (!empty_) out_.append(',');
  if (indented_) newline();
  empty_ = false;
}

void Writer::open(char bracket) {
  // Must run before the state changes, while depth_ and empty_ still describe the parent.
  prefix();
  out_.append(bracket);
  ++depth_;
  empty_ = true;
}

void Writer::close(char bracket) {
  // Dropping the depth first puts the bracket at the parent's indentation; an empty container
  // closes on the same line, as [] or {}.
  --depth_;
  if (!empty_ && indented_) newline();
  out_.append(bracket);
  empty_ = false;  // the closed container is an element of its parent
}

void Writer::key(std::string_view name) {
  prefix();
  quoted(name);
  out_.append(indented_ ? ": " : ":");
  after_key_ = true;
}

void Writer::quoted(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_.append('"');
  size_t run = 0;  // start of the bytes not yet written
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Unsigned, so that bytes from 0x80 up are not taken for control characters and UTF-8
    // sequences stay in the copied run.
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(bytes.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out_.append("\\\"");
        break;
      case '\\':
        out_.append("\\\\");
        break;
      case '\b':
        out_.append("\\b");
        break;
      case '\f':
        out_.append("\\f");
        break;
      case '\n':
        out_.append("\\n");
        break;
      case '\r':
        out_.append("\\r");
        break;
      case '\t':
        out_.append("\\t");
        break;
      default: {
        char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out_.append(std::string_view(escape, sizeof escape));
      }
    }
  }
  out_.append(bytes.substr(run));
  out_.append('"');
}

void Writer::string(std::string_view bytes) {
  // The array takes the place of one value: the bytes FF 41 give [255,65] in compact form.
  if (!isValidUtf8(bytes)) {
    beginArray();
    for (char c : bytes) unsignedInteger(static_cast<unsigned char>(c));
    endArray();
    return;
  }
  prefix();
  quoted(bytes);
}

void Writer::integer(int64_t value) {
  // The longest int64 text has 20 characters, so the conversion cannot run out of room.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  numberText(std::string_view(buf, static_cast<size_t>(end - buf)));
}

void Writer::unsignedInteger(uint64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  numberText(std::string_view(buf, static_cast<size_t>(end - buf)));
}

void Writer::float32(float value) {
  if (std::isnan(value)) return string("nan");
  if (std::isinf(value)) return string(value < 0 ? "-inf" : "inf");
  // Widening is exact but shows the float's error: 0.1f is written as 0.10000000149011612.
  float64(static_cast<double>(value));
}

void Writer::float64(double value) {
  // The shortest digits that read back as the value come from the scientific form; they are
  // then laid out in plain decimal, padded with zeros as the exponent asks.
  char sci[32];
  auto [end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  (void)ec;
  std::string_view text(sci, static_cast<size_t>(end - sci));
  size_t e = text.find('e');
  int exponent = 0;
  // from_chars accepts a minus sign but no plus sign, so a plus is stepped over.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  char digits[24];
  size_t n = 0;
  bool negative = text[0] == '-';
  for (char c : text.substr(0, e))
    if (c >= '0' && c <= '9') digits[n++] = c;
  // Plain layout: the point sits after digit (exponent + 1), counting from the first.
  char out[400];
  size_t len = 0;
  if (negative) out[len++] = '-';
  long point = static_cast<long>(exponent) + 1;
  // 0.05 is 5e-02, so point is -1: one zero follows "0." and then the digit 5.
  if (point <= 0) {
    out[len++] = '0';
    out[len++] = '.';
    for (long i = 0; i < -point; ++i) out[len++] = '0';
    for (size_t i = 0; i < n; ++i) out[len++] = digits[i];
  } else {
    // 1234.5 has digits 12345 and point 4, giving 1234 and then .5; 1200 has digits 12 and point
    // 4, so two zeros are padded.
    for (long i = 0; i < point; ++i) out[len++] = static_cast<size_t>(i) < n ? digits[i] : '0';
    if (static_cast<size_t>(point) < n) {
      out[len++] = '.';
      for (size_t i = static_cast<size_t>(point); i < n; ++i) out[len++] = digits[i];
    }
  }
  numberText(std::string_view(out, len));
}

void Writer::boolean(bool value) {
  prefix();
  out_.append(value ? "true" : "false");
}

void Writer::null() {
  prefix();
  out_.append("null");
}

// The text is not checked, so the caller must pass a valid JSON number.
void Writer::numberText(std::string_view text) {
  prefix();
  out_.append(text);
}

void writeValue(Writer& writer, const Value& value) {
  switch (value.kind) {
    case Kind::Null:
      writer.null();
      break;
    case Kind::Bool:
      writer.boolean(value.boolean);
      break;
    case Kind::Integer:
      writer.integer(value.integer);
      break;
    case Kind::Float:
      writer.float64(value.number);
      break;
    case Kind::NumberText:
      writer.numberText(value.text);
      break;
    case Kind::String:
      writer.string(value.text);
      break;
    case Kind::Array:
      writer.beginArray();
      for (const Value& element : value.elements) writeValue(writer, element);
      writer.endArray();
      break;
    case Kind::Object:
      writer.beginObject();
      for (const Member& member : value.members) {
        writer.key(member.key);
        writeValue(writer, member.value);
      }
      writer.endObject();
      break;
  }
}

}  // namespace zt::base::json
