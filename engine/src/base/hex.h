// Hexadecimal digits: the value of one character.
#pragma once

namespace zt::base {

// 0 … 15 for 0-9, a-f and A-F; −1 for every other character.
constexpr int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace zt::base
