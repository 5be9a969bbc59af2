// Project handles: zt_project_new bounds and error filling, releasing handles and buffers.
#include "project/handle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "error_record_checks.h"
#include "zoetra_engine.h"

namespace {

TEST(ProjectNew, CanvasBounds) {
  // Both limits are inclusive: 16 and 4096 pass, 15 and 4097 don't. The width 4294967295 is the
  // largest 32-bit value, which a message formatted with signed numbers would show as -1.
  struct Case {
    uint32_t width, height;
    const char* message;  // null: accepted
  } cases[] = {
      {480, 270, nullptr},
      {16, 4096, nullptr},
      {4096, 16, nullptr},
      {0, 0, "Canvas must be between 16 and 4096 pixels on each side (got 0\u00d70)"},
      {15, 100, "Canvas must be between 16 and 4096 pixels on each side (got 15\u00d7100)"},
      {100, 4097, "Canvas must be between 16 and 4096 pixels on each side (got 100\u00d74097)"},
      {4294967295u, 16, "Canvas must be between 16 and 4096 pixels on each side (got 4294967295\u00d716)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Starts as a non-null junk pointer, so the null check in the refused cases proves that the
    // call itself cleared it.
    ZtProject* project = reinterpret_cast<ZtProject*>(0x1);
    ZtError error;
    // A nonzero fill makes bytes the call leaves unwritten after its texts show up in the tail
    // checks.
    std::memset(&error, 0x5A, sizeof error);
    int32_t rc = zt_project_new(c.width, c.height, &project, &error);
    if (c.message == nullptr) {
      // ASSERT, because the lines below read through the project pointer.
      ASSERT_EQ(rc, ZT_OK);
      ASSERT_NE(project, nullptr);
      EXPECT_EQ(project->model.canvas.width, c.width);
      EXPECT_EQ(project->model.canvas.height, c.height);
      EXPECT_EQ(project->revision, 1u);
      zt_project_free(project);
    } else {
      EXPECT_EQ(rc, ZT_INVALID);
      EXPECT_EQ(project, nullptr);
      EXPECT_EQ(error.code, ZT_INVALID);
      EXPECT_STREQ(error.path, "canvas");
      EXPECT_STREQ(error.message, c.message);
      expectZeroTail(error.path, sizeof error.path);
      expectZeroTail(error.message, sizeof error.message);
    }
  }
}

// The error record is optional: the return code and the cleared project pointer must not depend on
// it.
TEST(ProjectNew, NullErrorRecordStillGivesTheCode) {
  ZtProject* project = nullptr;
  EXPECT_EQ(zt_project_new(0, 0, &project, nullptr), ZT_INVALID);
  EXPECT_EQ(project, nullptr);
  ASSERT_EQ(zt_project_new(64, 64, &project, nullptr), ZT_OK);
  EXPECT_NE(project, nullptr);
  zt_project_free(project);
}

TEST(ProjectNew, SuccessLeavesTheErrorRecordAlone) {
  ZtError error;
  // Any write to the record, even of zeros, would change this pattern and fail the byte
  // comparison.
  std::memset(&error, 0xAB, sizeof error);
  ZtError before = error;
  ZtProject* project = nullptr;
  ASSERT_EQ(zt_project_new(480, 270, &project, &error), ZT_OK);
  EXPECT_EQ(std::memcmp(&error, &before, sizeof error), 0);
  zt_project_free(project);
}

TEST(ProjectNew, DefaultColoursAreEngineConstants) {
  ZtProject* project = nullptr;
  ASSERT_EQ(zt_project_new(480, 270, &project, nullptr), ZT_OK);
  // The new model draws nothing from its arena.
  EXPECT_EQ(project->arena.bytesReserved(), 0u);
  EXPECT_EQ(project->model.canvas.background.view(), "#000000FF");
  EXPECT_EQ(project->model.canvas.matte.view(), "#FFFFFFFF");
  zt_project_free(project);
}

// Null is ignored for projects and for buffers, even with a length of 16. A length of 0 leaves a
// real buffer with its owner, so the last call is the one that releases it.
TEST(Release, NullAndZeroLengthDoNothing) {
  zt_project_free(nullptr);
  zt_bytes_free(nullptr, 16);
  auto* bytes = static_cast<uint8_t*>(std::malloc(16));
  ASSERT_NE(bytes, nullptr);
  zt_bytes_free(bytes, 0);  // must not free: the sanitizer build reports the double free otherwise
  zt_bytes_free(bytes, 16);
}

}  // namespace
