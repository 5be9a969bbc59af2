// SystemFiles: bounded reads of host description files and their small text formats.
#include "Support/SystemFiles.h"

#include <algorithm>
#include <charconv>
#include <fstream>

namespace beaconry {

// Reads a bounded part of a host file and picks values out of such text. readFirstLine builds on
// readSystemFile, so its line is cut at the default limit, while osReleaseValue and parseInteger
// work on text the caller already holds. A missing file, key or number comes back as an empty
// optional.
std::optional<std::string> readSystemFile(const std::filesystem::path& path, std::size_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(maxBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A directory opens but fails its first read.
  if (in.bad() || (in.fail() && !in.eof())) return std::nullopt;
  // A file shorter than the limit ends in eof with fail set, which is no error; gcount drops the
  // unused zero bytes.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

std::optional<std::string> readFirstLine(const std::filesystem::path& path) {
  auto text = readSystemFile(path);
  if (!text) return std::nullopt;
  // Without a line break find gives npos, the largest size, so min keeps the whole text.
  text->resize(std::min(text->size(), text->find('\n')));
  return text;
}

std::optional<std::string> osReleaseValue(std::string_view text, std::string_view key) {
  std::optional<std::string> value;
  forEachLine(text, [&](std::string_view line) {
    // The equals sign must follow at once, so VERSION does not match a VERSION_ID line.
    if (!line.starts_with(key) || line.substr(key.size(), 1) != "=") return false;
    line.remove_prefix(key.size() + 1);
    if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front()) {
      line = line.substr(1, line.size() - 2);
    }
    value = std::string(line);
    return true;
  });
  return value;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing must use up the text, or "12kB" would pass as 12.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace beaconry
