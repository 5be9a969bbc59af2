// FileIdentityStore: the installation identity as one private JSON file.
#pragma once

#include <cstddef>
#include <filesystem>

#include "Identity/InstallationIdentityStore.h"

namespace beaconry {

// A plain value naming the file; every call goes to the disk.
class FileIdentityStore final : public InstallationIdentityStore {
 public:
  // The largest identity file read.
  static constexpr std::size_t sizeLimit = 16'384;

  explicit FileIdentityStore(std::filesystem::path file) : file_(std::move(file)) {}

  // Nothing when there is no file. A file over sizeLimit, unreadable or not an identity:
  // ClientError::storageUnavailable. A failure to look the file up at all (its size unreadable)
  // throws the errno in the generic category.
  std::optional<InstallationIdentity> load() override;
  // Writes the JSON with privateWrite (folder 0700, file 0600). Failures are thrown as they come: the
  // errno in the generic category, EncodingError for an identity that cannot be written as JSON.
  void save(const InstallationIdentity& identity) override;
  // Deletes the file when it is there; a failure to delete throws the errno.
  void remove() override;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace beaconry
