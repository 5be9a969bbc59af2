// Checks shared by the tests of entry points that fill a ZtError.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

// Every byte after the NUL of a text field of the error record is zero.
inline void expectZeroTail(const char* field, size_t size) {
  size_t len = strnlen(field, size);
  ASSERT_LT(len, size);
  for (size_t i = len; i < size; ++i) ASSERT_EQ(field[i], 0) << "byte " << i;
}
