// The sharing choice's stored form and the option sets.
#include "Analytics/CollectionOptions.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace beaconry {
namespace {

// Checks how the sharing choice is read from and written to JSON, and the value rules of the
// lifecycle set, the session policy and the standard preset. Decoding is all or nothing: the four
// members must be present as real booleans, or it throws and no partial choice comes out. The
// other tests need no state beyond the values they build, so the order in which they run does not
// matter.
TEST(CollectionPreferencesJson, DecodesOnlyCompleteBooleanObjects) {
  struct Case {
    const char* text;
    std::optional<CollectionPreferences> expected;
  };
  // The braces list usage, diagnostics, automaticUpdates and hasChosen in that order. The first
  // text gives its members in reverse, so it passes only when they are matched by name.
  const Case cases[] = {
      {R"({"hasChosen":true,"automaticUpdates":false,"diagnostics":true,"usage":false})",
       CollectionPreferences{false, true, false, true}},
      // A member the record does not know is dropped, not refused.
      {R"({"usage":true,"diagnostics":false,"automaticUpdates":true,"hasChosen":true,"beta":1})",
       CollectionPreferences{true, false, true, true}},
      // One member missing: the three present ones must not half-apply.
      {R"({"usage":true,"diagnostics":true,"hasChosen":true})", std::nullopt},
      {R"({"usage":"true","diagnostics":true,"automaticUpdates":false,"hasChosen":true})", std::nullopt},
      {R"({"usage":1,"diagnostics":true,"automaticUpdates":false,"hasChosen":true})", std::nullopt},
      {R"({"usage":null,"diagnostics":true,"automaticUpdates":false,"hasChosen":true})", std::nullopt},
      {R"([true,true,false,true])", std::nullopt},
      {"usage=true", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.expected) {
      EXPECT_EQ(decodePreferences(c.text), *c.expected);
    } else {
      // Only the category is compared, so the decoder may tell its kinds of failure apart by code.
      EXPECT_EQ(test::thrownCode([&] { decodePreferences(c.text); }).category(), decodingErrorCategory());
    }
  }
}

// The text is compared as a whole, so a changed member order or an added space breaks this test
// even if decoding still works.
TEST(CollectionPreferencesJson, WritesTheFourMembersInOrderAndReadsThemBack) {
  const CollectionPreferences choice{true, false, true, true};
  const auto text = encodePreferences(choice);
  EXPECT_EQ(text, R"({"usage":true,"diagnostics":false,"automaticUpdates":true,"hasChosen":true})");
  EXPECT_EQ(decodePreferences(text), choice);
  // automaticUpdates takes part in equality although collection never reads it.
  EXPECT_NE(choice, (CollectionPreferences{true, false, false, true}));
}

// Each option is one bit. The whole set is 15 and "all" is 7, which leaves 8 for metrics; taking
// foreground out of 15 gives 13, so its bit is 2. Code that wants metrics has to name it besides
// "all".
TEST(LifecycleOptions, AllLeavesMetricsOut) {
  EXPECT_EQ(LifecycleOptions::all.rawValue, 7);
  EXPECT_FALSE(LifecycleOptions::all.contains(LifecycleOptions::metrics));
  const LifecycleOptions every{LifecycleOptions::installs, LifecycleOptions::foreground,
                               LifecycleOptions::crashes, LifecycleOptions::metrics};
  EXPECT_EQ(every.rawValue, 15);
  EXPECT_TRUE(LifecycleOptions::all.isSubset(every));
  EXPECT_TRUE(LifecycleOptions::all.isDisjoint(LifecycleOptions::metrics));
  EXPECT_EQ(every.subtracting(LifecycleOptions::all), LifecycleOptions::metrics);
  EXPECT_EQ(every.symmetricDifference(LifecycleOptions::foreground).rawValue, 13);

  LifecycleOptions options;
  EXPECT_TRUE(options.isEmpty());
  // insert tells whether the option was new, so the second call returns false.
  EXPECT_TRUE(options.insert(LifecycleOptions::crashes));
  EXPECT_FALSE(options.insert(LifecycleOptions::crashes));
  // remove returns only what was really taken out: asked for "all", it yields just crashes. With
  // nothing left to take it returns no value, not an empty set.
  EXPECT_EQ(options.remove(LifecycleOptions::all), LifecycleOptions::crashes);
  EXPECT_EQ(options.remove(LifecycleOptions::crashes), std::nullopt);
}

// The timeout takes part in equality, and a timeout of 0 is still an inactivity policy, distinct
// from the per-process one.
TEST(SessionPolicy, EqualityAndTheStandardPreset) {
  EXPECT_EQ(SessionPolicy::inactivity(30), SessionPolicy::inactivity(30));
  EXPECT_NE(SessionPolicy::inactivity(30), SessionPolicy::inactivity(0));
  EXPECT_NE(SessionPolicy::inactivity(0), SessionPolicy::perProcess());
  EXPECT_EQ(SessionPolicy::perProcess(), SessionPolicy::perProcess());

  const auto& standard = CollectionOptions::standard;
  EXPECT_EQ(standard.defaultPreferences, std::nullopt);
  EXPECT_EQ(standard.sessionPolicy, SessionPolicy::perProcess());
  EXPECT_FALSE(standard.bufferBeforeChoice);
  EXPECT_FALSE(standard.keepCrashesUntilChoice);
  EXPECT_EQ(standard.deviceProfile, DeviceProfileMode::off);
  EXPECT_EQ(standard.gpuWorkingSetGB, std::nullopt);
}

}  // namespace
}  // namespace beaconry
