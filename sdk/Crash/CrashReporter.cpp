// Crash capture: the folder lock, the record header, collecting at the next start, kept reports.
#include "Crash/CrashReporter.h"

#include <crash.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <mutex>

#include "Support/JsonRecord.h"
#include "Support/PrivateFile.h"
#include "Support/Text.h"

namespace beaconry::CrashReporter {

namespace {

// Captures a crash in one run and turns it into a report in the next. start locks the folder,
// collects what the previous run left, then writes the image list and arms both captures under the
// same file names, so that order matters. A fatal signal leaves a text record that signalReport
// parses; an uncaught exception goes through recordException into a JSON file that exceptionReport
// reads. keep and takeKept hold finished reports in a separate file, bounded by count and age.
constexpr std::size_t fileReadLimit = 1'048'576;
// A process with many libraries loaded writes a long image list; far more than any real one.
constexpr std::size_t imagesReadLimit = 16 * 1'048'576;
// Seven days in seconds: 7 * 86,400 = 604,800.
constexpr std::chrono::seconds keptAge{604'800};

// What the terminate handler shares with start and rearm. Never destroyed: the handler may run while
// static objects are being torn down.
struct ExceptionState {
  // Guards both fields below: recordException may run on any thread while rearm changes the
  // session.
  std::mutex lock;
  // Empty until start has armed a folder; recordException writes nothing while it is empty.
  std::optional<std::filesystem::path> file;
  // Session, version and build under the key names exceptionReport looks up.
  std::map<std::string, std::string> header;
};

ExceptionState& exceptionState() {
  static auto* state = new ExceptionState;
  return *state;
}

// Folders this process holds the lock of, with the lock's descriptor (kept open for the process's life).
struct FolderLocks {
  std::mutex lock;
  std::map<std::filesystem::path, int> held;
};

FolderLocks& folderLocks() {
  static auto* locks = new FolderLocks;
  return *locks;
}

// The path is normalised as text, as in lockFolder, so "a/./b" and "a/b" are the same key. The
// disk is not consulted.
bool holdsFolder(const std::filesystem::path& directory) {
  auto& locks = folderLocks();
  const std::lock_guard guard(locks.lock);
  return locks.held.contains(directory.lexically_normal());
}

bool lockFolder(const std::filesystem::path& directory) {
  auto& locks = folderLocks();
  const std::lock_guard guard(locks.lock);
  const auto key = directory.lexically_normal();
  // A lock already held must be answered from the map: flock treats a second open of the file as a
  // different holder, so this process would be refused by its own lock.
  if (locks.held.contains(key)) return true;
  try {
    makePrivateFolder(directory);
  } catch (const std::system_error&) {
    // The open below tells whether the folder is usable.
  }
  // Close-on-exec keeps a program started by this process from inheriting the descriptor and
  // holding the lock after this process has ended.
  const int fd = ::open((directory / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The non-blocking form fails at once when another process holds the lock, so start never waits
  // here.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // The descriptor is stored and left open, because closing it would release the lock.
  locks.held.emplace(key, fd);
  return true;
}

Date modified(const std::filesystem::path& file) {
  struct stat info {};
  // Without a readable time the report is dated now, which also lets it pass the age check in
  // keep.
  if (::stat(file.c_str(), &info) != 0) return Clock::system().now();
  return Date{std::chrono::seconds{info.st_mtim.tv_sec} + std::chrono::nanoseconds{info.st_mtim.tv_nsec}};
}

std::optional<std::string> readQuietly(const std::filesystem::path& file, std::size_t limit) {
  try {
    return readFileUpTo(file, limit);
  } catch (const std::system_error&) {
    // An unreadable file is no report: there is nothing in it to send.
    return std::nullopt;
  }
}

// Whole text cut to `limit` bytes without splitting a UTF-8 sequence; line breaks and NULs would
// break the record's line structure or end the C string early.
std::string headerField(std::string_view text) {
  // Up to four bytes beyond the limit are copied, enough to look at the byte just after the cut
  // without copying a long text whole.
  std::string field(text.substr(0, std::min(text.size(), headerFieldLimit + 4)));
  if (field.size() > headerFieldLimit) {
    // Steps back while the first byte to be dropped is a UTF-8 continuation byte. If a three-byte
    // character starts at byte 399, byte 400 is a continuation, so the cut moves to 399 and the
    // whole character goes.
    std::size_t cut = headerFieldLimit;
    while (cut > 0 && (static_cast<unsigned char>(field[cut]) & 0xC0) == 0x80) --cut;
    field.resize(cut);
  }
  for (char& c : field) {
    // Each replacement is one byte for one byte, so the length settled above still holds.
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return field;
}

// Drops the two-character prefix and requires all the rest to be hexadecimal and to fit 64 bits:
// "0x1f" gives 31, while "0x" and "0x1g" give nothing.
std::optional<std::uint64_t> hexNumber(std::string_view text) {
  if (text.size() <= 2) return std::nullopt;
  text.remove_prefix(2);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// std::from_chars does not accept a plus sign, so one is removed first. The whole text has to be
// used up: "+11" gives 11, "11x" and "++11" give nothing.
std::optional<std::int64_t> signedDecimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('+')) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A JSON array of records; empty when the file is missing, too large or any entry does not decode.
template <class Record>
std::vector<Record> readList(const std::filesystem::path& file, std::size_t limit) {
  const auto text = readQuietly(file, limit);
  if (!text) return {};
  try {
    const Json json = parseJson(*text);
    if (!json.is_array()) return {};
    std::vector<Record> records;
    for (const auto& entry : json) records.push_back(Record::fromJson(entry));
    return records;
  } catch (const std::system_error&) {
    // A damaged record file holds no records to send.
    return {};
  }
}

std::vector<BinaryImage> readImages(const std::filesystem::path& directory) {
  return readList<BinaryImage>(directory / imagesFileName, imagesReadLimit);
}

std::vector<CrashReport> readKept(const std::filesystem::path& directory) {
  return readList<CrashReport>(directory / keptFileName, fileReadLimit);
}

// The limit is inclusive, so a report exactly seven days old stays. One dated after `now` has a
// negative age and stays too.
bool youngEnough(const CrashReport& report, Date now) { return now - report.occurredAt <= keptAge; }

// The fallback covers a missing key and a value that is not text; an empty string that is present
// is returned as it is.
std::string textOr(const BeaconryValue::Object& file, const char* key, std::string fallback) {
  const auto found = file.find(key);
  if (found != file.end()) {
    if (const auto* text = found->second.get<std::string>()) return *text;
  }
  return fallback;
}

}  // namespace

std::string hexText(std::uint64_t value) {
  // The largest 64-bit value takes 16 hexadecimal digits, so the conversion cannot run out of
  // room. There is no padding: 255 becomes "0xff".
  char digits[17];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, 16);
  return "0x" + std::string(digits, end);
}

const std::map<int, std::string>& signalNames() {
  static const std::map<int, std::string> names{{SIGILL, "SIGILL"},   {SIGTRAP, "SIGTRAP"},
                                                {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},
                                                {SIGFPE, "SIGFPE"},   {SIGSEGV, "SIGSEGV"}};
  return names;
}

std::string headerText(const Uuid& sessionId, const AppContext& context) {
  // Each line after the first is a key, one space and a value, the form signalReport splits. The
  // first line has no space, so the parser passes over it.
  return "beaconry-crash-v1\nsession " + sessionId.lowercaseText() + "\nversion " +
         headerField(context.appVersion) + "\nbuild " + headerField(context.appBuild) + "\n";
}

std::optional<CrashReport> signalReport(std::string_view record, std::span<const BinaryImage> images,
                                        Date at) {
  std::map<std::string, std::string, std::less<>> values;
  std::vector<std::uintptr_t> addresses;
  while (!record.empty()) {
    // A last line without a line feed makes find return npos, which the minimum turns into the end
    // of the text. For "signal 11" alone, end is 9 and the removal below is clamped to 9, so the
    // loop finishes.
    const auto end = std::min(record.find('\n'), record.size());
    std::string_view line = record.substr(0, end);
    record.remove_prefix(std::min(end + 1, record.size()));
    const auto keyStart = line.find_first_not_of(' ');
    if (keyStart == std::string_view::npos) continue;
    line.remove_prefix(keyStart);
    const auto space = line.find(' ');
    // A key with no value after its space is ignored, just like a line with no space at all.
    if (space == std::string_view::npos || space + 1 >= line.size()) continue;
    const auto key = line.substr(0, space);
    const auto value = line.substr(space + 1);
    if (key == "frame") {
      // A frame line whose address does not parse falls through to the map, where nothing looks up
      // "frame", so one bad line costs only that frame.
      if (const auto address = hexNumber(value)) {
        addresses.push_back(static_cast<std::uintptr_t>(*address));
        continue;
      }
    }
    // When a key appears twice, the later line replaces the earlier one.
    values.insert_or_assign(std::string(key), std::string(value));
  }

  const auto signalText = values.find("signal");
  // The signal number is the one thing a record cannot do without; other missing fields are left
  // empty or filled with "unknown".
  if (signalText == values.end()) return std::nullopt;
  const auto signal = signedDecimal(signalText->second);
  if (!signal) return std::nullopt;

  // The handler's own frames lead the stack when the SDK is a library of its own; an SDK linked into
  // the application's executable is in-app, and then nothing is skipped.
  std::size_t first = 0;
  for (; first < addresses.size(); ++first) {
    const auto image = std::find_if(images.begin(), images.end(), [&](const BinaryImage& candidate) {
      return candidate.contains(addresses[first]);
    });
    // Only the unbroken run at the front is skipped. It ends at the first address that is in no
    // known image, in an in-app image or in an image of another name, and a matching frame deeper
    // in the stack is kept.
    if (image == images.end() || image->inApp || image->name.find("Beaconry") == std::string::npos) break;
  }
  const std::span<const std::uintptr_t> kept(addresses.begin() + std::ptrdiff_t(first), addresses.end());

  const auto name = signalNames().find(static_cast<int>(*signal));
  // The number is read as 64 bits but looked up as an int, so it is compared again in full.
  // 4294967307 narrows to 11 and would otherwise take that signal's name; here it becomes "Signal
  // 4294967307".
  const std::string type = name != signalNames().end() && name->first == *signal
                               ? name->second
                               : "Signal " + std::to_string(*signal);
  std::optional<std::string> value;
  if (const auto fault = values.find("fault"); fault != values.end())
    value = "Fault address " + fault->second;

  CrashReport report;
  report.exceptions.push_back(
      crashException(type, "signal", false, value, ExceptionBuilder::frames(kept, images, false)));
  if (const auto session = values.find("session"); session != values.end())
    report.sessionId = Uuid::parse(session->second);
  const auto field = [&](const char* key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string("unknown") : found->second;
  };
  report.appVersion = field("version");
  report.appBuild = field("build");
  report.occurredAt = at;
  report.mechanism = "signal";
  return report;
}

CrashReport exceptionReport(const BeaconryValue::Object& file, std::span<const BinaryImage> images, Date at) {
  std::vector<std::uintptr_t> addresses;
  if (const auto frames = file.find("frames"); frames != file.end()) {
    if (const auto* list = frames->second.get<BeaconryValue::Array>()) {
      // Entries that are not text or not an address are left out, and the others keep their order.
      // Unlike signalReport, no leading frames are skipped.
      for (const auto& entry : *list) {
        const auto* text = entry.get<std::string>();
        if (text == nullptr) continue;
        if (const auto address = hexNumber(*text)) addresses.push_back(static_cast<std::uintptr_t>(*address));
      }
    }
  }
  std::optional<std::string> reason;
  if (const auto found = file.find("reason"); found != file.end()) reason = found->second.stringValue();

  CrashReport report;
  report.exceptions.push_back(crashException(textOr(file, "name", "NSException"), "nsexception", false,
                                             reason, ExceptionBuilder::frames(addresses, images, false)));
  if (const auto session = file.find("session"); session != file.end()) {
    if (const auto* text = session->second.get<std::string>()) report.sessionId = Uuid::parse(*text);
  }
  report.appVersion = textOr(file, "version", "unknown");
  report.appBuild = textOr(file, "build", "unknown");
  report.occurredAt = at;
  report.mechanism = "nsexception";
  return report;
}

std::vector<CrashReport> collect(const std::filesystem::path& directory) {
  // These are the images of the run that crashed. The recorded addresses only make sense against
  // them, so they are read before start writes the new list.
  const auto images = readImages(directory);
  const auto exceptionFile = directory / exceptionFileName;
  const auto recordFile = directory / recordFileName;
  std::vector<CrashReport> reports;

  std::optional<BeaconryValue::Object> exception;
  if (const auto text = readQuietly(exceptionFile, fileReadLimit)) {
    try {
      const Json json = parseJson(*text);
      // JSON that is valid but not an object leaves `exception` empty, so the signal record is
      // tried next.
      if (json.is_object()) exception = *BeaconryValue::fromJson(json).get<BeaconryValue::Object>();
    } catch (const std::system_error&) {
      // Damaged: the signal record is read instead.
    }
  }
  // An uncaught exception can end in abort, whose signal leaves a record as well. Using only one
  // of the two files keeps one crash from being reported twice.
  if (exception) {
    reports.push_back(exceptionReport(*exception, images, modified(exceptionFile)));
  } else if (const auto record = readQuietly(recordFile, fileReadLimit)) {
    // A record with nothing but its header has no signal line and means no crash. This is a quick
    // test on the raw text; signalReport looks for the actual key.
    if (isValidUtf8(*record) && record->find("signal ") != std::string::npos) {
      if (auto report = signalReport(*record, images, modified(recordFile)))
        reports.push_back(std::move(*report));
    }
  }
  // Both files go even when neither gave a report, so damaged data is not read again at each
  // start. The error-code form of remove does not throw.
  std::error_code ignored;
  std::filesystem::remove(recordFile, ignored);
  std::filesystem::remove(exceptionFile, ignored);
  return reports;
}

void keep(const std::vector<CrashReport>& reports, const std::filesystem::path& directory, Date now) {
  auto kept = readKept(directory);
  kept.insert(kept.end(), reports.begin(), reports.end());
  // Old reports are dropped before the count is checked, so they take no places from newer ones.
  std::erase_if(kept, [&](const CrashReport& report) { return !youngEnough(report, now); });
  // New reports were appended at the end, so the front is what goes: four stored and three added
  // make seven, and the first two are erased.
  if (kept.size() > keptLimit) kept.erase(kept.begin(), kept.end() - std::ptrdiff_t(keptLimit));
  try {
    Json list = Json::array();
    for (const auto& report : kept) list.push_back(report.toJson());
    privateWrite(dumpJson(list), directory / keptFileName);
  } catch (const std::system_error&) {
    // Unencodable or unwritable: the stored list stays as it was.
  }
}

std::vector<CrashReport> takeKept(const std::filesystem::path& directory, Date now) {
  auto kept = readKept(directory);
  // Age is checked again because time has passed since keep last filtered the list.
  std::erase_if(kept, [&](const CrashReport& report) { return !youngEnough(report, now); });
  std::error_code ignored;
  // From here on the returned vector is the only copy; a caller that still cannot send the reports
  // has to pass them to keep again.
  std::filesystem::remove(directory / keptFileName, ignored);
  return kept;
}

void recordException(std::string_view name, const std::optional<std::string>& reason,
                     std::span<const std::uintptr_t> addresses) {
  auto& state = exceptionState();
  const std::lock_guard guard(state.lock);
  if (!state.file) return;
  try {
    Json file = Json::object();
    for (const auto& [key, value] : state.header) file[key] = value;
    file["name"] = std::string(name);
    // A missing reason is stored as null, which keeps it apart from an empty one.
    file["reason"] = reason ? Json(*reason) : Json(nullptr);
    Json frames = Json::array();
    for (std::size_t i = 0; i < std::min(addresses.size(), exceptionAddressLimit); ++i) {
      frames.push_back(hexText(addresses[i]));
    }
    file["frames"] = std::move(frames);
    // The replace handler puts a substitute character in place of invalid UTF-8. The default would
    // throw, and an exception with a badly encoded message would go unrecorded.
    privateWrite(file.dump(-1, ' ', false, Json::error_handler_t::replace), *state.file);
  } catch (...) {
    // A crashing process may be out of memory or disk; there is nothing left to tell anyone.
  }
}

std::vector<CrashReport> start(const std::filesystem::path& directory, const Uuid& sessionId,
                               const AppContext& context) {
  // The lock comes before any other file is touched, because collect deletes files that may belong
  // to a running owner.
  if (!lockFolder(directory)) return {};
  // Must come before the writes below, which reuse the file names of the previous run.
  auto reports = collect(directory);
  try {
    makePrivateFolder(directory);
  } catch (const std::system_error&) {
    // Without the folder the files below are not written either; the handler is still installed.
  }
  // The first walk loads the unwinder's library; taken now, it appears in the image list below.
  void* warmUp[1];
  ::backtrace(warmUp, 1);
  try {
    Json images = Json::array();
    for (const auto& image : BinaryImages::current()) images.push_back(image.toJson());
    privateWrite(dumpJson(images), directory / imagesFileName);
  } catch (const std::system_error&) {
    // Without the image list a report still carries its raw addresses.
  }
  // Armed after the image list has been written, so that a crash from here on finds it in place.
  // Both arguments are temporaries, and their pointers are valid only during this call.
  beaconry_crash_install((directory / recordFileName).c_str(), headerText(sessionId, context).c_str());
  {
    auto& state = exceptionState();
    const std::lock_guard guard(state.lock);
    state.file = directory / exceptionFileName;
    // Version and build go in uncut and unchanged, unlike in headerText: JSON escapes line breaks
    // and has no fixed buffer to fit.
    state.header = {
        {"session", sessionId.lowercaseText()}, {"version", context.appVersion}, {"build", context.appBuild}};
  }
  // Comes after the state is set, since a handler running earlier would find no file to write to.
  installTerminateHandler();
  return reports;
}

void rearm(const std::filesystem::path& directory, const Uuid& sessionId, const AppContext& context) {
  if (!holdsFolder(directory)) return;
  beaconry_crash_install((directory / recordFileName).c_str(), headerText(sessionId, context).c_str());
  auto& state = exceptionState();
  const std::lock_guard guard(state.lock);
  // Only the session changes for the exception file; version and build stay as start stored them.
  // The signal record's header is rebuilt in full from `context`.
  state.header["session"] = sessionId.lowercaseText();
}

}  // namespace beaconry::CrashReporter
