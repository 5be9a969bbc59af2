// The edit transaction: envelope refusals, all-or-nothing batches, revisions, pruning, nesting.
#include <gtest/gtest.h>

#include <string>

#include "edit_fixture.h"

namespace zt::project::testing {
namespace {

constexpr const char* kNotJson = "The edit is not valid JSON";
constexpr const char* kNotObject = "An edit must be a JSON object";

TEST(EditApply, EnvelopeRefusals) {
  expectRefusals({
      {"", "op", kNotJson},
      {"   ", "op", kNotJson},
      {"{\"op\":\"batch\",\"ops\":[]} {}", "op", kNotJson},
      {"{\"op\":\"batch\",\"ops\":[],\"ops\":[]}", "op", kNotJson},
      {"{\"op\":\"batch\",\"ops\":[{\"op\":\"track.add\",\"id\":\"n\",\"id\":\"m\"}]}", "op", kNotJson},
      {"{\"op\":\"canvas.set\",\"x\":{\"a\":1,\"a\":1}}", "op", kNotJson},
      {"{\"op\":\"canvas.set\",\"matte\":\"\xFF\"}", "op", kNotJson},
      {"null", "op", kNotObject},
      {"[]", "op", kNotObject},
      {"[{\"op\":\"batch\",\"ops\":[]}]", "op", kNotObject},
      {"42", "op", kNotObject},
      {"\"batch\"", "op", kNotObject},
      {"{}", "op", "The edit has no \"op\""},
      {"{\"ops\":[]}", "op", "The edit has no \"op\""},
      {"{\"op\":5}", "op", "\"op\" must be a string"},
      {"{\"op\":null}", "op", "\"op\" must be a string"},
      {"{\"op\":[\"batch\"]}", "op", "\"op\" must be a string"},
      {"{\"op\":\"Canvas.set\"}", "op", "Unknown edit Canvas.set"},
      {"{\"op\":\"canvas.set \"}", "op", "Unknown edit canvas.set "},
      {"{\"op\":\"\"}", "op", "Unknown edit "},
      {"{\"op\":\"batch\"}", "ops", "batch needs \"ops\""},
      {"{\"op\":\"batch\",\"ops\":null}", "ops", "\"ops\" must be an array"},
      {"{\"op\":\"batch\",\"ops\":{\"op\":\"frames.clear\"}}", "ops", "\"ops\" must be an array"},
      {"{\"op\":\"batch\",\"ops\":[\"canvas.set\"]}", "op", kNotObject},
      {"{\"op\":\"batch\",\"ops\":[{\"op\":\"batch\",\"ops\":[{}]}]}", "op", "The edit has no \"op\""},
  });
}

TEST(EditApply, LongOperationNameIsCutAt255Bytes) {
  EditProject p;
  std::string name(300, 'n');
  Outcome out = p.apply("{\"op\":\"" + name + "\"}");
  EXPECT_EQ(out.rc, 1);
  EXPECT_EQ(out.message.size(), 255u);
  EXPECT_EQ(out.message, "Unknown edit " + name.substr(0, 255 - 13));
}

TEST(EditApply, NullErrorRecordAndLengthZero) {
  EditProject p;
  EXPECT_EQ(zt_project_apply(p.handle(), nullptr, 0, nullptr), 1);
  const char* edit = "{\"op\":\"Batch\"}";
  EXPECT_EQ(zt_project_apply(p.handle(), reinterpret_cast<const uint8_t*>(edit), strlen(edit), nullptr), 1);
  edit = "{\"op\":\"batch\",\"ops\":[]}";
  EXPECT_EQ(zt_project_apply(p.handle(), reinterpret_cast<const uint8_t*>(edit), strlen(edit), nullptr), 0);
  EXPECT_EQ(p.revision(), 2u);
}

TEST(EditApply, SuccessRaisesRevisionAndLeavesErrorRecordAlone) {
  EditProject p;
  EXPECT_EQ(p.revision(), 1u);
  std::string before = p.save();
  ZtError error;
  std::memset(&error, 0x33, sizeof error);
  ZtError untouched = error;
  const char* edit = "{\"op\":\"batch\",\"ops\":[],\"note\":[1,{\"op\":7}]}";
  ASSERT_EQ(zt_project_apply(p.handle(), reinterpret_cast<const uint8_t*>(edit), strlen(edit), &error), 0);
  EXPECT_EQ(std::memcmp(&error, &untouched, sizeof error), 0);
  EXPECT_EQ(p.revision(), 2u);
  EXPECT_EQ(p.save(), before);
  // A merge that stores a value equal to the old one is still an edit.
  expectApplied(p, R"({"op":"canvas.set","width":480})");
  EXPECT_EQ(p.revision(), 3u);
  EXPECT_EQ(p.save(), before);
}

// The first failing element ends the batch with its own detail, and nothing before it stays.
TEST(EditApply, FailingBatchLeavesProjectByteIdentical) {
  EditProject p;
  expectRefused(p,
                R"({"op":"batch","ops":[
                     {"op":"canvas.set","width":640,"background":"#102030FF"},
                     {"op":"track.add","id":"t9","index":0},
                     {"op":"asset.add","asset":{"id":"a9","width":1,"height":1}},
                     {"op":"track.remove","id":"t1"},
                     {"op":"asset.set","id":"missing"},
                     {"op":"no.such.op"}]})",
                "id", "No asset missing");
  // Refused by validation after every element succeeded: validation's own path and message.
  expectRefused(p, R"({"op":"batch","ops":[{"op":"track.add","id":"t9"},{"op":"canvas.set","width":15}]})",
                "canvas", "Canvas must be between 16 and 4096 pixels on each side (got 15\u00d7270)");
  // Inside a batch the model may pass through invalid states; only the end result is judged.
  expectApplied(p, R"({"op":"batch","ops":[{"op":"canvas.set","width":1},{"op":"canvas.set","width":640}]})");
  EXPECT_EQ(p.model().canvas.width, 640u);
}

