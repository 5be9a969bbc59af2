// TelemetryClient: the sharing gate, recording, journal repair, queue health and file modes.
#include "Client/TelemetryClient.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ClientFixture.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

// Its own namespace: the fixtures' short names (Gate, Journal ...) would hide the fake service's Gate
// from the tests that share its unity batch.
namespace beaconry::test::telemetry_client_tests {
namespace {

using Gate = ClientTest;
using Recording = ClientTest;
using Capacity = ClientTest;
using Health = ClientTest;
using Journal = ClientTest;

// No choice has been applied yet, so the gate starts closed. The folder's absence shows that
// permission is checked before any work on disk.
TEST_F(Gate, RefusalsWriteNothing) {
  EXPECT_FALSE(client->permits(EventCategory::usage));
  EXPECT_FALSE(client->record(event()));
  EXPECT_FALSE(std::filesystem::exists(dir)) << "a refused record made the folder";

  // A choice that leaves the category off; and the switches without a choice made count for nothing.
  client->apply(diagnosticsOnly);
  EXPECT_FALSE(client->record(event("app.opened", EventCategory::usage)));
  // file_size throws for a missing file, so this also proves that the journal exists by now and is
  // empty.
  EXPECT_EQ(std::filesystem::file_size(journal()), 0u);
  client->apply({true, true, true, false});
  EXPECT_FALSE(client->permits(EventCategory::diagnostics));
  EXPECT_FALSE(client->record(event("app.crashed", EventCategory::diagnostics)));

  client->apply(shareAll);
  // Everything is shared at this point, so the busy flag alone causes the refusal. It is cleared
  // again so that the next refusal can only come from the marker file.
  TelemetryClientTestPeer::setPrivacyBusy(*client, true);
  EXPECT_FALSE(client->record(event()));
  TelemetryClientTestPeer::setPrivacyBusy(*client, false);

  // The marker is empty and is put on disk behind the client's back: its presence alone closes the
  // gate, and record must look for it itself.
  writeFile(dir / "deletion-v1.pending", "");
  EXPECT_FALSE(client->record(event()));
  EXPECT_EQ(std::filesystem::file_size(journal()), 0u);
  // A refusal is not a loss, so none of the refusals above may have created the health file.
  EXPECT_FALSE(std::filesystem::exists(health()));
}

// Narrowing the choice filters the journal in place. The two categories are recorded alternately
// so that the result also shows that the surviving events keep their order.
TEST_F(Gate, ApplyKeepsOnlyWhatTheChoicePermits) {
  client->apply(shareAll);
  ASSERT_TRUE(client->record(event("used.one", EventCategory::usage)));
  ASSERT_TRUE(client->record(event("diag.one", EventCategory::diagnostics)));
  ASSERT_TRUE(client->record(event("used.two", EventCategory::usage)));
  ASSERT_TRUE(client->record(event("diag.two", EventCategory::diagnostics)));

  std::stop_source delivery;
  // The stop source plays a delivery under way. A changed choice must ask it to stop and raise the
  // epoch by one, because the queue it was working from has been filtered.
  TelemetryClientTestPeer::holdDelivery(*client, delivery);
  const auto epoch = TelemetryClientTestPeer::epoch(*client);
  client->apply(diagnosticsOnly);
  EXPECT_TRUE(delivery.stop_requested());
  EXPECT_EQ(TelemetryClientTestPeer::epoch(*client), epoch + 1);
  EXPECT_EQ(pendingNames(), (std::vector<std::string>{"diag.one", "diag.two"}));
  // The four numbers are pending, expired, dropped and rejected, in that order, here and in all
  // the checks below.
  EXPECT_EQ(client->queueStatus(), (QueueStatus{2, 0, 0, 0})) << "filtering is not a loss";

  client->apply(noChoice);
  // Withdrawing the choice empties the journal but leaves the file in place.
  EXPECT_TRUE(std::filesystem::exists(journal()));
  EXPECT_EQ(std::filesystem::file_size(journal()), 0u);
  EXPECT_TRUE(client->pending().empty());
}

TEST_F(Recording, SameUuidTwiceIsOneLine) {
  client->apply(shareAll);
  // Each call of event() makes a new uuid, so one event is kept and recorded twice. The second
  // call still returns true: to the caller an event already queued is a success, though nothing is
  // appended.
  const TelemetryEvent once = event();
  EXPECT_TRUE(client->record(once));
  const std::string before = fileText(journal());
  EXPECT_TRUE(client->record(once));
  EXPECT_EQ(fileText(journal()), before);
  EXPECT_EQ(client->pending().size(), 1u);
}

// Device properties are merged in when an event is recorded. On a name clash the device's value
// replaces the event's own, and names without a clash survive from both sides.
TEST_F(Recording, DevicePropertiesWinOverTheEventsOwn) {
  client->apply(shareAll);
  client->setDeviceProperties({{"device_class", "laptop"}, {"$device_memory_gb", 16}});
  ASSERT_TRUE(
      client->record(event("app.opened", EventCategory::usage, {{"device_class", "mine"}, {"kept", 1}})));
  const auto queued = client->pending();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].properties.at("device_class"), BeaconryValue("laptop"));
  EXPECT_EQ(queued[0].properties.at("$device_memory_gb"), BeaconryValue(16));
  EXPECT_EQ(queued[0].properties.at("kept"), BeaconryValue(1));
}

