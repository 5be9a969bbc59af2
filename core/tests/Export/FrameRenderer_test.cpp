// Tests of the off-screen frame renderer: background, missing sources, video readers per clip,
// decode sizes and cancellation.
#include "Export/FrameRenderer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>

#include "Engine/EngineError.h"
#include "Export/TaskCancelled.h"
#include "ExportProjects.h"
#include "Media/FixtureVideoWriter.h"
#include "Media/MediaAssetError.h"
#include "Render/Compositor.h"

namespace zoetra {
namespace {

using nlohmann::json;
using testing::flicksPerSecond;

// A 3-second fixture movie of 160 × 90 at 30 fps, written once for the whole test program.
const QString& moviePath() {
  static const QString path = testing::fixtureMovie(160, 90, 30, 90);
  return path;
}

// The key 0 is the movie's position in the project's assets array, not its id, so a project using
// this map must list the movie first.
FrameRenderer::Sources movieSources() { return {{0, testing::movieSource(moviePath(), 160, 90)}}; }

// One video clip of the movie from `start` for `length`, source from 0.
QByteArray movieProject(int64_t start = 0, int64_t length = 3 * flicksPerSecond) {
  const json assets =
      json::array({testing::assetJSON("m", "video", moviePath(), 160, 90, 3 * flicksPerSecond, 30)});
  const json tracks =
      json::array({testing::trackJSON("t", json::array({testing::clipJSON("c", "m", start, 0, length)}))});
  // The output lasts 10 seconds, longer than the movie, so a test can render times without a clip
  // that still lie inside the output.
  return testing::projectJSON(160, 90, assets, tracks, "#000000FF", 30, 10 * flicksPerSecond);
}

// Reads the movie's frame number back out of the pixels of the last render, so a render must come
// first. The frame's own size is passed on, which lets it work on canvases larger than the movie.
int frameNumber(const FrameRenderer& renderer) {
  const FrameReadback& frame = renderer.readback();
  return FixtureVideoWriter::decodeIndex(frame.bytes(), frame.width(), frame.height(), frame.bytesPerRow());
}

TEST(FrameRendererTest, NoLayersGiveExactlyTheCanvasColour) {
  // Width and height differ, so swapping them would fail the size checks below.
  FrameRenderer renderer(testing::projectJSON(16, 20, json::array(), json::array(), "#336699FF"), {});
  renderer.render(0);
  const FrameReadback& frame = renderer.readback();
  ASSERT_EQ(frame.width(), 16);
  ASSERT_EQ(frame.height(), 20);
  for (int i = 0; i < 16 * 20; ++i) {
    // Pixels are 4 bytes in the order blue, green, red, alpha, so #336699FF is expected as 99 66
    // 33 FF. The offset counts pixels row after row with no padding between rows.
    const uint8_t* p = frame.bytes() + 4 * i;
    ASSERT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0x99, 0x66, 0x33, 0xFF}))
        << i;
  }
}

TEST(FrameRendererTest, LayersWithoutASourceAreLeftOutAndTheOthersDrawn) {
  QTemporaryDir folder;
  const QString red = folder.filePath(QStringLiteral("red.png"));
  QImage picture(4, 4, QImage::Format_ARGB32);
  picture.fill(QColor(255, 0, 0));
  ASSERT_TRUE(picture.save(red));
  // The order matters for the source map: the movie is asset 0 and the picture asset 1, so the
  // single entry under key 1 serves the picture and leaves the movie without a source.
  const json assets = json::array(
      {testing::assetJSON("gone", "video", QStringLiteral("/nowhere.mov"), 16, 16, flicksPerSecond, 10),
       testing::assetJSON("red", "image", red, 4, 4, 0, 0)});
  // The later track is drawn over the earlier one, so the movie would cover the picture if it were
  // drawn.
  const json tracks = json::array({
      testing::trackJSON("bottom", json::array({testing::clipJSON("a", "red", 0, 0, flicksPerSecond)})),
      testing::trackJSON("top", json::array({testing::clipJSON("b", "gone", 0, 0, flicksPerSecond)})),
  });
  ExportSourceInfo image;
  image.url = QUrl::fromLocalFile(red);
  image.kind = ExportSourceInfo::Kind::image;
  image.width = image.height = 4;
  // Asset 1 (the movie on top) has no source: skipped, the picture under it shows.
  FrameRenderer renderer(testing::projectJSON(16, 16, assets, tracks, "#000000FF"), {{1, image}});
  renderer.render(flicksPerSecond / 2);
  // The pixel at column 8, row 8 of the 16 wide canvas, byte 4 × 136 = 544. Red reads as 0, 0,
  // 255, 255 in blue, green, red, alpha order.
  const uint8_t* p = renderer.readback().bytes() + 4 * (16 * 8 + 8);
  EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0, 0, 255, 255}));
}

