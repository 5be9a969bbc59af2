// Private state files on POSIX calls: mkstemp, fsync, rename, and the folder's own fsync.
#include "Support/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "Support/Descriptor.h"
#include "Support/Encoding.h"

namespace beaconry {
namespace {

[[noreturn]] void raiseErrno(int error, const std::string& step, const std::filesystem::path& path) {
  throw std::system_error(error, std::generic_category(), step + " " + path.string());
}

void writeAll(int fd, std::span<const std::uint8_t> data, const std::filesystem::path& path) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      raiseErrno(errno, "write", path);
    }
    data = data.subspan(static_cast<std::size_t>(written));
  }
}

void fsyncFolder(const std::filesystem::path& folder) {
  const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) raiseErrno(errno, "open folder", folder);
  if (::fsync(fd.get()) != 0) raiseErrno(errno, "fsync folder", folder);
}

}  // namespace

void replaceFile(std::span<const std::uint8_t> data, const std::filesystem::path& file, mode_t mode) {
  std::string pattern = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp creates the file 0600 and exclusively: a name that exists is never written through.
  Descriptor fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.get() < 0) raiseErrno(errno, "create temporary file for", file);
  const std::filesystem::path temporary(name.data());
  try {
    writeAll(fd.get(), data, temporary);
    // The umask may have taken bits away, and a wider mode is only given once the content is whole.
    if (::fchmod(fd.get(), mode) != 0) raiseErrno(errno, "chmod", temporary);
    if (::fsync(fd.get()) != 0) raiseErrno(errno, "fsync", temporary);
    if (fd.close() != 0) raiseErrno(errno, "close", temporary);
    if (::rename(temporary.c_str(), file.c_str()) != 0) raiseErrno(errno, "rename onto", file);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  fsyncFolder(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
}

void makePrivateFolder(const std::filesystem::path& folder, ExistingFolder existing) {
  const std::filesystem::path absolute = folder.is_absolute() ? folder : std::filesystem::absolute(folder);
  std::filesystem::path partial;
  bool madeLast = false;
  for (const auto& part : absolute.lexically_normal()) {
    partial /= part;
    if (part.empty() || partial == partial.root_path()) continue;
    madeLast = false;
    if (::mkdir(partial.c_str(), 0700) == 0) {
      madeLast = true;
      // The umask may have taken bits away; a folder we made is ours to set.
      if (::chmod(partial.c_str(), 0700) != 0) raiseErrno(errno, "chmod", partial);
    } else if (errno != EEXIST) {
      raiseErrno(errno, "create folder", partial);
    }
  }
  // A file of that name is in the way: never hand it out as a folder, nor make it executable.
  struct stat info {};
  if (::stat(absolute.c_str(), &info) != 0) raiseErrno(errno, "look up", absolute);
  if (!S_ISDIR(info.st_mode)) raiseErrno(ENOTDIR, "create folder", absolute);
  if (madeLast || existing == ExistingFolder::keepMode) return;
  if (::chmod(absolute.c_str(), 0700) != 0) raiseErrno(errno, "chmod", absolute);
}

namespace {

void writePrivately(std::span<const std::uint8_t> data, const std::filesystem::path& file,
                    ExistingFolder existing) {
  const std::filesystem::path target = file.is_absolute() ? file : std::filesystem::absolute(file);
  const std::filesystem::path folder = target.parent_path();
  makePrivateFolder(folder, existing);
  replaceFile(data, target, 0600);
  // Rewrites the mode of the final name too: rename keeps the temporary file's 0600, but this is
  // the state the file is promised to end in whatever the file system did.
  if (::chmod(target.c_str(), 0600) != 0) raiseErrno(errno, "chmod", target);
}

}  // namespace

void privateWrite(std::span<const std::uint8_t> data, const std::filesystem::path& file) {
  writePrivately(data, file, ExistingFolder::tighten);
}

void privateWrite(std::string_view data, const std::filesystem::path& file) {
  writePrivately(asBytes(data), file, ExistingFolder::tighten);
}

void privateWrite(std::string_view data, const std::filesystem::path& file, ExistingFolder existing) {
  writePrivately(asBytes(data), file, existing);
}

std::optional<std::string> readFileUpTo(const std::filesystem::path& file, std::size_t limit) {
  // Without O_NONBLOCK a FIFO put where a file belongs would block the open until a writer came.
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) raiseErrno(errno, "open", file);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) raiseErrno(errno, "stat", file);
  // Devices, FIFOs and sockets can deliver without end or never; state files are regular files.
  if (!S_ISREG(info.st_mode)) raiseErrno(EINVAL, "read a file that is not a regular file:", file);
  std::string content;
  char buffer[8192];
  while (content.size() <= limit) {
    const std::size_t want = std::min(sizeof buffer, limit + 1 - content.size());
    const ssize_t got = ::read(fd.get(), buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      raiseErrno(errno, "read", file);
    }
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return std::nullopt;
}

}  // namespace beaconry
