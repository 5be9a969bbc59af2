// The document window's arithmetic: editor heights, the regions of each phase and the screen names.
#include "Views/DocumentWindowLayout.h"

#include <gtest/gtest.h>

namespace zoetra {
namespace {

namespace L = DocumentWindowLayout;

TEST(DocumentWindowLayout, TheBottomStackIsSizedFirstAndTheCanvasGivesWayDownTo220) {
  // The two heights are the canvas and then the timeline. In each row they add up to the window
  // less 208: 900 gives 456 + 236 = 692, and 500 gives 160 + 132 = 292. In that last row the
  // canvas does fall below 220, because the timeline is already at its least.
  struct Case {
    qreal window;
    qreal stored;
    L::EditorHeights heights;
  };
  const Case cases[] = {
      {620, 236, {220, 192}},  // the canvas at its least, the timeline squeezed
      {900, 236, {456, 236}},  // room for both
      {900, 480, {220, 472}},  // a tall timeline squeezed by 8
      {620, 180, {232, 180}},
      {500, 236, {160, 132}},  // shorter than the window allows: the timeline stops at 132
  };
  for (const Case& c : cases) {
    EXPECT_EQ(L::editorHeights(c.window, c.stored), c.heights) << c.window << "/" << c.stored;
  }
}

TEST(DocumentWindowLayout, TheInspectorShowsOnEveryScreenAndTheBinOnlyWhenReady) {
  using Kind = DocumentPhase::Kind;
  struct Case {
    DocumentPhase phase;
    L::PhaseScreen screen;
  };
  const Case cases[] = {
      {DocumentPhase::loading("a.mov"), L::PhaseScreen::loading},
      {DocumentPhase::failed("No."), L::PhaseScreen::failed},
      {DocumentPhase::missingMedia("a.mov", "/a.mov"), L::PhaseScreen::missingMedia},
      {DocumentPhase::empty(), L::PhaseScreen::welcome},
      {DocumentPhase::ready(), L::PhaseScreen::canvas},
  };
  for (const Case& c : cases) {
    // Asked for both panels, then for neither. The second value needs both the request and a ready
    // phase, the third follows the request alone, and the last follows the phase alone.
    const bool ready = c.phase.kind == Kind::ready;
    EXPECT_EQ(L::regions(c.phase, true, true), (L::Regions{c.screen, ready, true, ready}));
    EXPECT_EQ(L::regions(c.phase, false, false), (L::Regions{c.screen, false, false, ready}));
  }
}

// The tab counts only in a ready window with the inspector showing: frames with the inspector
// hidden is plain "editor", and on the welcome screen the tab changes nothing.
TEST(DocumentWindowLayout, ScreenNamesFollowThePhaseAndTheInspectorTab) {
  EXPECT_EQ(L::screenName(DocumentPhase::loading("a"), true, InspectorTab::clip), "loading");
  EXPECT_EQ(L::screenName(DocumentPhase::failed("x"), false, InspectorTab::clip), "open_failed");
  EXPECT_EQ(L::screenName(DocumentPhase::missingMedia("a", "/a"), true, InspectorTab::clip), "missing_media");
  EXPECT_EQ(L::screenName(DocumentPhase::empty(), true, InspectorTab::frames), "welcome");
  EXPECT_EQ(L::screenName(DocumentPhase::ready(), false, InspectorTab::frames), "editor");
  EXPECT_EQ(L::screenName(DocumentPhase::ready(), true, InspectorTab::frames), "editor.frames");
  EXPECT_EQ(L::screenName(DocumentPhase::ready(), true, InspectorTab::settings), "editor.settings");
}

}  // namespace
}  // namespace zoetra
