// File calls shared by the telemetry client's parts.
#include "Client/ClientFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Support/PrivateFile.h"

namespace beaconry {

// Reads a file's size, removes files and does bounded reads, sorting each failure by its error
// number. A missing file is an ordinary result here, while other failures leave as
// std::system_error, so callers need one kind of handler.
void raiseFileError(int error, const std::string& step, const std::filesystem::path& path) {
  throw std::system_error(error, std::generic_category(), step + " " + path.string());
}

std::optional<std::int64_t> fileSize(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (isMissingFileError(errno)) return std::nullopt;
    raiseFileError(errno, "stat", path);
  }
  return static_cast<std::int64_t>(info.st_size);
}

void removeFile(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && !isMissingFileError(errno)) raiseFileError(errno, "remove", path);
}

std::optional<std::string> readExistingUpTo(const std::filesystem::path& path, std::size_t limit,
                                            bool& missing) {
  missing = false;
  try {
    return readFileUpTo(path, limit);
  } catch (const std::system_error& error) {
    // An error number means errno only in the generic category. The same number in another
    // category could mean something else, so it is rethrown instead of being taken for a missing
    // file.
    if (error.code().category() != std::generic_category() || !isMissingFileError(error.code().value()))
      throw;
    missing = true;
    return std::nullopt;
  }
}

}  // namespace beaconry
