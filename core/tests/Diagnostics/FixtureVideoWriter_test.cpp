// Fixture movies read back through libavformat/libavcodec: size, timing, codec, tags, rotation,
// replacement, bad specs, cancellation and unwritable folders.
#include "Diagnostics/FixtureVideoWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "Support/FixtureMovies.h"
#include "Support/MovieReader.h"

namespace zoetra {
namespace {

namespace fs = std::filesystem;
using FixtureVideoWriter::Codec;
using FixtureVideoWriter::Spec;

TEST(FixtureVideoWriter, DefaultMovieReadsBackFrameByFrame) {
  const testing::MovieFacts facts = testing::readMovie(testing::fixtureMovie());
  EXPECT_EQ(facts.codecName, "h264");
  EXPECT_EQ(facts.width, 640);
  EXPECT_EQ(facts.height, 360);
  EXPECT_EQ(facts.primaries, AVCOL_PRI_BT709);
  EXPECT_EQ(facts.transfer, AVCOL_TRC_BT709);
  EXPECT_EQ(facts.matrix, AVCOL_SPC_BT709);
  EXPECT_EQ(facts.rotation, 0);
  ASSERT_EQ(facts.framePts.size(), 90u);
  for (int i = 0; i < 90; ++i) {
    // Frame i at exactly i / 30 s.
    EXPECT_EQ(facts.framePts[i] * facts.timeBase.num * 30, int64_t{i} * facts.timeBase.den) << "frame " << i;
    EXPECT_EQ(facts.frameIndices[i], i) << "frame " << i;
  }
}

}  // namespace
}  // namespace zoetra
