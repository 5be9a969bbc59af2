// TargetSizeSolver: a GIF under a size in bytes, found by stepping down the encoder settings and
// encoding for real only the candidates a sampled estimate says are likely to fit.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "Export/ExportParameters.h"
#include "Export/ExportPhase.h"
#include "Export/ExportReceipt.h"
#include "Export/FrameRenderer.h"

namespace zoetra::TargetSizeSolver {

// One setting of the search. Compared field by field.
struct Candidate {
  int64_t colors = 256;
  int64_t lossy = 0;
  int64_t fps = 10;    // written into the project only when below the project's own rate
  double scale = 1.0;  // handed to the estimate and the exporter

  // "64 colours, lossy 80, 10 fps, 85% size".
  QString description() const;

  friend bool operator==(const Candidate&, const Candidate&) = default;
};

struct Attempt {
  Candidate candidate;
  uint64_t estimatedBytes = 0;
  std::optional<uint64_t> actualBytes;  // set when it was encoded for real

  friend bool operator==(const Attempt&, const Attempt&) = default;
};

struct Result {
  ExportReceipt receipt;  // of the GIF left at the destination
  Candidate chosen;       // the settings of that GIF
  bool reached = false;   // that GIF fits under the target
  QString message;        // the sentence shown after the export
  std::vector<Attempt> attempts;
};

using Progress = std::function<void(const ExportPhase&)>;
// The sampled size of the project's GIF at a scale (the GIF preview session's estimate by default).
using Estimator = std::function<uint64_t(const QByteArray& projectJSON, const FrameRenderer::Sources& sources,
                                         double scale, std::stop_token stop)>;
// A real encode (the GIF exporter by default).
using Exporter = std::function<ExportReceipt(const ExportParameters& parameters)>;

// What the search estimates and encodes with; tests replace both to search without encoding.
struct Encoders {
  Estimator estimate;
  Exporter exporter;
  static Encoders standard();
};

inline constexpr int maxEncodes = 4;

// The steps tried after `base`, in order: each caps the base by one rung of fewer colours, more
// lossy compression, a lower rate and a smaller picture; steps equal to the base or to an earlier
// step are left out.
std::vector<Candidate> ladder(const Candidate& base);

// The project JSON with the candidate's colours and lossy amount written into its output, and its
// frame rate when that is below the project's. Throws EngineError, SnapshotDecodeError and the
// serialiser's errors.
QByteArray apply(const Candidate& candidate, const QByteArray& projectJSON);

// The threshold an estimate must not exceed to be encoded: floor(target × 0.9), exact for every
// 64-bit target.
uint64_t encodeThreshold(uint64_t targetBytes);

// Searches for settings whose GIF at the parameters' path is at most `targetBytes`: the project's own
// settings first (frame rate capped by `fpsLimit`, at least 1; scale capped by the parameters' scale
// and 1), then the ladder; at most four real encodes, plus one more of the smallest when the
// destination holds another. Each real encode gets the parameters with the candidate's project and
// scale. Runs on the calling (worker) thread.
// Throws the errors of loading, applying, estimating and encoding as they come, and TaskCancelled
// when the parameters' stop is requested before a candidate.
Result solve(const ExportParameters& parameters, uint64_t targetBytes, std::optional<int64_t> fpsLimit,
             const Encoders& encoders = Encoders::standard());

}  // namespace zoetra::TargetSizeSolver
