// Measuring the strings of a JSON text without parsing it.
#include "Base/LongestJsonString.h"

#include <algorithm>

namespace zoetra {

qsizetype longestJsonString(QByteArrayView json) {
  const char* const bytes = json.data();
  const qsizetype size = json.size();
  qsizetype longest = 0;
  qsizetype opened = -1;  // where the string being read began
  for (qsizetype at = 0; at < size; ++at) {
    if (opened < 0) {
      if (bytes[at] == '"') opened = at + 1;
    } else if (bytes[at] == '\\') {
      ++at;
    } else if (bytes[at] == '"') {
      longest = std::max(longest, at - opened);
      opened = -1;
    }
  }
  if (opened >= 0) longest = std::max(longest, size - opened);
  return longest;
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the \u escape whose "u" is at `at`, or -1 when it is not one.
int escapedUnit(const char* bytes, qsizetype size, qsizetype at) {
  if (at + 4 >= size || bytes[at] != 'u') return -1;
  int unit = 0;
  for (qsizetype i = at + 1; i <= at + 4; ++i) {
    const int digit = hexValue(bytes[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

}  // namespace

qsizetype longestJsonStringCharacters(QByteArrayView json) {
  const char* const bytes = json.data();
  const qsizetype size = json.size();
  qsizetype longest = 0;
  qsizetype characters = -1;  // of the string being read; -1 outside strings
  bool afterHighSurrogate = false;
  for (qsizetype at = 0; at < size; ++at) {
    const char c = bytes[at];
    if (characters < 0) {
      if (c == '"') characters = 0;
      continue;
    }
    if (c == '"') {
      longest = std::max(longest, characters);
      characters = -1;
      afterHighSurrogate = false;
      continue;
    }
    if (c == '\\') {
      const int unit = escapedUnit(bytes, size, at + 1);
      // The low half of an escaped pair belongs to the character its high half began.
      if (!(afterHighSurrogate && unit >= 0xDC00 && unit <= 0xDFFF)) ++characters;
      afterHighSurrogate = unit >= 0xD800 && unit <= 0xDBFF;
      at += unit >= 0 ? 5 : 1;
      continue;
    }
    afterHighSurrogate = false;
    // Every byte but a UTF-8 continuation byte starts a character.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  if (characters >= 0) longest = std::max(longest, characters);
  return longest;
}

}  // namespace zoetra
