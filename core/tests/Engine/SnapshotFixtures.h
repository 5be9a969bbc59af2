// Shared helpers of the snapshot tests: fixture documents and time constants.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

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

}  // namespace zoetra::testing
