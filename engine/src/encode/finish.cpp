// C entry points that run the encoder: finish (the file through its ".partial" twin),
// estimate (a run that only counts bytes) and quantize_preview.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>

#include "base/file_errors.h"
#include "dither/preview.h"
#include "encode/encoder.h"
#include "encode/session.h"

using zt::base::Err;

namespace {

constexpr size_t kPathLimit = 1024;
constexpr char kPartialSuffix[] = ".partial";

int32_t code(Err err) { return zt::base::errCode(err); }

// Errors of fsync: what a person can act on is a file failure, the rest is unexpected.
Err syncErr(int errnum) {
  switch (errnum) {
    case EIO:
      return Err::InputOutput;
    case ENOSPC:
      return Err::NoSpaceLeft;
    case EDQUOT:
      return Err::DiskQuota;
    default:
      return Err::Unexpected;
  }
}

// Whether `partial` still names the file open as `fd`: in a folder others may write to, the name
// can be swapped for another file or a link while the run writes, and a rename would then move
// theirs over the target in place of what was written.
bool stillNamed(int fd, const char* partial) {
  struct stat written {};
  struct stat named {};
  return fstat(fd, &written) == 0 && lstat(partial, &named) == 0 && named.st_dev == written.st_dev &&
         named.st_ino == written.st_ino;
}

// Runs into the open partial file; on any failure the partial file is gone afterwards and the
// target was never touched, and *cause holds the system's error number behind it (0: none).
int32_t writeAndReplace(ZtEncoder& encoder, const char* path, size_t path_len, const char* partial, int fd,
                        ZtProgressFn progress, void* context, int* cause) {
  auto abandon = [&](Err err, bool close_fd, int system_error) {
    if (close_fd) close(fd);
    unlink(partial);
    *cause = system_error;
    return code(err);
  };
  zt::encode::Writer writer(fd);
  uint64_t header = 0;
  if (auto err = zt::encode::run(encoder, writer, progress, context, &header))
    return abandon(*err, true, writer.systemError());
  if (progress != nullptr) progress(context, ZT_STAGE_WRITING, 0, 1);
  while (fsync(fd) != 0) {
    if (errno != EINTR) {
      const int e = errno;
      return abandon(syncErr(e), true, e);
    }
  }
  if (!stillNamed(fd, partial)) {
    // The name is someone else's file now: it stays, and ours is not moved over the target.
    close(fd);
    return code(Err::InputOutput);
  }
  close(fd);
  if (encoder.cancelRequested()) return abandon(Err::Cancelled, false, 0);
  if (path_len >= kPathLimit || path_len + sizeof kPartialSuffix - 1 >= kPathLimit)
    return abandon(Err::NameTooLong, false, 0);
  if (rename(partial, path) != 0) {
    int e = errno;
    unlink(partial);
    *cause = e;
    return code(zt::base::fileErrFromErrno(e));
  }
  encoder.stats.bytes = writer.bytes();
  if (progress != nullptr) progress(context, ZT_STAGE_DONE, 1, 1);
  return ZT_OK;
}

// Room for the fresh name's ".<16 hex digits>" before the suffix.
constexpr size_t kFreshTail = 17;

// Creates the file only where nothing is: a link planted under the name (an export folder may be
// shared) is never followed, and whatever sits there is never truncated. A regular file of this
// user is a crashed export's leftover and goes; anything else makes the file take a fresh name,
// "<path>.<random>.partial", written into `partial`. The descriptor, or -1 with errno set.
int createPartial(char* partial, size_t path_len) {
  constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(partial, flags, 0666);
  if (fd >= 0 || errno != EEXIST) return fd;
  struct stat info {};
  if (lstat(partial, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
      unlink(partial) == 0) {
    fd = open(partial, flags, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  std::random_device entropy;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const unsigned long long tag = (static_cast<unsigned long long>(entropy()) << 32) ^ entropy();
    std::snprintf(partial + path_len, kFreshTail + sizeof kPartialSuffix, ".%016llx%s", tag, kPartialSuffix);
    fd = open(partial, flags, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int32_t finishInto(ZtEncoder* encoder, const char* path, ZtProgressFn progress, void* context, int* cause) {
  const size_t path_len = std::strlen(path);
  const size_t partial_len = path_len + sizeof kPartialSuffix - 1;
  // A partial name past the limit does not fit the buffer it is built in, and is reported as that
  // buffer running out of room: "NoSpaceLeft" is the file class (result 3) callers and scripts
  // already read as "choose another place". One of exactly the limit meets the name rule below.
  if (partial_len > kPathLimit) return code(Err::NoSpaceLeft);
  if (partial_len == kPathLimit) return code(Err::NameTooLong);
  char partial[kPathLimit + kFreshTail];
  std::memcpy(partial, path, path_len);
  std::memcpy(partial + path_len, kPartialSuffix, sizeof kPartialSuffix);

  int fd = createPartial(partial, path_len);
  if (fd < 0) {
    *cause = errno;
    return code(zt::base::fileErrFromErrno(errno));
  }
  try {
    return writeAndReplace(*encoder, path, path_len, partial, fd, progress, context, cause);
  } catch (const std::bad_alloc&) {
    // Thrown by the run before the file was synced: the descriptor is still open.
    close(fd);
    unlink(partial);
    return ZT_NO_MEMORY;
  }
}

}  // namespace

extern "C" int32_t zt_encoder_finish(ZtEncoder* encoder, const char* path, ZtProgressFn progress,
                                     void* context) {
  int cause = 0;
  const int32_t result = finishInto(encoder, path, progress, context, &cause);
  // Set last, after the clean-up calls that may have changed it.
  if (result != ZT_OK) errno = cause;
  return result;
}

extern "C" int32_t zt_encoder_estimate(ZtEncoder* encoder, uint32_t total_frames, uint64_t* out_bytes) {
  try {
    zt::encode::Writer counter;
    uint64_t header = 0;
    if (auto err = zt::encode::run(*encoder, counter, nullptr, nullptr, &header)) return code(*err);
    const uint64_t encoded = encoder->outputCount();
    const uint64_t total = total_frames < 1 ? 1 : total_frames;
    *out_bytes = header + (counter.bytes() - header) * total / encoded;
    return ZT_OK;
  } catch (const std::bad_alloc&) {
    return ZT_NO_MEMORY;
  }
}

extern "C" int32_t zt_encoder_quantize_preview(ZtEncoder* encoder, const uint8_t* bgra,
                                               uint32_t bytes_per_row, uint8_t* out_bgra) {
  try {
    if (auto err = zt::encode::analyze(*encoder)) return code(*err);
    const zt::encode::Settings& s = encoder->settings;
    if (uint64_t{bytes_per_row} < uint64_t{s.width} * 4) return ZT_INVALID;
    if (!encoder->preview) encoder->preview = std::make_unique<zt::dither::PreviewScratch>();
    zt::dither::previewImage(bgra, s.width, s.height, bytes_per_row, *encoder->cache.set,
                             encoder->cache.has_transparency, static_cast<zt::dither::Method>(s.dither),
                             s.dither_strength / 100.0f, *encoder->preview, out_bgra);
    return ZT_OK;
  } catch (const std::bad_alloc&) {
    return ZT_NO_MEMORY;
  }
}
