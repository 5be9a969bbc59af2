// Tests of export progress phases: the bar's share per phase and the text beside it.
#include "Export/ExportPhase.h"

#include <gtest/gtest.h>

namespace zoetra {
namespace {

// Checks the bar position and caption that ExportPhase works out from a phase and its counts, and
// then which phases compare equal.
TEST(ExportPhaseTest, FractionAndTitleOfEachPhase) {
  struct Case {
    ExportPhase phase;
    double fraction;
    const char* title;
  };
  // Rendering takes the first 0.7 of the bar, so 5 of 10 gives 0.7 × 5 / 10 = 0.35; 3 of -4 gives
  // 0.7 × 3 / 1 = 2.1, with no cap at 1. Compressing spans 0.78 to 0.98, so 50 of 100 gives 0.78 +
  // 0.2 × 0.5 = 0.88.
  const Case cases[] = {
      {ExportPhase::rendering(0, 0), 0.0, "Rendering frame 0 of 0"},
      {ExportPhase::rendering(5, 10), 0.35, "Rendering frame 5 of 10"},
      {ExportPhase::rendering(3, -4), 2.1, "Rendering frame 3 of -4"},  // a total below 1 counts as 1
      {ExportPhase::encoding(EncodeStage::analyzing, 1, 2), 0.70, "Analyzing colors"},
      {ExportPhase::encoding(EncodeStage::palette, 1, 2), 0.75, "Building palette"},
      {ExportPhase::encoding(EncodeStage::encoding, 50, 100), 0.88, "Compressing frames"},
      {ExportPhase::encoding(EncodeStage::encoding, 0, 0), 0.78, "Compressing frames"},
      {ExportPhase::encoding(EncodeStage::writing, 0, 0), 0.98, "Writing file"},
      {ExportPhase::encoding(EncodeStage::done, 0, 0), 1.0, "Done"},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.phase.fraction(), c.fraction) << c.title;
    EXPECT_EQ(c.phase.title(), QString::fromUtf8(c.title));
  }
}

TEST(ExportPhaseTest, PhasesAreEqualOnlyInTheSameCaseWithTheSameValues) {
  EXPECT_EQ(ExportPhase::rendering(1, 2), ExportPhase::rendering(1, 2));
  EXPECT_NE(ExportPhase::rendering(1, 2), ExportPhase::rendering(2, 2));
  EXPECT_NE(ExportPhase::rendering(1, 2), ExportPhase::encoding(EncodeStage::analyzing, 1, 2));
  // The counts match and only the stage differs, so the stage must take part in equality.
  EXPECT_NE(ExportPhase::encoding(EncodeStage::palette, 1, 2),
            ExportPhase::encoding(EncodeStage::analyzing, 1, 2));
}

}  // namespace
}  // namespace zoetra
