// ModelManifest: the service's list of downloadable models, their current versions and files, checked
// as a whole before anything on disk is named after it.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace beaconry {

// Plain values, compared field by field.
struct ModelManifest {
  struct Version {
    std::string version;
    std::string quantization;
    std::string format;
    std::optional<std::int64_t> contextLength;
    std::optional<std::int64_t> dimensions;
    std::optional<std::int64_t> requiresMemoryMb;
    std::optional<std::string> id;
    std::optional<std::string> publishedAt;

    friend bool operator==(const Version&, const Version&) = default;
  };

  struct File {
    // Relative to the model folder, "/"-separated.
    std::string path;
    std::int64_t size = 0;
    std::string sha256;
    // Non-empty, without blanks or control characters; its scheme is checked by validate().
    std::string url;

    friend bool operator==(const File&, const File&) = default;
  };

  struct Model {
    std::string slug;
    std::string name;
    std::string category;
    std::string family;
    std::string license;
    std::string install;
    std::string role;
    bool recommended = false;
    bool deprecated = false;
    Version version;
    std::vector<File> files;
    // The service's own identifier, "id" in JSON; the slug is what names the model here.
    std::optional<std::string> modelId;
    std::optional<std::string> description;
    std::optional<std::vector<std::string>> tags;
    std::optional<std::string> sourceUrl;
    std::optional<std::string> variantGroup;
    std::optional<std::int64_t> sizeBytes;
    std::optional<std::string> minVersion;

    const std::string& id() const noexcept { return slug; }
    bool installsAtInstall() const noexcept { return install == "at_install"; }
    // sizeBytes when given, else the sum of the file sizes, held at the int64 maximum rather than
    // wrapping when absurd sizes would overflow it.
    std::int64_t totalBytes() const noexcept;
    // The version's id when given (even empty), else its version text.
    const std::string& versionKey() const noexcept;

    friend bool operator==(const Model&, const Model&) = default;
  };

  // The first reason a manifest is refused. Carries no message: equal when kind and payload are.
  class ValidationError : public std::exception {
   public:
    enum class Kind {
      schemaVersion,
      invalidSlug,
      duplicateSlug,
      invalidPath,
      duplicatePath,
      invalidFile,
      invalidVersion
    };

    static ValidationError schema(std::int64_t schemaVersion);
    ValidationError(Kind kind, std::string slug, std::string path = {});

    Kind kind() const noexcept { return kind_; }
    // For schemaVersion only; 0 otherwise.
    std::int64_t schemaVersion() const noexcept { return schemaVersion_; }
    const std::string& slug() const noexcept { return slug_; }
    // For the file errors only; empty otherwise.
    const std::string& path() const noexcept { return path_; }
    // The kind's name, for logs.
    const char* what() const noexcept override;

    friend bool operator==(const ValidationError& a, const ValidationError& b) {
      return a.kind_ == b.kind_ && a.schemaVersion_ == b.schemaVersion_ && a.slug_ == b.slug_ &&
             a.path_ == b.path_;
    }

   private:
    Kind kind_;
    std::int64_t schemaVersion_ = 0;
    std::string slug_;
    std::string path_;
  };

  // The largest manifest read from the service or from disk; one byte more is too large.
  static constexpr std::size_t maximumBytes = 4'194'304;

  std::int64_t schemaVersion = 1;
  std::vector<Model> models;

  friend bool operator==(const ModelManifest&, const ModelManifest&) = default;

  // The JSON bytes as a manifest, unchecked. Throws std::system_error with a DecodingError (malformed
  // JSON, nesting past 128 levels, a missing key, a wrong type, 1.5 for an integer, "not a URL").
  static ModelManifest decode(std::string_view bytes);
  // decode, then validate: throws the decoding error or the first ValidationError.
  static ModelManifest parse(std::string_view bytes);
  // The manifest stored in `file` when it is a regular file of at most maximumBytes that decodes and
  // validates; nothing otherwise (a missing file included). Never throws.
  static std::optional<ModelManifest> readFile(const std::filesystem::path& file) noexcept;
  // Compact JSON with the same keys, absent optionals left out.
  std::string encode() const;
  // Throws the first ValidationError: schema, then per model in order its slug, its uniqueness, its
  // version key, then each file's path, its uniqueness ignoring case, and its size, digest and scheme.
  void validate() const;
};

// Replaces `file` atomically with `data`, ending 0600: missing folders are made 0700, an existing one
// keeps its mode. Throws std::system_error with the errno of the failing step.
void privateModelWrite(std::string_view data, const std::filesystem::path& file);

}  // namespace beaconry
