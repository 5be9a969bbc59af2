// DescriptorOutput: a muxer's output that writes through a file descriptor the caller opened.
#pragma once

struct AVFormatContext;

namespace zoetra {

// Gives `context` (a muxer not yet started, without an output) an output that writes and seeks
// through `fd`, so the muxer never opens its file by name: the file it fills is the one the
// caller created, whatever appears under that name meanwhile. `fd` stays the caller's and must
// outlive the output. Throws std::system_error when memory runs out.
void attachDescriptorOutput(AVFormatContext& context, int fd);

// Flushes and frees the output attached above, which the context no longer has afterwards; 0, or
// the FFmpeg error of a write that failed. Does nothing to a context without an output.
int closeDescriptorOutput(AVFormatContext& context);

}  // namespace zoetra
