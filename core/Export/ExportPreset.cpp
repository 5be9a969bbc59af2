// ExportPreset: the built-in presets, the scale rule, the strict file format and loading with its
// fallbacks.
#include "Export/ExportPreset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "Base/FileError.h"
#include "Base/JsonInteger.h"
#include "Base/WriteAtomically.h"
#include "Base/ZoetraPaths.h"
#include "Export/ExportPresetStore.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

using Json = nlohmann::json;  // objects keep their keys sorted, which is the file's key order

// The index counts from 0, and an empty key leaves out the quoted part, for faults of the whole
// entry. refuse(2, "name", "is missing") reads: presets: preset 2 "name" is missing. Because this
// never returns, callers may use the checked value straight after the check.
[[noreturn]] void refuse(size_t index, const char* key, const char* problem) {
  std::string what = "presets: preset " + std::to_string(index);
  if (*key) what += std::string(" \"") + key + "\"";
  throw std::system_error(FileError::corruptData, what + " " + problem);
}

// A missing key and an explicit null both give nullptr. The pointer leads into the parsed
// document, so it must not outlive it.
const Json* optionalField(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Unlike optionalField, this hands back an explicit null, which the caller's type check then
// refuses.
const Json& field(const Json& object, size_t index, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) refuse(index, key, "is missing");
  return *it;
}

QString text(const Json& value, size_t index, const char* key) {
  // Checked first because get_ref on another type throws the JSON library's own exception, which
  // is not a std::system_error and would slip past the handler in load().
  if (!value.is_string()) refuse(index, key, "is not a string");
  return QString::fromStdString(value.get_ref<const std::string&>());
}

template <typename Int>
std::optional<Int> optionalInteger(const Json& object, size_t index, const char* key) {
  const Json* value = optionalField(object, key);
  if (!value) return std::nullopt;
  // Int decides the accepted range, so it must match the type of the preset field it fills.
  Int out{};
  if (const JsonIntegerProblem problem = readJsonInteger(*value, out); problem != JsonIntegerProblem::none)
    refuse(index, key, describe(problem));
  return out;
}

// The first fault throws, so a half-filled preset never reaches the caller. The index serves only
// the error text.
ExportPreset decodePreset(const Json& object, size_t index) {
  if (!object.is_object()) refuse(index, "", "is not an object");
  ExportPreset preset;
  preset.id = text(field(object, index, "id"), index, "id");
  preset.name = text(field(object, index, "name"), index, "name");
  const std::optional<ExportFormat> format =
      exportFormatFromRaw(text(field(object, index, "format"), index, "format"));
  if (!format) refuse(index, "format", "names no export format");
  preset.format = *format;
  preset.maxBytes = optionalInteger<uint64_t>(object, index, "maxBytes");
  preset.maxWidth = optionalInteger<int64_t>(object, index, "maxWidth");
  preset.maxHeight = optionalInteger<int64_t>(object, index, "maxHeight");
  preset.maxFPS = optionalInteger<int64_t>(object, index, "maxFPS");
  preset.notes = text(field(object, index, "notes"), index, "notes");
  const Json& verified = field(object, index, "verified");
  if (!verified.is_boolean()) refuse(index, "verified", "is not a Boolean");
  preset.verified = verified.get<bool>();
  if (const Json* lastChecked = optionalField(object, "lastChecked"))
    preset.lastChecked = text(*lastChecked, index, "lastChecked");
  return preset;
}

Json encodePreset(const ExportPreset& preset) {
  Json object{{"id", preset.id.toStdString()},
              {"name", preset.name.toStdString()},
              {"format", rawValue(preset.format).toStdString()},
              {"notes", preset.notes.toStdString()},
              {"verified", preset.verified}};
  // Optional fields are written only when set; decodePreset reads an absent key as none, so a
  // preset survives the round trip.
  if (preset.maxBytes) object["maxBytes"] = *preset.maxBytes;
  if (preset.maxWidth) object["maxWidth"] = *preset.maxWidth;
  if (preset.maxHeight) object["maxHeight"] = *preset.maxHeight;
  if (preset.maxFPS) object["maxFPS"] = *preset.maxFPS;
  if (preset.lastChecked) object["lastChecked"] = preset.lastChecked->toStdString();
  return object;
}

