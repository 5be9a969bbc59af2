// Queue migrations: first- and second-version queue files folded into the journal on the next read.
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry::test {
namespace {

// Tests write the old files straight to disk and then call the client, since reading the queue or
// recording is what sets off the migration.
class Migration : public ClientTest {
 protected:
  std::filesystem::path legacy() const { return dir / "events-v1.json"; }
  std::filesystem::path v2() const { return dir / "events-v2.json"; }

  // One first-version entry; `properties` is JSON object text.
  Json legacyEntry(std::string_view name, std::string_view properties = "{}",
                   std::string_view occurredAt = "2026-05-01T10:00:00.000Z") {
    // The old format names its fields requestId and name, and keeps the context as an object of
    // its own; the migrated event has uuid and event, with the context among its properties.
    Json entry = Json::object();
    entry["requestId"] = Uuid::random(random).text();
    entry["sessionId"] = Uuid::random(random).text();
    entry["occurredAt"] = occurredAt;
    entry["name"] = name;
    entry["category"] = "usage";
    entry["context"] = AppContext("1.0.0", "100", "x86_64", "12.5").toJson();
    entry["properties"] = parseJson(properties);
    return entry;
  }
  void writeLegacy(const std::vector<Json>& entries) { writeFile(legacy(), dumpJson(Json(entries))); }
  // The second version is one JSON array of events in the present form, where the journal holds
  // one event per line.
  void writeV2(const std::vector<TelemetryEvent>& events) {
    Json array = Json::array();
    for (const auto& e : events) array.push_back(e.toJson());
    writeFile(v2(), dumpJson(array));
  }
  // Names end in the index, so a test can read from them which events were kept and in which
  // order. Padding makes events large enough to reach the byte limit.
  std::vector<TelemetryEvent> numbered(int count, std::string_view prefix, std::size_t padding = 0) {
    std::vector<TelemetryEvent> out;
    for (int i = 0; i < count; ++i) {
      PropertyMap properties;
      if (padding > 0) properties["pad"] = repeated("p", padding);
      out.push_back(event(std::string(prefix) + std::to_string(i), EventCategory::usage, properties));
    }
    return out;
  }
  bool oldFilesGone() const { return !std::filesystem::exists(legacy()) && !std::filesystem::exists(v2()); }
};

TEST_F(Migration, FirstVersionEntriesBecomeTheJournalWhenThereIsNone) {
  std::vector<Json> entries;
  for (int i = 0; i < 1'500; ++i) entries.push_back(legacyEntry("e" + std::to_string(i)));
  // A dollar name that is not reserved is skipped but still takes one of the 1,000 places: entries
  // 0 to 999 give 999 events, and entry 1,000 does not move up.
  entries[3] = legacyEntry("$not_reserved");
  entries[4] = legacyEntry("with.context", R"({"$app_version":"9.9","kept":true})", "not a date at all");
  writeLegacy(entries);

  const auto queued = client->pending();
  EXPECT_TRUE(oldFilesGone());
  ASSERT_EQ(queued.size(), 999u) << "the first 1,000 entries less the one skipped";
  EXPECT_EQ(queued[2].event, "e2");
  // Entry 4 lands at index 3, because entry 3 was skipped.
  EXPECT_EQ(queued[3].event, "with.context");
  EXPECT_EQ(queued[3].uuid.text(), entries[4]["requestId"]);
  EXPECT_EQ(queued[3].sessionId->text(), entries[4]["sessionId"]);
  // The time is carried over as text without being parsed.
  EXPECT_EQ(queued[3].timestamp, "not a date at all");
  // The entry's context wins over a property of the same name: 1.0.0 replaces the 9.9 given in the
  // properties.
  EXPECT_EQ(queued[3].properties.at("$app_version"), BeaconryValue("1.0.0"));
  EXPECT_EQ(queued[3].properties.at("kept"), BeaconryValue(true));
  EXPECT_EQ(queued.back().event, "e999");
  EXPECT_FALSE(std::filesystem::exists(health())) << "the first version counts nothing";
}

TEST_F(Migration, FirstVersionFilesThatGiveNothing) {
  // Empty content stands for the case with a journal, where a good old entry is ignored. The last
  // case is 1,048,576 blanks and two brackets, two bytes over the limit.
  const std::vector<std::pair<const char*, std::string>> cases{
      {"beside a journal", ""},
      {"not an array", R"({"a":1})"},
      {"an entry lacking a key", R"([{"name":"x"}])"},
      {"over 1 MiB", "[" + std::string(1'048'576, ' ') + "]"},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    // The folder is cleared and the client made anew, so no journal or count carries over from the
    // case before.
    std::filesystem::remove_all(dir);
    client = makeClient();
    const std::vector<TelemetryEvent> existing = numbered(2, "j");
    if (content.empty()) {
      writeFile(journal(), lines(existing));
      writeLegacy({legacyEntry("old")});
    } else {
      writeFile(legacy(), content);
    }
    // Either the journal's own two events remain or nothing does. The old file is removed in both
    // cases, so it is not read again.
    EXPECT_EQ(client->pending().size(), content.empty() ? 2u : 0u);
    EXPECT_TRUE(oldFilesGone());
    EXPECT_EQ(client->queueStatus().dropped, 0);
  }
}

TEST_F(Migration, FirstVersionResultTooLongKeepsTheLeadingEventsThatFit) {
  // Entries that fit the old file's megabyte grow past the journal's: "1e15" is written back as the
  // integer's sixteen digits.
  std::vector<Json> entries;
  // Fifty numbers, used twice in each entry. At sixteen digits each that is 1,600 bytes an entry,
  // so 1,000 entries need at least 1,600,000 bytes and no more than 655 can fit in 1,048,576.
  std::string numbers = "[1e15" + repeated(",1e15", 49) + "]";
  const std::string properties = R"({"n":)" + numbers + R"(,"m":)" + numbers + "}";
  for (int i = 0; i < 1'000; ++i) entries.push_back(legacyEntry("e" + std::to_string(i), properties));
  writeLegacy(entries);
  // An old file above the limit would be discarded whole, and the test would not reach the
  // journal's limit.
  ASSERT_LE(std::filesystem::file_size(legacy()), 1'048'576u);

  const auto queued = client->pending();
  EXPECT_TRUE(oldFilesGone());
  EXPECT_GT(queued.size(), 500u);
  EXPECT_LT(queued.size(), 1'000u);
  // The last name matches the last index, so the events kept are an unbroken run from e0.
  EXPECT_EQ(queued.back().event, "e" + std::to_string(queued.size() - 1));
  EXPECT_LE(std::filesystem::file_size(journal()), 1'048'576u);
  EXPECT_EQ(client->queueStatus().dropped, 0);
}

TEST_F(Migration, SecondVersionEventsAreMergedAfterTheJournal) {
  const auto journalEvents = numbered(990, "j");
  auto fileEvents = numbered(20, "v");
  fileEvents.insert(fileEvents.begin(), journalEvents[5]);  // already queued: not added again
  // Index 1 is v0, because the journal's event was just put in front.
  fileEvents.push_back(fileEvents[1]);                      // repeated inside the file: not a loss
  writeFile(journal(), lines(journalEvents));
  writeV2(fileEvents);

  const auto queued = client->pending();
  EXPECT_TRUE(oldFilesGone());
  // The journal's 990 events leave ten places, filled by v0 to v9. The other ten, v10 to v19, are
  // counted as dropped; the two duplicates are not.
  ASSERT_EQ(queued.size(), 1'000u);
  EXPECT_EQ(queued[989].event, "j989");
  EXPECT_EQ(queued[990].event, "v0");
  EXPECT_EQ(queued.back().event, "v9");
  EXPECT_EQ(client->queueStatus().dropped, 10);
}

TEST_F(Migration, SecondVersionMergePastTheByteLimitCountsWhatIsLeftOut) {
  // With more than 1,000 bytes in each event, the 1,100 events pass 1,048,576 bytes, and the limit
  // falls somewhere within the file's events.
  writeFile(journal(), lines(numbered(500, "j", 1'000)));
  writeV2(numbered(600, "v", 1'000));
  const auto queued = client->pending();
  EXPECT_TRUE(oldFilesGone());
  // Signed, so that fewer than 500 events would give a negative number and fail the next check
  // rather than wrap round.
  const auto fromFile = static_cast<std::int64_t>(queued.size()) - 500;
  EXPECT_GT(fromFile, 0);
  EXPECT_LE(std::filesystem::file_size(journal()), 1'048'576u);
  // Each event of the file is either queued or counted: if 300 fit, 300 are dropped.
  EXPECT_EQ(client->queueStatus().dropped, 600 - fromFile);
}

TEST_F(Migration, SecondVersionFileCases) {
  // A damaged file counts once; an empty array rewrites the journal as it was.
  writeFile(journal(), lines(numbered(3, "j")));
  const std::string before = fileText(journal());
  // Blanks only, so the number of lost events cannot be known; the whole file counts as one.
  writeFile(v2(), std::string(2'000'000, ' '));
  EXPECT_EQ(client->pending().size(), 3u);
  EXPECT_TRUE(oldFilesGone());
  EXPECT_EQ(client->queueStatus().dropped, 1);

  writeFile(v2(), "[]");
  EXPECT_EQ(client->pending().size(), 3u);
  EXPECT_TRUE(oldFilesGone());
  EXPECT_EQ(fileText(journal()), before);

  // One unusable entry adds one to the count left by the damaged file above, giving 2.
  writeFile(v2(), R"([{"uuid":"nope"}])");
  client->pending();
  EXPECT_EQ(client->queueStatus().dropped, 2);
}

TEST_F(Migration, BothOldFilesAndNoJournalGiveTheSecondVersionsEvents) {
  writeLegacy({legacyEntry("old.one"), legacyEntry("old.two")});
  const auto fileEvents = numbered(3, "v");
  writeV2(fileEvents);
  // The first version's entries are not merged in when a second-version file is there as well.
  EXPECT_EQ(pendingNames(), (std::vector<std::string>{"v0", "v1", "v2"}));
  EXPECT_TRUE(oldFilesGone());
  EXPECT_EQ(fileText(journal()), lines(fileEvents));
}

TEST_F(Migration, RecordingMigratesFirst) {
  writeV2(numbered(2, "v"));
  client->apply(shareAll);
  ASSERT_TRUE(client->record(event("new")));
  // The order is the proof: had "new" reached the journal first, the merge would have put v0 and
  // v1 after it.
  EXPECT_EQ(pendingNames(), (std::vector<std::string>{"v0", "v1", "new"}));
}

}  // namespace
}  // namespace beaconry::test
