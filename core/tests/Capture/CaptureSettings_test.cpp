// Tests of the recording options, recording names, the disk guard, stream shapes and area rectangles.
#include "Capture/CaptureSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include "Base/DefaultsStore.h"
#include "Capture/AreaSelection.h"
#include "Capture/CapturePaths.h"
#include "Capture/DiskGuard.h"
#include "Capture/StreamShape.h"

namespace zoetra {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own empty folder
// and a store that nothing has been saved to.
class CaptureSettingsTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  // Declared after folder because its path comes from it; members are built in order and destroyed
  // in reverse, so the directory outlives the store.
  DefaultsStore store{folder.filePath("defaults.json")};
};

TEST_F(CaptureSettingsTest, StoredValuesLoadWholeOrNotAtAll) {
  const nlohmann::json full = {{"fps", 15},          {"showsCursor", false}, {"highlightsClicks", false},
                               {"countdown", false}, {"maxDuration", 300},   {"mirrorCamera", false}};
  // Positional values follow the key order above, and the last one leaves cameraID unset.
  const CaptureSettings stored{15, false, false, false, 300, false, {}};
  // Both helpers edit a copy of full, so one case's change can't leak into another.
  auto with = [&](const char* key, nlohmann::json value) {
    nlohmann::json json = full;
    json[key] = std::move(value);
    return json;
  };
  auto without = [&](const char* key) {
    nlohmann::json json = full;
    json.erase(key);
    return json;
  };
  CaptureSettings withCamera = stored;
  withCamera.cameraID = QStringLiteral("usb-cam-1");
  struct Case {
    const char* name;
    // An empty value means the key is removed from the store before loading.
    std::optional<nlohmann::json> value;
    CaptureSettings expected;
  };
  // A default-constructed expected value means the whole record was rejected, not just the bad
  // field. Loading has to check types and range itself: nlohmann's plain conversion to int would
  // turn 29.97 into 29 and would narrow 1LL << 40 without an error. cameraID may be missing or
  // null, yet a number there still discards the other six values.
  const Case cases[] = {
      {"nothing stored", std::nullopt, {}},
      {"all six keys", full, stored},
      {"without maxDuration: every field falls back", without("maxDuration"), {}},
      {"without mirrorCamera", without("mirrorCamera"), {}},
      {"cameraID absent", full, stored},
      {"cameraID null", with("cameraID", nullptr), stored},
      {"cameraID set", with("cameraID", "usb-cam-1"), withCamera},
      {"cameraID of the wrong type", with("cameraID", 7), {}},
      {"fps as text", with("fps", "30"), {}},
      {"fps with a fraction", with("fps", 29.97), {}},
      {"fps beyond an int", with("fps", 1LL << 40), {}},
      {"showsCursor as a number", with("showsCursor", 1), {}},
      {"unknown keys are ignored", with("extra", "x"), stored},
      {"stored integers are not validated", with("fps", -4),
       CaptureSettings{-4, false, false, false, 300, false, {}}},
      {"not an object", nlohmann::json::array({1, 2}), {}},
      {"a string", nlohmann::json("{}"), {}},
  };
  // The cases share one store, so each pass must overwrite or remove the key; otherwise the
  // "nothing stored" case would depend on what ran before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.value)
      store.setValue(CaptureSettings::key, *c.value);
    else
      store.remove(CaptureSettings::key);
    EXPECT_EQ(CaptureSettings::load(store), c.expected);
  }
}

TEST_F(CaptureSettingsTest, SavedRecordHasCameraIDOnlyWhenSet) {
  CaptureSettings settings;
  settings.fps = 60;
  settings.save(store);
  const auto saved = store.value(CaptureSettings::key);
  ASSERT_TRUE(saved && saved->is_object());
  // An unset cameraID has to be left out altogether; writing it as null would make seven keys.
  EXPECT_EQ(saved->size(), 6u);
  EXPECT_FALSE(saved->contains("cameraID"));
  EXPECT_EQ(CaptureSettings::load(store), settings);

  settings.cameraID = QStringLiteral("/dev/v4l/by-id/usb-cam");
  // This save must reach the file while store is still alive, because the last check opens a
  // second store on the same path.
  settings.save(store);
  EXPECT_EQ(store.value(CaptureSettings::key)->at("cameraID"), "/dev/v4l/by-id/usb-cam");
  // What the file holds reads back the same in a fresh store.
  EXPECT_EQ(CaptureSettings::load(DefaultsStore(store.filePath())), settings);
}

