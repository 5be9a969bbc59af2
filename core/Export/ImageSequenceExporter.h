// ImageSequenceExporter: a project's output frames as an animated PNG, an animated WebP or a folder
// of numbered PNG files.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

#include "Export/ExportFormat.h"
#include "Export/ExportParameters.h"
#include "Export/ExportReceipt.h"

namespace zoetra::ImageSequenceExporter {

// Renders every kept output frame at the movie/image output size and writes it with straight alpha:
// - `apng`: one file, each frame lasting its own delay, played the project's loop count (0: forever);
// - `webp`: one file of lossless full-canvas frames, never merged, with the same timing and loops;
// - `pngSequence`: a new folder holding frameFileName(i + 1, n) for each frame and nothing else, at
//   `path` (its parents made), or at "<path> 2" and onwards where something has that name (the
//   receipt's output says which). It is written as a PartialFolder and moved into place when
//   complete; a failure or a stop leaves nothing.
// The animated files are written as ".<name>.partial" beside `path` and renamed over it when
// complete; until then an existing file at `path` is left alone, and on any failure the temporary
// file is removed. `progress` gets
// rendering(i + 1, n) after each frame was written or added. Renders and writes on the caller's
// thread; WebP frames are encoded on a pool of their own meanwhile.
// Throws the renderer's errors, EngineError `invalid` with a sentence (every frame dropped; no WebP
// writer per `canWriteWebP`, before any file; a frame that cannot be written, encoded, or a file that
// cannot be finished; a format this exporter does not write), TaskCancelled for a stop before a
// frame, and std::system_error for the file system's and FFmpeg's failures (ENOSPC for a frame
// that found no room: a full disk, a quota, a file-size limit).
ExportReceipt exportProject(const ExportParameters& parameters,
                            const ExportFormats::WebPProbe& canWriteWebP = ExportFormats::canWriteWebP);

// Premultiplied BGRA to straight RGBA, `count` pixels: each colour c becomes round(c × 255 / a), at
// most 255; a pixel of alpha 0 becomes all zeros.
void unpremultiply(const uint8_t* bgra, uint8_t* rgba, size_t count);

// "frame-" + `number` with leading zeros to max(4, digits of `count`) + ".png".
QString frameFileName(int64_t number, int64_t count);

}  // namespace zoetra::ImageSequenceExporter
