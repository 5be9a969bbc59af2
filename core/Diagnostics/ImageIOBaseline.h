// ImageIOBaseline: a frame dump turned into a reference GIF by FFmpeg's own palette and GIF
// encoder, to set beside the engine's encoder.
#pragma once

#include <QString>

namespace zoetra::ImageIOBaseline {

// Reads the dump at `frames` (frames of width × height premultiplied B, G, R, A; trailing bytes
// short of a frame ignored) twice, one frame at a time: once for palettegen's palette, once for
// paletteuse. Writes a GIF looping forever, each frame shown 100 / fps centiseconds (rounded, at
// least 1), into a temporary file beside `path` renamed over it when complete. Throws
// std::system_error: invalid_argument for a side not positive, a frame size that overflows or an
// fps that is not a positive finite number (before anything is read or written); the open error
// of an unreadable dump; io_error for a dump without a whole frame or an output that cannot be
// written (nothing is left at `path` then); FFmpeg's errors in the "ffmpeg" category. Blocks.
void encode(const QString& frames, int width, int height, double fps, const QString& path);

}  // namespace zoetra::ImageIOBaseline
