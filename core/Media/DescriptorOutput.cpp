// DescriptorOutput: FFmpeg's custom I/O over write, lseek and fstat.
#include "Media/DescriptorOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "Media/FFmpegPointers.h"

namespace zoetra {

namespace {

// The muxers write in blocks of about this size; FFmpeg's own file output uses the same.
constexpr int bufferSize = 1 << 16;

// The descriptor's number is itself the opaque pointer's value, so there is nothing to allocate or
// free.
int descriptorOf(void* opaque) { return static_cast<int>(reinterpret_cast<std::intptr_t>(opaque)); }

// write may take only part of the block: if it takes 40000 of 65536 bytes, the loop goes on with
// the remaining 25536.
int writePacket(void* opaque, uint8_t* bytes, int size) {
  const int fd = descriptorOf(opaque);
  int left = size;
  while (left > 0) {
    const ssize_t written = ::write(fd, bytes, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    bytes += written;
    left -= static_cast<int>(written);
  }
  return size;
}

int64_t seekTo(void* opaque, int64_t offset, int whence) {
  const int fd = descriptorOf(opaque);
  // A size query must answer without moving the file position.
  if (whence & AVSEEK_SIZE) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
  }
  // AVSEEK_FORCE is FFmpeg's own flag, which lseek would not understand.
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

}  // namespace

void attachDescriptorOutput(AVFormatContext& context, int fd) {
  // FFmpeg may free or replace this buffer, so it has to come from av_malloc.
  auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
  if (buffer == nullptr) throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
  AVIOContext* output = avio_alloc_context(buffer, bufferSize, 1, reinterpret_cast<void*>(std::intptr_t{fd}),
                                           nullptr, writePacket, seekTo);
  if (output == nullptr) {
    // Without an I/O context nothing else owns the buffer yet.
    av_free(buffer);
    throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
  }
  context.pb = output;
  // The format context must not close what it did not open.
  context.flags |= AVFMT_FLAG_CUSTOM_IO;
}

int closeDescriptorOutput(AVFormatContext& context) {
  if (context.pb == nullptr) return 0;
  avio_flush(context.pb);
  // Read after the flush, which can itself fail, and before the context is freed.
  const int error = context.pb->error;
  // avio_context_free leaves the buffer alone, so it goes first, through the context's current
  // pointer.
  av_freep(&context.pb->buffer);
  avio_context_free(&context.pb);
  return error < 0 ? error : 0;
}

}  // namespace zoetra
