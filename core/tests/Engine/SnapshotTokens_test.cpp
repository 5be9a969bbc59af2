// The snapshot's enumeration tokens against the engine's own tables, token for token: the two
// are written apart (the application does not include the engine's internals), and a case added
// or spelt differently on one side would make saved projects fail to decode on the other.
#include <gtest/gtest.h>

#include <string>

#include "Engine/ProjectSnapshot.h"
#include "project/model.h"

namespace {

namespace engine = zt::project;
namespace app = zoetra::snapshot;

template <class EngineEnum, class SnapshotEnum>
void expectSameTokens() {
  const auto& snapshot = app::EnumTable<SnapshotEnum>::tokens;
  const auto ours = engine::EnumInfo<EngineEnum>::tokens();
  SCOPED_TRACE(std::string(app::EnumTable<SnapshotEnum>::name));
  ASSERT_EQ(snapshot.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(snapshot[i], ours[i]) << "case " << i;
}

TEST(SnapshotTokens, EveryEnumerationMatchesTheEngine) {
  expectSameTokens<engine::LoopType, app::LoopType>();
  expectSameTokens<engine::Dither, app::Dither>();
  expectSameTokens<engine::PaletteMode, app::PaletteMode>();
  expectSameTokens<engine::Quantizer, app::Quantizer>();
  expectSameTokens<engine::AssetKind, app::AssetKind>();
  expectSameTokens<engine::Fit, app::Fit>();
  expectSameTokens<engine::TextAlignment, app::TextAlignment>();
  expectSameTokens<engine::TextPreset, app::TextPreset>();
  expectSameTokens<engine::RevealStyle, app::RevealStyle>();
  expectSameTokens<engine::KeyProperty, app::KeyProperty>();
  expectSameTokens<engine::Interp, app::Interp>();
  expectSameTokens<engine::MaskKind, app::MaskKind>();
  expectSameTokens<engine::AnimationPhase, app::AnimationPhase>();
  expectSameTokens<engine::Direction, app::Direction>();
  expectSameTokens<engine::Ease, app::Ease>();
  expectSameTokens<engine::TransitionKind, app::TransitionKind>();
  expectSameTokens<engine::Blend, app::Blend>();
  expectSameTokens<engine::FilterKind, app::FilterKind>();
  expectSameTokens<engine::AnimationKind, app::AnimationKind>();
}

}  // namespace
