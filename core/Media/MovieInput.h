// openMovieInput: a demuxer on a movie file, with failures sorted into damaged data and system errors.
#pragma once

#include <QString>

#include "Media/FFmpegPointers.h"

namespace zoetra {

// Opens `path` for demuxing (headers only). Throws MediaAssetError(unreadable) when libavformat
// cannot recognise or parse the file and std::system_error (the system's code and message, naming
// the path) when the file system refused it: a missing file, no permission, a read error.
InputFormatPtr openMovieInput(const QString& path);

// The first video stream of an opened input that is not an attached picture (cover art); null when
// there is none. Containers with full headers (QuickTime, MPEG-4) answer without reading on; the
// others are examined briefly first: an MPEG program stream lists no stream at all until packets
// are read, and some list a stream without its size or rate.
AVStream* pictureStream(AVFormatContext* format);

// Whether `stream` shows pictures: video that is not an attached picture.
bool isPicture(const AVStream* stream);

}  // namespace zoetra