// The usage sink is a main-thread client here: loads run on pool threads, so their notes are
// queued to the application's loop (noted at once when there is none, as in a tool).
void noteFailureLater(const QString& operation, std::exception_ptr error) {
  // The exception_ptr keeps the exception alive after the caller's catch block has ended, and
  // rethrowing is the way to reach it as a std::exception. Both callers pass exceptions of that
  // base, the only kind caught here.
  auto note = [operation, error] {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      ZoetraEventSink::shared().noteFailure(operation, e);
    }
  };
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(note), Qt::QueuedConnection);
  else
    note();
}

// load() treats the three differently: ok is decoded, missing is replaced by the defaults, and
// failed leaves the file as it is.
enum class Read { ok, missing, failed };

// The whole file, telling "no such file" apart from every other failure.
Read readFile(const QString& path, QByteArray& bytes) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  // errno is read at once, before another call can change it.
  if (fd < 0) return errno == ENOENT ? Read::missing : Read::failed;
  Read result = Read::ok;
  char buffer[65536];
  // One read may return fewer bytes than asked for, so only a result of 0 marks the end. A file of
  // 150,000 bytes takes at least three reads with data and one more that returns 0.
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal came before any byte was read, so trying again loses nothing.
      if (errno == EINTR) continue;
      result = Read::failed;
      // Breaks rather than returns so that the descriptor is still closed. The bytes read so far
      // stay in the buffer, so callers must look at the result first.
      break;
    }
    bytes.append(buffer, n);
  }
  ::close(fd);
  return result;
}

}  // namespace

// One factor serves both sides, which keeps the aspect ratio; the tighter limit wins. With limits
// of 1280 and 1080, a 1920 × 2160 canvas gives 0.667 for the width and 0.5 for the height, so 0.5.
// There is no lower bound here: ExportOptions::size applies its own.
double ExportPreset::scale(QSize canvas) const {
  double r = 1;
  if (maxWidth) {
    const double fit = double(*maxWidth) / std::max(canvas.width(), 1);
    // Capped at 1 so that a canvas narrower than the limit is not enlarged.
    r = fit < 1 ? fit : 1;
  }
  if (maxHeight) r = std::min(r, double(*maxHeight) / std::max(canvas.height(), 1));
  return r;
}

// Must stay in step with operator==: a field that equality ignored but this hashed would give
// equal presets different hashes.
size_t qHash(const ExportPreset& preset, size_t seed) {
  const auto optional = [](const auto& value) {
    // The extra true sets a limit of 0 apart from no limit. The leading :: is needed because the
    // qHash of this namespace hides Qt's global overloads.
    return value ? qHashMulti(0, true, *value) : ::qHash(false);
  };
  return qHashMulti(seed, preset.id, preset.name, int(preset.format), optional(preset.maxBytes),
                    optional(preset.maxWidth), optional(preset.maxHeight), optional(preset.maxFPS),
                    preset.notes, preset.verified, optional(preset.lastChecked));
}

const std::vector<ExportPreset>& ExportPreset::defaults() {
  // Built on the first call, which the language makes safe from several threads at once, as load()
  // may run on a pool thread. The values are positional and must follow the order of the struct's
  // fields: after the format come maxBytes, maxWidth, maxHeight and maxFPS. The byte limits are
  // whole multiples of 1024 × 1024; 5'242'880 is 5 of them.
  static const std::vector<ExportPreset> list{
      {QStringLiteral("slack"), QStringLiteral("Slack"), ExportFormat::gif, 5'242'880, 800, std::nullopt, 15,
       QStringLiteral("Keeps GIFs small enough to animate inline."), false, std::nullopt},
      {QStringLiteral("discord"), QStringLiteral("Discord"), ExportFormat::gif, 10'485'760, 800, std::nullopt,
       20, QStringLiteral("Under the free upload limit."), false, std::nullopt},
      {QStringLiteral("imessage"), QStringLiteral("iMessage"), ExportFormat::gif, 3'145'728, 480,
       std::nullopt, 15, QStringLiteral("Small, phone-sized."), false, std::nullopt},
      {QStringLiteral("github"), QStringLiteral("GitHub README"), ExportFormat::gif, 10'485'760, 960,
       std::nullopt, 15, QStringLiteral("Under GitHub's image size limit."), false, std::nullopt},
      {QStringLiteral("x"), QStringLiteral("X"), ExportFormat::gif, 15'728'640, 1280, 1080, 30,
       QStringLiteral("Within X's GIF limits."), false, std::nullopt},
      {QStringLiteral("video"), QStringLiteral("Video (MP4)"), ExportFormat::mp4, std::nullopt, 1920, 1080,
       std::nullopt, QStringLiteral("For places that take video instead of GIFs."), true, std::nullopt},
  };
  return list;
}