// The three events fail for different reasons: a nested object as a property value, a NaN that
// JSON cannot express, and 40 texts of 1,000 characters. Texts of that length are accepted
// elsewhere in these tests, so the last event fails as a whole and not for a single value.
TEST_F(Recording, EventsBreakingTheRulesAreCountedAndNotWritten) {
  client->apply(shareAll);
  TelemetryEvent nested = event();
  nested.properties["nested"] = BeaconryValue::Object{{"a", 1}};
  TelemetryEvent unencodable = event();
  unencodable.properties["ratio"] = std::nan("");
  TelemetryEvent oversized = event();
  for (int i = 0; i < 40; ++i) oversized.properties["p" + std::to_string(i)] = repeated("x", 1'000);

  for (const auto* bad : {&nested, &unencodable, &oversized}) {
    EXPECT_EQ(thrownCode([&] { client->record(*bad); }), ClientError::invalidReport);
  }
  EXPECT_EQ(client->invalidEvents(), 3);
  EXPECT_EQ(std::filesystem::file_size(journal()), 0u);
  EXPECT_FALSE(std::filesystem::exists(health())) << "an invalid event is not a dropped one";
}

TEST_F(Recording, AnotherWritersAppendIsNoticedBeforeTheNextRecord) {
  client->apply(shareAll);
  const TelemetryEvent first = event("first");
  ASSERT_TRUE(client->record(first));
  const TelemetryEvent foreign = event("foreign");
  // The temporary stream closes at the end of this statement, so the foreign line is on disk
  // before the next record looks at the file's size.
  std::ofstream(journal(), std::ios::app) << foreign.encode() << "\n";

  // The held index would let the same uuid in twice; the size change sends the client back to the file.
  EXPECT_TRUE(client->record(foreign));
  EXPECT_EQ(fileText(journal()), lines({first, foreign}));
  const TelemetryEvent second = event("second");
  ASSERT_TRUE(client->record(second));
  EXPECT_EQ(fileText(journal()), lines({first, foreign, second}));
}

TEST_F(Recording, FileErrorsArePassedOn) {
  client->apply(shareAll);
  std::filesystem::remove(journal());
  // A folder in the journal's place makes reading fail whatever rights the user running the test
  // has, which taking away permissions would not do for root.
  std::filesystem::create_directory(journal());
  const std::error_code code = thrownCode([&] { client->record(event()); });
  // The reader's own errno for a folder where the file should be, not a client error.
  EXPECT_EQ(code.category(), std::generic_category());
  EXPECT_NE(code.value(), 0);
}

// Pads `e` with two text properties so that its journal line (line feed included) is `lineBytes` long.
void padToLine(TelemetryEvent& e, std::int64_t lineBytes) {
  e.properties["pad0"] = "";
  e.properties["pad1"] = "";
  // The empty pads are already in place when the size is measured, so their names and quotes are
  // counted and the rest is pure text. The 1 is the line feed.
  const auto extra = lineBytes - static_cast<std::int64_t>(e.encode().size()) - 1;
  ASSERT_GE(extra, 0);
  ASSERT_LE(extra, 2'000);
  // The first pad takes up to 1,000 bytes and the second the remainder: an extra of 1,500 gives
  // 1,000 and 500, an extra of 899 gives 899 and an empty text.
  e.properties["pad0"] = repeated("a", static_cast<std::size_t>(std::min<std::int64_t>(extra, 1'000)));
  e.properties["pad1"] =
      repeated("b", static_cast<std::size_t>(extra - std::min<std::int64_t>(extra, 1'000)));
  ASSERT_EQ(static_cast<std::int64_t>(e.encode().size()) + 1, lineBytes);
}

// The full journal is written directly and picked up by the client, so the limit must hold for
// events the client did not append itself.
TEST_F(Capacity, AThousandEventsRefuseTheNextAndCountIt) {
  std::vector<TelemetryEvent> full;
  for (int i = 0; i < 1'000; ++i) full.push_back(event());
  writeFile(journal(), lines(full));
  client->apply(shareAll);
  const std::string before = fileText(journal());

  EXPECT_EQ(thrownCode([&] { client->record(event()); }), ClientError::queueFull);
  EXPECT_EQ(fileText(journal()), before);
  // Pending is 0 in the file although 1,000 events wait: refusing an event only raises dropped,
  // and queueStatus takes its pending number from the journal.
  EXPECT_EQ(fileText(health()), R"({"pending":0,"expired":0,"dropped":1,"rejected":0})");
  EXPECT_TRUE(client->record(full.back())) << "an event already queued is not refused";
}

TEST_F(Capacity, ALineMayEndExactlyAtTheByteLimit) {
  // Fillers of 1,200 bytes leave room for a line 700 to 1,900 bytes longer than an unpadded one.
  TelemetryEvent probe = event();
  probe.properties["pad0"] = "";
  probe.properties["pad1"] = "";
  const auto base = static_cast<std::int64_t>(probe.encode().size()) + 1;
  std::vector<TelemetryEvent> fillers;
  std::int64_t bytes = 0;
  // The loop runs while more than base + 1,900 bytes are free and takes 1,200 each time, so it
  // ends with room between base + 700 and base + 1,900. Even room + 1 then needs at most 1,901
  // bytes of padding, within padToLine's 2,000.
  while (TelemetryClient::maximumBytes - bytes > base + 1'900) {
    fillers.push_back(event());
    padToLine(fillers.back(), 1'200);
    bytes += 1'200;
  }
  // The count must stay below its own limit of 1,000, or the refusal below would not prove
  // anything about bytes.
  ASSERT_LT(fillers.size(), 1'000u);
  writeFile(journal(), lines(fillers));
  client->apply(shareAll);
  const std::int64_t room = TelemetryClient::maximumBytes - bytes;

  TelemetryEvent tooLong = event();
  padToLine(tooLong, room + 1);
  EXPECT_EQ(thrownCode([&] { client->record(tooLong); }), ClientError::queueFull);
  EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(journal())), bytes);

  TelemetryEvent exact = event();
  padToLine(exact, room);
  EXPECT_TRUE(client->record(exact));
  EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(journal())), TelemetryClient::maximumBytes);
  // The dropped 1 is the line that was one byte too long.
  EXPECT_EQ(client->queueStatus(), (QueueStatus{static_cast<std::int64_t>(fillers.size()) + 1, 0, 1, 0}));
}

// One damaged journal and what reading it must give. The content is built by a function because
// the uuids differ in each run; where rewritten is false, the file must stay the same byte for
// byte.
struct RepairCase {
  const char* name;
  // The journal from three distinct events a, b and c.
  std::string (*content)(const std::vector<TelemetryEvent>& abc);
  std::vector<std::string> queued;
  std::int64_t dropped;
  bool rewritten;
};

std::string reordered(const TelemetryEvent& e) {
  // Same members, keys in another order: same length, so it counts as canonical.
  Json json = Json::object();
  const Json original = e.toJson();
  for (auto it = original.rbegin(); it != original.rend(); ++it) json[it.key()] = it.value();
  return dumpJson(json);
}

// A line that cannot be decoded into an event is a loss and is counted. An empty line, a missing
// final line feed or a repeated uuid loses nothing countable, so these only cause a rewrite.
const RepairCase repairCases[] = {
    {"garbage line",
     [](const auto& abc) { return abc[0].encode() + "\n{not json\n" + abc[1].encode() + "\n"; },
     {"a", "b"},
     1,
     true},
    {"empty line",
     [](const auto& abc) { return abc[0].encode() + "\n\n" + abc[1].encode() + "\n"; },
     {"a", "b"},
     0,
     true},
    {"no final line feed",
     [](const auto& abc) { return abc[0].encode() + "\n" + abc[1].encode(); },
     {"a", "b"},
     0,
     true},
    {"duplicate uuid",
     [](const auto& abc) {
       // The copy carries the name c but the uuid of a. Since only a and b remain, duplicates are
       // judged by uuid alone and the first line wins.
       TelemetryEvent again = abc[2];
       again.uuid = abc[0].uuid;
       return abc[0].encode() + "\n" + again.encode() + "\n" + abc[1].encode() + "\n";
     },
     {"a", "b"},
     0,
     true},
    {"keys reordered",
     [](const auto& abc) { return reordered(abc[0]) + "\n" + reordered(abc[1]) + "\n"; },
     {"a", "b"},
     0,
     false},
    {"valid line of the wrong shape",
     [](const auto& abc) { return abc[0].encode() + "\n[1,2]\n{\"uuid\":\"x\"}\n" + abc[2].encode() + "\n"; },
     {"a", "c"},
     2,
     true},
};

TEST_F(Journal, DamageIsRepairedAndCounted) {
  for (const auto& c : repairCases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty folder and a new client, or the dropped count and the held index of
    // the case before would carry over.
    std::filesystem::remove_all(dir);
    client = makeClient();
    const std::vector<TelemetryEvent> abc{event("a"), event("b"), event("c")};
    const std::string content = c.content(abc);
    writeFile(journal(), content);

    EXPECT_EQ(pendingNames(), c.queued);
    EXPECT_EQ(client->queueStatus().dropped, c.dropped);
    EXPECT_EQ(std::filesystem::exists(health()), c.dropped > 0);
    if (c.rewritten) {
      std::vector<TelemetryEvent> kept;
      for (const auto& e : abc)
        if (std::ranges::find(c.queued, e.event) != c.queued.end()) kept.push_back(e);
      EXPECT_EQ(fileText(journal()), lines(kept));
    } else {
      EXPECT_EQ(fileText(journal()), content);
    }
    // The repaired journal's index is exact: the next record appends after it.
    client->apply(shareAll);
    // Without the repair of a missing final line feed, this record would be glued to the line of b
    // and both would be lost.
    ASSERT_TRUE(client->record(event("next")));
    EXPECT_EQ(client->pending().size(), c.queued.size() + 1);
  }
}

TEST_F(Journal, OverlongJournalsAreCutOrDeleted) {
  std::vector<TelemetryEvent> many;
  // The names run from e0 to e1002. The first 1,000 lines are kept, so e1000, e1001 and e1002 are
  // the 3 dropped.
  for (int i = 0; i < 1'003; ++i) many.push_back(event("e" + std::to_string(i)));
  writeFile(journal(), lines(many));
  const auto kept = client->pending();
  ASSERT_EQ(kept.size(), 1'000u);
  EXPECT_EQ(kept.back().event, "e999");
  EXPECT_EQ(client->queueStatus(), (QueueStatus{1'000, 0, 3, 0}));

  // One byte over 2 MiB: the journal is deleted whole and counts as a single drop, whatever it
  // held, which takes the counter from 3 to 4.
  writeFile(journal(), std::string(2'097'153, '\n'));
  EXPECT_TRUE(client->pending().empty());
  EXPECT_FALSE(std::filesystem::exists(journal()));
  EXPECT_EQ(client->queueStatus(), (QueueStatus{0, 0, 4, 0}));

  // At 2 MiB it is still read: a journal of empty lines holds nothing and is rewritten empty.
  writeFile(journal(), std::string(2'097'152, '\n'));
  EXPECT_TRUE(client->pending().empty());
  EXPECT_EQ(std::filesystem::file_size(journal()), 0u);
  EXPECT_EQ(client->queueStatus().dropped, 4);
}

TEST_F(Health, FreshFolderGivesZerosAndWritesNothing) {
  EXPECT_EQ(client->queueStatus(), QueueStatus{});
  EXPECT_FALSE(std::filesystem::exists(dir));
  // An increment of zero or less must return before it touches the disk, or it would create the
  // folder.
  TelemetryClientTestPeer::increment(*client, &QueueStatus::dropped, 0);
  TelemetryClientTestPeer::increment(*client, &QueueStatus::dropped, -1);
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST_F(Health, CountersAreCappedAndPendingIsCarried) {
  writeFile(health(), R"({"pending":7,"expired":999999999,"dropped":5,"rejected":9223372036854775807})");
  // 999,999,999 + 5 is cut to the cap of 1,000,000,000. The next two would overflow 64 bits if
  // simply added, so the cap must take effect before the sum can wrap.
  TelemetryClientTestPeer::increment(*client, &QueueStatus::expired, 5);
  TelemetryClientTestPeer::increment(*client, &QueueStatus::rejected, 1);
  TelemetryClientTestPeer::increment(*client, &QueueStatus::dropped, 9'223'372'036'854'775'807);
  EXPECT_EQ(fileText(health()),
            R"({"pending":7,"expired":1000000000,"dropped":1000000000,"rejected":1000000000})");
}

TEST_F(Health, DamagedOrMalformedFilesAreErrors) {
  const std::string valid = R"({"pending":0,"expired":1,"dropped":2,"rejected":3})";
  // JSON allows trailing spaces, so the text stays valid and only its size matters: 1,024 bytes
  // are read, 1,025 are damaged.
  writeFile(health(), valid + std::string(1'024 - valid.size(), ' '));
  EXPECT_EQ(client->queueStatus(), (QueueStatus{0, 1, 2, 3}));

  writeFile(health(), valid + std::string(1'025 - valid.size(), ' '));
  EXPECT_EQ(thrownCode([&] { client->queueStatus(); }), ClientError::damagedQueue);
  EXPECT_EQ(thrownCode([&] { TelemetryClientTestPeer::increment(*client, &QueueStatus::dropped, 1); }),
            ClientError::damagedQueue);
  EXPECT_EQ(fileText(health()).size(), 1'025u) << "a damaged file is not overwritten";

  // A missing counter is an error and is not read as zero.
  writeFile(health(), R"({"pending":0,"expired":1,"dropped":2})");
  EXPECT_EQ(thrownCode([&] { client->queueStatus(); }), DecodingError::keyNotFound);
}

TEST_F(Health, StatusIncludesTheRepairItsReadMade) {
  writeFile(journal(), event("a").encode() + "\ngarbage\n");
  // The garbage is counted while the journal is read, so the journal must come before the
  // counters; otherwise dropped would still be 0 here.
  EXPECT_EQ(client->queueStatus(), (QueueStatus{1, 0, 1, 0}));
}

TEST_F(Journal, FilesArePrivateInAPrivateFolder) {
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms(0755));
  client->apply(shareAll);
  ASSERT_TRUE(client->record(event()));
  EXPECT_EQ(fileMode(dir), 0700u);
  EXPECT_EQ(fileMode(journal()), 0600u);

  // The folder is opened up again and garbage is added, so that the repair has to rewrite the
  // journal and create the health file. Both must end up private, and the folder is tightened on
  // this path too.
  std::filesystem::permissions(dir, std::filesystem::perms(0755));
  std::ofstream(journal(), std::ios::app) << "garbage\n";
  client->pending();
  EXPECT_EQ(fileMode(dir), 0700u);
  EXPECT_EQ(fileMode(journal()), 0600u);
  EXPECT_EQ(fileMode(health()), 0600u);
}

}  // namespace
}  // namespace beaconry::test::telemetry_client_tests
