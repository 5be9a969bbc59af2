// SpoolReader: claiming, parsing, recording and quarantining spool files.
#include "Client/SpoolReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Models/EventRules.h"
#include "Support/Errors.h"
#include "Support/Iso8601.h"
#include "Support/JsonRecord.h"
#include "Support/PrivateFile.h"
#include "Support/Text.h"

namespace beaconry {
namespace {

constexpr std::size_t quarantineCapacity = 20;

// The writer's own context is replaced by the importer's.
constexpr std::array<std::string_view, 9> hostContextKeys{"$lib",         "$lib_version", "$platform",
                                                          "$app_version", "$app_build",   "$os_version",
                                                          "$arch",        "$locale",      "$timezone"};
constexpr std::array<std::string_view, 3> structuredKeys{"$exception_list", "$exception_level",
                                                         "$exception_fingerprint"};

bool isSpoolName(std::string_view name) {
  constexpr std::string_view extension = ".ndjson";
  return name.size() >= extension.size() && name.substr(name.size() - extension.size()) == extension;
}

// Names of the regular files waiting in `folder`, in byte order; nothing when it cannot be listed.
// Folders and links are passed over: a link could make the reader import or move what it points at.
std::vector<std::string> waitingFiles(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (!isSpoolName(name)) continue;
    struct stat info {};
    if (::lstat((folder / entry->d_name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t entryCount(const std::filesystem::path& folder) {
  std::size_t count = 0;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") count += 1;
  }
  ::closedir(dir);
  return count;
}

void quarantine(const std::filesystem::path& spool, const std::filesystem::path& claimed,
                const std::string& waitingName) {
  const std::filesystem::path folder = spool / "quarantine";
  try {
    makePrivateFolder(folder);
  } catch (const std::system_error&) {
    // Without the folder the count below finds it full, and the line is deleted instead.
  }
  if (entryCount(folder) < quarantineCapacity) {
    // Never over a file already quarantined under that name: that one stays, and so does this.
    ::renameat2(AT_FDCWD, claimed.c_str(), AT_FDCWD, (folder / waitingName).c_str(), RENAME_NOREPLACE);
  } else {
    ::unlink(claimed.c_str());
  }
}

struct ParsedFile {
  std::vector<TelemetryEvent> events;
  std::int64_t invalidLines = 0;
};

}  // namespace

SpoolReader::SpoolReader(const std::filesystem::path& dataFolder, const Clock& clock, EventSources sources)
    : directory_(dataFolder / "spool"), clock_(&clock), sources_(sources) {}

std::optional<TelemetryEvent> SpoolReader::eventFromLine(std::string_view line, const AppContext& context,
                                                         const SessionResolver& session, Date now,
                                                         const EventSources& sources) {
  Uuid uuid;
  std::string name;
  std::string timestamp;
  EventCategory category{};
  PropertyMap properties;
  try {
    const Json json = parseJson(line);
    const RecordReader reader(json, "spool line");
    uuid = reader.uuid("uuid");
    name = reader.string("event");
    timestamp = reader.string("timestamp");
    category = rawValueFromJson<EventCategory>(reader.value("category"));
    if (const Json* object = reader.optionalObject("properties")) properties = propertiesFromJson(*object);
  } catch (const std::system_error&) {
    // A line that does not read is no event; the caller counts it invalid.
    return std::nullopt;
  }
  const auto time = parseIso8601(timestamp);
  if (!time) return std::nullopt;
  const std::optional<Uuid> sessionId = session ? session(*time) : std::nullopt;

  for (const auto key : hostContextKeys) {
    if (const auto it = properties.find(key); it != properties.end()) properties.erase(it);
  }
  PropertyMap structured;
  for (const auto key : structuredKeys) {
    if (const auto it = properties.find(key); it != properties.end())
      structured.insert(properties.extract(it));
  }
  if ((name == "$exception") != structured.contains("$exception_list")) return std::nullopt;

  try {
    TelemetryEvent event(name, std::move(properties), category, context, sessionId, std::nullopt,
                         std::move(structured), now, sources);
    event.uuid = uuid;
    event.timestamp = std::move(timestamp);
    return event;
  } catch (const std::system_error&) {
    // A line that does not read is no event; the caller counts it invalid.
    return std::nullopt;
  }
}

SpoolReader::Result SpoolReader::drain(TelemetryClient& client, const AppContext& context,
                                       std::optional<Uuid> sessionId) const {
  return drain(client, context, [sessionId](Date) { return sessionId; });
}

SpoolReader::Result SpoolReader::drain(TelemetryClient& client, const AppContext& context,
                                       const SessionResolver& session) const {
  Result result;
  std::vector<std::string> names = waitingFiles(directory_);
  if (names.size() > maximumFiles) names.resize(maximumFiles);

  for (const auto& name : names) {
    std::filesystem::path claimed;
    try {
      claimed = directory_ / (name + ".claimed-" + Uuid::random(*sources_.random).text());
    } catch (const std::system_error&) {
      break;  // no random bytes: no claim can be unique, so none is made
    }
    if (::rename((directory_ / name).c_str(), claimed.c_str()) != 0) continue;

    const Date now = clock_->now();
    std::optional<ParsedFile> parsed;
    try {
      if (auto text = readFileUpTo(claimed, maximumFileBytes); text && isValidUtf8(*text)) {
        parsed.emplace();
        std::size_t lines = 0;
        std::size_t start = 0;
        while (start < text->size()) {
          std::size_t end = text->find('\n', start);
          if (end == std::string::npos) end = text->size();
          std::string_view line(text->data() + start, end - start);
          start = end + 1;
          // A carriage return before the line feed is JSON white space; alone it is an empty line.
          if (line == "\r" || line.empty()) continue;
          lines += 1;
          auto event = eventFromLine(line, context, session, now, sources_);
          if (!event) {
            parsed->invalidLines += 1;
            continue;
          }
          const auto time = parseIso8601(event->timestamp);
          if (now - *time <= maximumAge) parsed->events.push_back(std::move(*event));
        }
        if (lines > 0 && parsed->invalidLines == static_cast<std::int64_t>(lines)) parsed.reset();
      }
    } catch (const std::exception&) {
      parsed.reset();
    }
    if (!parsed) {
      quarantine(directory_, claimed, name);
      result.quarantined += 1;
      continue;
    }

    result.invalidLines += parsed->invalidLines;
    for (auto& event : parsed->events) {
      try {
        (client.record(std::move(event)) ? result.accepted : result.dropped) += 1;
      } catch (const std::exception&) {
        result.dropped += 1;
      }
    }
    ::unlink(claimed.c_str());
  }
  return result;
}

}  // namespace beaconry
