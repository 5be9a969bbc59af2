// The public header compiles as C and as C++ with the same record layouts.
#include <gtest/gtest.h>

#include <cstddef>

#include "zoetra_engine.h"

// Compares record sizes and a constant reported by C-linkage probe functions with the values C++
// sees through the same header, since a mismatch would make the two languages read fields at
// different offsets.
extern "C" size_t zt_probe_error_size(void);
extern "C" size_t zt_probe_layer_size(void);
extern "C" size_t zt_probe_settings_size(void);
extern "C" const char* zt_probe_version(void);
extern "C" int64_t zt_probe_flicks_per_second(void);

TEST(PublicHeader, RecordLayoutsAgreeBetweenCAndCxx) {
  EXPECT_EQ(zt_probe_error_size(), sizeof(ZtError));
  EXPECT_EQ(zt_probe_layer_size(), sizeof(ZtLayer));
  EXPECT_EQ(zt_probe_settings_size(), sizeof(ZtEncodeSettings));
  EXPECT_EQ(offsetof(ZtError, path), 4u);
  // The path takes the 64 bytes from 4 to 67, room for 63 characters and a terminator.
  EXPECT_EQ(offsetof(ZtError, message), 68u);
  EXPECT_EQ(sizeof(ZtOutputFrame), 16u);
  EXPECT_EQ(zt_probe_flicks_per_second(), ZT_FLICKS_PER_SECOND);
}

TEST(PublicHeader, VersionIsStatic) {
  EXPECT_STREQ(zt_probe_version(), zt_version());
  // This compares pointers, not text: repeated calls must return the same address.
  EXPECT_EQ(zt_version(), zt_version());
}
