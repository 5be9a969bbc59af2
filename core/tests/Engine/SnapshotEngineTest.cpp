// The snapshot against the engine itself: every document the engine saves decodes, and the edit
// dictionaries sent back through the engine reproduce the saved document byte for byte.
#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/EngineError.h"
#include "Engine/EngineProject.h"
#include "Engine/ProjectSnapshot.h"
#include "SnapshotFixtures.h"

namespace zoetra {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::fixtureText;

QByteArray bytes(const std::string& text) { return QByteArray(text.data(), qsizetype(text.size())); }

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Every project document of the engine's tests and of these tests.
std::vector<fs::path> projectDocuments() {
  std::vector<fs::path> paths;
  for (const char* root : {ZT_ENGINE_TESTS_DIR, ZT_SNAPSHOT_DATA_DIR}) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file() && entry.path().extension() == ".json") paths.push_back(entry.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The fixtures are written as the engine writes; the engine's save of each must be the same bytes.
TEST(SnapshotWithEngine, FixturesAreTheEnginesOwnForm) {
  for (const char* name : {"default.json", "full.json", "nonfinite.json"}) {
    const std::string text = fixtureText(name);
    try {
      EngineProject project(bytes(text));
      EXPECT_EQ(project.save().toStdString(), text) << name;
    } catch (const EngineError& error) {
      ADD_FAILURE() << name << ": " << error.path().toStdString() << ": "
                    << error.description().toStdString();
    }
  }
}

// Whatever the engine accepts, its save decodes. Documents the engine refuses are its tests of
// refusal and say nothing about the snapshot.
TEST(SnapshotWithEngine, EverySavedDocumentDecodes) {
  int saved = 0;
  for (const fs::path& path : projectDocuments()) {
    std::optional<EngineProject> project;
    try {
      project.emplace(bytes(readFile(path)));
    } catch (const EngineError&) {
      continue;
    }
    const QByteArray document = project->save();
    ++saved;
    try {
      ProjectSnapshot::decode(document);
    } catch (const SnapshotDecodeError& error) {
      ADD_FAILURE() << path << ": " << error.what();
    }
  }
  EXPECT_GE(saved, 3) << "the fixtures of these tests load at least";
}

TEST(SnapshotWithEngine, DictionariesApplyBackByteIdentical) {
  GTEST_SKIP() << "needs zt_project_apply, which the engine does not have yet";
}

}  // namespace
}  // namespace zoetra
