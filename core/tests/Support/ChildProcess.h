// Runs a check in a child process, for choices the library makes once per process (the data layout,
// the settings domain): the parent's own choice stays untouched and each case starts fresh.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace zoetra::testing {

// In the child a failed check prints its text and makes the child exit non-zero.
inline bool childCheck(bool condition, const char* what) {
  if (!condition) std::fprintf(stderr, "child check failed: %s\n", what);
  return condition;
}

#define ZT_CHILD_CHECK(condition) \
  if (!::zoetra::testing::childCheck((condition), #condition)) return false

// `body` returns true when every check held. The child is started afresh (threadsafe style), so
// nothing the parent resolved is inherited.
template <class Body>
void expectInChild(Body body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(body() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace zoetra::testing
