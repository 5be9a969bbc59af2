// Text helpers on ICU 72.
#include "Support/Text.h"

#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

namespace beaconry {
namespace {

// Character break iterators are costly to make and not thread-safe, so each thread keeps one.
icu::BreakIterator* characterIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  if (!iterator) throw std::runtime_error("ICU has no character break iterator");
  return iterator.get();
}

}  // namespace

namespace {

// Walks the clusters of `text` until `stop` (given the count so far) says enough; gives the count and
// the byte offset where the walk ended.
template <class Stop>
std::pair<std::size_t, std::size_t> walkClusters(std::string_view text, Stop stop) {
  if (text.empty()) return {0, 0};
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot open UTF-8 text");
  icu::BreakIterator* iterator = characterIterator();
  iterator->setText(utext, status);
  std::size_t count = 0;
  std::size_t end = 0;
  if (U_SUCCESS(status)) {
    iterator->first();
    while (!stop(count)) {
      const int32_t next = iterator->next();
      if (next == icu::BreakIterator::DONE) break;
      ++count;
      // Offsets of a UTF-8 UText are byte offsets.
      end = static_cast<std::size_t>(next);
    }
  }
  // The iterator keeps a shallow clone of the UText; closing ours is enough, and the next setText
  // replaces the clone before it is used again.
  utext_close(utext);
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot iterate the text");
  return {count, end};
}

}  // namespace

std::size_t graphemeCount(std::string_view text, std::size_t limit) {
  return walkClusters(text, [limit](std::size_t count) { return count > limit; }).first;
}

std::string_view graphemePrefix(std::string_view text, std::size_t count) {
  if (text.size() <= count) return text;
  return text.substr(0, walkClusters(text, [count](std::size_t n) { return n >= count; }).second);
}

namespace {

// Calls `visit` with each code point of `text`, a negative value for each ill-formed sequence, until it
// answers false; gives false when it was stopped.
template <class Visit>
bool forEachCodePoint(std::string_view text, Visit visit) {
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    // U8_NEXT indexes with 32 bits; a long text is walked in pieces, never splitting a character.
    const auto piece = static_cast<int32_t>(std::min<std::size_t>(text.size() - i, INT32_MAX));
    int32_t offset = 0;
    while (offset < piece) {
      UChar32 c;
      U8_NEXT(data + i, offset, piece, c);
      if (!visit(c)) return false;
    }
    i += static_cast<std::size_t>(offset);
  }
  return true;
}

}  // namespace

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  forEachCodePoint(text, [&units](UChar32 c) {
    units += c > 0xFFFF ? 2 : 1;
    return true;
  });
  return units;
}

namespace {

// `text` without the characters `strip` accepts at either end. Ill-formed bytes are never stripped.
template <class Strip>
std::string_view trimmed(std::string_view text, Strip strip) {
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(data, next, length, c);
    if (c < 0 || !strip(c)) break;
    start = next;
  }
  int32_t end = length;
  while (end > start) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(data, start, previous, c);
    if (c < 0 || !strip(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace

std::string_view trimWhiteSpace(std::string_view text) {
  return trimmed(text, [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; });
}

std::string_view trimBlanks(std::string_view text) {
  return trimmed(text, [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; });
}

bool isValidUtf8(std::string_view text) {
  return forEachCodePoint(text, [](UChar32 c) { return c >= 0; });
}

std::string replacingInvalidUtf8(std::string_view text) {
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::string out;
  out.reserve(text.size());
  int32_t offset = 0;
  while (offset < length) {
    const int32_t start = offset;
    UChar32 c;
    U8_NEXT(data, offset, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
  }
  return out;
}

std::string lowercased(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

struct Pattern::Compiled {
  std::unique_ptr<icu::RegexPattern> pattern;
  std::uint64_t id;
};

namespace {
std::atomic<std::uint64_t> nextPatternId{1};
}

Pattern::Pattern(std::string_view pattern) : compiled_(std::make_unique<Compiled>()) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  compiled_->pattern.reset(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))), 0,
      where, status));
  if (U_FAILURE(status)) {
    throw std::invalid_argument("ICU cannot compile the pattern " + std::string(pattern) + ": " +
                                u_errorName(status));
  }
  compiled_->id = nextPatternId++;
}

Pattern::~Pattern() = default;

bool Pattern::matches(std::string_view text) const {
  // ICU strings index with 32 bits; no pattern of the SDK accepts a text anywhere near that long.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  // Matchers hold per-match state, so each thread keeps its own for every pattern it has used. They are
  // keyed by a serial number, never by address, so a pattern made later at the same address cannot
  // inherit another's matcher.
  thread_local std::unordered_map<std::uint64_t, std::unique_ptr<icu::RegexMatcher>> matchers;
  auto& matcher = matchers[compiled_->id];
  UErrorCode status = U_ZERO_ERROR;
  if (!matcher) {
    matcher.reset(compiled_->pattern->matcher(status));
    if (U_FAILURE(status)) {
      matcher.reset();
      throw std::runtime_error("ICU cannot make a matcher");
    }
  }
  const icu::UnicodeString input =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  matcher->reset(input);
  const bool whole = matcher->matches(status);
  // Detach from `input` before it goes away.
  static const icu::UnicodeString empty;
  matcher->reset(empty);
  return U_SUCCESS(status) && whole;
}

}  // namespace beaconry
