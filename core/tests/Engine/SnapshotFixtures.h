// Shared helpers of the snapshot tests: fixture documents and time constants.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "Engine/ProjectSnapshot.h"

// gtest prints QString values of failed expectations as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace zoetra::testing {

constexpr std::int64_t kSecond = 705'600'000;

// A saved document from core/tests/Engine/data, byte for byte.
inline std::string fixtureText(const std::string& name) {
  std::ifstream file(std::string(ZT_SNAPSHOT_DATA_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file.good()) << "missing fixture " << name;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline nlohmann::json fixtureJson(const std::string& name) {
  return nlohmann::json::parse(fixtureText(name));
}

// Every record of the clip that has an edit dictionary, under the clip's keys: transform, text,
// mask, keyframes, filters and animations (null for an absent caption or mask).
inline nlohmann::json clipRecordDictionaries(const ProjectSnapshot::Clip& clip) {
  nlohmann::json fields = {{"transform", clip.transform.json()},
                           {"text", clip.text ? clip.text->json() : nlohmann::json(nullptr)},
                           {"mask", clip.mask ? clip.mask->json() : nlohmann::json(nullptr)},
                           {"keyframes", nlohmann::json::array()},
                           {"filters", nlohmann::json::array()},
                           {"animations", nlohmann::json::array()}};
  for (const auto& keyframe : clip.keyframes) fields["keyframes"].push_back(keyframe.json());
  for (const auto& filter : clip.filters) fields["filters"].push_back(filter.json());
  for (const auto& animation : clip.animations) fields["animations"].push_back(animation.json());
  return fields;
}

}  // namespace zoetra::testing
