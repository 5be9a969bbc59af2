// The strict JSON tokenizer.
#include "base/json_scan.h"

#include <cstring>

#include "base/hex.h"
#include "base/utf8.h"

namespace zt::base::json {

namespace {

// Tokenizes JSON text in one forward pass, one token per call of next(), without recursion.
// expect_ holds what the grammar allows at pos_, and depth_ with the is_object_ bits records the
// open containers, so commas, colons and brackets are checked here and not by the caller. Strings
// and numbers leave their text in value_, which the next one overwrites. A string is checked in
// full before it is decoded, so the decoder needs no checks of its own.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The four hex digits of a \u escape starting at p; -1 when they are not hex digits.
int readHex4(const char* p) {
  // Reads up to four bytes with no length check, so the caller makes sure they exist. The result
  // is at most 0xFFFF, which keeps -1 distinct.
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = hexValue(p[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Writes one to four bytes and returns the end. Example: 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29,
// the bytes C3 A9.
char* putUtf8(char* out, uint32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Decodes an already checked string body (between the quotation marks) into out; returns the
// end of the written bytes. The output never outgrows the body.
char* decodeEscapes(std::string_view body, char* out) {
  for (size_t i = 0; i < body.size();) {
    char c = body[i];
    if (c != '\\') {
      *out++ = c;
      ++i;
      continue;
    }
    // The next byte exists: scanString() refuses a string that ends inside an escape.
    char e = body[i + 1];
    i += 2;
    switch (e) {
      case 'b':
        *out++ = '\b';
        break;
      case 'f':
        *out++ = '\f';
        break;
      case 'n':
        *out++ = '\n';
        break;
      case 'r':
        *out++ = '\r';
        break;
      case 't':
        *out++ = '\t';
        break;
      case 'u': {
        uint32_t cp = static_cast<uint32_t>(readHex4(body.data() + i));
        i += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          uint32_t low = static_cast<uint32_t>(readHex4(body.data() + i + 2));
          i += 6;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        out = putUtf8(out, cp);
        break;
      }
      default:
        *out++ = e;
        break;  // '"', '\\', '/'
    }
  }
  return out;
}

}  // namespace

void Scanner::skipWhitespace() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

Status Scanner::next(Token& token) {
  for (;;) {
    skipWhitespace();
    if (pos_ == text_.size()) {
      // Text that is empty or stops with a container open ends here; after a complete value, every
      // further call gives End again.
      if (expect_ != Expect::Done) return Err::UnexpectedEndOfInput;
      token = Token::End;
      return {};
    }
    char c = text_[pos_];
    switch (expect_) {
      case Expect::Done:
        return Err::SyntaxError;
      case Expect::CommaOrEnd:
        if (c == ',') {
          ++pos_;
          // After a comma the closing bracket is no longer accepted, so a trailing comma as in
          // [1,] is a SyntaxError.
          expect_ = is_object_[depth_ - 1] ? Expect::Key : Expect::Value;
          continue;
        }
        if (c == '}' || c == ']') return close(c == '}', token);
        return Err::SyntaxError;
      case Expect::KeyOrObjectEnd:
        if (c == '}') return close(true, token);
        [[fallthrough]];
      case Expect::Key:
        if (c != '"') return Err::SyntaxError;
        // The key's text stays in value_ while the colon is consumed, so the caller must take it
        // before asking for the value.
        ZT_TRY(scanString());
        skipWhitespace();
        if (pos_ == text_.size()) return Err::UnexpectedEndOfInput;
        if (text_[pos_] != ':') return Err::SyntaxError;
        ++pos_;
        expect_ = Expect::Value;
        token = Token::Key;
        return {};
      case Expect::ValueOrArrayEnd:
        if (c == ']') return close(false, token);
        [[fallthrough]];
      case Expect::Value:
        switch (c) {
          case '{':
            return open(true, token);
          case '[':
            return open(false, token);
          case '"':
            token = Token::String;
            ZT_TRY(scanString());
            break;
          case 't':
            token = Token::True;
            ZT_TRY(scanLiteral("true"));
            break;
          case 'f':
            token = Token::False;
            ZT_TRY(scanLiteral("false"));
            break;
          case 'n':
            token = Token::Null;
            ZT_TRY(scanLiteral("null"));
            break;
          default:
            if (c != '-' && !isDigit(c)) return Err::SyntaxError;
            token = Token::Number;
            ZT_TRY(scanNumber());
        }
        valueDone();
        return {};
    }
  }
}

Status Scanner::open(bool object, Token& token) {
  static_assert(decltype(is_object_)().size() == kMaxDepth,
                "the cap below is what keeps every level's index inside the bitset");
  if (depth_ == kMaxDepth) {
    // Tells this refusal apart from other syntax errors, which return the same code.
    too_deep_ = true;
    return Err::SyntaxError;
  }
  is_object_[depth_++] = object;
  ++pos_;
  // Only right after opening may the container close without a member.
  expect_ = object ? Expect::KeyOrObjectEnd : Expect::ValueOrArrayEnd;
  token = object ? Token::ObjectBegin : Token::ArrayBegin;
  return {};
}

Status Scanner::close(bool object, Token& token) {
  // Needs an open container, which the expect_ states that lead here guarantee. The kind must
  // match, so [1} is refused.
  if (is_object_[depth_ - 1] != object) return Err::SyntaxError;
  --depth_;
  ++pos_;
  token = object ? Token::ObjectEnd : Token::ArrayEnd;
  valueDone();
  return {};
}

// Call after depth_ is updated: at depth 0 the root value is complete and only whitespace may
// follow.
void Scanner::valueDone() { expect_ = depth_ == 0 ? Expect::Done : Expect::CommaOrEnd; }

Status Scanner::scanString() {
  const size_t start = ++pos_;
  const size_t size = text_.size();
  auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  bool escaped = false;
  for (;;) {
    if (pos_ >= size) return Err::UnexpectedEndOfInput;
    unsigned char c = bytes[pos_];
    if (c == '"') break;
    if (c < 0x20) return Err::SyntaxError;
    if (c >= 0x80) {
      size_t n = utf8SequenceLength(bytes + pos_, size - pos_);
      if (n == 0) return Err::SyntaxError;
      pos_ += n;
      continue;
    }
    if (c != '\\') {
      ++pos_;
      continue;
    }
    escaped = true;
    if (pos_ + 1 >= size) return Err::UnexpectedEndOfInput;
    char e = text_[pos_ + 1];
    if (e != 'u') {
      // strchr also finds the terminating NUL of its list, so a NUL byte after the backslash needs
      // its own test.
      if (std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0') return Err::SyntaxError;
      pos_ += 2;
      continue;
    }
    if (pos_ + 6 > size) return Err::UnexpectedEndOfInput;
    int unit = readHex4(text_.data() + pos_ + 2);
    if (unit < 0) return Err::SyntaxError;
    pos_ += 6;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return Err::SyntaxError;  // a low surrogate alone
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // Bytes that are present are judged before the length, so a high surrogate followed by other
      // text is a SyntaxError, while a pair cut off by the end of the text is
      // UnexpectedEndOfInput.
      if ((pos_ < size && text_[pos_] != '\\') || (pos_ + 1 < size && text_[pos_ + 1] != 'u'))
        return Err::SyntaxError;
      if (pos_ + 6 > size) return Err::UnexpectedEndOfInput;
      int low = readHex4(text_.data() + pos_ + 2);
      // The lower bound also catches the -1 for bad hex digits.
      if (low < 0xDC00 || low > 0xDFFF) return Err::SyntaxError;
      pos_ += 6;
    }
  }
  std::string_view body = text_.substr(start, pos_ - start);
  ++pos_;  // closing quotation mark
  // A view into the text works only without escapes; decoded text needs arena memory even when
  // copying is off.
  if (!escaped && !copy_strings_) {
    value_ = body;
    return {};
  }
  // The body's size is enough because decoding never lengthens it; an empty string still asks for
  // one byte.
  auto* out = static_cast<char*>(arena_.allocate(body.size() == 0 ? 1 : body.size(), 1));
  if (out == nullptr) return Err::OutOfMemory;
  char* end = escaped ? decodeEscapes(body, out) : out + body.size();
  if (!escaped && !body.empty()) std::memcpy(out, body.data(), body.size());
  value_ = std::string_view(out, static_cast<size_t>(end - out));
  return {};
}

Status Scanner::scanNumber() {
  const size_t start = pos_;
  const size_t size = text_.size();
  auto digits = [&]() -> Status {  // one or more digits
    if (pos_ >= size) return Err::UnexpectedEndOfInput;
    if (!isDigit(text_[pos_])) return Err::SyntaxError;
    while (pos_ < size && isDigit(text_[pos_])) ++pos_;
    return {};
  };
  if (text_[pos_] == '-') ++pos_;
  if (pos_ >= size) return Err::UnexpectedEndOfInput;
  // A leading zero stands alone: 01 scans as the number 0, and the following call to next()
  // refuses the 1.
  if (text_[pos_] == '0') {
    ++pos_;
  } else {
    ZT_TRY(digits());
  }
  if (pos_ < size && text_[pos_] == '.') {
    ++pos_;
    ZT_TRY(digits());
  }
  if (pos_ < size && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < size && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    ZT_TRY(digits());
  }
  value_ = text_.substr(start, pos_ - start);
  if (copy_strings_) {
    const char* copy = arena_.copyString(value_);
    if (copy == nullptr) return Err::OutOfMemory;
    value_ = std::string_view(copy, value_.size());
  }
  return {};
}

Status Scanner::scanLiteral(std::string_view word) {
  for (char expected : word) {
    if (pos_ >= text_.size()) return Err::UnexpectedEndOfInput;
    if (text_[pos_] != expected) return Err::SyntaxError;
    ++pos_;
  }
  return {};
}

Status Scanner::skipValue(Token first) {
  if (first != Token::ObjectBegin && first != Token::ArrayBegin) return {};
  // The container opened by first is already counted in depth_. Opened at depth 2 it makes depth_
  // 3, so outer is 2 and the loop ends with its own closing token. Everything skipped is still
  // checked, and strings are still decoded.
  const size_t outer = depth_ - 1;
  Token token;
  do {
    ZT_TRY(next(token));
  } while (depth_ > outer);
  return {};
}

}  // namespace zt::base::json