// A picture that is there but does not decode (damaged data, or a size past the decoders' limits)
// fails the frame: leaving it out would export a picture with a hole in it as a success.
TEST(FrameRendererTest, ImagesThatDoNotDecodeFailTheFrame) {
  QTemporaryDir folder;
  // Each file starts with the signature of its format and goes on with 64 filler bytes, so it can
  // be recognised by its start but holds no picture.
  const struct {
    const char* name;
    const char* kind;
    QByteArray bytes;
  } cases[] = {
      {"damaged.png", "image", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\x11')},
      {"damaged.gif", "gif", QByteArray("GIF89a") + QByteArray(64, '\x11')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = folder.filePath(QString::fromLatin1(c.name));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    // Closing flushes the bytes to disk before the renderer opens the file by its path.
    file.close();
    const json assets = json::array({testing::assetJSON("p", c.kind, path, 4, 4, flicksPerSecond, 0)});
    const json tracks = json::array(
        {testing::trackJSON("t", json::array({testing::clipJSON("a", "p", 0, 0, flicksPerSecond)}))});
    ExportSourceInfo source;
    source.url = QUrl::fromLocalFile(path);
    source.kind = QLatin1String(c.kind) == QLatin1String("gif") ? ExportSourceInfo::Kind::gif
                                                                : ExportSourceInfo::Kind::image;
    if (source.kind == ExportSourceInfo::Kind::gif) source.delaysCs = {10, 10};
    source.width = source.height = 4;
    // Built outside the try block, because the project itself is fine: the error is expected from
    // the render, and one thrown here would fail the test.
    FrameRenderer renderer(testing::projectJSON(16, 16, assets, tracks, "#000000FF"), {{0, source}});
    try {
      renderer.render(flicksPerSecond / 2);
      ADD_FAILURE() << "rendered";
    } catch (const MediaAssetError& error) {
      EXPECT_EQ(error.failure(), MediaAssetError::Failure::unreadable);
    }
  }
}

TEST(FrameRendererTest, ProjectsThatDoNotLoadThrowTheEngineError) {
  // The first text is cut off and does not parse; the second parses but is an array instead of an
  // object. Both have to fail in the constructor, before any render.
  EXPECT_THROW(FrameRenderer(QByteArray("{\"schema_version\": 10"), {}), EngineError);
  EXPECT_THROW(FrameRenderer(QByteArray("[]"), {}), EngineError);
}

TEST(FrameRendererTest, VideoReadersAreKeptWhileTimesGoForwards) {
  struct Step {
    double seconds;
    int readersMade;
  };
  // Forwards (and the same time again) reuse the reader; a step back or a clip that left the
  // frame and came back gets a new one.
  const Step steps[] = {{0, 1}, {1, 1}, {2, 1}, {2, 1}, {1, 2}, {1.5, 2}, {5, 2}, {1.6, 3}};
  // Times 0, 1, 2 and 2 share the first reader, and the step back to 1 makes the second, which
  // also serves 1.5. At 5 the clip has ended, so nothing is made, but the reader is given up. That
  // is why 1.6 needs a third although it lies after 1.5.
  FrameRenderer renderer(movieProject(0, 3 * flicksPerSecond), movieSources());
  for (const Step& step : steps) {
    renderer.render(int64_t(step.seconds * flicksPerSecond));
    EXPECT_EQ(renderer.readersMade(), step.readersMade) << step.seconds << " s";
    // The clip ends at 3 seconds; after that there is no movie frame to read a number from.
    if (step.seconds < 3) {
      // At 30 fps, 1.6 seconds is frame 48. Rounding absorbs the floating-point error of the
      // product, and the remainder matches a number that wraps at 256.
      EXPECT_EQ(frameNumber(renderer), int(std::lround(step.seconds * 30)) % 256) << step.seconds;
    }
  }
}

TEST(FrameRendererTest, DrawsACaptionOverAMovie) {
  json tracks = json::array({
      testing::trackJSON("t", json::array({testing::clipJSON("c", "m", 0, 0, 3 * flicksPerSecond)})),
      testing::trackJSON("words",
                         json::array({testing::captionJSON("w", "Caption", 0, 3 * flicksPerSecond)})),
  });
  // Half size keeps the caption near the centre, so the corner compared below stays free of it.
  tracks[1]["clips"][0]["transform"]["scale"] = 0.5;
  const json assets =
      json::array({testing::assetJSON("m", "video", moviePath(), 160, 90, 3 * flicksPerSecond, 30)});
  FrameRenderer renderer(testing::projectJSON(320, 180, assets, tracks, "#000000FF", 30), movieSources());
  renderer.render(flicksPerSecond);
  const QImage frame = renderer.readback().image();
  frame.save(QStringLiteral("frame-caption.png"));  // to look at
  // Removing the caption's track leaves a project that is otherwise the same, so differences
  // between the two frames come from the caption.
  tracks.erase(1);
  FrameRenderer movieOnly(testing::projectJSON(320, 180, assets, tracks, "#000000FF", 30), movieSources());
  movieOnly.render(flicksPerSecond);
  const QImage plain = movieOnly.readback().image();
  // The caption changes pixels around the centre and nowhere near the corners.
  auto changed = [&](QRect area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const QRgb a = frame.pixel(x, y), b = plain.pixel(x, y);
        count +=
            std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) >
            90;
      }
    }
    return count;
  };
  // The area is 120 × 30 pixels around the canvas centre at (160, 90); the next one is the bottom
  // left corner.
  EXPECT_GT(changed(QRect(100, 75, 120, 30)), 100);
  EXPECT_EQ(changed(QRect(0, 150, 40, 30)), 0);
  // The first renderer still holds its own frame. One second at 30 fps is frame 30, so the number
  // stays readable with the caption drawn over the movie.
  EXPECT_EQ(frameNumber(renderer), 30);
}