TEST(CapturePathsTest, NamesFollowTheLocalTimeWithoutColons) {
  // The 750 ms are dropped, not rounded up: the name ends in 09, not 10.
  const QDateTime afternoon(QDate(2025, 3, 7), QTime(14, 5, 9, 750));
  const QDateTime morning(QDate(2025, 3, 7), QTime(9, 5, 3));
  EXPECT_EQ(CapturePaths::recordingName("Screen Recording", afternoon),
            "Screen Recording 2025-03-07T14.05.09.mov");
  const QString camera = CapturePaths::recordingName("Camera Recording", morning);
  EXPECT_EQ(camera, "Camera Recording 2025-03-07T09.05.03.mov");
  EXPECT_FALSE(camera.contains(u':'));
}

TEST(CapturePathsTest, ATakenNameGetsANumber) {
  QTemporaryDir folder;
  const QString dir = folder.path();
  const QDateTime now(QDate(2025, 3, 7), QTime(14, 5, 9));
  // Asking for a name only looks at the folder and creates nothing, so the caller has to create
  // the file before the name counts as taken.
  const QString first = CapturePaths::newRecording("Screen Recording", dir, now);
  EXPECT_EQ(first, dir + "/Screen Recording 2025-03-07T14.05.09.mov");
  // Until a file exists, a name made within the same second is the same.
  EXPECT_EQ(CapturePaths::newRecording("Screen Recording", dir, now.addMSecs(400)), first);

  // The temporary QFile closes at the end of the statement and leaves an empty file; existing is
  // enough to take the name, whatever the size.
  QFile(first).open(QIODevice::WriteOnly);
  const QString second = CapturePaths::newRecording("Screen Recording", dir, now);
  EXPECT_EQ(second, dir + "/Screen Recording 2025-03-07T14.05.09 2.mov");
  // Numbering starts at 2 for the first clash, and with both names taken the search moves on to 3.
  QFile(second).open(QIODevice::WriteOnly);
  EXPECT_EQ(CapturePaths::newRecording("Screen Recording", dir, now),
            dir + "/Screen Recording 2025-03-07T14.05.09 3.mov");
  // Another prefix or second is not taken.
  EXPECT_EQ(CapturePaths::newRecording("Camera Recording", dir, now),
            dir + "/Camera Recording 2025-03-07T14.05.09.mov");
  EXPECT_EQ(CapturePaths::newRecording("Screen Recording", dir, now.addSecs(1)),
            dir + "/Screen Recording 2025-03-07T14.05.10.mov");
}

