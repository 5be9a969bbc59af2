// PaddedFrame: pixel buffers in the shape FFmpeg's libraries expect of every buffer they touch.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>

#include "Media/FFmpegPointers.h"

namespace zoetra {

// libswscale (like the filters and codecs) reads and writes whole SIMD vectors: a few pixels past
// the end of a row, and so past the end of the last row. A buffer of our own that ends where its
// pixels end (a QImage, a vector of packed rows) is overrun by up to a vector, which corrupts the
// heap silently. So every buffer handed to those libraries is one av_frame_get_buffer made: rows
// aligned, the whole allocation padded. Our packed rows are copied in and out of such frames.

// A frame of `format` at width × height with fresh, writable, padded planes. Null when the size is
// refused or memory runs out.
FramePtr paddedFrame(AVPixelFormat format, int width, int height);

// Makes `frame` hold writable padded planes of that format and size. Keeps its buffer when it
// already has that shape and nothing else holds a reference to it. False when memory runs out or
// the size is refused.
bool reusePaddedFrame(AVFrame& frame, AVPixelFormat format, int width, int height);

// Copies `height` rows of `rowBytes` (rows `stride` apart) into plane 0 of `frame`, a padded frame
// of at least that size, and fills the rest of each row with copies of its last four bytes (a BGRA
// pixel, a YUYV pixel pair): libswscale's filters read a few pixels past the width and, on the
// narrowest pictures, weigh them in.
void copyRowsIn(AVFrame& frame, const uint8_t* rows, std::ptrdiff_t stride, size_t rowBytes, int height);

// Plane 0 of a packed 32-bit frame as an image of `format` that shares the frame's pixels (no copy)
// and releases the frame with its last copy. A null image for a null frame.
QImage imageOverFrame(FramePtr frame, QImage::Format format);

}  // namespace zoetra
