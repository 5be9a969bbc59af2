// MovieExporter: a project's output frames as an MP4 (H.264) or QuickTime (HEVC) movie.
#pragma once

#include <QStringView>
#include <cstdint>

#include "Export/ExportParameters.h"
#include "Export/ExportReceipt.h"

namespace zoetra::MovieExporter {

// Renders every kept output frame at the movie output size, flattens it over the canvas colour and
// encodes it (libx264 in MP4, libx265 in QuickTime tagged "hvc1") on a centisecond timeline: frame i
// at the sum of the delays before it, lasting its own delay. Written as ".<name>.partial.<ext>"
// beside the path and renamed over it when complete; until then an existing file there is left
// alone, and on any failure the temporary file is removed. Runs on the caller's thread; `progress`
// gets rendering(i + 1, n) after each frame is handed to the encoder.
// Throws the renderer's errors, EngineError `invalid` (every frame dropped; `hevcAlpha`, which this
// computer cannot write; a format that is no movie), TaskCancelled for a stop before a frame, and
// std::system_error for the file and FFmpeg's failures.
ExportReceipt exportProject(const ExportParameters& parameters);

// Makes `count` premultiplied BGRA pixels opaque over `background` (its alpha ignored): a pixel of
// alpha a gets each colour byte + (background × (255 − a) + 127) / 255, at most 255.
void flattenRow(uint8_t* row, int count, QStringView background);

}  // namespace zoetra::MovieExporter
