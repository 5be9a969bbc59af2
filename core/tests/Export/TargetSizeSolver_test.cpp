// Tests of the fit-under-size solver: its ladder, the edit it makes to a project, the search on a
// scripted estimator and exporter, and one real search that encodes.
#include "Export/TargetSizeSolver.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <limits>

#include "Engine/ProjectSnapshot.h"
#include "Export/GIFExporter.h"
#include "Export/TaskCancelled.h"
#include "ExportProjects.h"

namespace zoetra {
namespace {

using nlohmann::json;
using TargetSizeSolver::Candidate;
using testing::flicksPerSecond;

// An empty project: applying candidates needs the engine, the scripted searches need no media.
QByteArray emptyProject(int fps) {
  // No assets and no tracks, so decoding and editing the project touches no file.
  return testing::projectJSON(64, 48, json::array(), json::array(), "#000000FF", fps);
}

// The base limits each rung: colours, rate and scale never rise above it. Colours stay at 48 until
// a rung asks for 32, and the rate stays at 10 until one asks for 8. Rungs that become equal
// collapse into one, and the base itself is not part of the ladder.
TEST(TargetSizeSolverTest, LadderCapsTheBaseAndDropsRepeatedRungs) {
  const std::vector<Candidate> steps = TargetSizeSolver::ladder({48, 0, 10, 1.0});
  const std::vector<Candidate> expected{
      {48, 20, 10, 1.0}, {48, 40, 10, 1.0},  {48, 60, 10, 1.0}, {48, 80, 10, 1.0}, {48, 80, 10, 0.85},
      {48, 80, 10, 0.7}, {48, 100, 10, 0.6}, {32, 120, 8, 0.5}, {32, 140, 8, 0.4},
  };
  EXPECT_EQ(steps, expected);
  // A base already below every rung has nothing further to try.
  EXPECT_TRUE(TargetSizeSolver::ladder({16, 200, 5, 0.25}).empty());
  EXPECT_EQ(Candidate({64, 80, 10, 0.85}).description(),
            QStringLiteral("64 colours, lossy 80, 10 fps, 85% size"));
  // 12.5 % is shown rounded up to 13 %.
  EXPECT_EQ(Candidate({256, 0, 30, 0.125}).description(),
            QStringLiteral("256 colours, lossy 0, 30 fps, 13% size"));
}

// The project runs at 15 fps: a candidate rate of 8 lowers it, 15 leaves it alone, and 30 must not
// raise it. The candidate's scale is not looked for in the project, since it reaches the exporter
// as a separate parameter.
TEST(TargetSizeSolverTest, ApplyWritesColoursLossyAndOnlyALowerRate) {
  struct Case {
    int64_t fps;
    int64_t fpsNum, fpsDen;
  };
  for (const Case& c : {Case{8, 8, 1}, Case{15, 15, 1}, Case{30, 15, 1}}) {
    SCOPED_TRACE(c.fps);
    const ProjectSnapshot snapshot =
        ProjectSnapshot::decode(TargetSizeSolver::apply({32, 120, c.fps, 0.5}, emptyProject(15)));
    EXPECT_EQ(snapshot.output.colors, 32);
    EXPECT_EQ(snapshot.output.lossy, 120);
    EXPECT_EQ(snapshot.output.fpsNum, c.fpsNum);
    EXPECT_EQ(snapshot.output.fpsDen, c.fpsDen);
  }
}

// The search on scripted sizes: estimates by candidate position, actual sizes by encode.
struct Script {
  std::vector<uint64_t> estimates;  // missing entries estimate 2^63
  std::vector<uint64_t> actuals;    // by real encode, the re-encode of the best included
};

struct Search {
  TargetSizeSolver::Result result;
  int estimates = 0;
  std::vector<Candidate> encoded;  // what each real encode was given, from its JSON and scale
};

// Runs the real search with both encoders replaced. The estimator ignores its input and answers by
// call number, and the exporter writes no file but records the candidate it was handed, so a test
// can check both the decisions and their order.
Search runScript(const Script& script, uint64_t target, const QByteArray& project, double scaleLimit = 1,
                 std::optional<int64_t> fpsLimit = std::nullopt) {
  Search run;
  TargetSizeSolver::Encoders encoders;
  encoders.estimate = [&](const QByteArray&, const FrameRenderer::Sources&, double, std::stop_token) {
    const size_t index = size_t(run.estimates++);
    // 2^63 is far above the threshold of a 1 MB target, so unscripted candidates are passed over.
    // It lies below the threshold of the largest target, so those cases have to script every
    // estimate they reach.
    return index < script.estimates.size() ? script.estimates[index] : uint64_t(1) << 63;
  };
  encoders.exporter = [&](const ExportParameters& parameters) {
    const ProjectSnapshot snapshot = ProjectSnapshot::decode(parameters.projectJSON);
    // Colours, lossy and rate are read back from the edited project, which proves the candidate
    // was really applied. The integer division is exact because these tests use whole rates.
    run.encoded.push_back({snapshot.output.colors, snapshot.output.lossy,
                           snapshot.output.fpsNum / snapshot.output.fpsDen, parameters.scale});
    ExportReceipt receipt;
    receipt.output = parameters.path;
    // at() throws when the search encodes more often than the script foresees, so an extra encode
    // fails the test.
    receipt.bytes = script.actuals.at(run.encoded.size() - 1);
    return receipt;
  };
  run.result = TargetSizeSolver::solve(
      {.projectJSON = project, .scale = scaleLimit, .path = QStringLiteral("/tmp/out.gif")}, target, fpsLimit,
      encoders);
  return run;
}

// Candidates are estimated in order, and one is encoded only if its estimate is at most 90 % of
// the target. The first encode within the target ends the search. If none was likely to fit, the
// last candidate is encoded anyway. After four misses the search gives up and returns the smallest
// result, encoding it again if a later encode has taken its place at the destination.
TEST(TargetSizeSolverTest, SearchEncodesOnlyLikelyFitsAndKeepsTheSmallest) {
  const QByteArray project = emptyProject(10);
  const Candidate base{64, 0, 10, 1.0};
  const std::vector<Candidate> steps = TargetSizeSolver::ladder(base);
  // Fatal on purpose: the cases below index into the steps and take the last one.
  ASSERT_EQ(steps.size(), 9u);
  const Candidate last = steps.back();
  constexpr uint64_t maxTarget = std::numeric_limits<uint64_t>::max();
  // Doubles of this size are 2048 apart, so a threshold worked out in floating point could not
  // tell this value from the next one. The two cases with the largest target pin it to the exact
  // byte.
  constexpr uint64_t maxThreshold = 16'602'069'666'338'596'453u;  // floor((2^64 - 1) × 0.9)
  // One estimate for the base and one for each of the nine steps. 100 passes the threshold of a 1
  // MB target easily but is still above that of target 0.
  const std::vector<uint64_t> low(10, 100);

  struct Case {
    const char* name;
    uint64_t target;
    Script script;
    std::vector<int> encodedAttempts;  // attempts carrying an actual size
    size_t attempts;
    std::vector<Candidate> encodes;  // every real encode, in order
    bool reached;
    uint64_t bytes;  // of the returned receipt
    QString message;
  };
  // In the second case 950,000 is under the target but over 900,000, so the base is skipped and
  // the first step is encoded. In the re-encode case the second of four misses is the smallest at
  // 1,100,000, but the fourth was written last. The second is therefore encoded again, and the
  // receipt reports the new size, 1,100,001. On a tie the earlier candidate wins, since it gives
  // up less quality.
  const std::vector<Case> cases{
      {"base fits",
       1'000'000,
       {{500'000}, {600'000}},
       {0},
       1,
       {base},
       true,
       600'000,
       QStringLiteral("Fits in 600 KB with the project's settings.")},
      {"base between 90 and 100 %",
       1'000'000,
       {{950'000, 500'000}, {700'000}},
       {1},
       2,
       {steps[0]},
       true,
       700'000,
       QStringLiteral("Fits in 700 KB with 64 colours, lossy 20, 10 fps, 100% size.")},
      {"estimate at the threshold",
       1'000'000,
       {{900'000}, {990'000}},
       {0},
       1,
       {base},
       true,
       990'000,
       QStringLiteral("Fits in 990 KB with the project's settings.")},
      {"estimate one above the threshold",
       1'000'000,
       {{900'001, 900'000}, {990'000}},
       {1},
       2,
       {steps[0]},
       true,
       990'000,
       QStringLiteral("Fits in 990 KB with 64 colours, lossy 20, 10 fps, 100% size.")},
      {"all above: only the last, no re-encode",
       1'000'000,
       {{}, {1'500'000}},
       {9},
       10,
       {last},
       false,
       1'500'000,
       QStringLiteral(
           "Couldn't get under 1 MB; the smallest was 1.5 MB (32 colours, lossy 140, 8 fps, 40% size). "
           "Try a shorter range or a smaller canvas.")},
      {"four misses, best earlier: one re-encode",
       1'000'000,
       {low, {1'200'000, 1'100'000, 1'300'000, 1'400'000, 1'100'001}},
       {0, 1, 2, 3},
       4,
       {base, steps[0], steps[1], steps[2], steps[0]},
       false,
       1'100'001,
       QStringLiteral(
           "Couldn't get under 1 MB; the smallest was 1.1 MB (64 colours, lossy 20, 10 fps, 100% size). "
           "Try a shorter range or a smaller canvas.")},
      {"four misses, best the fourth: no re-encode",
       1'000'000,
       {low, {1'400'000, 1'300'000, 1'200'000, 1'100'000}},
       {0, 1, 2, 3},
       4,
       {base, steps[0], steps[1], steps[2]},
       false,
       1'100'000,
       QStringLiteral(
           "Couldn't get under 1 MB; the smallest was 1.1 MB (64 colours, lossy 60, 10 fps, 100% size). "
           "Try a shorter range or a smaller canvas.")},
      {"a tie keeps the earlier",
       1'000'000,
       {low, {1'200'000, 1'200'000, 1'300'000, 1'400'000, 1'200'000}},
       {0, 1, 2, 3},
       4,
       {base, steps[0], steps[1], steps[2], base},
       false,
       1'200'000,
       QStringLiteral(
           "Couldn't get under 1 MB; the smallest was 1.2 MB (64 colours, lossy 0, 10 fps, 100% size). "
           "Try a shorter range or a smaller canvas.")},
      {"target 0: the last, then the miss",
       0,
       {low, {1'000}},
       {9},
       10,
       {last},
       false,
       1'000,
       QStringLiteral(
           "Couldn't get under Zero KB; the smallest was 1 KB (32 colours, lossy 140, 8 fps, 40% size). "
           "Try a shorter range or a smaller canvas.")},
      {"largest target: estimate at its threshold",
       maxTarget,
       {{maxThreshold}, {5}},
       {0},
       1,
       {base},
       true,
       5,
       QStringLiteral("Fits in 5 bytes with the project's settings.")},
      {"largest target: one above its threshold",
       maxTarget,
       {{maxThreshold + 1, 7}, {5}},
       {1},
       2,
       {steps[0]},
       true,
       5,
       QStringLiteral("Fits in 5 bytes with 64 colours, lossy 20, 10 fps, 100% size.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Search run = runScript(c.script, c.target, project);
    const TargetSizeSolver::Result& result = run.result;
    EXPECT_EQ(run.estimates, int(c.attempts));
    ASSERT_EQ(result.attempts.size(), c.attempts);
    std::vector<int> encodedAttempts;
    for (size_t i = 0; i < result.attempts.size(); ++i) {
      // Attempt 0 is the base, so attempt i stands for ladder step i - 1.
      EXPECT_EQ(result.attempts[i].candidate, i == 0 ? base : steps[i - 1]);
      EXPECT_EQ(result.attempts[i].estimatedBytes,
                i < c.script.estimates.size() ? c.script.estimates[i] : uint64_t(1) << 63);
      if (result.attempts[i].actualBytes) {
        encodedAttempts.push_back(int(i));
        // The nth attempt with an actual size matches the nth scripted encode. The final re-encode
        // adds no attempt and changes none: its size appears only in the receipt.
        EXPECT_EQ(*result.attempts[i].actualBytes, c.script.actuals[encodedAttempts.size() - 1]);
      }
    }
    EXPECT_EQ(encodedAttempts, c.encodedAttempts);
    EXPECT_EQ(run.encoded, c.encodes);
    // The one extra encode is the repeat of the best candidate after the last miss.
    EXPECT_LE(run.encoded.size(), size_t(TargetSizeSolver::maxEncodes + 1));
    EXPECT_EQ(result.reached, c.reached);
    // The chosen candidate must be the one encoded last, because that encode is what lies at the
    // destination.
    EXPECT_EQ(result.chosen, c.encodes.back());
    EXPECT_EQ(result.receipt.bytes, c.bytes);
    EXPECT_EQ(result.message, c.message);
  }
}

// A rate limit of 0 is raised to 1 fps, a limit of 24 leaves a 15 fps project alone, and 12 lowers
// it. A scale limit of 1.5 is held at 1. The estimate of 1 byte makes the search end at the base,
// so the first attempt shows the base itself.
TEST(TargetSizeSolverTest, BaseTakesTheRateAndScaleLimits) {
  struct Case {
    int projectFps;
    std::optional<int64_t> fpsLimit;
    double scaleLimit;
    Candidate base;
  };
  for (const Case& c : {
           Case{10, 0, 1.0, {64, 0, 1, 1.0}},
           Case{15, 24, 1.0, {64, 0, 15, 1.0}},
           Case{15, 12, 1.0, {64, 0, 12, 1.0}},
           Case{10, std::nullopt, 1.5, {64, 0, 10, 1.0}},
           Case{10, std::nullopt, 0.5, {64, 0, 10, 0.5}},
       }) {
    // Labels a case by rate and limit: 15 fps with a limit of 24 reads 1524, and no limit counts
    // as -1.
    SCOPED_TRACE(c.projectFps * 100 + c.fpsLimit.value_or(-1));
    const Search run = runScript({{1}, {1}}, 1'000'000, emptyProject(c.projectFps), c.scaleLimit, c.fpsLimit);
    ASSERT_EQ(run.result.attempts.size(), 1u);
    EXPECT_EQ(run.result.attempts[0].candidate, c.base);
    EXPECT_EQ(run.result.chosen, c.base);
  }
}

// The stop arrives while the first estimate is running and that estimate still returns normally,
// so the search itself has to notice the stop before it moves on.
TEST(TargetSizeSolverTest, StopBetweenCandidatesThrowsWithoutAnotherEstimate) {
  std::stop_source stop;
  int estimates = 0, encodes = 0;
  TargetSizeSolver::Encoders encoders;
  encoders.estimate = [&](const QByteArray&, const FrameRenderer::Sources&, double, std::stop_token) {
    ++estimates;
    stop.request_stop();
    // Far above the target of 1000 bytes, so the base is not encoded and the next step would be
    // another estimate.
    return uint64_t(1) << 40;
  };
  encoders.exporter = [&](const ExportParameters&) {
    ++encodes;
    return ExportReceipt();
  };
  EXPECT_THROW(
      TargetSizeSolver::solve(
          {.projectJSON = emptyProject(10), .path = QStringLiteral("/tmp/x.gif"), .stop = stop.get_token()},
          1000, std::nullopt, encoders),
      TaskCancelled);
  EXPECT_EQ(estimates, 1);
  EXPECT_EQ(encodes, 0);
}

TEST(TargetSizeSolverTest, RealSearchLeavesTheReceiptsFileUnderTheTarget) {
  // Twenty frames at 10 fps last the two seconds used as the clip's length.
  const QString movie = testing::fixtureMovie(64, 48, 10, 20);
  const int64_t length = 2 * flicksPerSecond;
  const json assets = json::array({testing::assetJSON("m", "video", movie, 64, 48, length, 10)});
  const json tracks =
      json::array({testing::trackJSON("t", json::array({testing::clipJSON("c", "m", 0, 0, length)}))});
  json document =
      json::parse(testing::projectJSON(64, 48, assets, tracks, "#000000FF", 10, length).toStdString());
  // Starting from 256 colours leaves the ladder room to shrink the file.
  document["output"]["colors"] = 256;
  const QByteArray project = QByteArray::fromStdString(document.dump());
  const FrameRenderer::Sources sources{{0, testing::movieSource(movie, 64, 48)}};

  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("fit.gif"));
  // The size at the project's own settings. A target one byte smaller is then just out of the
  // base's reach, whatever the encoder makes of this movie. The search writes to the same path and
  // replaces this file.
  const uint64_t full =
      GIFExporter::exportProject({.projectJSON = project, .sources = sources, .path = path}).bytes;

  TargetSizeSolver::Encoders encoders = TargetSizeSolver::Encoders::standard();
  int encodes = 0;
  // The standard exporter is copied out first; a wrapper calling encoders.exporter would end up
  // calling itself.
  const TargetSizeSolver::Exporter real = encoders.exporter;
  encoders.exporter = [&](const ExportParameters& parameters) {
    ++encodes;
    return real(parameters);
  };
  const TargetSizeSolver::Result result = TargetSizeSolver::solve(
      {.projectJSON = project, .sources = sources, .path = path}, full - 1, std::nullopt, encoders);
  EXPECT_LE(encodes, TargetSizeSolver::maxEncodes + 1);
  // Even a search with no likely fit encodes its last candidate, so there is at least one encode.
  EXPECT_GE(encodes, 1);
  // Holds after a re-encode too: the receipt must describe the file now on disk, not an earlier
  // try.
  EXPECT_EQ(uint64_t(QFileInfo(path).size()), result.receipt.bytes);
  // The target is full - 1, so being below full is the same as fitting.
  EXPECT_EQ(result.reached, result.receipt.bytes < full);
  EXPECT_NE(result.chosen, result.attempts.front().candidate);
}

}  // namespace
}  // namespace zoetra
