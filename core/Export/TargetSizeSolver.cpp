// TargetSizeSolver: the ladder, applying a candidate to a project and the search itself.
#include "Export/TargetSizeSolver.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <nlohmann/json.hpp>

#include "Base/ByteCountText.h"
#include "Engine/EngineProject.h"
#include "Export/GIFExporter.h"
#include "Export/GIFPreviewSession.h"
#include "Export/TaskCancelled.h"

namespace zoetra::TargetSizeSolver {

namespace {

// Searches for GIF settings that fit a byte target. solve() reads the project's colours, lossy
// amount and rate into a base candidate and queues it ahead of the steps ladder() derives from the
// rungs below. For each in turn, apply() writes it into the project JSON, the estimator gives a
// likely size, and a size within encodeThreshold() leads to a real encode. The first encode within
// the target ends the search; otherwise the smallest one is reported, encoded again if another was
// written last.
struct Rung {
  int64_t colors;  // at most
  int64_t lossy;   // at least
  int64_t fps;     // at most
  double scale;    // at most
};

// No rung is looser than the one before it in any field. Keep that order: solve() stops at the
// first fit, so milder settings have to come first.
constexpr Rung rungs[] = {
    {256, 20, 60, 1.0}, {128, 40, 60, 1.0}, {96, 60, 60, 1.0},  {64, 60, 60, 1.0},
    {64, 60, 12, 1.0},  {64, 80, 10, 1.0},  {64, 80, 10, 0.85}, {64, 80, 10, 0.7},
    {48, 100, 10, 0.6}, {32, 120, 8, 0.5},  {32, 140, 8, 0.4},
};

// Whole frames per second, rounded down: 30000/1001 gives 29, and 1/2 gives 0. Holding the
// denominator to at least 1 avoids a division by zero.
int64_t projectRate(const ProjectSnapshot::Output& output) {
  return output.fpsNum / std::max<int64_t>(output.fpsDen, 1);
}

// The byte-count text takes a signed count; targets beyond it are far past any real file.
QString bytesText(uint64_t bytes) {
  return fileByteCountText(int64_t(std::min<uint64_t>(bytes, uint64_t(std::numeric_limits<int64_t>::max()))));
}

bool samePath(const QString& a, const QString& b) {
  return a == b || QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

}  // namespace

QString Candidate::description() const {
  return QStringLiteral("%1 colours, lossy %2, %3 fps, %4% size")
      .arg(colors)
      .arg(lossy)
      .arg(fps)
      .arg(std::llround(scale * 100));
}

Encoders Encoders::standard() {
  return {
      [](const QByteArray& json, const FrameRenderer::Sources& sources, double scale, std::stop_token stop) {
        return GIFPreviewSession::build(json, sources, scale, std::move(stop))->estimatedBytes();
      },
      &GIFExporter::exportProject};
}

std::vector<Candidate> ladder(const Candidate& base) {
  std::vector<Candidate> steps;
  for (const Rung& rung : rungs) {
    // A base of 128 colours, lossy 80, 15 fps at full size is left unchanged by the first two
    // rungs, so both are dropped; the third gives 96 colours with the rest as before.
    const Candidate step{std::min(base.colors, rung.colors), std::max(base.lossy, rung.lossy),
                         std::min(base.fps, rung.fps), std::min(base.scale, rung.scale)};
    if (step == base || std::find(steps.begin(), steps.end(), step) != steps.end()) continue;
    steps.push_back(step);
  }
  return steps;
}

QByteArray apply(const Candidate& candidate, const QByteArray& projectJSON) {
  EngineProject project(projectJSON);
  const ProjectSnapshot snapshot = ProjectSnapshot::decode(project.save());
  nlohmann::json operation{{"op", "output.set"}, {"colors", candidate.colors}, {"lossy", candidate.lossy}};
  // With a project rate of 30000/1001, a candidate of 29 is not below the rounded 29, so the
  // project keeps its exact fraction; a candidate of 12 is written as 12/1.
  if (candidate.fps < projectRate(snapshot.output)) {
    operation["fps_num"] = candidate.fps;
    operation["fps_den"] = 1;
  }
  project.apply(operation);
  return project.save();
}

// Multiplying before dividing loses nothing early: 1005 gives 9045 / 10 = 904, where dividing
// first would give 900.
uint64_t encodeThreshold(uint64_t targetBytes) {
  // × 9 overflows 64 bits above 2^64 / 9, which a hand-edited preset can ask for.
  return uint64_t((unsigned __int128)targetBytes * 9 / 10);
}

Result solve(const ExportParameters& parameters, uint64_t targetBytes, std::optional<int64_t> fpsLimit,
             const Encoders& encoders) {
  const auto& projectJSON = parameters.projectJSON;
  const auto& sources = parameters.sources;
  const auto& scaleLimit = parameters.scale;
  const auto& path = parameters.path;
  const auto& stop = parameters.stop;
  const ProjectSnapshot snapshot = ProjectSnapshot::decode(EngineProject(projectJSON).save());

  Candidate base;
  base.colors = snapshot.output.colors;
  base.lossy = snapshot.output.lossy;
  base.fps = projectRate(snapshot.output);
  if (fpsLimit && *fpsLimit < base.fps) base.fps = *fpsLimit;
  // A project slower than one frame per second arrives here as 0, and so may a limit.
  base.fps = std::max<int64_t>(base.fps, 1);
  // Written so that a limit that is not a number leaves the full size.
  base.scale = scaleLimit < 1 ? scaleLimit : 1.0;

  std::deque<Candidate> queue{base};
  for (const Candidate& step : ladder(base)) queue.push_back(step);

  const uint64_t threshold = encodeThreshold(targetBytes);
  std::vector<Attempt> attempts;
  std::optional<std::pair<Candidate, ExportReceipt>> best;
  int encodes = 0;

  const auto encode = [&](const Candidate& candidate) {
    ExportParameters attempt = parameters;
    // Starts from the original project each time, so steps do not build on one another.
    attempt.projectJSON = apply(candidate, projectJSON);
    attempt.scale = candidate.scale;
    return encoders.exporter(attempt);
  };

  const auto fitMessage = [&](const Candidate& candidate, uint64_t bytes) {
    const QString how = candidate == base ? QStringLiteral("with the project's settings")
                                          : QStringLiteral("with ") + candidate.description();
    return QStringLiteral("Fits in %1 %2.").arg(bytesText(bytes), how);
  };

  while (!queue.empty() && encodes < maxEncodes) {
    throwIfCancelled(stop);
    const Candidate candidate = queue.front();
    queue.pop_front();

    const uint64_t estimate =
        encoders.estimate(apply(candidate, projectJSON), sources, candidate.scale, stop);
    attempts.push_back({candidate, estimate, std::nullopt});
    if (estimate > threshold && !queue.empty()) continue;

    ExportReceipt receipt = encode(candidate);
    attempts.back().actualBytes = receipt.bytes;
    // On equal sizes the earlier candidate stays, which is the milder one.
    if (!best || receipt.bytes < best->second.bytes) best.emplace(candidate, receipt);
    if (receipt.bytes <= targetBytes)
      return {receipt, candidate, true, fitMessage(candidate, receipt.bytes), std::move(attempts)};
    ++encodes;
  }

  // The last candidate of the queue is always encoded, so a best exists whenever the loop ran.
  const auto& [chosen, bestReceipt] = *best;
  const auto lastEncoded = std::find_if(attempts.rbegin(), attempts.rend(), [](const Attempt& attempt) {
    return attempt.actualBytes.has_value();
  });
  ExportReceipt receipt = bestReceipt;
  // Each encode is given the same path, so the file there may belong to a later, larger attempt.
  // If the second of four encodes was the smallest, it is made a fifth time here.
  if (!samePath(bestReceipt.output, path) || lastEncoded->candidate != chosen) receipt = encode(chosen);

  const QString message =
      QStringLiteral(
          "Couldn't get under %1; the smallest was %2 (%3). Try a shorter range or a smaller canvas.")
          .arg(bytesText(targetBytes), bytesText(receipt.bytes), chosen.description());
  return {receipt, chosen, false, message, std::move(attempts)};
}

}  // namespace zoetra::TargetSizeSolver
