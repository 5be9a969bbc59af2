// ExportReceipt: strict JSON encoding and decoding with nlohmann-json.
#include "Export/ExportReceipt.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "Base/FileError.h"
#include "Base/JsonInteger.h"
#include "Base/WriteAtomically.h"

namespace zoetra {

namespace {

using Json = nlohmann::json;  // objects keep their keys sorted, which is the file's key order

// Faults of the whole document pass "receipt" as the key, so every message has the same shape.
[[noreturn]] void refuse(const char* key, const char* problem) {
  throw std::system_error(FileError::corruptData, std::string("export receipt: \"") + key + "\" " + problem);
}

const Json& field(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) refuse(key, "is missing");
  return *it;
}

// Takes the value itself rather than an object and key, so it serves both plain fields and array
// elements. Int sets the accepted range.
template <typename Int>
Int integral(const Json& value, const char* key) {
  Int out{};
  if (const JsonIntegerProblem problem = readJsonInteger(value, out); problem != JsonIntegerProblem::none)
    refuse(key, describe(problem));
  return out;
}

int64_t integer(const Json& object, const char* key) { return integral<int64_t>(field(object, key), key); }

double number(const Json& object, const char* key) {
  const Json& value = field(object, key);
  // Integers pass too: a duration written as 12 reads as 12.0.
  if (!value.is_number()) refuse(key, "is not a number");
  return value.get<double>();
}

QString text(const Json& object, const char* key) {
  const Json& value = field(object, key);
  if (!value.is_string()) refuse(key, "is not a string");
  return QString::fromStdString(value.get<std::string>());
}

// The JSON library writes NaN and infinity as null without complaint, and number() would then
// refuse the file on reading. Throwing here stops such a receipt before it is written.
double finite(double value, const char* key) {
  if (!std::isfinite(value))
    throw std::invalid_argument(std::string("export receipt: \"") + key + "\" is not finite");
  return value;
}

}  // namespace

QByteArray ExportReceipt::encoded() const {
  Json object{
      {"output", output.toStdString()},
      {"width", width},
      {"height", height},
      {"frames", frames},
      {"unique_frames", uniqueFrames},
      {"bytes", bytes},
      {"palette_size", paletteSize},
      {"colors", colors},
      {"dither", dither.toStdString()},
      {"loop_count", loopCount},
      {"delays_cs", delaysCs},
      {"spilled", spilled},
      {"ms_render", finite(msRender, "ms_render")},
      {"ms_analyze", finite(msAnalyze, "ms_analyze")},
      {"ms_palette", finite(msPalette, "ms_palette")},
      {"ms_encode", finite(msEncode, "ms_encode")},
      {"ms_write", finite(msWrite, "ms_write")},
      {"engine_version", engineVersion.toStdString()},
      {"written_frames", writtenFrames},
  };
  return QByteArray::fromStdString(object.dump(2));
}

// encoded() finishes before the write begins, so a duration it refuses leaves the existing file
// alone.
void ExportReceipt::write(const QString& path) const { writeAtomically(path, encoded()); }

ExportReceipt ExportReceipt::decode(const QByteArray& json) {
  // With exceptions turned off, bad syntax comes back as a discarded value and is refused like any
  // other fault.
  const Json object = Json::parse(json.begin(), json.end(), nullptr, false);
  if (object.is_discarded()) refuse("receipt", "is not valid JSON");
  // Checked before the fields so that an array, say, is reported as the wrong kind of document and
  // not as a missing key.
  if (!object.is_object()) refuse("receipt", "is not a JSON object");

  // Filled field by field; the first fault throws, so the caller gets a complete receipt or none.
  ExportReceipt receipt;
  receipt.output = text(object, "output");
  receipt.width = integer(object, "width");
  receipt.height = integer(object, "height");
  receipt.frames = integer(object, "frames");
  receipt.uniqueFrames = integer(object, "unique_frames");
  // Read as unsigned to match its field, unlike the other integers here.
  receipt.bytes = integral<uint64_t>(field(object, "bytes"), "bytes");
  receipt.paletteSize = integer(object, "palette_size");
  receipt.colors = integer(object, "colors");
  receipt.dither = text(object, "dither");
  receipt.loopCount = integer(object, "loop_count");
  const Json& delays = field(object, "delays_cs");
  if (!delays.is_array()) refuse("delays_cs", "is not an array");
  // Order is kept and an empty array is accepted. An error names the array but not the position of
  // the bad element. The length is not compared with the frame count.
  for (const Json& delay : delays) receipt.delaysCs.push_back(integral<int64_t>(delay, "delays_cs"));
  const Json& spilled = field(object, "spilled");
  // Checked before get, which would throw the library's own exception type instead of the promised
  // std::system_error.
  if (!spilled.is_boolean()) refuse("spilled", "is not a Boolean");
  receipt.spilled = spilled.get<bool>();
  receipt.msRender = number(object, "ms_render");
  receipt.msAnalyze = number(object, "ms_analyze");
  receipt.msPalette = number(object, "ms_palette");
  receipt.msEncode = number(object, "ms_encode");
  receipt.msWrite = number(object, "ms_write");
  receipt.engineVersion = text(object, "engine_version");
  receipt.writtenFrames = integer(object, "written_frames");
  return receipt;
}

}  // namespace zoetra