TEST(EditApply, NestedBatchesApplyLikeAFlatSequence) {
  EditProject nested;
  EditProject flat;
  expectApplied(nested, R"({"op":"batch","ops":[
      {"op":"batch","ops":[{"op":"track.add","id":"n1"},{"op":"batch","ops":[]}]},
      {"op":"batch","ops":[{"op":"batch","ops":[{"op":"track.move","id":"n1","index":0}]}]},
      {"op":"canvas.set","height":300}]})");
  expectApplied(flat, R"({"op":"batch","ops":[{"op":"track.add","id":"n1"},
      {"op":"track.move","id":"n1","index":0},{"op":"canvas.set","height":300}]})");
  EXPECT_EQ(nested.save(), flat.save());
  EXPECT_EQ(nested.model().tracks[0].id.view(), "n1");
}

std::string nestedBatches(size_t depth, std::string_view inner) {
  std::string edit;
  for (size_t i = 0; i < depth; ++i) edit += R"({"op":"batch","ops":[)";
  edit += inner;
  for (size_t i = 0; i < depth; ++i) edit += "]}";
  return edit;
}

// Batches recurse; the depth is capped so that no edit can exhaust the stack.
TEST(EditApply, BatchNestingIsCapped) {
  EditProject p;
  expectApplied(p, nestedBatches(64, R"({"op":"track.add","id":"deep"})"));
  EXPECT_TRUE(Model::findTrack(p.model().tracks, "deep").has_value());
  expectRefused(p, nestedBatches(65, R"({"op":"track.add","id":"deeper"})"), "ops",
                "Batches may be nested at most 64 deep");
  // Far deeper than any stack could recurse: refused by the parser before anything runs.
  expectRefused(p, nestedBatches(100000, ""), "op", kNotJson);
}

// Transitions that no longer sit at a cut go silently after every successful edit.
TEST(EditApply, TransitionsOffTheirCutArePruned) {
  EditProject p;
  ASSERT_EQ(p.model().transitions.size, 1u);
  expectApplied(p, R"({"op":"track.move","id":"t1","index":2})");
  ASSERT_EQ(p.model().transitions.size, 1u);
  // A removed track takes its clips along; the transition between them does not fail the edit.
  expectApplied(p, R"({"op":"track.remove","id":"t1"})");
  EXPECT_EQ(p.model().transitions.size, 0u);

  // Loading keeps transitions that name no cut; the next edit, even an empty batch, drops them
  // and keeps the others in their order.
  std::string doc(kEditDoc);
  doc.replace(doc.rfind("]}"), 2,
              R"(,{"id":"gone","track":"t3","left":"c1","right":"c2","duration":1},
                 {"id":"swapped","track":"t1","left":"c2","right":"c1","duration":1},
                 {"id":"x2","track":"t1","left":"c1","right":"c2","duration":2}]})");
  EditProject loaded(doc);
  ASSERT_EQ(loaded.model().transitions.size, 4u);
  expectApplied(loaded, R"({"op":"batch","ops":[]})");
  ASSERT_EQ(loaded.model().transitions.size, 2u);
  EXPECT_EQ(loaded.model().transitions[0].id.view(), "x1");
  EXPECT_EQ(loaded.model().transitions[1].id.view(), "x2");
}

// The committed model lives in the edit's arena; strings taken from an edit must outlive the
// edit text and survive the next edit's copy.
TEST(EditApply, CommittedModelOutlivesTheEditText) {
  EditProject p;
  {
    std::string edit = R"({"op":"track.add","id":"from-edit","name":"Named in the edit"})";
    expectApplied(p, edit);
    edit.assign(edit.size(), '#');
  }
  expectApplied(p, R"({"op":"canvas.set","width":500})");
  size_t position = *Model::findTrack(p.model().tracks, "from-edit");
  EXPECT_EQ(p.model().tracks[position].name.view(), "Named in the edit");
  EditProject reloaded(p.save());
  EXPECT_EQ(reloaded.save(), p.save());
}

}  // namespace
}  // namespace zt::project::testing
