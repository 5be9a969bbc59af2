// Text helpers on ICU: user-perceived characters, white space, lower case and whole-text patterns.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace beaconry {

// The number of extended grapheme clusters in UTF-8 `text`, counting no further than `limit` + 1:
// a result above `limit` means "more than limit" and costs no more than limit + 1 clusters. Ill-formed
// UTF-8 counts one replacement character per bad sequence.
std::size_t graphemeCount(std::string_view text, std::size_t limit);

// True when `text` has at most `limit` user-perceived characters. A cluster takes at least one byte,
// so texts of at most `limit` bytes pass without being segmented.
inline bool fitsGraphemes(std::string_view text, std::size_t limit) {
  return text.size() <= limit || graphemeCount(text, limit) <= limit;
}

// The first `count` user-perceived characters of `text` (all of it when it has no more), never
// splitting a cluster.
std::string_view graphemePrefix(std::string_view text, std::size_t count);

// The number of UTF-16 code units `text` takes: two for a character outside the basic plane, one for
// any other, and one for each ill-formed sequence (read as a replacement character).
std::size_t utf16Length(std::string_view text);

// `text` without the Unicode White_Space characters (blanks, tabs, line breaks, U+0085, U+00A0,
// U+2028 ...) at either end. A view into `text`.
std::string_view trimWhiteSpace(std::string_view text);

// `text` without space separators of every kind (general category Zs) and tabs at either end; line
// breaks stay. A view into `text`.
std::string_view trimBlanks(std::string_view text);

// Whether `text` is well-formed UTF-8 throughout (no stray, overlong or surrogate sequences).
bool isValidUtf8(std::string_view text);

// `text` with each ill-formed UTF-8 sequence replaced by U+FFFD.
std::string replacingInvalidUtf8(std::string_view text);

// Full Unicode lower-casing, independent of the user's locale.
std::string lowercased(std::string_view text);

// An ICU regular expression, compiled once, that a text passes only when the pattern matches the
// whole text. An anchored "^...$" pattern searched for would also pass text that ends in one line
// terminator after the match; whole-text matching refuses that.
//
// Immutable after construction and safe to share between threads: each thread keeps its own matcher
// per pattern. Meant to live as a function-local static.
class Pattern {
 public:
  // Throws std::invalid_argument for a pattern ICU cannot compile (a programming error).
  explicit Pattern(std::string_view pattern);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  bool matches(std::string_view text) const;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace beaconry
