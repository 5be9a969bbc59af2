// The measurement runs end to end: the real zoetra executable on the offscreen platform measuring
// its launch, the opening of a fixture movie, an export's memory and an idle document, each writing
// its result file and quitting.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <nlohmann/json.hpp>

#include "Support/FixtureMovies.h"
#include "ZoetraRun.h"

namespace zoetra {
namespace {

using json = nlohmann::json;
using testing::ZoetraRun;

// At the fixed 30 frames a second, the default 30 frames make a one-second movie, and 90 frames
// make three seconds.
QString fixture(int width, int height, int frames = 30) {
  return QString::fromStdString(
      testing::fixtureMovie({.width = width, .height = height, .fps = 30, .frames = frames}).string());
}

// One run of the executable in one measuring scenario. The constructor sets only the scenario and
// the result path; each test adds or removes other variables before it calls finish() or start().
struct MeasureRun : ZoetraRun {
  explicit MeasureRun(const char* scenario) {
    environment.insert("ZOETRA_MEASURE", scenario);
    environment.insert("ZOETRA_MEASURE_OUTPUT", output());
  }
  QString output() const { return path("measure.json"); }
  // A file that cannot be opened gives empty bytes, so a failed assertion can still print the
  // text.
  QByteArray text() const {
    QFile file(output());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Parsing with exceptions off turns a missing or broken file into a discarded value instead of a
  // throw. Its is_object() is false, which is why the tests assert that before they read keys.
  json measured() const { return json::parse(text().toStdString(), nullptr, false); }
};

// The keys of the file in the order they are written, outer object only.
std::vector<std::string> writtenKeys(const QByteArray& text) {
  // The order has to come from the text: a parsed json object keeps its keys sorted, whatever
  // order the file had.
  std::vector<std::string> keys;
  // In the line `  "launch_ms": 12` the name starts at index 3 and the closing quote is at 12, so
  // mid(3, 9) gives launch_ms.
  for (const QByteArray& line : text.split('\n')) {
    // Top-level keys are indented by exactly two blanks.
    if (line.startsWith("  \"") && !line.startsWith("   "))
      keys.push_back(line.mid(3, line.indexOf('"', 3) - 3).toStdString());
  }
  return keys;
}

TEST(HarnessMeasure, LaunchWritesWhenTheFirstDocumentWindowShows) {
  MeasureRun run("launch");
  ASSERT_EQ(run.finish(), 0);
  const json result = run.measured();
  ASSERT_TRUE(result.is_object()) << run.text().toStdString();
  // An exact count, so an extra key such as an error fails the test too.
  EXPECT_EQ(result.size(), 3u) << result.dump();
  EXPECT_EQ(result["scenario"], "launch");
  ASSERT_TRUE(result["launch_ms"].is_number() && result["did_finish_launching_ms"].is_number());
  EXPECT_GT(result["did_finish_launching_ms"].get<double>(), 0) << "the shell hands in the process's start";
  EXPECT_LE(result["did_finish_launching_ms"].get<double>(), result["launch_ms"].get<double>());
  const std::vector<std::string> keys = writtenKeys(run.text());
  EXPECT_EQ(keys, (std::vector<std::string>{"did_finish_launching_ms", "launch_ms", "scenario"}))
      << "sorted and indented";
}

TEST(HarnessMeasure, WithoutAnOutputARunStillQuits) {
  MeasureRun run("launch");
  // Takes back what the constructor set. output() still names the usual path, so the last check
  // looks where the other runs write.
  run.environment.remove("ZOETRA_MEASURE_OUTPUT");
  ASSERT_EQ(run.finish(), 0);
  EXPECT_FALSE(QFile::exists(run.output()));
}

TEST(HarnessMeasure, OpenTimesTheClipToItsFirstFrame) {
  MeasureRun run("open");
  // The copy gets a name of its own, with a blank in it, to show that the result gives the clip's
  // file name and not its whole path.
  const QString clip = run.path("opened clip.mov");
  ASSERT_TRUE(QFile::copy(fixture(64, 48), clip));
  run.environment.insert("ZOETRA_MEASURE_CLIP", clip);
  ASSERT_EQ(run.finish(), 0);
  const json result = run.measured();
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["scenario"], "open");
  EXPECT_EQ(result["clip"], "opened clip.mov");
  EXPECT_FALSE(result.contains("error")) << result.dump();
  // get<double>() throws on a value that is not a number, so the types are asserted before the
  // times are compared.
  ASSERT_TRUE(result["open_to_first_frame_ms"].is_number() && result["open_to_ready_ms"].is_number());
  EXPECT_GT(result["open_to_first_frame_ms"].get<double>(), 0);
  EXPECT_LE(result["open_to_ready_ms"].get<double>(), result["open_to_first_frame_ms"].get<double>());
}

TEST(HarnessMeasure, OpenWithoutAClipLeavesTheApplicationRunning) {
  MeasureRun run("open");
  // Started without finish(), because this run is expected not to end by itself.
  run.start();
  // Longer than the run's settling wait: nothing is written and nothing quits.
  EXPECT_FALSE(run.zoetra.waitForFinished(4000));
  EXPECT_FALSE(QFile::exists(run.output()));
  // Nothing else ends this process, so the test kills it and waits for it to go before the run is
  // destroyed.
  run.zoetra.kill();
  run.zoetra.waitForFinished(30000);
}

TEST(HarnessMeasure, FootprintSamplesAnExportAtMostFourHundredEightyWide) {
  MeasureRun run("footprint");
  // Wider than 480, so the export has to scale it down.
  run.environment.insert("ZOETRA_MEASURE_CLIP", fixture(640, 360));
  ASSERT_EQ(run.finish(), 0);
  const json result = run.measured();
  ASSERT_TRUE(result.is_object()) << run.text().toStdString();
  EXPECT_FALSE(result.contains("error")) << result.dump();
  EXPECT_EQ(result["width"], 480);
  EXPECT_EQ(result["frames"], 15) << "one second of the movie at 15 frames a second";
  // Unsigned means a whole number that is not negative; a fraction or a string would fail.
  EXPECT_TRUE(result["bytes"].is_number_unsigned());
  for (const char* key :
       {"before_mb", "after_mb", "peak_mb", "non_graphics_peak_mb", "metal_peak_mb", "seconds"})
    EXPECT_TRUE(result[key].is_number()) << key;
  EXPECT_GT(result["peak_mb"].get<double>(), 0);
  for (const json& sample : result["timeline"]) {
    // Exactly the four keys that the loop below looks up.
    EXPECT_EQ(sample.size(), 4u) << sample.dump();
    for (const char* key : {"t", "mb", "graphics_mb", "metal_mb"})
      EXPECT_TRUE(sample[key].is_number()) << key;
    // The same figure is expected under both names.
    EXPECT_EQ(sample["graphics_mb"], sample["metal_mb"]);
  }
}

TEST(HarnessMeasure, IdleCostsProcessorTimeAndStopsDecorationOnceHidden) {
  // The unforced run leaves the variable out altogether. Hidden decoration must then stop at 0 Hz,
  // while the forced run keeps 60.
  for (const bool forced : {false, true}) {
    MeasureRun run("idle");
    run.environment.insert("ZOETRA_OPEN", fixture(64, 48));
    run.environment.insert("ZOETRA_MEASURE_SECONDS", "1");
    if (forced) run.environment.insert("ZOETRA_MEASURE_FORCE_RENDER", "1");
    ASSERT_EQ(run.finish(), 0);
    const json result = run.measured();
    ASSERT_TRUE(result.is_object()) << forced;
    EXPECT_EQ(result["scenario"], "idle");
    EXPECT_EQ(result["effect_rate_when_hidden_hz"], forced ? 60.0 : 0.0);
    // The wall-clock length of the wait: never shorter than the second asked for. A loaded machine
    // may make it as long as it likes.
    EXPECT_GE(result["seconds"].get<double>(), 1.0);
    EXPECT_GE(result["cpu_percent"].get<double>(), 0.0);
  }
}

TEST(HarnessMeasure, TheScriptedStepsMeasureScrubbingAndPlaybackOfTheOpenedMovie) {
  // Each case sets one variable besides the movie, and keys is the exact number of top-level keys
  // in its result.
  struct Case {
    const char* scenario;
    const char* variable;
    const char* value;
    std::size_t keys;
  };
  const Case cases[] = {{"scrub", "ZOETRA_GIF_PREVIEW", "1", 17},
                        {"timeline-playback", "ZOETRA_MEASURE_SECONDS", "2.5", 16}};
  for (const Case& c : cases) {
    MeasureRun run(c.scenario);
    // 90 frames last three seconds, longer than the 2.5 seconds that the playback case asks for.
    run.environment.insert("ZOETRA_OPEN", fixture(160, 90, 90));
    run.environment.insert(c.variable, c.value);
    ASSERT_EQ(run.finish(), 0) << c.scenario;
    const json result = run.measured();
    ASSERT_TRUE(result.is_object()) << c.scenario;
    EXPECT_EQ(result.size(), c.keys) << result.dump();
    EXPECT_EQ(result["scenario"], c.scenario);
    EXPECT_EQ(result["canvas"], "160x90");
    EXPECT_EQ(result["tracks"], 1);
    EXPECT_TRUE(result["main_blocks"].is_array()) << c.scenario;
    EXPECT_EQ(result["estimate_settled"], true) << c.scenario;
    // The GIF look needs the document's own size estimate, started when the movie opened.
    if (std::string(c.scenario) == "scrub") {
      EXPECT_EQ(result["gif_preview"], true);
    }
  }
}

}  // namespace
}  // namespace zoetra
