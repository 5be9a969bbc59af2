// The snapshot against the engine itself: every document the engine saves decodes, and the edit
// dictionaries sent back through the engine reproduce the saved document byte for byte.
#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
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

// The projects the engine loads from projectDocuments(), with their paths. Documents the engine
// refuses are its tests of refusal and say nothing about the snapshot.
std::vector<std::pair<fs::path, std::unique_ptr<EngineProject>>> loadableProjects() {
  std::vector<std::pair<fs::path, std::unique_ptr<EngineProject>>> projects;
  for (const fs::path& path : projectDocuments()) {
    try {
      projects.emplace_back(path, std::make_unique<EngineProject>(bytes(readFile(path))));
    } catch (const EngineError&) {
    }
  }
  return projects;
}

// Whatever the engine accepts, its save decodes.
TEST(SnapshotWithEngine, EverySavedDocumentDecodes) {
  const auto projects = loadableProjects();
  for (const auto& [path, project] : projects) {
    try {
      ProjectSnapshot::decode(project->save());
    } catch (const SnapshotDecodeError& error) {
      ADD_FAILURE() << path << ": " << error.what();
    }
  }
  EXPECT_GE(projects.size(), 3u) << "the fixtures of these tests load at least";
}

// Replaced strings of text that was not UTF-8 cannot go back as the same bytes.
bool holdsReplacementCharacter(const json& dictionary) {
  return dictionary.dump().find("\xEF\xBF\xBD") != std::string::npos;
}

// One clip.set per clip carrying every record that has a dictionary, in one batch. Locked tracks
// refuse clip edits, so the batch unlocks them first and locks them again last.
json setEveryRecord(const ProjectSnapshot& snapshot) {
  json ops = json::array();
  json relock = json::array();
  for (const auto& track : snapshot.tracks) {
    if (!track.locked) continue;
    ops.push_back({{"op", "track.set"}, {"id", track.id.toStdString()}, {"locked", false}});
    relock.push_back({{"op", "track.set"}, {"id", track.id.toStdString()}, {"locked", true}});
  }
  for (const auto& track : snapshot.tracks) {
    for (const auto& clip : track.clips) {
      json op = {{"op", "clip.set"}, {"id", clip.id.toStdString()}};
      op.update(testing::clipRecordDictionaries(clip));
      if (holdsReplacementCharacter(op["text"])) op.erase("text");
      ops.push_back(std::move(op));
    }
  }
  ops.insert(ops.end(), relock.begin(), relock.end());
  return {{"op", "batch"}, {"ops", std::move(ops)}};
}

TEST(SnapshotWithEngine, DictionariesApplyBackByteIdentical) {
  int clips = 0;
  for (const auto& [path, project] : loadableProjects()) {
    const QByteArray before = project->save();
    const ProjectSnapshot snapshot = ProjectSnapshot::decode(before);
    try {
      project->apply(setEveryRecord(snapshot));
    } catch (const EngineError& error) {
      ADD_FAILURE() << path << ": " << error.path().toStdString() << ": "
                    << error.description().toStdString();
      continue;
    }
    EXPECT_EQ(project->save().toStdString(), before.toStdString()) << path;
    for (const auto& track : snapshot.tracks) clips += static_cast<int>(track.clips.size());
  }
  EXPECT_GE(clips, 7) << "the fixtures' clips at least went through the engine";
}

// A caption saved as bytes comes back readable: after it is sent back, the engine holds the
// replacement characters and the next snapshot shows the same text.
TEST(SnapshotWithEngine, ByteArrayCaptionGoesBackWithReplacementCharacters) {
  EngineProject project(bytes(fixtureText("nonfinite.json")));
  const ProjectSnapshot before = ProjectSnapshot::decode(project.save());
  const auto& caption = before.tracks[0].clips[0];
  ASSERT_TRUE(caption.isText());
  project.apply(json{{"op", "clip.set"}, {"id", caption.id.toStdString()}, {"text", caption.text->json()}});
  const ProjectSnapshot after = ProjectSnapshot::decode(project.save());
  EXPECT_EQ(after.tracks[0].clips[0].text->string, caption.text->string);
  EXPECT_EQ(after.tracks[0].clips[0].text->string, QString::fromUtf8("Hi \uFFFD"));
}

}  // namespace
}  // namespace zoetra
