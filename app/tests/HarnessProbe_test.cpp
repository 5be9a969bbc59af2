// The automation harness end to end: the real zoetra executable on the offscreen platform, driven by
// its environment, opening fixture media and exporting them through the probe.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <nlohmann/json.hpp>

#include "Engine/GIFDecoder.h"
#include "Export/ExportReceipt.h"
#include "Media/ImageFixtures.h"
#include "Media/TestMovies.h"
#include "Support/FixtureMovies.h"
#include "ZoetraRun.h"

namespace zoetra {
namespace {

using json = nlohmann::json;
using testing::ZoetraRun;

TEST(HarnessProbe, ExportsTheOpenedVideoInItsRangeAndOutputAndSavesThePackage) {
  ZoetraRun run;
  const QString probe = run.path("out.gif");
  run.environment.insert("ZOETRA_OPEN", run.movie("clip.mov"));
  run.environment.insert("ZOETRA_EXPORT_PROBE", probe);
  run.environment.insert("ZOETRA_EXPORT_RANGE", "0.5,1.5");
  run.environment.insert("ZOETRA_EXPORT_OUTPUT", R"({"fps_num": 5})");
  run.environment.insert("ZOETRA_SAVE_PROJECT", run.path("saved.zoetra"));
  ASSERT_EQ(run.finish(), 0);

  const json result = run.result(probe);
  ASSERT_TRUE(result.is_object()) << "no result file";
  EXPECT_FALSE(result.contains("ok")) << result.dump();
  for (const char* key : {"output", "width", "height", "frames", "bytes", "delays_cs", "loop_count"}) {
    EXPECT_TRUE(result.contains(key)) << key << " in " << result.dump();
  }
  QFile gif(probe);
  ASSERT_TRUE(gif.open(QIODevice::ReadOnly));
  const GIFDecoder decoder(gif.readAll());
  EXPECT_EQ(decoder.info().width, 64);
  EXPECT_EQ(decoder.info().height, 48);
  EXPECT_EQ(decoder.info().frame_count, result.value("frames", -1));
  // One second at 5 frames a second.
  EXPECT_EQ(decoder.info().frame_count, 5);
  for (int64_t i = 0; i < int64_t(decoder.info().frame_count); ++i)
    EXPECT_EQ(decoder.frame(i).delayCs, 20) << i;

  QFile saved(run.path("saved.zoetra/project.json"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "the package is saved before the export";
  const json project = json::parse(saved.readAll().toStdString());
  EXPECT_EQ(project["output"]["range_start"], 352'800'000);
  EXPECT_EQ(project["output"]["range_end"], 1'058'400'000);
}

TEST(HarnessProbe, RequestedMediaJoinAtTheirStartTimesAndARefusedOutputIsIgnored) {
  ZoetraRun run;
  const QString probe = run.path("out.gif");
  const QString png = run.path("still.png");
  ASSERT_TRUE(testing::testPicture(64, 48, 3).save(png, "PNG"));
  const QString gif = run.write("moving.gif", testing::gifBytes({10, 10}));
  run.environment.insert("ZOETRA_OPEN", run.movie("clip.mov"));
  run.environment.insert("ZOETRA_EXPORT_PROBE", probe);
  run.environment.insert("ZOETRA_ADD_MEDIA", png + "|" + gif + "@1.5|" + png + "@soon");
  run.environment.insert("ZOETRA_EXPORT_OUTPUT", R"({"colors": "many"})");
  run.environment.insert("ZOETRA_SAVE_PROJECT", run.path("saved.zoetra"));
  ASSERT_EQ(run.finish(), 0);

  const json result = run.result(probe);
  ASSERT_TRUE(result.is_object());
  EXPECT_FALSE(result.contains("ok")) << result.dump();
  QFile saved(run.path("saved.zoetra/project.json"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const json project = json::parse(saved.readAll().toStdString());
  std::multiset<int64_t> starts;
  for (const json& track : project["tracks"]) {
    for (const json& clip : track["clips"]) starts.insert(clip["start"].get<int64_t>());
  }
  EXPECT_EQ(starts, (std::multiset<int64_t>{0, 0, 0, 1'058'400'000})) << project["tracks"].dump();
  EXPECT_NE(project["output"]["colors"], "many");
}

// Automation reads the failed window's sentence as the run's error, as soon as the failure shows:
// the reader's own failures stand alone, and any other error names the file.
TEST(HarnessProbe, AFileThatCannotOpenEndsTheRunWithItsWindowsSentence) {
  const QString unreadable = "Zoetra can't read this file. It may be damaged or in an unsupported format.";
  struct Case {
    const char* name;
    std::function<void(const QString& path)> make;  // none: the file is missing
    QString error;
  };
  const auto bytes = [](const QByteArray& content) {
    return [content](const QString& path) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(content);
    };
  };
  const Case cases[] = {
      {"garbage.png", bytes(QByteArray(4096, '\x5a')), unreadable},
      {"missing.png", nullptr, unreadable},
      {"audio.mp4",
       // Its silent PCM track is what the QuickTime container takes; the name is what a person has.
       [](const QString& path) { testing::writeTestMovie(path, {.video = false, .audio = true}); },
       "This file has no video track."},
      {"missing.mov", nullptr,
       "Zoetra couldn't open “missing.mov”. It isn't there: it may have been moved, renamed or deleted."},
      {"damaged.mov", bytes(QByteArray(4096, '\x5a')), unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZoetraRun run;
    const QString probe = run.path("out.gif");
    const QString file = run.path(c.name);
    if (c.make) {
      ASSERT_NO_FATAL_FAILURE(c.make(file));
    }
    run.environment.insert("ZOETRA_OPEN", file);
    run.environment.insert("ZOETRA_EXPORT_PROBE", probe);
    ASSERT_EQ(run.finish(), 0);
    const json result = run.result(probe);
    ASSERT_TRUE(result.is_object());
    EXPECT_EQ(result["ok"], false);
    // The failure's own words, not the deadline's ("timed out waiting for the video"): the failure
    // ended the probe without waiting out its deadline.
    EXPECT_EQ(result.value("error", ""), c.error.toStdString());
    EXPECT_FALSE(QFile::exists(probe));
  }
}

// A script compares the run's error with the probe's own words, one for each way it fails; what the
// window would tell a person of a refused save goes to standard error instead.
TEST(HarnessProbe, EachFailureEndsTheRunWithItsOwnWords) {
  struct Case {
    const char* name;
    std::function<void(ZoetraRun& run, const QString& probe)> arrange;
    std::string error;
    QString said;  // on standard error
  };
  const Case cases[] = {
      {"no document opens", [](ZoetraRun&, const QString&) {}, "timed out waiting for the video", {}},
      {"the document fails to open",
       [](ZoetraRun& run, const QString&) { run.environment.insert("ZOETRA_OPEN", run.path("missing.mov")); },
       "Zoetra couldn't open “missing.mov”. It isn't there: it may have been moved, renamed or deleted.",
       {}},
      {"the project save fails",
       [](ZoetraRun& run, const QString&) {
         run.environment.insert("ZOETRA_OPEN", run.movie("clip.mov"));
         // A file where the package's folder would be.
         run.write("blocker", "not a folder");
         run.environment.insert("ZOETRA_SAVE_PROJECT", run.path("blocker/Trip.zoetra"));
       },
       "project save failed", "blocker"},
      {"the export fails",
       [](ZoetraRun& run, const QString& probe) {
         run.environment.insert("ZOETRA_OPEN", run.movie("clip.mov"));
         // A folder where the GIF would be; its result file still has a place beside it.
         ASSERT_TRUE(QDir().mkpath(probe));
       },
       "The file couldn't be written.",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZoetraRun run;
    run.errorLog = run.path("stderr.log");
    const QString probe = run.path("out.gif");
    run.environment.insert("ZOETRA_EXPORT_PROBE", probe);
    ASSERT_NO_FATAL_FAILURE(c.arrange(run, probe));
    ASSERT_EQ(run.finish(), 0);
    const json result = run.result(probe);
    ASSERT_TRUE(result.is_object()) << "no result file";
    EXPECT_EQ(result, json({{"ok", false}, {"error", c.error}}));
    if (!c.said.isEmpty()) {
      QFile log(run.errorLog);
      ASSERT_TRUE(log.open(QIODevice::ReadOnly));
      EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(c.said)) << "the window's words on stderr";
    }
  }
}

TEST(HarnessProbe, QuitZeroLeavesTheApplicationRunningAfterTheProbe) {
  ZoetraRun run;
  const QString probe = run.path("out.gif");
  run.environment.insert("ZOETRA_OPEN", run.movie("clip.mov"));
  run.environment.insert("ZOETRA_EXPORT_PROBE", probe);
  run.environment.insert("ZOETRA_EXPORT_QUIT", "0");
  run.start();
  const QDeadlineTimer deadline(300000);  // only catches a hang
  while (!QFile::exists(probe + ".json") && run.zoetra.state() == QProcess::Running &&
         !deadline.hasExpired()) {
    run.zoetra.waitForFinished(100);
  }
  ASSERT_TRUE(QFile::exists(probe + ".json"));
  EXPECT_FALSE(run.zoetra.waitForFinished(1000)) << "still running a second after the probe";
  // The imported project is unsaved, so a quit now would wait for the person's answer.
  run.zoetra.kill();
  ASSERT_TRUE(run.zoetra.waitForFinished(30000));
  EXPECT_FALSE(run.result(probe).contains("ok"));
}

}  // namespace
}  // namespace zoetra
