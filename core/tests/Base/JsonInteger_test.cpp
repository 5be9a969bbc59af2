// Whole numbers in JSON: every reader of the application's files takes and refuses the same values.
#include "Base/JsonInteger.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "Base/DefaultsStore.h"
#include "Capture/CaptureSettings.h"
#include "Engine/ProjectSnapshot.h"
#include "Export/ExportPreset.h"
#include "Export/ExportReceipt.h"
#include "Playback/PlaybackStats.h"

namespace zoetra {
namespace {

using Json = nlohmann::json;
constexpr int64_t int64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t int64Min = std::numeric_limits<int64_t>::min();

// A value as a file holds it, and the whole number it is when it is one that fits 64 signed bits.
struct Edge {
  const char* text;
  std::optional<int64_t> value;
};

const Edge edges[] = {
    {"0", 0},
    {"-0", 0},
    {"800", 800},
    {"-1", -1},
    {"2147483647", 2147483647},
    {"2147483648", 2147483648},
    {"-2147483649", -2147483649},
    {"9223372036854775807", int64Max},
    {"-9223372036854775808", int64Min},
    {"9223372036854775808", std::nullopt},
    {"18446744073709551615", std::nullopt},
    {"800.0", std::nullopt},
    {"8e2", std::nullopt},
    {"1E3", std::nullopt},
    {"0.5", std::nullopt},
    {"-1.5", std::nullopt},
    {"\"800\"", std::nullopt},
    {"true", std::nullopt},
    {"null", std::nullopt},
    {"[800]", std::nullopt},
};

// One reader of a file that holds a whole number: it reads `text` as that number's JSON and gives
// the number, or nothing when it refuses. `min` and `max` are the field's own bounds.
struct Reader {
  const char* name;
  int64_t min;
  int64_t max;
  std::function<std::optional<int64_t>(const std::string& text)> read;
};

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

QByteArray bytes(const Json& json) { return QByteArray::fromStdString(json.dump()); }

std::optional<int64_t> fromPreset(const std::string& text) {
  Json presets = Json::parse(ExportPresets::encode(ExportPreset::defaults()).toStdString());
  presets[0]["maxWidth"] = Json::parse(text);
  try {
    return ExportPresets::decode(bytes(presets)).at(0).maxWidth;
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

std::optional<int64_t> fromReceipt(const std::string& text) {
  Json receipt = Json::parse(ExportReceipt{}.encoded().toStdString());
  receipt["width"] = Json::parse(text);
  try {
    return ExportReceipt::decode(bytes(receipt)).width;
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

std::optional<int64_t> fromSnapshot(const std::string& text) {
  // Spliced into the saved text itself, so the reader meets the value's own token.
  std::string document = fileText(std::string(ZT_SNAPSHOT_DATA_DIR) + "/full.json");
  const std::string width = "\"width\": 640";
  const auto at = document.find(width);
  EXPECT_NE(at, std::string::npos);
  document.replace(at, width.size(), "\"width\": " + text);
  try {
    return ProjectSnapshot::decode(std::string_view(document)).canvas.width;
  } catch (const SnapshotDecodeError&) {
    return std::nullopt;
  }
}

std::optional<int64_t> fromDefaults(const std::string& text) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("defaults.json"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString("{\"k\": " + text + "}"));
  file.close();
  return DefaultsStore(path).integer(QStringLiteral("k"));
}

std::optional<int64_t> fromCaptureSettings(const std::string& text) {
  Json settings = CaptureSettings{}.toJson();
  settings["maxDuration"] = Json::parse(text);
  const std::optional<CaptureSettings> read = CaptureSettings::fromJson(settings);
  return read ? std::optional<int64_t>(read->maxDuration) : std::nullopt;
}

std::optional<int64_t> fromPlaybackStats(const std::string& text) {
  Json stats = Json::parse(PlaybackStats{}.toJson().toStdString());
  stats["lateFrames"] = Json::parse(text);
  const std::optional<PlaybackStats> read = PlaybackStats::fromJson(bytes(stats));
  return read ? std::optional<int64_t>(read->lateFrames) : std::nullopt;
}

const Reader readers[] = {
    {"export preset", int64Min, int64Max, fromPreset},
    {"export receipt", int64Min, int64Max, fromReceipt},
    {"project snapshot", int64Min, int64Max, fromSnapshot},
    {"settings store", int64Min, int64Max, fromDefaults},
    {"capture settings", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
     fromCaptureSettings},
    {"playback stats", int64Min, int64Max, fromPlaybackStats},
};

TEST(JsonIntegerTest, EveryReaderTakesOnlyIntegerTokensWithinItsField) {
  for (const Reader& reader : readers) {
    for (const Edge& edge : edges) {
      std::optional<int64_t> expected = edge.value;
      if (expected && (*expected < reader.min || *expected > reader.max)) expected = std::nullopt;
      EXPECT_EQ(reader.read(edge.text), expected) << reader.name << " reading " << edge.text;
    }
  }
}

// Values built in code rather than parsed keep their signed type whatever their sign; a narrow
// unsigned field still refuses those beyond its range.
TEST(JsonIntegerTest, SignedValuesBeyondAnUnsignedFieldAreOutOfRange) {
  struct Case {
    Json value;
    JsonIntegerProblem problem;
    unsigned expected;
  };
  const Case cases[] = {
      {Json(std::int64_t{255}), JsonIntegerProblem::none, 255},
      {Json(std::int64_t{256}), JsonIntegerProblem::outOfRange, 7},
      {Json(std::int64_t{-1}), JsonIntegerProblem::outOfRange, 7},
      {Json(std::uint64_t{256}), JsonIntegerProblem::outOfRange, 7},
      {Json(255.0), JsonIntegerProblem::notInteger, 7},
  };
  for (const Case& c : cases) {
    std::uint8_t out = 7;
    EXPECT_EQ(readJsonInteger(c.value, out), c.problem) << c.value.dump();
    EXPECT_EQ(out, c.expected) << c.value.dump();
  }
}

}  // namespace
}  // namespace zoetra
