// ModelReceipt: the install receipt kept in every model folder, written atomically and read bounded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/RawValue.h"
#include "Support/Clock.h"

namespace beaconry {

// A plain value, compared field by field.
struct ModelReceipt {
  // How a model came into the store. Only `beaconry` is ever written here; the other two are read.
  enum class Source { beaconry, legacy, manual };

  struct File {
    // Relative to the model folder, "/"-separated.
    std::string path;
    std::int64_t size = 0;
    // 64 lower-case hexadecimal digits.
    std::string sha256;

    friend bool operator==(const File&, const File&) = default;
  };

  // The file name inside a model folder.
  static constexpr std::string_view fileName = ".virovadivirur-model.json";
  // The largest receipt read; one byte more is too large.
  static constexpr std::size_t maximumBytes = 4'194'304;

  std::int64_t schema = 1;
  std::string slug;
  std::optional<std::string> version;
  std::optional<std::string> versionId;
  Source source = Source::beaconry;
  std::optional<std::string> legacyName;
  // ISO 8601 in UTC to the whole second with "Z"; kept as text, never parsed back.
  std::string installedAt;
  std::string installedBy;
  std::vector<File> files;

  friend bool operator==(const ModelReceipt&, const ModelReceipt&) = default;

  // A schema 1 receipt installed at `installedAt`.
  static ModelReceipt make(std::string slug, std::optional<std::string> version,
                           std::optional<std::string> versionId, Source source,
                           std::optional<std::string> legacyName, Date installedAt, std::string installedBy,
                           std::vector<File> files);

  // The file's bytes: pretty-printed with two spaces, keys sorted by their bytes at every level, every
  // key written (an absent optional as null), "/" unescaped. EncodingError::invalidValue for text that
  // is not UTF-8.
  std::string encode() const;
  // Reads receipt bytes: "schema" must be the integer 1 (DecodingError::dataCorrupted "Unknown receipt
  // schema" otherwise), then the required keys with their types and a known source; "files" absent or
  // null is an empty list. Unknown keys are ignored. Throws DecodingError, never returns part of a
  // receipt.
  static ModelReceipt decode(std::string_view bytes);

  // Replaces the receipt of `folder` through a fresh temporary file beside it (created exclusively,
  // mode 0644 whatever the umask, flushed, then renamed over the receipt), so readers see the old or the
  // new receipt whole. The folder is never created. std::system_error with the errno of the failing
  // step; the temporary file is removed on every failure.
  void write(const std::filesystem::path& folder) const;

  // The receipt of `folder`. std::system_error with the errno for a receipt that cannot be read (ENOENT
  // when missing, EINVAL for anything but a regular file, which is refused without waiting on it), EFBIG
  // for one over maximumBytes (not read at all when its size says so), DecodingError for its content.
  static ModelReceipt read(const std::filesystem::path& folder);
};

template <>
struct RawValues<ModelReceipt::Source> {
  static constexpr std::pair<ModelReceipt::Source, std::string_view> table[] = {
      {ModelReceipt::Source::beaconry, "beaconry"},
      {ModelReceipt::Source::legacy, "legacy"},
      {ModelReceipt::Source::manual, "manual"},
  };
};

}  // namespace beaconry