TEST(DiskGuardTest, StopsOnlyBelowOneGibibyteKnown) {
  // The limit is 1024 * 1024 * 1024 bytes and the comparison is strict, so exactly that much free
  // space still lets recording go on.
  EXPECT_FALSE(DiskGuard::shouldStop(1'073'741'824));
  EXPECT_TRUE(DiskGuard::shouldStop(1'073'741'823));
  EXPECT_TRUE(DiskGuard::shouldStop(0));
  // Unknown free space doesn't stop a recording, unlike a known 0.
  EXPECT_FALSE(DiskGuard::shouldStop(std::nullopt));

  QTemporaryDir folder;
  const auto free = DiskGuard::freeBytes(folder.path());
  ASSERT_TRUE(free.has_value());
  EXPECT_GE(*free, 0);
  // A folder that doesn't exist must give no value; reporting 0 would make shouldStop end the
  // recording.
  EXPECT_FALSE(DiskGuard::freeBytes(folder.filePath("no/such/folder")).has_value());
}

TEST(StreamShapeTest, SizesAreEvenAndIntervalsClamped) {
  struct Case {
    QSizeF area;
    double scale;
    int fps;
    StreamShape expected;
    // Frame interval in units of 1/600 second: 600 / 30 = 20 and 600 / 24 = 25.
    int64_t ticks;
  };
  // Each side is scaled, rounded, lowered to an even number and kept at 2 or more: 1919.5 * 2 =
  // 3839 becomes 3838, while 0.4 * 2 = 0.8 rounds to 1, drops to 0 and is raised to 2. The rate is
  // held between 1 and 60, so 0 and -5 both give a one-second interval rather than a division by
  // zero or a negative one.
  const Case cases[] = {
      {{0.4, 0.4}, 2, 30, {2, 2, 1.0 / 30}, 20},
      {{1919.5, 1080}, 2, 30, {3838, 2160, 1.0 / 30}, 20},
      {{200, 100}, 1, 60, {200, 100, 1.0 / 60}, 10},
      {{640.5, 481}, 1, 120, {640, 480, 1.0 / 60}, 10},  // 640.5 rounds away to 641, then even
      {{100, 100}, 1, 0, {100, 100, 1.0}, 600},
      {{100, 100}, 1, -5, {100, 100, 1.0}, 600},
      {{100, 100}, 1.5, 24, {150, 150, 1.0 / 24}, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.area.width() << "x" << c.area.height() << " @" << c.scale << " "
                                    << c.fps);
    const StreamShape shape = StreamShape::make(c.area, c.scale, c.fps);
    EXPECT_EQ(shape, c.expected);
    EXPECT_EQ(shape.frameTicks(), c.ticks);
  }
}

TEST(AreaSelectionTest, DragsBecomeSnappedRectangles) {
  const QRectF screen(0, 0, 1440, 900);
  struct Case {
    const char* name;
    QPointF from, to;
    double scale;
    std::optional<QRectF> expected;
  };
  // Evenness is judged in pixels, not in the rectangle's own units: a width of 101 loses one at
  // scale 1 but stays at scale 2, where it is 202 pixels. The origin snaps downwards: 10.3 * 2 =
  // 20.6 becomes 20, which is 10, and 20.8 * 2 = 41.6 becomes 41, which is 20.5. The minimum
  // applies after clamping, so a drag from 1430 to 1600 keeps only 10 up to the screen edge at
  // 1440 and is refused.
  const Case cases[] = {
      {"15.9 wide is too narrow", {100, 100}, {115.9, 300}, 1, std::nullopt},
      {"16 wide is enough", {100, 100}, {116, 300}, 1, QRectF(100, 100, 16, 200)},
      {"odd pixels lose one", {10, 20}, {111, 95}, 1, QRectF(10, 20, 100, 74)},
      {"reversed drag gives the same", {111, 95}, {10, 20}, 1, QRectF(10, 20, 100, 74)},
      {"at scale 2", {10, 20}, {111, 95}, 2, QRectF(10, 20, 101, 75)},
      {"origin snaps to the pixel grid", {10.3, 20.8}, {110.3, 120.8}, 2, QRectF(10, 20.5, 100, 100)},
      {"clamped to the screen first", {-50, -50}, {30, 40}, 1, QRectF(0, 0, 30, 40)},
      {"clamped below the minimum", {1430, 10}, {1600, 200}, 1, std::nullopt},
      {"beyond the far corner", {1400, 860}, {2000, 2000}, 1, QRectF(1400, 860, 40, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AreaSelection::rect(c.from, c.to, screen, c.scale), c.expected);
  }
  // Labels show pixels, the size times the scale, so the same area reads differently on another
  // screen.
  EXPECT_EQ(AreaSelection::label(QRectF(10, 20, 100, 74), 1), QString::fromUtf8("100 × 74"));
  EXPECT_EQ(AreaSelection::label(QRectF(10, 20, 101, 75), 2), QString::fromUtf8("202 × 150"));
  EXPECT_EQ(AreaSelection::label(QRectF(0, 0, 400, 300), 2), QString::fromUtf8("800 × 600"));
  // Halves round up here, 200.5 to 201 and 101.5 to 102, and the label doesn't force even numbers
  // as rect does.
  EXPECT_EQ(AreaSelection::label(QRectF(0, 0, 100.25, 50.75), 2), QString::fromUtf8("201 × 102"));
}

TEST(AreaSelectionTest, ClampedKeepsTheSizeAndShiftsInside) {
  const QRectF bounds(0, 0, 1000, 800);
  struct Case {
    QRectF rect, expected;
  };
  // A rectangle that sticks out is moved, not cropped: 900 + 200 passes 1000, so x becomes 800,
  // and 750 + 100 passes 800, so y becomes 700. Only one larger than the bounds shrinks, to fill
  // them exactly.
  const Case cases[] = {
      {{100, 100, 200, 100}, {100, 100, 200, 100}},
      {{-50, -20, 200, 100}, {0, 0, 200, 100}},
      {{900, 750, 200, 100}, {800, 700, 200, 100}},
      {{-10, 10, 1200, 900}, {0, 0, 1000, 800}},
  };
  for (const Case& c : cases) EXPECT_EQ(AreaSelection::clamped(c.rect, bounds), c.expected);
  // Bounds that don't start at zero show that the shift goes to their own corner; the 10 by 10
  // size also stays, as the minimum for drags isn't applied here.
  EXPECT_EQ(AreaSelection::clamped({50, 50, 10, 10}, {100, 100, 500, 500}), QRectF(100, 100, 10, 10));
}

}  // namespace
}  // namespace zoetra
