// TelemetryClient's person profile: identify, super properties, and the ids handed out.
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry::test {
namespace {

// Checks the person profile that the client keeps in its data folder: who is identified, which
// super properties are merged into later events, and which ids are handed out. Tests call the
// client directly, then look at the queued events, the profile file or the error thrown; some
// write the profile, marker or deletion files themselves to put the client in a given state. Usage
// sharing is switched on first, because identify is refused without it. The base fixture also
// fails a test that reaches the transport or the identity store, so this work has to stay local.
constexpr std::string_view installation = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// Builds a map of exactly `count` entries, since the index makes each key distinct: numbered(3)
// gives key_0, key_1 and key_2 with the values 0, 1 and 2. It serves to land on or just past the
// limit of 100 entries.
PropertyMap numbered(std::size_t count, std::string_view prefix = "key_") {
  PropertyMap map;
  for (std::size_t i = 0; i < count; ++i)
    map.emplace(std::string(prefix) + std::to_string(i), std::int64_t(i));
  return map;
}

class ProfileTest : public ClientTest {
 protected:
  ProfileTest() { client->apply(shareAll); }

  // False means that the client declined because of its sharing state; bad input and a conflicting
  // person are thrown instead.
  bool identify(const std::string& id, const PropertyMap& set = {}) {
    return client->identify(id, set, {}, testContext(), std::nullopt);
  }
  std::filesystem::path profileFile() const { return dir / "profile-v2.json"; }
  std::vector<TelemetryEvent> identifyEvents() {
    std::vector<TelemetryEvent> found;
    for (auto& e : client->pending())
      if (e.event == "$identify") found.push_back(std::move(e));
    return found;
  }
};

TEST_F(ProfileTest, IdentifyLinksOnceAndRefusesAnotherPersonUntilReset) {
  ASSERT_TRUE(identify("person-1", {{"plan", "pro"}}));
  EXPECT_EQ(client->identifiedId(), "person-1");
  // Identifying the same person again is accepted and still queues an event, so two events are
  // expected below and none from person-2.
  ASSERT_TRUE(identify("person-1"));
  EXPECT_EQ(thrownCode([&] { identify("person-2"); }), ClientError::conflictingRequest);

  auto events = identifyEvents();
  ASSERT_EQ(events.size(), 2u) << "the refused identify recorded something";
  EXPECT_EQ(events[0].distinctId, "person-1");
  // The presence of this key marks the link, even with a null value. It is asserted first because
  // at() would throw on a missing key.
  ASSERT_TRUE(events[0].properties.contains("$anon_distinct_id"));
  EXPECT_TRUE(events[0].properties.at("$anon_distinct_id").isNull());
  EXPECT_TRUE(events[0].properties.contains("$app_version")) << "context properties missing";
  EXPECT_EQ(events[0].set, (PropertyMap{{"plan", "pro"}}));
  EXPECT_FALSE(events[0].setOnce) << "an empty set-once is left out";
  EXPECT_FALSE(events[1].properties.contains("$anon_distinct_id")) << "the same person again is no link";
  EXPECT_FALSE(events[1].set);

  // Forgetting the person lifts the conflict, so person-2 is accepted and gets a linking event of
  // its own.
  client->resetUser();
  EXPECT_EQ(client->identifiedId(), std::nullopt);
  ASSERT_TRUE(identify("person-2"));
  EXPECT_TRUE(identifyEvents().back().properties.contains("$anon_distinct_id"));
  // Later events without an id of their own carry the person's.
  ASSERT_TRUE(client->record(event("app.opened")));
  EXPECT_EQ(client->pending().back().distinctId, "person-2");
}

TEST_F(ProfileTest, IdentifyIsRefusedWithoutUsageSharingOrDuringAPrivacyAction) {
  TelemetryClientTestPeer::setPrivacyBusy(*client, true);
  EXPECT_FALSE(identify("person-1"));
  TelemetryClientTestPeer::setPrivacyBusy(*client, false);
  // The busy flag is cleared before this check, so an empty answer means that no id was stored,
  // not that it is withheld during the action.
  EXPECT_EQ(client->identifiedId(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(profileFile()));

  client->apply(diagnosticsOnly);
  EXPECT_FALSE(identify("person-1"));
  EXPECT_FALSE(std::filesystem::exists(profileFile()));
}

TEST_F(ProfileTest, IdentifyChecksItsIdAndProperties) {
  struct Case {
    const char* what;
    std::string id;
    PropertyMap set;
    PropertyMap setOnce;
    bool accepted;
  };
  // The limits are tested on both sides: 100 and 101 entries, 50 and 51 elements, 1,024 and 1,025
  // characters. The text rows use a letter of two bytes in UTF-8, so 1,024 of them are 2,048 bytes
  // and still pass: characters are counted, not bytes.
  const Case cases[] = {
      {"100 set entries", "p", numbered(100), {}, true},
      {"101 set entries", "p", numbered(101), {}, false},
      {"101 set-once entries", "p", {}, numbered(101), false},
      {"an object", "p", {{"nested", BeaconryValue(PropertyMap{{"a", 1}})}}, {}, false},
      {"50 elements", "p", {{"list", BeaconryValue(BeaconryValue::Array(50, BeaconryValue(1)))}}, {}, true},
      {"51 elements", "p", {{"list", BeaconryValue(BeaconryValue::Array(51, BeaconryValue(1)))}}, {}, false},
      {"1,024 characters", "p", {{"text", repeated("é", 1'024)}}, {}, true},
      {"1,025 characters", "p", {{"text", repeated("é", 1'025)}}, {}, false},
      {"an illegal key in set-once", "p", {}, {{"Bad Key", 1}}, false},
      {"an empty id", "", {}, {}, false},
  };
  for (const auto& c : cases) {
    // Without this, the "p" stored by an accepted row would still be there after a refused one,
    // and the check for no identified person would fail.
    client->resetUser();
    const auto code =
        thrownCode([&] { client->identify(c.id, c.set, c.setOnce, testContext(), std::nullopt); });
    if (c.accepted) {
      EXPECT_FALSE(code) << c.what << ": " << code.message();
    } else {
      EXPECT_EQ(code, ClientError::invalidReport) << c.what;
      EXPECT_EQ(client->identifiedId(), std::nullopt) << c.what;
    }
  }
}

TEST_F(ProfileTest, SuperPropertiesAreMergedUnderTheEventsAndTheDevicesOwn) {
  // The second argument chooses the mode: false replaces stored values, true only adds keys that
  // are absent. So "plan" stays "free" despite the later "pro", and "first" keeps "a" despite "b".
  client->registerProperties({{"plan", "free"}, {"shared", "super"}, {"only_super", 1}}, false);
  client->registerProperties({{"plan", "pro"}, {"first", "a"}}, true);
  client->registerProperties({{"first", "b"}}, true);
  client->registerProperties({{"shared", "super again"}}, false);
  client->unregister("only_super");
  client->setDeviceProperties({{"device_class", "laptop"}, {"own", "device"}});
  // Three layers meet here. The event's own "shared" beats the super property, and the device's
  // "own" beats the event's.
  ASSERT_TRUE(client->record(event("app.opened", EventCategory::usage, {{"shared", "own"}, {"own", "own"}})));

  const auto properties = client->pending().back().properties;
  EXPECT_EQ(properties.at("plan"), BeaconryValue("free")) << "a once-registered key replaced a stored one";
  EXPECT_EQ(properties.at("first"), BeaconryValue("a"));
  EXPECT_EQ(properties.at("shared"), BeaconryValue("own"));
  EXPECT_EQ(properties.at("own"), BeaconryValue("device"));
  EXPECT_FALSE(properties.contains("only_super"));
}

TEST_F(ProfileTest, RegisterRefusesWhatWouldBreakTheRulesAndWritesNothing) {
  client->registerProperties(numbered(100), false);
  const std::string before = fileText(profileFile());
  EXPECT_EQ(thrownCode([&] {
              client->registerProperties({{"one_more", 1}}, false);
            }),
            ClientError::invalidReport);
  EXPECT_EQ(thrownCode([&] {
              // key_0 is already stored, so the count would stay at 100; it is the object value
              // alone that gets this refused.
              client->registerProperties({{"key_0", PropertyMap{}}}, false);
            }),
            ClientError::invalidReport);
  EXPECT_EQ(fileText(profileFile()), before);
  // Replacing a stored key keeps the count at 100.
  client->registerProperties({{"key_0", "changed"}}, false);
}

TEST_F(ProfileTest, UnregisterOfAnAbsentKeyCreatesTheEmptyProfile) {
  client->unregister("missing");
  ASSERT_TRUE(std::filesystem::exists(profileFile()));
  // Only the owner may read or write the file, which can hold the person's id.
  EXPECT_EQ(fileMode(profileFile()), 0600u);
  // With nobody identified, the id is left out of the text and not written as null.
  EXPECT_EQ(fileText(profileFile()), R"({"superProperties":{}})");
}

TEST_F(ProfileTest, IdsComeFromTheProfileOrTheMarkerWhileSomethingIsShared) {
  EXPECT_EQ(client->installationIdentifier(), std::nullopt) << "no marker yet";
  // The marker is written in upper case with a line end, while the id is handed out trimmed and in
  // lower case.
  writeFile(dir / "installation-v1.id", std::string(installation) + "\n");
  const std::string lower = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
  EXPECT_EQ(client->installationIdentifier(), lower);
  // With nobody identified, feedback falls back to the installation's id.
  EXPECT_EQ(client->feedbackDistinctId(), lower);

  ASSERT_TRUE(identify("Person-1"));
  EXPECT_EQ(client->feedbackDistinctId(), "Person-1") << "the identified id is handed out as stored";
  EXPECT_EQ(client->installationIdentifier(), lower);

  // Diagnostics alone count as sharing something, so both ids are still handed out, although a new
  // identify is refused for want of usage.
  client->apply(diagnosticsOnly);
  EXPECT_EQ(client->feedbackDistinctId(), "Person-1");
  EXPECT_EQ(client->installationIdentifier(), lower);
  EXPECT_FALSE(identify("Person-1"));

  TelemetryClientTestPeer::setPrivacyBusy(*client, true);
  EXPECT_EQ(client->feedbackDistinctId(), std::nullopt);
  TelemetryClientTestPeer::setPrivacyBusy(*client, false);
  // A deletion marker on disk withholds the ids too, without any change to the choice in force.
  writeFile(dir / "deletion-v1.pending", "pending");
  EXPECT_EQ(client->installationIdentifier(), std::nullopt);
  std::filesystem::remove(dir / "deletion-v1.pending");
  client->apply({false, false, false, true});
  EXPECT_EQ(client->feedbackDistinctId(), std::nullopt);

  client->apply(shareAll);
  // With no person left, feedbackDistinctId() depends on the marker alone, and each unusable
  // marker below must leave it empty.
  client->resetUser();
  for (const std::string marker : {"not a uuid", "", "\xff\xfe"}) {
    writeFile(dir / "installation-v1.id", marker);
    EXPECT_EQ(client->installationIdentifier(), std::nullopt) << marker;
    EXPECT_EQ(client->feedbackDistinctId(), std::nullopt) << marker;
  }
}

TEST_F(ProfileTest, AnOversizeProfileIsDamagedUntilResetReplacesIt) {
  // 65,537 is 64 KiB plus one byte. Size has its own error, damagedQueue, whereas the short text
  // at the end of this test gives a decoding error.
  writeFile(profileFile(), std::string(65'537, ' '));
  EXPECT_EQ(thrownCode([&] { identify("person"); }), ClientError::damagedQueue);
  EXPECT_EQ(thrownCode([&] { client->registerProperties({{"a", 1}}, false); }), ClientError::damagedQueue);
  EXPECT_EQ(thrownCode([&] { client->unregister("a"); }), ClientError::damagedQueue);
  EXPECT_EQ(thrownCode([&] { client->identifiedId(); }), ClientError::damagedQueue);
  EXPECT_EQ(thrownCode([&] { client->feedbackDistinctId(); }), ClientError::damagedQueue);
  // Recording needs the profile for its super properties and the person's id, so it fails as well
  // and queues nothing.
  EXPECT_EQ(thrownCode([&] { client->record(event()); }), ClientError::damagedQueue);
  EXPECT_TRUE(client->pending().empty());

  // Reset has to work without a readable profile, as it is the way out of this state.
  client->resetUser();
  EXPECT_EQ(client->identifiedId(), std::nullopt);
  EXPECT_TRUE(identify("person"));

  // Undecodable text is the decoding error, not a silent fresh start that would lose the person.
  writeFile(profileFile(), R"({"identifiedId":"x"})");
  EXPECT_EQ(thrownCode([&] { client->identifiedId(); }).category(), decodingErrorCategory());
}

}  // namespace
}  // namespace beaconry::test
