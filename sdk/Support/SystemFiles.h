// SystemFiles: reading the small text files of /etc, /proc and /sys that describe the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace beaconry {

// The first `maxBytes` bytes of a file; nothing when it cannot be opened or read. Kernel files report
// a size of 0, so the file is read rather than measured.
std::optional<std::string> readSystemFile(const std::filesystem::path& path, std::size_t maxBytes = 4'096);

// The file's first line (without its line break); nothing when the file cannot be read.
std::optional<std::string> readFirstLine(const std::filesystem::path& path);

// Calls `visit` with each line of `text`, without its line break, until it returns true.
template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    if (visit(text.substr(pos, end - pos))) return;
    pos = end + 1;
  }
}

// The value of `key` in os-release text ("KEY=value" lines), its quotes removed; nothing when absent.
std::optional<std::string> osReleaseValue(std::string_view text, std::string_view key);

// A decimal integer with optional sign and surrounding blanks or line breaks ("  42\n"); nothing for
// anything else or a value past 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text);

}  // namespace beaconry
