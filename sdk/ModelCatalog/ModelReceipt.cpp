// ModelReceipt: its file form, the atomic write and the bounded read.
#include "ModelCatalog/ModelReceipt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Support/Descriptor.h"
#include "Support/Encoding.h"
#include "Support/Errors.h"
#include "Support/Iso8601.h"
#include "Support/JsonRecord.h"
#include "Support/PrivateFile.h"
#include "Support/Uuid.h"

namespace beaconry {
namespace {

// The error number is a parameter rather than read from errno here, because read() also raises
// EFBIG, which no failed system call has set.
[[noreturn]] void raiseErrno(int error, const std::string& step, const std::filesystem::path& path) {
  throw std::system_error(error, std::generic_category(), step + " " + path.string());
}

// An absent value is written as an explicit null, so a receipt always shows the same keys, unlike
// the manifest's encoder, which leaves absent ones out.
nlohmann::json optionalText(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

ModelReceipt::File fileFromJson(const Json& json) {
  const RecordReader reader(json, "ModelReceipt.File");
  return ModelReceipt::File{reader.string("path"), reader.integer("size"), reader.string("sha256")};
}

}  // namespace

// The schema number is not a parameter: a new receipt keeps the field's default. The date becomes
// text here, and decode() later takes that text as it finds it, without parsing it.
ModelReceipt ModelReceipt::make(std::string slug, std::optional<std::string> version,
                                std::optional<std::string> versionId, Source source,
                                std::optional<std::string> legacyName, Date installedAt,
                                std::string installedBy, std::vector<File> files) {
  ModelReceipt receipt;
  receipt.slug = std::move(slug);
  receipt.version = std::move(version);
  receipt.versionId = std::move(versionId);
  receipt.source = source;
  receipt.legacyName = std::move(legacyName);
  receipt.installedAt = formatIso8601Seconds(installedAt);
  receipt.installedBy = std::move(installedBy);
  receipt.files = std::move(files);
  return receipt;
}

std::string ModelReceipt::encode() const {
  // Plain nlohmann::json keeps object keys in a std::map, which is the byte-wise sorted order the file
  // format asks for; it never escapes "/".
  nlohmann::json filesJson = nlohmann::json::array();
  for (const auto& file : files) {
    filesJson.push_back({{"path", file.path}, {"size", file.size}, {"sha256", file.sha256}});
  }
  const nlohmann::json json{{"schema", schema},
                            {"slug", slug},
                            {"version", optionalText(version)},
                            {"versionId", optionalText(versionId)},
                            {"source", rawValue(source)},
                            {"legacyName", optionalText(legacyName)},
                            {"installedAt", installedAt},
                            {"installedBy", installedBy},
                            {"files", std::move(filesJson)}};
  try {
    // Indents by two spaces and leaves non-ASCII text as UTF-8. The strict handler throws on
    // invalid UTF-8 instead of replacing or dropping bytes, and the catch turns that into the
    // SDK's own encoding error.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    raise(EncodingError::invalidValue, e.what());
  }
}

ModelReceipt ModelReceipt::decode(std::string_view bytes) {
  const Json json = parseJson(bytes);
  const RecordReader reader(json, "ModelReceipt");
  ModelReceipt out;
  out.schema = reader.integer("schema");
  // Checked before the other fields are read, so a receipt of another schema is reported as such
  // and not as a missing key.
  if (out.schema != 1) reader.fail(DecodingError::dataCorrupted, "schema", "Unknown receipt schema");
  out.slug = reader.string("slug");
  out.version = reader.optionalString("version");
  out.versionId = reader.optionalString("versionId");
  out.source = rawValueFromJson<Source>(reader.value("source"));
  out.legacyName = reader.optionalString("legacyName");
  out.installedAt = reader.string("installedAt");
  out.installedBy = reader.string("installedBy");
  // A receipt without "files" decodes to an empty list, although encode() always writes the array.
  if (const Json* files = reader.optionalArray("files")) {
    for (const auto& file : *files) out.files.push_back(fileFromJson(file));
  }
  return out;
}

// The receipt is encoded in full before the file is replaced, so an encoding error leaves an
// existing receipt untouched.
void ModelReceipt::write(const std::filesystem::path& folder) const {
  // Other processes of the store must read receipts.
  replaceFile(asBytes(encode()), folder / fileName, 0644);
}

ModelReceipt ModelReceipt::read(const std::filesystem::path& folder) {
  const auto file = folder / fileName;
  struct stat info {};
  // A missing receipt surfaces here as a system_error with ENOENT, so callers can tell it from one
  // that is present but malformed.
  if (::stat(file.c_str(), &info) != 0) raiseErrno(errno, "stat", file);
  const auto tooLarge = [&] { raiseErrno(EFBIG, "read", file); };
  // Only a regular file's st_size is a dependable content length, so anything else is left to the
  // bounded read. A file of exactly maximumBytes passes.
  if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > maximumBytes) tooLarge();
  // The size may have changed since; the read itself never takes more than one byte past the limit.
  const auto content = readFileUpTo(file, maximumBytes);
  // The lambda always throws, so content is known to hold a value when it is dereferenced below.
  if (!content) tooLarge();
  return decode(*content);
}

}  // namespace beaconry
