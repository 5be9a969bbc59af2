// Private state files: whole, atomic writes readable by their owner alone, and bounded reads.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace beaconry {

// Write beside, then rename: the one way the SDK replaces a file. The data goes to a new temporary
// file beside `file`, created exclusively with `mode` (so private content is never readable by others,
// not even for a moment), is synced to disk (fsync), renamed over `file`, and then the folder's entry is
// synced too: after a crash `file` holds the old content or the whole new one, and a rename that
// returned is not undone. The folder must exist and is left as it is. Throws std::system_error in the
// generic category with the errno of the step that failed; no temporary file is left behind then.
void replaceFile(std::span<const std::uint8_t> data, const std::filesystem::path& file, mode_t mode);

// Replaces `file` with `data` so that a reader sees either the old or the whole new content, and
// nobody but the owner ever sees either:
// - the folder and any missing parents are created 0700, and the file's own folder is tightened to
//   0700 when it already existed (parents that existed are left alone);
// - the data replaces the file through replaceFile with mode 0600.
// The file ends with mode 0600. Throws std::system_error in the generic category with the errno of the
// step that failed; no temporary file is left behind then. Blocks on the disk; call it off any thread
// that must stay responsive. Two writers of one file at once: the last rename wins, whole.
void privateWrite(std::span<const std::uint8_t> data, const std::filesystem::path& file);
void privateWrite(std::string_view data, const std::filesystem::path& file);

// What a private write does to the file's folder when that folder already exists.
enum class ExistingFolder { tighten, keepMode };

// privateWrite, but a folder that already exists keeps whatever mode it has: for files in a folder
// shared with other tools, whose owner chose its permissions.
void privateWrite(std::string_view data, const std::filesystem::path& file, ExistingFolder existing);

// Creates `folder` and its missing parents 0700 and sets `folder` itself to 0700 (unless `existing`
// says to keep the mode of a folder that was already there). Throws like privateWrite.
void makePrivateFolder(const std::filesystem::path& folder,
                       ExistingFolder existing = ExistingFolder::tighten);

// The whole content of `file` when it has at most `limit` bytes, nothing when it has more (only
// limit + 1 bytes are read to find out, so a file growing meanwhile cannot make the read unbounded).
// Only regular files are read: a FIFO, device or socket at that path throws EINVAL at once, never
// blocking. Throws std::system_error in the generic category for a file that cannot be opened or read
// (ENOENT for a missing one).
std::optional<std::string> readFileUpTo(const std::filesystem::path& file, std::size_t limit);

// True for the errno values that mean "no file there": none of that name, or a path through a file.
inline bool isMissingFileError(int error) noexcept { return error == ENOENT || error == ENOTDIR; }

}  // namespace beaconry
