// A loaded project to apply edits to through the C interface, with a small valid document.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "error_record_checks.h"
#include "project/handle.h"
#include "zoetra_engine.h"

namespace zt::project::testing {

// Two back-to-back one-second clips of one video on track t1 with a transition at their cut; a
// locked track t2 with an empty name; an empty track t3.
inline constexpr std::string_view kEditDoc = R"({"schema_version":10,
 "assets":[{"id":"a1","kind":"video","width":640,"height":360,"duration":7056000000}],
 "tracks":[
  {"id":"t1","name":"Main","clips":[
   {"id":"c1","asset":"a1","source_out":705600000},
   {"id":"c2","asset":"a1","start":705600000,"source_in":705600000,"source_out":1411200000}]},
  {"id":"t2","name":"","locked":true,"clips":[]},
  {"id":"t3","name":"Top","clips":[]}],
 "transitions":[{"id":"x1","track":"t1","left":"c1","right":"c2","duration":35280000}]})";

struct Outcome {
  int32_t rc = -1;
  std::string path;
  std::string message;
};

class EditProject {
 public:
  explicit EditProject(std::string_view document = kEditDoc) {
    ZtError error{};
    int32_t rc =
        zt_project_load(reinterpret_cast<const uint8_t*>(document.data()), document.size(), &handle_, &error);
    EXPECT_EQ(rc, ZT_OK) << error.path << ": " << error.message;
  }
  ~EditProject() { zt_project_free(handle_); }
  EditProject(const EditProject&) = delete;
  EditProject& operator=(const EditProject&) = delete;

  // Applies one edit; on failure also checks that the error record is filled as the C interface
  // promises (code, NUL-terminated texts, zeros after them).
  Outcome apply(std::string_view edit) {
    ZtError error;
    std::memset(&error, 0x5A, sizeof error);
    Outcome out;
    out.rc = zt_project_apply(handle_, reinterpret_cast<const uint8_t*>(edit.data()), edit.size(), &error);
    if (out.rc != ZT_OK) {
      EXPECT_EQ(error.code, out.rc);
      expectZeroTail(error.path, sizeof error.path);
      expectZeroTail(error.message, sizeof error.message);
      out.path = error.path;
      out.message = error.message;
    }
    return out;
  }

  std::string save() const {
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    EXPECT_EQ(zt_project_save(handle_, &bytes, &length), ZT_OK);
    std::string text(reinterpret_cast<const char*>(bytes), length);
    zt_bytes_free(bytes, length);
    return text;
  }

  uint64_t revision() const { return zt_project_revision(handle_); }
  const Model& model() const { return handle_->model; }
  ZtProject* handle() const { return handle_; }

 private:
  ZtProject* handle_ = nullptr;
};

// An edit refused with result 1 must leave the project byte for byte as it was.
inline void expectRefused(EditProject& p, std::string_view edit, std::string_view path,
                          std::string_view message) {
  std::string before = p.save();
  uint64_t revision = p.revision();
  Outcome out = p.apply(edit);
  EXPECT_EQ(out.rc, 1) << edit;
  EXPECT_EQ(out.path, path) << edit;
  EXPECT_EQ(out.message, message) << edit;
  EXPECT_EQ(p.revision(), revision) << edit;
  EXPECT_EQ(p.save(), before) << edit;
}

// One edit of a table of refusals, each applied to a fresh project.
struct Refusal {
  std::string edit;
  std::string path;
  std::string message;
};

inline void expectRefusals(std::initializer_list<Refusal> cases, std::string_view document = kEditDoc) {
  for (const Refusal& c : cases) {
    EditProject p(document);
    expectRefused(p, c.edit, c.path, c.message);
  }
}

inline void expectApplied(EditProject& p, std::string_view edit) {
  uint64_t revision = p.revision();
  Outcome out = p.apply(edit);
  EXPECT_EQ(out.rc, ZT_OK) << edit << " -> " << out.path << ": " << out.message;
  EXPECT_EQ(p.revision(), revision + (out.rc == ZT_OK ? 1 : 0)) << edit;
}

}  // namespace zt::project::testing
