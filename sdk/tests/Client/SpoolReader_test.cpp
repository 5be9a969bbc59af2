// SpoolReader: claiming, ordering, limits, line rules, quarantine and drains racing on two threads.
#include "Client/SpoolReader.h"

#include <gtest/gtest.h>

#include <thread>

#include "ClientFixture.h"
#include "Support/Iso8601.h"
#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry::test {
namespace {

using namespace std::chrono;

// Tests drop files into the spool folder, drain them into the client and then compare the counts,
// the queue and the files left. Files are written directly, as another process would leave them.
class Spool : public ClientTest {
 protected:
  // Without a sharing choice the client would refuse the events, and they would count as dropped.
  Spool() { client->apply(shareAll); }

  std::filesystem::path spool() const { return dir / "spool"; }
  std::filesystem::path quarantine() const { return spool() / "quarantine"; }

  // One spool line; `properties` is JSON object text or empty for none.
  std::string line(std::string_view name, std::string_view properties = "",
                   std::optional<Date> at = std::nullopt, std::optional<Uuid> uuid = std::nullopt) {
    Json json = Json::object();
    json["uuid"] = (uuid ? *uuid : Uuid::random(random)).text();
    json["event"] = name;
    // Five minutes old by default, well within the age at which a line is left out.
    json["timestamp"] = formatIso8601(at ? *at : clock.now() - minutes{5});
    json["category"] = "usage";
    if (!properties.empty()) json["properties"] = parseJson(properties);
    return dumpJson(json);
  }
  void put(std::string_view name, std::string_view content) const { writeFile(spool() / name, content); }

  SpoolReader::Result drain(std::optional<Uuid> session = std::nullopt) {
    return reader.drain(*client, testContext(), session);
  }
  std::vector<std::string> spoolEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(spool()))
      names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  SpoolReader reader{dir, clock, {&random, &quietHost()}};
};

using R = SpoolReader::Result;

TEST_F(Spool, NothingToDoGivesZeros) {
  // A missing spool folder is no error and gives the same zeros as an empty one.
  EXPECT_EQ(drain(), R{});
  std::filesystem::create_directories(spool());
  EXPECT_EQ(drain(), R{});
}

TEST_F(Spool, FilesAreTakenInNameOrderAndOthersLeftAlone) {
  put("b.ndjson", line("from.b") + "\n");
  put("a.ndjson", line("from.a") + "\n");
  put(".hidden.ndjson", line("from.hidden") + "\n");
  put("c.txt", line("from.c") + "\n");
  // The name shows a claim already made, so this drain must not take the file a second time.
  put("d.ndjson.claimed-0F8FAD5B-D9CB-469F-A165-70867728950E", line("from.d") + "\n");
  std::filesystem::create_directories(spool() / "folder.ndjson");

  // The four numbers are events accepted, events dropped, files quarantined, and bad lines in
  // files that were otherwise imported.
  EXPECT_EQ(drain(), (R{3, 0, 0, 0}));
  // A dot sorts before letters, so the hidden file comes first.
  EXPECT_EQ(pendingNames(), (std::vector<std::string>{"from.hidden", "from.a", "from.b"}));
  EXPECT_EQ(spoolEntries(),
            (std::vector<std::string>{"c.txt", "d.ndjson.claimed-0F8FAD5B-D9CB-469F-A165-70867728950E",
                                      "folder.ndjson"}));
}

TEST_F(Spool, AtMostAThousandFilesADrain) {
  for (int i = 0; i < 1'001; ++i) {
    char name[32];
    // Padded to four digits so that name order is number order; f1000 is then the last of the
    // 1,001 files and the one left for the next drain.
    std::snprintf(name, sizeof name, "f%04d.ndjson", i);
    // Empty files give no events and no counts, yet each takes one of the thousand places and is
    // deleted.
    put(name, "");
  }
  EXPECT_EQ(drain(), R{});
  EXPECT_EQ(spoolEntries(), std::vector<std::string>{"f1000.ndjson"});
}

