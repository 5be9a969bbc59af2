// Engine error names, their result codes, errno translation and the error record.
#include "base/err.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace zt::base {

namespace {

// errName indexes this table by enumerator value, so the order of the names must match the values
// of Err.
constexpr std::string_view kNames[] = {
#define ZT_ERR_NAME(name) #name,
    ZT_ENGINE_ERRORS(ZT_ERR_NAME)
#undef ZT_ERR_NAME
};

}  // namespace

std::string_view errName(Err err) { return kNames[static_cast<size_t>(err)]; }

// Classifies by name: "NotDir" gives ZT_IO, for instance. A name matched by none of the tests ends
// as ZT_INVALID, so a new input/output error has to be added to kIo to be reported as one.
int32_t errCodeByName(std::string_view name) {
  static constexpr std::string_view kIo[] = {"InputOutput",       "IsDir",        "AccessDenied",
                                             "PathAlreadyExists", "FileNotFound", "BadPathName",
                                             "FileTooBig",        "NoSpaceLeft",  "NotDir",
                                             "DiskQuota",         "Io",           "ReadOnlyFileSystem"};
  if (name == "OutOfMemory") return ZT_NO_MEMORY;
  for (std::string_view io : kIo)
    if (name == io) return ZT_IO;
  if (name == "Cancelled") return ZT_CANCELLED;
  if (name == "Unsupported") return ZT_UNSUPPORTED;
  if (name == "SchemaFuture") return ZT_SCHEMA_FUTURE;
  return ZT_INVALID;
}

// Goes through the name, so an enumerator and its name cannot map to different codes.
int32_t errCode(Err err) { return errCodeByName(errName(err)); }

Err errFromErrno(int errnum) {
  switch (errnum) {
    case ENOMEM:
      return Err::OutOfMemory;
    case ENOSPC:
      return Err::NoSpaceLeft;
    case EDQUOT:
      return Err::DiskQuota;
    case EACCES:
    case EPERM:
      return Err::AccessDenied;
    case ENOENT:
      return Err::FileNotFound;
    case EISDIR:
      return Err::IsDir;
    case ENOTDIR:
      return Err::NotDir;
    case EEXIST:
      return Err::PathAlreadyExists;
    case EROFS:
      return Err::ReadOnlyFileSystem;
    case EFBIG:
      return Err::FileTooBig;
    // These three share one name, since for a file call they usually mean that the path itself was
    // unacceptable.
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return Err::BadPathName;
    case EIO:
      return Err::InputOutput;
    default:
      return Err::Unexpected;
  }
}

// Replaces the stored path and cuts longer ones to kPathMax bytes. The cut counts bytes, so it can
// split a multi-byte character.
void ErrorDetail::setPath(std::string_view path) {
  path_len_ = path.size() < kPathMax ? path.size() : kPathMax;
  // An empty view may carry a null pointer, which memcpy must not be given even for 0 bytes.
  if (path_len_ != 0) std::memcpy(path_, path.data(), path_len_);
  path_[path_len_] = '\0';
}

ErrorDetail& ErrorDetail::append(std::string_view text) {
  // message_len_ stays at or below kMessageMax, so this cannot wrap. Once the message is full,
  // room is 0 and further text is dropped without an error.
  size_t room = kMessageMax - message_len_;
  size_t n = text.size() < room ? text.size() : room;
  if (n != 0) std::memcpy(message_ + message_len_, text.data(), n);
  message_len_ += n;
  message_[message_len_] = '\0';
  return *this;
}

ErrorDetail& ErrorDetail::appendInt(int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room and ec needs no check.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return append(std::string_view(buf, static_cast<size_t>(end - buf)));
}

ErrorDetail& ErrorDetail::appendUint(uint64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return append(std::string_view(buf, static_cast<size_t>(end - buf)));
}

// Returns the code even when out is null, so a caller can fill the record and return in one
// statement.
int32_t fillError(ZtError* out, int32_t code, std::string_view path, std::string_view message) {
  if (out == nullptr) return code;
  // Clearing the whole record also supplies the terminators: the copies below stop one byte short
  // of each array, at most 63 bytes of path and 255 of message.
  std::memset(out, 0, sizeof *out);
  out->code = code;
  size_t path_len = path.size() < sizeof out->path - 1 ? path.size() : sizeof out->path - 1;
  size_t message_len = message.size() < sizeof out->message - 1 ? message.size() : sizeof out->message - 1;
  std::memcpy(out->path, path.data(), path_len);
  std::memcpy(out->message, message.data(), message_len);
  return code;
}

int32_t fillError(ZtError* out, Err err, const ErrorDetail& detail) {
  return fillError(out, errCode(err), detail.path(), detail.message());
}

}  // namespace zt::base
