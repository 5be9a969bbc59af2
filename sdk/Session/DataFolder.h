// DataFolder: settling the SDK's data folder, moving an earlier default folder's entries once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace beaconry {

// The file operations the move uses. The defaults call the system; tests override any one to fail it
// (running as root, permissions cannot make them fail).
class FileOps {
 public:
  virtual ~FileOps() = default;

  virtual bool exists(const std::filesystem::path& path);
  // The names of the entries directly inside `folder`, in listing order; nothing when it cannot be
  // listed.
  virtual std::optional<std::vector<std::string>> list(const std::filesystem::path& folder);
  virtual bool createDirectories(const std::filesystem::path& folder);
  // rename(2): one atomic step within a file system.
  virtual bool rename(const std::filesystem::path& from, const std::filesystem::path& to);
  // Removes a file or an empty folder.
  virtual bool remove(const std::filesystem::path& path);

  static FileOps& system();
};

// The same path in one form: lexically normal, without a trailing separator. Links are not resolved.
std::filesystem::path standardised(const std::filesystem::path& path);

// Whether `folder` has an entry "installation-v1.id" or one whose name begins with "identity-".
bool holdsIdentity(FileOps& files, const std::filesystem::path& folder);

// The folder to use when the application wants `wanted` and `legacy` is the earlier default: the
// legacy entries are moved into `wanted` by rename unless `wanted` already holds an identity. A move
// that fails part-way leaves what it moved; then `wanted` is used only when it holds an identity by
// now, else `legacy`. Nothing is reported.
std::filesystem::path adoptDataDirectory(const std::filesystem::path& wanted,
                                         const std::filesystem::path& legacy,
                                         FileOps& files = FileOps::system());

}  // namespace beaconry