TEST(FrameRendererTest, AStopRequestStopsFramesWithVideoOnly) {
  std::stop_source stop;
  // The stop is requested before either render starts, so the outcome does not depend on timing.
  stop.request_stop();
  FrameRenderer withVideo(movieProject(), movieSources());
  EXPECT_THROW(withVideo.render(0, stop.get_token()), TaskCancelled);
  // This clip starts at 5 seconds, so time 0 has no video layer and the frame is finished in spite
  // of the stop.
  FrameRenderer withoutVideo(movieProject(5 * flicksPerSecond), movieSources());
  EXPECT_NO_THROW(withoutVideo.render(0, stop.get_token()));
  EXPECT_EQ(withoutVideo.readersMade(), 0);
}

TEST(FrameRendererTest, DecodeNeedAndPeakMotionScale) {
  using snapshot::Animation;
  using snapshot::AnimationKind;
  using snapshot::AnimationPhase;
  auto animation = [](AnimationKind kind, AnimationPhase phase, double amount, bool enabled = true) {
    Animation a;
    a.kind = kind;
    a.phase = phase;
    a.amount = amount;
    a.enabled = enabled;
    return a;
  };
  // One layer and its clip, with the decode size expected for them. Rows start from a plain clip
  // and change what their name says.
  struct Case {
    const char* name;
    bool inRange;
    double clipScale;
    std::vector<double> scaleKeys;
    std::vector<Animation> animations;
    float motionScale;
    float srcW;
    double width;  // expected, for a layer 100 px wide and 50 high on the canvas
    double height;
  };
  // The expected sizes follow from the layer's size divided by the source part and the motion
  // scale, times the larger of 1.5 and 1.25 × the peak growth. A plain clip gives 100 × 1.5 = 150,
  // and a peak of 2 gives 100 × 2.5 = 250. Small divisors count as 0.01: a source width of 0.001
  // gives 100 / 0.01 × 1.5 = 15000, and a clip scale of 0.001 with a key of 1 grows 100 times,
  // giving 12500.
  const Case cases[] = {
      {"index out of range", false, 1, {}, {}, 1, 1, 150, 75},
      {"plain clip", true, 1, {}, {}, 1, 1, 150, 75},
      {"motion scale 0 counts as 1", true, 1, {}, {}, 0, 1, 150, 75},
      {"negative motion scale counts as 1", true, 1, {}, {}, -2, 1, 150, 75},
      {"motion scale 2 is taken out", true, 1, {}, {}, 2, 1, 75, 37.5},
      {"source width under 0.01", true, 1, {}, {}, 1, 0.001f, 15000, 75},
      {"zoom enter of amount 1",
       true,
       1,
       {},
       {animation(AnimationKind::zoom, AnimationPhase::enter, 1)},
       1,
       1,
       250,
       125},
      {"clip scale under 0.01 with a scale key of 1", true, 0.001, {1}, {}, 1, 1, 12500, 6250},
      {"scale keys up to 2", true, 1, {0.5, 2}, {}, 1, 1, 250, 125},
      {"light and disabled animations",
       true,
       1,
       {},
       {animation(AnimationKind::shimmer, AnimationPhase::loop, 1),
        animation(AnimationKind::zoom, AnimationPhase::enter, 3, false)},
       1,
       1,
       150,
       75},
  };
  for (const Case& c : cases) {
    ProjectSnapshot snapshot;
    snapshot.tracks.resize(1);
    snapshot::Clip clip;
    clip.id = QStringLiteral("c");
    clip.transform.scale = c.clipScale;
    for (const double value : c.scaleKeys) {
      snapshot::Keyframe key;
      key.property = snapshot::KeyProperty::scale;
      key.value = value;
      clip.keyframes.push_back(key);
    }
    clip.animations = c.animations;
    snapshot.tracks[0].clips.push_back(clip);
    ZtLayer layer{};
    layer.track_index = 0;
    // The track has a single clip, so index 4 points past its end. Such a layer is expected to get
    // the same size as a plain clip.
    layer.clip_index = c.inRange ? 0 : 4;
    layer.transform[0] = 100;
    layer.transform[3] = 50;
    layer.src_rect[2] = c.srcW;
    layer.src_rect[3] = 1;
    layer.motion_scale = c.motionScale;
    const FrameRenderer::Need need = FrameRenderer::decodeNeed(snapshot, layer);
    // The tolerance is relative because the expected sizes run from 37.5 to 15000, and the layer's
    // float inputs cannot hold a value such as 0.001 exactly.
    EXPECT_NEAR(need.width, c.width, 1e-6 * c.width) << c.name;
    EXPECT_NEAR(need.height, c.height, 1e-6 * c.height) << c.name;
    if (!c.inRange) {
      // With no clip behind the layer, the key is made of its two indexes, track 0 and clip 4.
      EXPECT_EQ(FrameRenderer::clipKey(snapshot, layer), QLatin1String("0:4"));
    }
  }

  // No animation gives 1, and a spin adds no growth even at amount 5. The last row is 1.4 × 2 =
  // 2.8: the peaks of several animations multiply, as they can act on the clip together, and the
  // largest alone would be too small.
  const std::pair<std::vector<Animation>, double> peaks[] = {
      {{}, 1},
      {{animation(AnimationKind::pop, AnimationPhase::loop, 1)}, 1.2},
      {{animation(AnimationKind::pop, AnimationPhase::exit, 1)}, 1.4},
      {{animation(AnimationKind::zoom, AnimationPhase::loop, 1)}, 1.08},
      {{animation(AnimationKind::kenBurns, AnimationPhase::loop, 2)}, 1.5},
      {{animation(AnimationKind::spin, AnimationPhase::enter, 5)}, 1},
      {{animation(AnimationKind::pop, AnimationPhase::enter, 1),
        animation(AnimationKind::zoom, AnimationPhase::enter, 1)},
       2.8},
  };
  for (const auto& [animations, peak] : peaks)
    EXPECT_NEAR(FrameRenderer::peakMotionScale(animations), peak, 1e-12);
}

}  // namespace
}  // namespace zoetra
