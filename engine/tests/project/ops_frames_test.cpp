// Frame edit operations through zt_project_apply: overrides set, changed, removed and cleared.
#include <gtest/gtest.h>

#include <string>

#include "edit_fixture.h"

namespace zt::project::testing {
namespace {

// Overrides at 100 (dropped, delay 10), 200 (delay 12, hold 5), 300 (delay 4 only) and 400
// (hold 7 only).
constexpr std::string_view kFramesDoc = R"({"schema_version":10,"frame_overrides":[
  {"time":100,"drop":true,"delay_cs":10},{"time":200,"delay_cs":12,"hold_cs":5},
  {"time":300,"delay_cs":4},{"time":400,"hold_cs":7}]})";
constexpr std::string_view kLoaded = "100 drop 10 0, 200 - 12 5, 300 - 4 0, 400 - - 7";

// The override list as "time drop-or-dash delay-or-dash hold", in list order.
std::string overrides(const Model& m) {
  std::string out;
  for (const FrameOverride& f : m.frame_overrides) {
    if (!out.empty()) out += ", ";
    out += std::to_string(f.time) + (f.drop ? " drop " : " - ") +
           (f.delay_cs ? std::to_string(*f.delay_cs) : "-") + " " + std::to_string(f.hold_cs);
  }
  return out;
}

std::string set(const std::string& times, const std::string& rest = "") {
  return R"({"op":"frames.set","times":)" + times + (rest.empty() ? "" : "," + rest) + "}";
}

TEST(FrameOps, SetCreatesChangesAndRemoves) {
  struct Case {
    std::string edit;
    std::string after;
  } cases[] = {
      // A new time goes last; a changed one keeps its place.
      {set("[500]", R"("drop":true)"), std::string(kLoaded) + ", 500 drop - 0"},
      {set("[600,200,700]", R"("hold_cs":9)"),
       "100 drop 10 0, 200 - 12 9, 300 - 4 0, 400 - - 7, 600 - - 9, 700 - - 9"},
      // Left-out fields keep each override's own value.
      {set("[100]", R"("drop":false)"), "100 - 10 0, 200 - 12 5, 300 - 4 0, 400 - - 7"},
      {set("[100,400]", R"("delay_cs":"12")"), "100 drop 12 0, 200 - 12 5, 300 - 4 0, 400 - 12 7"},
      // An override that would change nothing is removed, or not made at all.
      {set("[300]", R"("delay_cs":null)"), "100 drop 10 0, 200 - 12 5, 400 - - 7"},
      {set("[200]", R"("delay_cs":null)"), "100 drop 10 0, 200 - - 5, 300 - 4 0, 400 - - 7"},
      {set("[400]", R"("hold_cs":0)"), "100 drop 10 0, 200 - 12 5, 300 - 4 0"},
      {set("[100,300,500]", R"("drop":false,"delay_cs":null)"), "200 - 12 5, 400 - - 7"},
      {R"({"op":"batch","ops":[)" + set("[500]", R"("drop":true)") + "," + set("[500]", R"("drop":false)") +
           "]}",
       std::string(kLoaded)},
      // A time listed twice is set twice to the same result; "time" is only type-tested.
      {set("[500,500]", R"("hold_cs":3,"time":3)"), std::string(kLoaded) + ", 500 - - 3"},
      {set("[-5,9223372036854775807]", R"("drop":true)"),
       std::string(kLoaded) + ", -5 drop - 0, 9223372036854775807 drop - 0"},
      // An empty list reads no other key.
      {set("[]", R"("drop":"yes")"), std::string(kLoaded)},
      {R"({"op":"frames.clear","times":5})", ""},
  };
  for (const Case& c : cases) {
    EditProject p(kFramesDoc);
    expectApplied(p, c.edit);
    EXPECT_EQ(overrides(p.model()), c.after) << c.edit;
  }
}

TEST(FrameOps, Refusals) {
  const std::string notIntegers = "frame times must be integers";
  const std::string wrongDelay = "frame.delay_cs has the wrong type";
  struct Case {
    std::string edit;
    std::string path;
    std::string message;
  } cases[] = {
      {R"({"op":"frames.set","drop":true})", "times", "frames.set needs \"times\""},
      {set("5", R"("drop":true)"), "times", "\"times\" must be an array"},
      {set("null"), "times", "\"times\" must be an array"},
      // Earlier elements are applied first, then discarded with the failed edit.
      {set("[500,2.5]", R"("drop":true)"), "times", notIntegers},
      {set("[\"100\"]", R"("drop":true)"), "times", notIntegers},
      {set("[1e3]", R"("drop":true)"), "times", notIntegers},
      {set("[99999999999999999999]", R"("drop":true)"), "times", notIntegers},
      {set("[500]", R"("delay_cs":70000)"), "frame", wrongDelay},
      {set("[500]", R"("delay_cs":-1)"), "frame", wrongDelay},
      {set("[500]", R"("delay_cs":2.5)"), "frame", wrongDelay},
      {set("[500]", R"("hold_cs":65536)"), "frame", "frame.hold_cs has the wrong type"},
      {set("[500]", R"("drop":1)"), "frame", "frame.drop has the wrong type"},
      {set("[500]", R"("time":true,"drop":1)"), "frame", "frame.time has the wrong type"},
      {set("[500]", R"("delay_cs":"y","drop":"x")"), "frame", "frame.drop has the wrong type"},
      // The operation stores a delay under 20 ms; validation refuses it.
      {set("[500]", R"("delay_cs":1)"), "frame_overrides", "A frame delay must be at least 20 ms"},
  };
  EditProject p(kFramesDoc);
  for (const Case& c : cases) expectRefused(p, c.edit, c.path, c.message);
}

TEST(FrameOps, ClearOnAProjectWithoutOverridesStillRaisesTheRevision) {
  EditProject p(R"({"schema_version":10})");
  expectApplied(p, R"({"op":"frames.clear"})");
  EXPECT_EQ(p.revision(), 2u);
  EXPECT_TRUE(p.model().frame_overrides.empty());
}

}  // namespace
}  // namespace zt::project::testing
