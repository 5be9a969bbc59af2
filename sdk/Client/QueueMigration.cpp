// TelemetryClient: folding the first- and second-version queue files into the journal.
#include <system_error>
#include <vector>

#include "Client/ClientFiles.h"
#include "Client/TelemetryClient.h"
#include "Models/AppContext.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"

namespace beaconry {
namespace {

// Either old file is read only up to this size; a larger one cannot be one this SDK wrote.
constexpr std::int64_t oldFileBytes = 1'048'576;

// One entry of the first-version queue; every key is required.
struct Legacy {
  Uuid requestId;
  Uuid sessionId;
  std::string occurredAt;
  std::string name;
  EventCategory category;
  AppContext context;
  PropertyMap properties;

  static Legacy fromJson(const Json& json) {
    const RecordReader reader(json, "Legacy");
    return {reader.uuid("requestId"),
            reader.uuid("sessionId"),
            reader.string("occurredAt"),
            reader.string("name"),
            rawValueFromJson<EventCategory>(reader.value("category")),
            AppContext::fromJson(reader.object("context")),
            propertiesFromJson(reader.object("properties"))};
  }
};

// The old file's content when it is small enough and readable; nothing otherwise. A size that
// cannot be read is thrown (the file stays for the next try).
std::optional<std::string> readOldFile(const std::filesystem::path& path, bool& missing) {
  const auto size = fileSize(path);
  missing = !size;
  if (!size || *size > oldFileBytes) return std::nullopt;
  try {
    return readExistingUpTo(path, oldFileBytes, missing);
  } catch (const std::system_error&) {
    // Present but unreadable: the caller keeps none of its events.
    return std::nullopt;
  }
}

// The elements of a JSON array read by `read`; nothing when the text is not such an array.
template <class T, class Read>
std::optional<std::vector<T>> decodeArray(const std::string& text, Read read) {
  try {
    const Json json = parseJson(text);
    if (!json.is_array()) return std::nullopt;
    std::vector<T> out;
    out.reserve(json.size());
    for (const auto& element : json) out.push_back(read(element));
    return out;
  } catch (const std::system_error& error) {
    if (!isDecodingFailure(error)) throw;
    return std::nullopt;
  }
}

}  // namespace

void TelemetryClient::migrateLegacyQueue() {
  bool missing = false;
  const auto content = readOldFile(legacyFile_, missing);
  if (missing) return;

  std::vector<Legacy> entries;
  if (content) entries = decodeArray<Legacy>(*content, &Legacy::fromJson).value_or(std::vector<Legacy>{});
  if (entries.size() > maximumEvents) entries.erase(entries.begin() + maximumEvents, entries.end());

  // The leading events that fit the journal's limits; the first version kept no count of losses, so
  // those cut here are not counted either.
  JournalLines lines;
  for (auto& entry : entries) {
    std::optional<TelemetryEvent> event;
    try {
      event.emplace(entry.name, std::move(entry.properties), entry.category, entry.context, entry.sessionId,
                    std::nullopt, PropertyMap{}, environment_.clock->now(),
                    EventSources{environment_.random, environment_.host});
    } catch (const std::system_error& error) {
      if (error.code() != ClientError::invalidReport) throw;
      continue;
    }
    event->uuid = entry.requestId;
    event->timestamp = entry.occurredAt;
    if (lines.contains(event->uuid)) continue;
    const std::string encoded = event->encode();
    if (!lines.fits(static_cast<std::int64_t>(encoded.size()) + 1)) break;
    lines.add(event->uuid, encoded);
  }

  if (lines.index().count > 0 && !fileSize(file_) && !fileSize(v2File_)) writeJournal(std::move(lines));
  removeFile(legacyFile_);
}

void TelemetryClient::migrateV2Queue() {
  bool missing = false;
  const auto content = readOldFile(v2File_, missing);
  if (missing) return;

  std::optional<std::vector<TelemetryEvent>> incoming;
  if (content) incoming = decodeArray<TelemetryEvent>(*content, &TelemetryEvent::fromJson);
  if (!incoming) {
    increment(&QueueStatus::dropped, 1);
    removeFile(v2File_);
    return;
  }

  // The journal's own events first, then the file's new ones while each fits both limits; repeats
  // inside the file are not losses, the others that do not fit are.
  JournalLines lines;
  for (const auto& event : readJournal()) lines.add(event);
  std::int64_t cut = 0;
  for (const auto& event : *incoming) {
    if (lines.contains(event.uuid)) continue;
    const std::string encoded = event.encode();
    if (!lines.fits(static_cast<std::int64_t>(encoded.size()) + 1)) {
      cut += 1;
      continue;
    }
    lines.add(event.uuid, encoded);
  }
  increment(&QueueStatus::dropped, cut);
  writeJournal(std::move(lines));
  removeFile(v2File_);
}

}  // namespace beaconry
