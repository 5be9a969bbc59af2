// UpdateInstall: the install root the running executable lives in, the archive's verification and its
// unpacking into a new version folder, and the switch of the `current` link.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace beaconry {

// <root>/versions/<build>/bin/<executable>, with <root>/current linking to versions/<build>.
struct InstallRoot {
  std::filesystem::path root;
  std::string runningBuild;
  std::filesystem::path executable;  // relative to the version folder ("bin/app")

  // Nothing when `executable` is not laid out so, `current` does not link to its version, or the root
  // is not writable.
  static std::optional<InstallRoot> locate(const std::filesystem::path& executable);

  std::filesystem::path versions() const { return root / "versions"; }
  std::filesystem::path downloads() const { return root / ".updates"; }
};

// What an archive entry may be: a regular file, a folder, a hard link to another entry, or a symbolic
// link that stays inside the tree. Checked on the entry's path alone: relative, without ".", ".."
// or empty components.
enum class ArchiveEntryKind { file, folder, symlink, hardlink, other };
bool isSafeArchiveEntry(std::string_view path, ArchiveEntryKind kind, std::string_view linkTarget);

// True when `signature` (Base64) is a valid Ed25519 signature by `publicKey` over the file's bytes.
bool verifyArchiveSignature(const std::filesystem::path& file, const std::array<std::uint8_t, 32>& publicKey,
                            std::string_view signature);

// Unpacks the archive into `versions/<build>.partial`, flushes it to disk and renames it to
// `versions/<build>`. The version must hold the running program's counterpart (`root.executable`,
// executable). On failure nothing of it is left. Errors: UpdaterError::archiveUnreadable,
// archiveUnsafe, diskFull, installFailed.
std::error_code installArchive(const InstallRoot& root, const std::filesystem::path& archive,
                               const std::string& build);

// UpdaterError::diskFull for a full disk, a quota or the file size limit; installFailed otherwise.
std::error_code writeFailure(int error);

// Points `current` at `versions/<build>` by renaming a new link over it.
std::error_code switchCurrent(const InstallRoot& root, const std::string& build);

// Removes every version folder other than `keep` and `previous`.
void removeOlderVersions(const InstallRoot& root, const std::string& keep, const std::string& previous);

}  // namespace beaconry
