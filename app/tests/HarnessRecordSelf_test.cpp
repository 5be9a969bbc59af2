// The harness's recordings end to end: the executable recording its own document window into a
// receipt on a real X server, and the runs that must record nothing (no receipt asked for, no
// document, no X window, no camera).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <nlohmann/json.hpp>

#include "Capture/CameraRecorder.h"
#include "ZoetraRun.h"

namespace zoetra {
namespace {

using json = nlohmann::json;
using testing::ZoetraRun;

json readJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return json::parse(file.readAll().toStdString(), nullptr, false);
}

// A run with a data folder of its own, whose recordings the test lists.
struct RecordingRun : ZoetraRun {
  RecordingRun() {
    environment.insert("ZOETRA_SPLASH", "off");
    environment.insert("ZOETRA_ONBOARDING", "off");
    environment.insert("ZOETRA_DATA_ROOT", path("data"));
  }
  QString receipt() const { return path("receipt.json"); }
  // Every file a recording left in the data folder's "Recordings", finished or not.
  QStringList recordings() const {
    return QDir(path("data/Application Support/Recordings"))
        .entryList({"Evidence Recording*", "Camera Recording*"}, QDir::Files);
  }
};

TEST(HarnessRecordSelf, WithoutAReceiptOrACameraNothingIsRecordedAndTheRunGoesOn) {
  if (!CameraRecorder::devices().empty()) GTEST_SKIP() << "this machine has a camera";
  RecordingRun run;
  const QString png = run.path("window.png");
  run.environment.insert("ZOETRA_OPEN", run.movie("clip.mov"));
  run.environment.insert("ZOETRA_RECORD_SELF", "1");
  run.environment.insert("ZOETRA_CAPTURE_RECORD", "1");
  // Past the camera check's first wait, after which it would have begun.
  run.environment.insert("ZOETRA_SNAPSHOT_DELAY", "3");
  run.environment.insert("ZOETRA_SNAPSHOT_PATH", png);
  ASSERT_EQ(run.finish(), 0);
  EXPECT_TRUE(QFile::exists(png)) << "the run lasted until the snapshot ended it";
  EXPECT_EQ(run.recordings(), QStringList());
}

TEST(HarnessRecordSelf, WithoutADocumentTheReceiptSaysOnlyNoWindow) {
  RecordingRun run;
  run.environment.insert("ZOETRA_RECORD_SELF", "1");
  run.environment.insert("ZOETRA_RECORD_RECEIPT", run.receipt());
  ASSERT_EQ(run.finish(), 0);
  EXPECT_EQ(readJson(run.receipt()), (json{{"error", "no window"}}));
  EXPECT_EQ(run.recordings(), QStringList());
}

TEST(HarnessRecordSelf, OffTheXServerTheRecorderCannotStartAndNoMovieIsLeft) {
  RecordingRun run;
  run.environment.remove("DISPLAY");
  run.environment.insert("ZOETRA_OPEN", run.movie("clip.mov"));
  run.environment.insert("ZOETRA_RECORD_SELF", "1");
  run.environment.insert("ZOETRA_RECORD_RECEIPT", run.receipt());
  ASSERT_EQ(run.finish(), 0);
  const json receipt = readJson(run.receipt());
  ASSERT_TRUE(receipt.is_object()) << receipt.dump();
  EXPECT_EQ(receipt.size(), 2u) << receipt.dump();
  EXPECT_EQ(receipt["ok"], false);
  ASSERT_TRUE(receipt["error"].is_string());
  EXPECT_NE(receipt["error"].get<std::string>().find("X server"), std::string::npos) << receipt.dump();
  EXPECT_EQ(run.recordings(), QStringList());
}

TEST(HarnessRecordSelfX11, RecordsItsPlayingWindowForTheLengthAndDeletesTheMovie) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server";
  RecordingRun run;
  run.environment.insert("QT_QPA_PLATFORM", "xcb");
  // Pixels other than points, so that a movie measured in points would show; the window's 1280 by
  // 800 points still fit the screen.
  run.environment.insert("QT_SCALE_FACTOR", "1.25");
  run.environment.insert("ZOETRA_OPEN", run.movie("clip.mov"));
  run.environment.insert("ZOETRA_RECORD_SELF", "3");
  run.environment.insert("ZOETRA_RECORD_RECEIPT", run.receipt());
  ASSERT_EQ(run.finish(), 0);
  const json receipt = readJson(run.receipt());
  ASSERT_TRUE(receipt.is_object()) << receipt.dump();
  ASSERT_EQ(receipt["ok"], true) << receipt.dump();
  EXPECT_GT(receipt["duration_s"].get<double>(), 2.5);
  // A busy machine stops the recording late, so the movie may run past the three seconds asked for,
  // by far less than the margin; one that ran to the recording's own limit of 60 s did not stop.
  EXPECT_LT(receipt["duration_s"].get<double>(), 3 + 30.0);
  // The window's points at the pixel ratio, evened by the encoder.
  const double ratio = 1.25;
  const json points = receipt["window_points"];
  ASSERT_EQ(points.size(), 2u) << receipt.dump();
  EXPECT_NEAR(receipt["width"].get<double>(), points[0].get<double>() * ratio, 1) << receipt.dump();
  EXPECT_NEAR(receipt["height"].get<double>(), points[1].get<double>() * ratio, 1) << receipt.dump();
  EXPECT_EQ(run.recordings(), QStringList());
}

}  // namespace
}  // namespace zoetra
