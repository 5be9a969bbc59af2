// GIFExporter: one GIF file written from a project's JSON and its media sources.
#pragma once

#include <QString>

#include "Export/ExportParameters.h"
#include "Export/ExportReceipt.h"

namespace zoetra::GIFExporter {

// The sentence thrown (as EngineError `invalid`) when no output frame is kept.
inline const QString everyFrameDropped =
    QStringLiteral("Every frame is dropped. Restore at least one frame in the Frames panel.");

// Renders every distinct kept output time once, at the GIF output size for the parameters' scale,
// pushes the frames into one engine encoder, sets the whole sequence and writes the parameters' path.
// Runs on the caller's (worker) thread; `progress` is called from this thread, once per pushed
// image (rendering) and once per engine report (encoding).
// Throws the renderer's errors, EngineError (`invalid` for a format other than GIF; every frame
// dropped: `invalid` with the sentence above, before any encoder exists; settings, pushes, sequence
// and writing — `io` for a destination that cannot be written, which is then left as it was),
// TaskCancelled for a stop before the engine's stages, and EngineError `cancelled` for a stop during
// them (the engine removes its partial file).
// Named for what it does: `export` is a C++ keyword.
ExportReceipt exportProject(const ExportParameters& parameters);

}  // namespace zoetra::GIFExporter
