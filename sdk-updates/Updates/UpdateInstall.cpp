// UpdateInstall: install-root layout, Ed25519 verification with OpenSSL, unpacking with libarchive.
#include "Updates/UpdateInstall.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "Support/Encoding.h"
#include "Updates/Updater.h"

namespace beaconry {
namespace fs = std::filesystem;
namespace {

// The components of a relative path with "." and empty ones dropped; nothing for an absolute path or
// one with "..".
std::optional<std::vector<std::string_view>> relativeComponents(std::string_view path) {
  // An empty path gives no value, while "." or "./" gives an empty list; unpack relies on that
  // difference to recognise the top folder.
  if (path.empty() || path.front() == '/') return std::nullopt;
  // The components are views into the caller's text, which must outlive them. "./a//b" gives "a"
  // and "b".
  std::vector<std::string_view> components;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto component = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (component.empty() || component == ".") continue;
    if (component == "..") return std::nullopt;
    components.push_back(component);
  }
  return components;
}

// Rebuilds a path from checked components, so what reaches the disk has no "." or doubled slashes:
// "./a//b" becomes "a/b".
std::string joined(const std::vector<std::string_view>& components) {
  std::string text;
  for (const auto component : components) {
    if (!text.empty()) text += '/';
    text += component;
  }
  return text;
}

// A link target resolved from the link's folder must not climb above the tree's top.
bool linkStaysInside(const std::vector<std::string_view>& linkPath, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  // Depth is the number of folders between the tree's top and the link, so linkPath must not be
  // empty. For "lib/x" it starts at 1: target "../a" goes to 0 and back to 1 and passes, while
  // "../../a" reaches -1 and is refused, even if later components would come back down.
  auto depth = static_cast<std::ptrdiff_t>(linkPath.size()) - 1;
  while (!target.empty()) {
    const auto slash = target.find('/');
    const auto component = target.substr(0, slash);
    target = slash == std::string_view::npos ? std::string_view() : target.substr(slash + 1);
    if (component.empty() || component == ".") continue;
    depth += component == ".." ? -1 : 1;
    if (depth < 0) return false;
  }
  return true;
}

std::error_code code(UpdaterError error) { return make_error_code(error); }

// fsync of every file and folder below `folder`, the folder itself last.
bool syncTree(const fs::path& folder) {
  std::error_code error;
  // An iteration error ends the loop just as reaching the end does; the check after the loop tells
  // the two apart.
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Links have no contents to flush here; their names are covered by the fsync of the folder
    // that holds them.
    if (it->is_symlink() || !(it->is_regular_file() || it->is_directory())) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) return false;
  }
  if (error) return false;
  // The iterator visits only what lies below the folder, so the folder's own entries need this
  // separate fsync.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// Makes a rename inside the folder durable. It is best effort: the rename has already taken
// effect, so a failure here is not reported.
void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