TEST_F(Spool, SizeLimitIsInclusive) {
  const std::string valid = line("fits") + "\n";
  // Filled up with line feeds to exactly 1,048,576 bytes; blank lines are not bad lines. The next
  // file is one byte longer and goes to quarantine whole, although its event is valid.
  put("a.ndjson", valid + std::string(1'048'576 - valid.size(), '\n'));
  put("b.ndjson", valid + std::string(1'048'577 - valid.size(), '\n'));
  EXPECT_EQ(drain(), (R{1, 0, 1, 0}));
  EXPECT_EQ(fileMode(quarantine()), 0700u);
  EXPECT_TRUE(std::filesystem::exists(quarantine() / "b.ndjson"));
}

TEST_F(Spool, BadLinesAreCountedAndTheRestImported) {
  put("a.ndjson", line("one") + "\n{broken\n" + line("two") + "\n");
  put("b.ndjson", "{broken\n");
  put("c.ndjson", "");
  put("d.ndjson", "\xff\xfe" + line("not.utf8") + "\n");
  // Two events come from a and its broken line gives the final 1. b has no good line and d is not
  // UTF-8, so both are quarantined as files and add no bad lines. The empty c counts nowhere.
  EXPECT_EQ(drain(), (R{2, 0, 2, 1}));
  EXPECT_EQ(pendingNames(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(spoolEntries(), std::vector<std::string>{"quarantine"});
  EXPECT_TRUE(std::filesystem::exists(quarantine() / "b.ndjson"));
  EXPECT_TRUE(std::filesystem::exists(quarantine() / "d.ndjson"));
}

TEST_F(Spool, LineRules) {
  const Date now = clock.now();
  // Finds no session for any time, which shows that a line is valid without one.
  const auto resolver = [](Date) { return std::optional<Uuid>(); };
  const EventSources sources{&random, &quietHost()};
  struct Case {
    const char* name;
    std::string line;
    bool valid;
  };
  // A nested value is refused in an ordinary property, and $exception_list is the one exception:
  // it is required on $exception and refused on other events.
  const Case cases[] = {
      {"plain", line("ok"), true},
      {"nested object value", line("ok", R"({"nested":{"a":1}})"), false},
      {"exception with its list", line("$exception", R"({"$exception_list":[{"type":"X"}]})"), true},
      {"list on another event", line("ok", R"({"$exception_list":[{"type":"X"}]})"), false},
      {"exception without its list", line("$exception", R"({"$exception_level":"error"})"), false},
      {"unreserved dollar name", line("$mine"), false},
      {"bad uuid", R"({"uuid":"x","event":"a","timestamp":"2026-01-01T00:00:00.000Z","category":"usage"})",
       false},
      {"bad category",
       R"({"uuid":"0F8FAD5B-D9CB-469F-A165-70867728950E","event":"a",)"
       R"("timestamp":"2026-01-01T00:00:00.000Z","category":"other"})",
       false},
      {"bad time",
       R"({"uuid":"0F8FAD5B-D9CB-469F-A165-70867728950E","event":"a",)"
       R"("timestamp":"yesterday","category":"usage"})",
       false},
      {"missing event",
       R"({"uuid":"0F8FAD5B-D9CB-469F-A165-70867728950E",)"
       R"("timestamp":"2026-01-01T00:00:00.000Z","category":"usage"})",
       false},
      {"not an object", "[1]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The static function is called directly, without files or a client; an empty result means the
    // line was refused.
    EXPECT_EQ(SpoolReader::eventFromLine(c.line, testContext(), resolver, now, sources).has_value(), c.valid);
  }
}

TEST_F(Spool, ImportedEventsCarryTheImportersContextAndTheLinesIdentity) {
  const Uuid session = Uuid::random(random);
  const Uuid uuid = Uuid::random(random);
  // Thirty hours ahead of the clock: the line is accepted and its time kept as written, while the
  // line eight days old below is left out.
  const Date future = clock.now() + hours{30};
  put("a.ndjson", line("one", R"({"$app_version":"0.0.1","$lib":"other","kept":"yes"})", future, uuid) +
                      "\n" + line("old", "", clock.now() - days{8}) + "\n");
  EXPECT_EQ(drain(session), (R{1, 0, 0, 0})) << "the old line is left out uncounted";
  const auto queued = client->pending();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].uuid, uuid);
  EXPECT_EQ(queued[0].timestamp, formatIso8601(future));
  EXPECT_EQ(queued[0].sessionId, session);
  // The importer's context replaces the line's own $app_version and $lib; other properties such as
  // "kept" pass through.
  EXPECT_EQ(queued[0].properties.at("$app_version"), BeaconryValue("2.1.0"));
  EXPECT_EQ(queued[0].properties.at("$lib"), BeaconryValue("beaconry"));
  EXPECT_EQ(queued[0].properties.at("kept"), BeaconryValue("yes"));
  EXPECT_FALSE(queued[0].distinctId);

  // The resolver is asked with the line's own time.
  std::vector<Date> asked;
  put("b.ndjson", line("two", "", future) + "\n");
  // This form of drain takes a function from time to session in place of one fixed session.
  reader.drain(*client, testContext(), [&](Date at) {
    asked.push_back(at);
    return std::optional<Uuid>(session);
  });
  // The function was called once for the one line. The line's text holds milliseconds, so anything
  // finer is cut from the expected time.
  EXPECT_EQ(asked, std::vector<Date>{time_point_cast<milliseconds>(future)});
}

TEST_F(Spool, TheSameLineFromTwoFilesIsStoredOnce) {
  const std::string shared = line("shared");
  put("a.ndjson", shared + "\n");
  put("b.ndjson", shared + "\n");
  // Both files count their event as accepted, but the queue keeps one event for the shared uuid. A
  // duplicate is therefore not reported as dropped.
  EXPECT_EQ(drain(), (R{2, 0, 0, 0}));
  EXPECT_EQ(client->pending().size(), 1u);
}

TEST_F(Spool, RefusedEventsAreDroppedAndTheFileStillDeleted) {
  client->apply(noChoice);
  put("a.ndjson", line("one") + "\n" + line("two") + "\n");
  // Refused events are the client's decision and not a fault in the lines, so nothing is
  // quarantined and the file is not kept for another try.
  EXPECT_EQ(drain(), (R{0, 2, 0, 0}));
  EXPECT_TRUE(spoolEntries().empty());
}

TEST_F(Spool, AFullQuarantineDeletesAndStillCounts) {
  // Twenty files fill the quarantine.
  for (int i = 0; i < 20; ++i) put("quarantine/q" + std::to_string(i) + ".ndjson", "x");
  put("bad.ndjson", "{broken\n");
  // The count says a bad file was met, even though there was no room to keep it.
  EXPECT_EQ(drain(), (R{0, 0, 1, 0}));
  EXPECT_EQ(spoolEntries(), std::vector<std::string>{"quarantine"});
  EXPECT_FALSE(std::filesystem::exists(quarantine() / "bad.ndjson"));

  // A quarantined name is never overwritten: the claimed file stays instead.
  std::filesystem::remove(quarantine() / "q0.ndjson");
  put("q1.ndjson", "{broken\n");
  EXPECT_EQ(drain().quarantined, 1);
  EXPECT_EQ(fileText(quarantine() / "q1.ndjson"), "x");
}

TEST_F(Spool, CarriageReturnLineEndsSplitLikeLineFeeds) {
  // The doubled line end leaves an empty line, which is passed over without counting as bad.
  put("a.ndjson", line("one") + "\r\n" + line("two") + "\r\n\r\n" + line("three") + "\r\n");
  EXPECT_EQ(drain(), (R{3, 0, 0, 0}));
  EXPECT_EQ(pendingNames(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(Spool, TwoDrainsClaimEachFileOnce) {
  for (int i = 0; i < 50; ++i) put("f" + std::to_string(i) + ".ndjson", line("a") + "\n" + line("b") + "\n");
  // The second reader draws from its own generator, so the two readers do not share one across
  // threads.
  SeededRandomSource otherRandom(99);
  const SpoolReader other(dir, clock, {&otherRandom, &quietHost()});
  R first;
  R second;
  std::thread racer([&] { second = other.drain(*client, testContext(), std::nullopt); });
  first = drain();
  // The thread writes to second, so it must have ended before the result is read.
  racer.join();
  // How the files are shared out differs from run to run; only the sum is fixed, at 50 files of
  // two events each. More than 100 would mean a file was taken twice, fewer that one was lost.
  EXPECT_EQ(first.accepted + second.accepted, 100);
  EXPECT_EQ(first.dropped + second.dropped, 0);
  EXPECT_TRUE(spoolEntries().empty());
  EXPECT_EQ(client->pending().size(), 100u);
}

}  // namespace
}  // namespace beaconry::test
