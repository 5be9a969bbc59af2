// ModelManifest: JSON by the SDK's record rules, and the checks that keep service data off unsafe paths.
#include "ModelCatalog/ModelManifest.h"

#include <limits>
#include <set>

#include "ModelCatalog/ModelStore.h"
#include "Support/JsonRecord.h"
#include "Support/PrivateFile.h"
#include "Support/Text.h"

namespace beaconry {
namespace {

// A URL by the loosest reading that still refuses what no HTTP client could send: anything non-empty
// without blanks or control bytes. Whether its scheme is usable is validate()'s question.
bool looksLikeUrl(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // byte; the cast keeps it at 195.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return true;
}

ModelManifest::Version decodeVersion(const Json& json) {
  const RecordReader reader(json, "ModelManifest.Version");
  ModelManifest::Version version;
  version.version = reader.string("version");
  version.quantization = reader.string("quantization");
  version.format = reader.string("format");
  version.contextLength = reader.optionalInteger("contextLength");
  version.dimensions = reader.optionalInteger("dimensions");
  version.requiresMemoryMb = reader.optionalInteger("requiresMemoryMb");
  version.id = reader.optionalString("id");
  version.publishedAt = reader.optionalString("publishedAt");
  return version;
}

ModelManifest::File decodeFile(const Json& json) {
  const RecordReader reader(json, "ModelManifest.File");
  ModelManifest::File file;
  file.path = reader.string("path");
  file.size = reader.integer("size");
  file.sha256 = reader.string("sha256");
  file.url = reader.string("url");
  // Checked while decoding, so a blank or broken URL is reported as a decoding error at this key.
  // A well-formed URL with another scheme, such as ftp, gets through here and is refused later by
  // validate().
  if (!looksLikeUrl(file.url)) reader.fail(DecodingError::dataCorrupted, "url", "not a URL");
  return file;
}

ModelManifest::Model decodeModel(const Json& json) {
  const RecordReader reader(json, "ModelManifest.Model");
  ModelManifest::Model model;
  model.slug = reader.string("slug");
  model.name = reader.string("name");
  model.category = reader.string("category");
  model.family = reader.string("family");
  model.license = reader.string("license");
  model.install = reader.string("install");
  model.role = reader.string("role");
  model.recommended = reader.boolean("recommended");
  model.deprecated = reader.boolean("deprecated");
  model.version = decodeVersion(reader.object("version"));
  for (const Json& file : reader.array("files")) model.files.push_back(decodeFile(file));
  // The JSON key "id" lands in modelId because id() on a model answers the slug; encode() writes
  // it back under "id".
  model.modelId = reader.optionalString("id");
  model.description = reader.optionalString("description");
  model.tags = reader.optionalStrings("tags");
  model.sourceUrl = reader.optionalString("sourceUrl");
  model.variantGroup = reader.optionalString("variantGroup");
  model.sizeBytes = reader.optionalInteger("sizeBytes");
  model.minVersion = reader.optionalString("minVersion");
  return model;
}

// The key has to work as a single path component: 1 to 128 bytes, no slash, no NUL. Refusing a
// leading dot rules out "." and ".." along with hidden names, so "v1.2" passes while "../x" does
// not.
bool isValidVersionKey(std::string_view key) {
  return !key.empty() && key.size() <= 128 && key.front() != '.' && key.find('/') == std::string_view::npos &&
         key.find('\0') == std::string_view::npos;
}

// SHA-256 has 256 bits, which is 64 hex digits of 4 bits each. Uppercase digits are refused rather
// than folded, so a digest has one spelling and can be compared as plain text.
bool isLowerHexDigest(std::string_view digest) {
  return digest.size() == 64 && digest.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Schemes are case-insensitive, so the part before the first colon is lowercased first: "HTTPS" is
// accepted. Text without a colon has no scheme and is refused.
bool hasWebScheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = lowercased(url.substr(0, colon));
  return scheme == "https" || scheme == "http";
}

const char* kindName(ModelManifest::ValidationError::Kind kind) {
  using Kind = ModelManifest::ValidationError::Kind;
  // With no default label, compilers can warn when a new Kind is added without a case here; the
  // return after the switch covers a value outside the enumeration.
  switch (kind) {
    case Kind::schemaVersion:
      return "schemaVersion";
    case Kind::invalidSlug:
      return "invalidSlug";
    case Kind::duplicateSlug:
      return "duplicateSlug";
    case Kind::invalidPath:
      return "invalidPath";
    case Kind::duplicatePath:
      return "duplicatePath";
    case Kind::invalidFile:
      return "invalidFile";
    case Kind::invalidVersion:
      return "invalidVersion";
  }
  return "invalid";
}

}  // namespace

std::int64_t ModelManifest::Model::totalBytes() const noexcept {
  // A stated size wins even when it differs from the sum of the files.
  if (sizeBytes) return *sizeBytes;
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  std::int64_t total = 0;
  // A sum can only overflow when both operands have the same sign, so the sign of the file size
  // tells which end was passed. With a total of 5 and a file at the int64 maximum, the sum does
  // not fit and the maximum is returned.
  for (const File& file : files) {
    // Negative sizes never pass validation; an unchecked manifest must still not overflow here.
    if (__builtin_add_overflow(total, file.size, &total))
      return file.size > 0 ? most : std::numeric_limits<std::int64_t>::min();
  }
  return total;
}

// Both branches name existing strings, so the reference points into this model without a copy; it
// stays good only while the model lives and its version is unchanged. An id that is present but
// empty is still chosen, and validate() then refuses it.
const std::string& ModelManifest::Model::versionKey() const noexcept {
  return version.id ? *version.id : version.version;
}

// A schema error concerns the whole manifest, so slug and path stay empty and the number is the
// only payload.
ModelManifest::ValidationError ModelManifest::ValidationError::schema(std::int64_t schemaVersion) {
  ValidationError error(Kind::schemaVersion, {});
  error.schemaVersion_ = schemaVersion;
  return error;
}

ModelManifest::ValidationError::ValidationError(Kind kind, std::string slug, std::string path)
    : kind_(kind), slug_(std::move(slug)), path_(std::move(path)) {}

// The text is a string literal, so the pointer outlives the error object.
const char* ModelManifest::ValidationError::what() const noexcept { return kindName(kind_); }

ModelManifest ModelManifest::decode(std::string_view bytes) {
  const Json json = parseJson(bytes);
  const RecordReader reader(json, "ModelManifest");
  ModelManifest manifest;
  // The number is only read here, not judged. Since all models are decoded before validate() sees
  // it, a document of another schema with differently shaped models fails with a decoding error
  // instead of a schemaVersion one.
  manifest.schemaVersion = reader.integer("schemaVersion");
  for (const Json& model : reader.array("models")) manifest.models.push_back(decodeModel(model));
  return manifest;
}

std::optional<ModelManifest> ModelManifest::readFile(const std::filesystem::path& file) noexcept {
  // An exception leaving a noexcept function would end the process, so reading, decoding and
  // validating all happen inside this block.
  try {
    const std::optional<std::string> bytes = readFileUpTo(file, maximumBytes);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
  } catch (...) {
    // The cached manifest is only a copy: an unreadable one counts as none and is fetched again.
    return std::nullopt;
  }
}

ModelManifest ModelManifest::parse(std::string_view bytes) {
  ModelManifest manifest = decode(bytes);
  manifest.validate();
  return manifest;
}

void ModelManifest::validate() const {
  using Kind = ValidationError::Kind;
  if (schemaVersion != 1) throw ValidationError::schema(schemaVersion);
  std::set<std::string, std::less<>> slugs;
  for (const Model& model : models) {
    // The slug's form is checked before its uniqueness, so a malformed slug that appears twice is
    // reported as invalidSlug.
    if (!ModelStore::isValidSlug(model.slug)) throw ValidationError(Kind::invalidSlug, model.slug);
    if (!slugs.insert(model.slug).second) throw ValidationError(Kind::duplicateSlug, model.slug);
    // The key checked is the one versionKey() picks: when an id is given, the version text is not
    // looked at here.
    if (!isValidVersionKey(model.versionKey())) throw ValidationError(Kind::invalidVersion, model.slug);
    // Case-blind: the files may land on a file system that folds case, where two would be one.
    std::set<std::string, std::less<>> paths;
    // The path set starts empty for each model, so two models may both list "config.json", while
    // "Config.json" and "config.json" within one model collide.
    for (const File& file : model.files) {
      if (!ModelStore::isValidManifestPath(file.path))
        throw ValidationError(Kind::invalidPath, model.slug, file.path);
      if (!paths.insert(lowercased(file.path)).second)
        throw ValidationError(Kind::duplicatePath, model.slug, file.path);
      // A size of 0 is allowed, as an empty file is legitimate; the three checks share one kind,
      // so the error names the file but not which check failed.
      if (file.size < 0 || !isLowerHexDigest(file.sha256) || !hasWebScheme(file.url))
        throw ValidationError(Kind::invalidFile, model.slug, file.path);
    }
  }
}

std::string ModelManifest::encode() const {
  // The trailing underscore only keeps this local apart from the member it is built from. Nothing
  // is validated on the way out.
  Json models_ = Json::array();
  for (const Model& model : models) {
    Json version = {{"version", model.version.version},
                    {"quantization", model.version.quantization},
                    {"format", model.version.format}};
    setOptional(version, "contextLength", model.version.contextLength);
    setOptional(version, "dimensions", model.version.dimensions);
    setOptional(version, "requiresMemoryMb", model.version.requiresMemoryMb);
    setOptional(version, "id", model.version.id);
    setOptional(version, "publishedAt", model.version.publishedAt);
    // Starting from an explicit array writes a model without files as [], not null; decodeModel()
    // requires the key "files" to hold an array.
    Json files = Json::array();
    for (const File& file : model.files) {
      files.push_back({{"path", file.path}, {"size", file.size}, {"sha256", file.sha256}, {"url", file.url}});
    }
    Json entry = {{"slug", model.slug},
                  {"name", model.name},
                  {"category", model.category},
                  {"family", model.family},
                  {"license", model.license},
                  {"install", model.install},
                  {"role", model.role},
                  {"recommended", model.recommended},
                  {"deprecated", model.deprecated}};
    entry["version"] = std::move(version);
    entry["files"] = std::move(files);
    setOptional(entry, "id", model.modelId);
    setOptional(entry, "description", model.description);
    setOptional(entry, "tags", model.tags);
    setOptional(entry, "sourceUrl", model.sourceUrl);
    setOptional(entry, "variantGroup", model.variantGroup);
    setOptional(entry, "sizeBytes", model.sizeBytes);
    setOptional(entry, "minVersion", model.minVersion);
    models_.push_back(std::move(entry));
  }
  Json json = Json::object();
  json["schemaVersion"] = schemaVersion;
  json["models"] = std::move(models_);
  return dumpJson(json);
}

// The manifest client stores both the manifest body and its entity tag through this call, so the
// two files get the same permissions and the same atomic replacement.
void privateModelWrite(std::string_view data, const std::filesystem::path& file) {
  privateWrite(data, file, ExistingFolder::keepMode);
}

}  // namespace beaconry