// Copies entries one by one from the reader to the disk writer, each checked and given a new path
// before its header is written. It returns at the first failure and leaves what it has unpacked;
// installArchive removes it.
std::error_code unpack(const fs::path& archivePath, const fs::path& into) {
  Reader reader(archive_read_new(), &archive_read_free);
  Writer writer(archive_write_disk_new(), &archive_write_free);
  if (!reader || !writer) return code(UpdaterError::installFailed);
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_zip(reader.get());
  archive_read_support_filter_all(reader.get());
  // libarchive's own guards too: a lexical check cannot see a path that runs through a link
  // unpacked earlier. Entries are written at absolute paths below `into` (the process's working folder
  // is not ours to change), whose own components are free of links: the install root is canonical.
  archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  if (archive_read_open_filename(reader.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) {
    return code(UpdaterError::archiveUnreadable);
  }
  archive_entry* entry = nullptr;
  for (;;) {
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    // A reader warning still yields a usable entry and is let through. The writer gets no such
    // leniency below: anything but ARCHIVE_OK ends the unpacking.
    if (next != ARCHIVE_OK && next != ARCHIVE_WARN) return code(UpdaterError::archiveUnreadable);
    const char* rawPath = archive_entry_pathname(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    const char* symlink = archive_entry_symlink(entry);
    ArchiveEntryKind kind = ArchiveEntryKind::other;
    // Tested before the file type, since a hard link entry can also carry a regular file's type
    // and its target would then go unchecked.
    if (hardlink) {
      kind = ArchiveEntryKind::hardlink;
    } else {
      switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
          kind = ArchiveEntryKind::file;
          break;
        case AE_IFDIR:
          kind = ArchiveEntryKind::folder;
          break;
        case AE_IFLNK:
          kind = ArchiveEntryKind::symlink;
          break;
        default:
          break;
      }
    }
    const std::string_view path = rawPath ? rawPath : "";
    const auto components = relativeComponents(path);
    // The top folder itself ("./") has nothing to create.
    if (kind == ArchiveEntryKind::folder && components && components->empty()) continue;
    const std::string_view target = hardlink ? hardlink : (symlink ? symlink : "");
    if (!isSafeArchiveEntry(path, kind, target)) return code(UpdaterError::archiveUnsafe);
    // The dereference relies on isSafeArchiveEntry having refused paths without components.
    archive_entry_set_pathname(entry, (into / joined(*components)).c_str());
    if (kind == ArchiveEntryKind::hardlink) {
      // A hard link's target is named from the tree's top, so it needs the same move below `into`;
      // left relative, it would be looked up from the working folder. A symbolic link's text stays
      // as it is, being resolved from the link's own folder.
      archive_entry_set_hardlink(entry, (into / joined(*relativeComponents(target))).c_str());
    }
    // The process's own ids replace those recorded in the archive.
    archive_entry_set_uid(entry, ::getuid());
    archive_entry_set_gid(entry, ::getgid());
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      const int error = archive_errno(writer.get());
      return error == 0 ? code(UpdaterError::archiveUnsafe) : writeFailure(error);
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
      if (read == ARCHIVE_EOF) break;
      if (read != ARCHIVE_OK && read != ARCHIVE_WARN) return code(UpdaterError::archiveUnreadable);
      // The offset goes along with each block so that the gaps of a sparse file keep their place.
      if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
        return writeFailure(archive_errno(writer.get()));
      }
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
      return writeFailure(archive_errno(writer.get()));
  }
  // Closing applies work the writer put off, such as folder permissions, and can fail. Leaving it
  // to the Writer's deleter would lose that result.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return writeFailure(archive_errno(writer.get()));
  return {};
}

}  // namespace

// For /opt/app/current/bin/app the canonical path may be /opt/app/versions/42/bin/app, which gives
// root /opt/app, runningBuild "42" and executable "bin/app".
std::optional<InstallRoot> InstallRoot::locate(const fs::path& executable) {
  std::error_code error;
  const fs::path real = fs::canonical(executable, error);
  if (error) return std::nullopt;
  const fs::path bin = real.parent_path();
  const fs::path version = bin.parent_path();
  const fs::path versions = version.parent_path();
  if (bin.filename() != "bin" || versions.filename() != "versions") return std::nullopt;
  InstallRoot found{versions.parent_path(), version.filename().string(), real.lexically_relative(version)};
  const fs::path current = found.root / "current";
  // The running version must also be the one `current` leads to; a program started straight from
  // another version folder gets no install root.
  if (!fs::is_symlink(current, error) || fs::canonical(current, error) != version || error)
    return std::nullopt;
  // Both folders need write access: installArchive creates and renames inside versions, and
  // switchCurrent replaces a link in the root.
  if (::access(found.root.c_str(), W_OK) != 0 || ::access(versions.c_str(), W_OK) != 0) return std::nullopt;
  return found;
}

// Even an error number of 0 maps to installFailed, so a caller that has seen a failure does not
// need to check the number first.
std::error_code writeFailure(int error) {
  return error == ENOSPC || error == EFBIG || error == EDQUOT ? code(UpdaterError::diskFull)
                                                              : code(UpdaterError::installFailed);
}

bool isSafeArchiveEntry(std::string_view path, ArchiveEntryKind kind, std::string_view linkTarget) {
  const auto components = relativeComponents(path);
  if (!components || components->empty()) return false;
  switch (kind) {
    case ArchiveEntryKind::file:
    case ArchiveEntryKind::folder:
      return true;
    case ArchiveEntryKind::symlink:
      return linkStaysInside(*components, linkTarget);
    case ArchiveEntryKind::hardlink: {
      // Unlike a symbolic link's, this target is counted from the tree's top, so any ".." refuses
      // it.
      const auto target = relativeComponents(linkTarget);
      return target && !target->empty();
    }
    case ArchiveEntryKind::other:
      break;
  }
  return false;
}

