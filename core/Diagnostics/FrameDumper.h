// FrameDumper: every shown output frame of a project rendered and written raw into one file, a
// baseline for outside tools.
#pragma once

#include <QString>
#include <cstdint>

#include "Media/ExportSourceInfo.h"

namespace zoetra {

class EngineProject;

namespace FrameDumper {

// Writes the frames of `project` whose dropped flag is clear, in output order, to `path`: each
// canvas width × height × 4 bytes of B, G, R, A (premultiplied sRGB), rows packed, no header.
// `source` is the media of asset 0; other assets have none. Answers the number of frames written.
// Blocks (run it off the main thread); one frame is in memory at a time. Throws the project's
// and renderer's errors as they come, and std::system_error when the file cannot be opened or
// written; the file is closed on every way out and keeps the frames written before a failure.
int64_t dump(const EngineProject& project, const ExportSourceInfo& source, const QString& path);

}  // namespace FrameDumper

}  // namespace zoetra
