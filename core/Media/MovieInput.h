// openMovieInput: a demuxer on a movie file, with failures sorted into damaged data and system errors.
#pragma once

#include <QString>

#include "Media/FFmpegPointers.h"

namespace zoetra {

// Opens `path` for demuxing (headers only). Throws MediaAssetError(unreadable) when libavformat
// cannot recognise or parse the file and std::system_error (the system's code and message, naming
// the path) when the file system refused it: a missing file, no permission, a read error.
InputFormatPtr openMovieInput(const QString& path);

}  // namespace zoetra