bool verifyArchiveSignature(const fs::path& file, const std::array<std::uint8_t, 32>& publicKey,
                            std::string_view signature) {
  const auto signatureBytes = base64Decode(signature);
  // An Ed25519 signature is exactly 64 bytes; other lengths are refused before the file is opened.
  if (!signatureBytes || signatureBytes->size() != 64) return false;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    ::close(fd);
    return false;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  // mmap rejects a length of 0, so an empty file is left unmapped and verified through the address
  // of a static byte with size 0. The mapping stays valid after the descriptor is closed.
  void* mapped = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return false;
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()),
      &EVP_PKEY_free);
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  static const unsigned char empty = 0;
  // Ed25519 in OpenSSL works in one shot over the whole message and takes no digest, hence the
  // mapping and the null digest argument. Only a result of 1 means valid, since errors can be
  // negative.
  const bool valid = key && context &&
                     EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                     EVP_DigestVerify(context.get(), signatureBytes->data(), signatureBytes->size(),
                                      mapped ? static_cast<const unsigned char*>(mapped) : &empty, size) == 1;
  if (mapped) ::munmap(mapped, size);
  return valid;
}

// Builds the version under a temporary name in the same folder as its final one, so the last step
// is a plain rename. The signature is not examined here; verifyArchiveSignature is a separate
// step.
std::error_code installArchive(const InstallRoot& root, const fs::path& archive, const std::string& build) {
  const fs::path partial = root.versions() / (build + ".partial");
  const fs::path final = root.versions() / build;
  std::error_code error;
  fs::remove_all(partial, error);
  // create_directory returns false for a folder that already exists, so leftovers that could not
  // be removed stop the install instead of mixing with the new files.
  if (!fs::create_directory(partial, error) || error) return code(UpdaterError::installFailed);
  auto failed = unpack(archive, partial);
  // A version without the program at its place would leave nothing to relaunch into.
  const fs::path program = partial / root.executable;
  // symlink_status does not follow links, so a symbolic link in the program's place is refused
  // even if it leads to an executable.
  if (!failed &&
      (!fs::is_regular_file(fs::symlink_status(program, error)) || ::access(program.c_str(), X_OK) != 0)) {
    failed = code(UpdaterError::installFailed);
  }
  // Flushed before the rename; otherwise a crash could leave the final name on a version whose
  // contents never reached the disk.
  if (!failed && !syncTree(partial)) failed = code(UpdaterError::installFailed);
  if (!failed) {
    // A folder of this build left by an earlier attempt is not the running one: it is replaced.
    fs::remove_all(final, error);
    if (::rename(partial.c_str(), final.c_str()) != 0) failed = writeFailure(errno);
  }
  if (failed) {
    fs::remove_all(partial, error);
    return failed;
  }
  syncFolder(root.versions());
  return {};
}

std::error_code switchCurrent(const InstallRoot& root, const std::string& build) {
  // symlink cannot overwrite, so the link is made under a spare name and renamed over `current`,
  // which then leads to either the old or the new version at every moment. The target is relative
  // to the root, for example "versions/42".
  const fs::path fresh = root.root / ".current.new";
  std::error_code error;
  fs::remove(fresh, error);
  if (::symlink(("versions/" + build).c_str(), fresh.c_str()) != 0 ||
      ::rename(fresh.c_str(), (root.root / "current").c_str()) != 0) {
    // Saved before the clean-up, whose own system calls may change errno.
    const int cause = errno;
    fs::remove(fresh, error);
    return writeFailure(cause);
  }
  syncFolder(root.root);
  return {};
}

void removeOlderVersions(const InstallRoot& root, const std::string& keep, const std::string& previous) {
  std::error_code error;
  // Paths are collected first so that nothing is deleted while the folder is being read. With keep
  // "42" and previous "41", "40" goes, and so does "43.partial"; this must not run during an
  // installation.
  std::vector<fs::path> doomed;
  for (const auto& entry : fs::directory_iterator(root.versions(), error)) {
    const auto name = entry.path().filename().string();
    if (name != keep && name != previous) doomed.push_back(entry.path());
  }
  for (const auto& path : doomed) fs::remove_all(path, error);
}

}  // namespace beaconry