namespace ExportPresets {

QString file() {
  return QDir(ZoetraPaths::ensure(ZoetraPaths::layout().data)).filePath(QString::fromLatin1(fileName));
}

std::vector<ExportPreset> decode(const QByteArray& json) {
  // The last argument turns off parse exceptions. Bad syntax then yields a discarded value,
  // reported below as the std::system_error that load() catches.
  const Json document = Json::parse(json.begin(), json.end(), nullptr, false);
  if (document.is_discarded())
    throw std::system_error(FileError::corruptData, "presets: the file is not valid JSON");
  if (!document.is_array())
    throw std::system_error(FileError::corruptData, "presets: the file is not an array");
  std::vector<ExportPreset> presets;
  presets.reserve(document.size());
  // An empty array passes without error and gives an empty list; load() decides what that means.
  for (size_t i = 0; i < document.size(); ++i) presets.push_back(decodePreset(document[i], i));
  return presets;
}

QByteArray encode(const std::vector<ExportPreset>& presets) {
  Json document = Json::array();
  for (const ExportPreset& preset : presets) document.push_back(encodePreset(preset));
  return QByteArray::fromStdString(document.dump(2));
}

std::vector<ExportPreset> load() {
  const QString path = file();
  QByteArray bytes;
  switch (readFile(path, bytes)) {
    case Read::failed:
      // Possibly a passing fault: writing the defaults now would throw the user's presets away.
      return ExportPreset::defaults();
    // Leaves the switch to write the defaults below, with nothing to set aside first.
    case Read::missing:
      break;
    case Read::ok:
      try {
        std::vector<ExportPreset> presets = decode(bytes);
        // An empty list also goes on to the defaults, but without a backup, as it holds no presets
        // to keep.
        if (!presets.empty()) return presets;
      } catch (const std::system_error&) {
        // Usually a typo in a hand edit: keep the file beside the defaults for the user to mend.
        const QString backup = QDir(QFileInfo(path).path()).filePath(QString::fromLatin1(backupFileName));
        // The rename stays within one folder and replaces an earlier backup. If it fails, the
        // function returns before the save below, which would otherwise overwrite the user's only
        // copy.
        if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(backup).constData()) != 0) {
          noteFailureLater(QStringLiteral("presets.save"),
                           std::make_exception_ptr(std::system_error(errno, std::generic_category(),
                                                                     "presets: cannot set the file aside")));
          return ExportPreset::defaults();
        }
      }
      break;
  }
  // A failed save does not change the result. The file is then still absent or empty, so the next
  // load comes back here and tries again.
  try {
    save(ExportPreset::defaults());
  } catch (const std::exception&) {
    noteFailureLater(QStringLiteral("presets.save"), std::current_exception());
  }
  return ExportPreset::defaults();
}

// The text is encoded in full before the write starts, so an encoding error leaves the old file as
// it was.
void save(const std::vector<ExportPreset>& presets) { writeAtomically(file(), encode(presets)); }

void restoreDefaults() { save(ExportPreset::defaults()); }

// Only builds the question; nothing is written until the action runs. The callback moves into the
// action, so it must own or outlive whatever it refers to.
RestoreConfirmation restoreConfirmation(Failure failed) {
  return {QStringLiteral("Restore the default presets?"),
          QStringLiteral(
              "Your presets in Presets.json are replaced by Zoetra's defaults. Any presets you added or "
              "edited are lost; this can't be undone."),
          QStringLiteral("Restore Defaults"), [failed = std::move(failed)] {
            // Noted before the attempt, so the command is on record even when the write fails.
            ZoetraEventSink::command(QStringLiteral("presets.restore"), QStringLiteral("button"));
            try {
              restoreDefaults();
            } catch (const std::exception& error) {
              ZoetraEventSink::shared().noteFailure(QStringLiteral("presets.restore"), error);
              // The callback may be empty, and calling an empty std::function throws. The error is
              // a reference that ends with this handler, so the callback must copy what it wants
              // to keep.
              if (failed) failed(error);
              // Returning here keeps the store from showing defaults that the file does not hold.
              return;
            }
            ExportPresetStore::shared().setPresets(ExportPreset::defaults());
          }};
}

}  // namespace ExportPresets

}  // namespace zoetra
