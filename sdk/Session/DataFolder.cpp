// The data-folder move over rename(2).
#include "Session/DataFolder.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace beaconry {

// Settles which data folder the SDK uses and carries an earlier default folder's entries into the
// wanted one. adoptDataDirectory works through a FileOps, whose calls report failure in their
// results, so that any failed step can lead to a fallback. holdsIdentity decides whether a folder
// already belongs to an installation. Here a path that cannot be examined counts as missing, and a
// dangling link as present, since links are not followed.
bool FileOps::exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found &&
         !error;
}

std::optional<std::vector<std::string>> FileOps::list(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  std::vector<std::string> names;
  for (const auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(error)) {
    if (error) return std::nullopt;
    names.push_back(entries->path().filename().string());
  }
  // A failed increment also makes the iterator equal to the end, so without this check a partial
  // listing would pass for a whole one.
  if (error) return std::nullopt;
  return names;
}

bool FileOps::createDirectories(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // The result of create_directories is no use here, as it is false for a folder that was already
  // there.
  return !error && std::filesystem::is_directory(folder, error);
}

bool FileOps::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool FileOps::remove(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::remove(path, error) && !error;
}

FileOps& FileOps::system() {
  static FileOps files;
  return files;
}

std::filesystem::path standardised(const std::filesystem::path& path) {
  auto normal = path.lexically_normal();
  // "a/b/" normalises to "a/b/" (an empty last element); the folder is the same without it.
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

bool holdsIdentity(FileOps& files, const std::filesystem::path& folder) {
  const auto names = files.list(folder).value_or(std::vector<std::string>{});
  for (const auto& name : names) {
    if (name == "installation-v1.id" || name.starts_with("identity-")) return true;
  }
  return false;
}

std::filesystem::path adoptDataDirectory(const std::filesystem::path& wanted,
                                         const std::filesystem::path& legacy, FileOps& files) {
  if (standardised(wanted) == standardised(legacy)) return wanted;
  if (!files.exists(legacy)) return wanted;
  // An identity in the wanted folder wins, and the legacy folder is then left untouched.
  if (holdsIdentity(files, wanted)) return wanted;

  // Looks again at the moment of failure: if "installation-v1.id" was moved before a later entry
  // failed, the identity now lives in `wanted`.
  const auto fallBack = [&] { return holdsIdentity(files, wanted) ? wanted : legacy; };
  const auto parent = standardised(wanted).parent_path();
  if (!parent.empty() && !files.createDirectories(parent)) return fallBack();

  if (files.exists(wanted)) {
    const auto present = files.list(wanted).value_or(std::vector<std::string>{});
    if (!present.empty()) {
      for (const auto& name : files.list(legacy).value_or(std::vector<std::string>{})) {
        // rename(2) replaces an existing file, so a name present in both folders is skipped; its
        // legacy copy stays and keeps the legacy folder from being removed.
        if (std::find(present.begin(), present.end(), name) != present.end()) continue;
        if (!files.rename(legacy / name, wanted / name)) return fallBack();
      }
      if (files.list(legacy).value_or(std::vector<std::string>{}).empty()) files.remove(legacy);
      return wanted;
    }
    // With the empty folder out of the way, the whole legacy folder moves in one rename.
    if (!files.remove(wanted) || !files.rename(legacy, wanted)) return fallBack();
    return wanted;
  }
  if (!files.rename(legacy, wanted)) return fallBack();
  return wanted;
}

}  // namespace beaconry
