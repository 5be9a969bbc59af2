// Private state files: whole, atomic writes readable by their owner alone, and bounded reads.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace beaconry {

// Replaces `file` with `data` so that a reader sees either the old or the whole new content, and
// nobody but the owner ever sees either:
// - the folder and any missing parents are created 0700, and the file's own folder is tightened to
//   0700 when it already existed (parents that existed are left alone);
// - the data goes to a temporary file beside the target, created 0600, flushed to disk, renamed over
//   the target; then the folder entry is flushed too.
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
