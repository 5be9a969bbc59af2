// FileIdentityStore: bounded reads and private writes of the identity file.
#include "Identity/FileIdentityStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "Support/PrivateFile.h"

namespace beaconry {
std::optional<InstallationIdentity> FileIdentityStore::load() {
  struct stat info {};
  if (::stat(file_.c_str(), &info) != 0) {
    if (isMissingFileError(errno)) return std::nullopt;
    throw std::system_error(errno, std::generic_category(), "stat " + file_.string());
  }
  if (info.st_size > static_cast<off_t>(sizeLimit))
    raise(ClientError::storageUnavailable, "identity file too large");
  try {
    // Bounded again while reading: the file may have grown since it was measured.
    const auto content = readFileUpTo(file_, sizeLimit);
    if (!content) raise(ClientError::storageUnavailable, "identity file too large");
    return InstallationIdentity::fromJson(parseJson(*content));
  } catch (const std::system_error& e) {
    raise(ClientError::storageUnavailable, e.what());
  }
}

void FileIdentityStore::save(const InstallationIdentity& identity) {
  privateWrite(dumpJson(identity.toJson()), file_);
}

void FileIdentityStore::remove() {
  if (::unlink(file_.c_str()) != 0 && !isMissingFileError(errno)) {
    throw std::system_error(errno, std::generic_category(), "unlink " + file_.string());
  }
}

}  // namespace beaconry
