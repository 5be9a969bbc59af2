// File calls shared by the telemetry client's parts: sizes, removals and bounded reads that tell a
// missing file apart from a failing one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace beaconry {

// Throws std::system_error in the generic category with `error`, naming the step and the path.
[[noreturn]] void raiseFileError(int error, const std::string& step, const std::filesystem::path& path);

// The file's size; nothing when there is no file there. Other failures are thrown.
std::optional<std::int64_t> fileSize(const std::filesystem::path& path);

// Removes the file; one that is already gone counts as removed. Other failures are thrown.
void removeFile(const std::filesystem::path& path);

// The whole file when it holds at most `limit` bytes, nothing when it holds more. A file that is not
// there gives nothing with `missing` set; other failures are thrown.
std::optional<std::string> readExistingUpTo(const std::filesystem::path& path, std::size_t limit,
                                            bool& missing);

}  // namespace beaconry
