// Tests of the export receipt: its JSON text, strict decoding and the atomic receipt file.
#include "Export/ExportReceipt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Base/FileError.h"
#include "ExportProjects.h"

namespace zoetra {
namespace {

using Json = nlohmann::json;

ExportReceipt sample() {
  ExportReceipt r;
  // Letters outside ASCII and quotation marks make the text depend on UTF-8 and on JSON escaping.
  r.output = QStringLiteral("/tmp/Ünïcode \"quoted\".gif");
  r.width = 480;
  r.height = 270;
  r.frames = 4;
  r.uniqueFrames = 3;
  r.bytes = 18'446'744'073'709'551'615u;  // the whole unsigned range survives
  r.paletteSize = 256;
  r.colors = 48;
  r.dither = QStringLiteral("floyd_steinberg");
  r.loopCount = 0;
  // One delay for each of the 4 frames.
  r.delaysCs = {10, 10, 7, 300};
  r.spilled = true;
  // 17 significant digits, enough to tell neighbouring doubles apart, so a writer that shortens
  // numbers would change the value.
  r.msRender = 12.345678901234567;
  r.msAnalyze = 0.5;
  r.msPalette = 1e-9;
  r.msEncode = 3;
  r.msWrite = 0;
  r.engineVersion = QStringLiteral("0.1.0");
  r.writtenFrames = 3;
  return r;
}

TEST(ExportReceiptTest, WrittenFileReadsBackEqualWithKeysInOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath("last-export.json");
  sample().write(path);
  const QByteArray text = testing::fileBytes(path);
  EXPECT_EQ(ExportReceipt::decode(text), sample());

  // Top-level keys as they stand in the text, one per line.
  QStringList keys;
  // Exactly two spaces before the quote select the top level of the indented text. The multiline
  // option lets ^ match after each line break and not just at the start.
  const QRegularExpression topKey(QStringLiteral("^  \"([a-z_]+)\":"), QRegularExpression::MultilineOption);
  for (auto it = topKey.globalMatch(QString::fromUtf8(text)); it.hasNext();) keys << it.next().captured(1);
  // The order is alphabetical. It is read from the raw text because parsing into Json sorts the
  // keys and would hide a different order in the file.
  EXPECT_EQ(keys,
            (QStringList{"bytes", "colors", "delays_cs", "dither", "engine_version", "frames", "height",
                         "loop_count", "ms_analyze", "ms_encode", "ms_palette", "ms_render", "ms_write",
                         "output", "palette_size", "spilled", "unique_frames", "width", "written_frames"}));
  EXPECT_TRUE(Json::parse(text.toStdString())["delays_cs"].is_array());
  // Hidden files are listed too, so a temporary file left behind by the write would show up here.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"last-export.json"});
}

TEST(ExportReceiptTest, DecodingRefusesMissingOrMistypedKeysAndIgnoresUnknownOnes) {
  const Json good = Json::parse(sample().encoded().toStdString());
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
  };
  // Each row breaks one thing in a good receipt. The limits are tight: 9,223,372,036,854,775,808
  // is one more than a signed 64-bit integer holds, and 2^64 is one more than the byte count in
  // sample(). A frame count of 4.0 is refused for its type although its value is whole.
  const Case refused[] = {
      {"no written_frames", [](Json& j) { j.erase("written_frames"); }},
      {"no output", [](Json& j) { j.erase("output"); }},
      {"fractional frames", [](Json& j) { j["frames"] = 1.5; }},
      {"whole frames written as a float", [](Json& j) { j["frames"] = 4.0; }},
      {"frames as text", [](Json& j) { j["frames"] = "4"; }},
      {"width null", [](Json& j) { j["width"] = nullptr; }},
      {"width past 64 bits", [](Json& j) { j["width"] = 9'223'372'036'854'775'808u; }},
      {"negative bytes", [](Json& j) { j["bytes"] = -1; }},
      {"bytes as 2^64", [](Json& j) { j["bytes"] = 18446744073709551616.0; }},
      {"spilled as 1", [](Json& j) { j["spilled"] = 1; }},
      {"dither as number", [](Json& j) { j["dither"] = 3; }},
      {"ms_render as text", [](Json& j) { j["ms_render"] = "1"; }},
      {"delays not an array", [](Json& j) { j["delays_cs"] = 10; }},
      {"fractional delay",
       [](Json& j) {
         j["delays_cs"] = {10, 2.5};
       }},
      {"not an object",
       [](Json& j) {
         j = Json::array({1, 2});
       }},
  };
  for (const Case& c : refused) {
    // A fresh copy for each row keeps the edits from piling up, so a refusal comes from this row's
    // edit alone.
    Json edited = good;
    c.edit(edited);
    // EXPECT_THROW would check the type alone; catching the exception here lets the error code be
    // compared as well.
    try {
      ExportReceipt::decode(QByteArray::fromStdString(edited.dump()));
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), FileError::corruptData) << c.name;
    }
  }
  // These fail as JSON before any key is looked at: empty, cut off, plain words and a trailing
  // comma.
  for (const char* text : {"", "{", "not json", "{\"bytes\": 1,}"}) {
    EXPECT_THROW(ExportReceipt::decode(text), std::system_error) << text;
  }

  Json unknownKey = good;
  unknownKey["future_key"] = {{"anything", true}};
  EXPECT_EQ(ExportReceipt::decode(QByteArray::fromStdString(unknownKey.dump())), sample());
}

TEST(ExportReceiptTest, AFailedWriteKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("last-export.json");
  ExportReceipt old = sample();
  // A different output makes the old file's bytes differ from those of sample(), so a replaced
  // file would be noticed below.
  old.output = "old";
  old.write(path);
  const QByteArray before = testing::fileBytes(path);

  ExportReceipt notANumber = sample();
  // JSON has no way to write NaN, so this receipt has to be refused, and without touching the file
  // that is already there.
  notANumber.msEncode = std::nan("");
  EXPECT_THROW(notANumber.write(path), std::invalid_argument);
  EXPECT_EQ(testing::fileBytes(path), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"last-export.json"});

  // Missing folders are not made.
  EXPECT_THROW(sample().write(dir.filePath("no/such/last-export.json")), std::system_error);
  EXPECT_FALSE(QDir(dir.filePath("no")).exists());
}

}  // namespace
}  // namespace zoetra
