// The strict JSON tokenizer: RFC 8259 syntax, valid UTF-8 in strings, a cap on nesting depth.
#pragma once

#include <bitset>
#include <cstddef>
#include <string_view>

#include "base/arena.h"
#include "base/err.h"

namespace zt::base::json {

enum class Token : uint8_t {
  ObjectBegin,
  ObjectEnd,
  ArrayBegin,
  ArrayEnd,
  Key,
  String,
  Number,
  True,
  False,
  Null,
  End
};

// Pulls tokens one at a time and checks the grammar as it goes, so a caller that only skips
// values still sees every syntax fault. Nesting deeper than kMaxDepth is a syntax fault: it keeps
// every walker of a parsed tree (and the writers) safe from unbounded recursion.
// Errors: SyntaxError, UnexpectedEndOfInput, OutOfMemory (decoding a string with escapes).
class Scanner {
 public:
  static constexpr size_t kMaxDepth = 512;

  // Decoded strings are allocated in `arena` when they hold escapes or when copy_strings is
  // set; otherwise they are views into `text`.
  Scanner(std::string_view text, Arena& arena, bool copy_strings)
      : text_(text), arena_(arena), copy_strings_(copy_strings) {}

  Status next(Token& token);

  // Key and String: the decoded bytes. Number: the number's text.
  std::string_view value() const { return value_; }
  size_t depth() const { return depth_; }
  // Whether the last SyntaxError was nesting deeper than kMaxDepth, which valid JSON may do.
  bool tooDeep() const { return too_deep_; }

  // Skips the value that starts with `first` (already returned by next), checking its syntax.
  Status skipValue(Token first);

 private:
  enum class Expect : uint8_t { Value, ValueOrArrayEnd, KeyOrObjectEnd, Key, CommaOrEnd, Done };

  void skipWhitespace();
  Status scanString();
  Status scanNumber();
  Status scanLiteral(std::string_view word);
  Status open(bool object, Token& token);
  Status close(bool object, Token& token);
  void valueDone();

  std::string_view text_;
  Arena& arena_;
  bool copy_strings_;
  size_t pos_ = 0;
  size_t depth_ = 0;
  std::bitset<kMaxDepth> is_object_;  // container kind at each open depth
  bool too_deep_ = false;
  Expect expect_ = Expect::Value;
  std::string_view value_;
};

}  // namespace zt::base::json
