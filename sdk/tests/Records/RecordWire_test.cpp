// Every SDK record against its stored wire form: the bytes a populated and a sparse instance encode
// to, and the inputs the decoder takes or refuses (data/<Record>.txt).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "Client/QueueStatus.h"
#include "Crash/CrashReport.h"
#include "ErrorCapture/ErrorCapture.h"
#include "Feedback/FeedbackAttachment.h"
#include "Identity/DeviceKey.h"
#include "Identity/InstallationIdentity.h"
#include "Models/AppContext.h"
#include "Models/DeviceProfile.h"
#include "Models/FeedbackRecords.h"
#include "Models/StoredAttachment.h"
#include "Models/TelemetryEvent.h"
#include "Promos/Promos.h"
#include "Records/WireFixture.h"
#include "Surveys/Surveys.h"

namespace beaconry {
namespace {

using test::expectWireForm;

// Builds fixed record instances and compares their JSON with the fixture files through
// expectWireForm, for most types once populated and once sparse. The builders nest: a survey store
// holds surveys, which hold questions and conditions, so changing one value here changes the
// expected bytes of several records. Instances must be listed in the order of the fixture's writes
// lines. The last test covers the opposite case, where encoding has to throw. The uuid helper
// dereferences the parse result unchecked, so it may be given only well-formed text.
Uuid uuid(std::string_view text) { return *Uuid::parse(text); }

const Uuid firstId = uuid("6F9619FF-8B86-4011-B42D-00CF4FC964FF");
const Uuid secondId = uuid("0F8FAD5B-D9CB-469F-A165-70867728950E");
// 2025-12-01 00:00:00.25 UTC and a date with whole microseconds after it.
const Date queuedAt{std::chrono::seconds{1'764'547'200} + std::chrono::milliseconds{250}};
// 01:00:00.123457 on the same day. It needs all six decimals: a form cut to milliseconds would
// keep .123 and lose 457 microseconds.
const Date retryAt{std::chrono::seconds{1'764'550'800} + std::chrono::microseconds{123'457}};

AppContext wireAppContext() { return AppContext("1.4.0", "140", "x86_64", "12.5"); }

StoredAttachment storedAttachment() {
  return {uuid("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"), "9f86d081", "log.txt", "text/plain", 12, "ab12"};
}

FeedbackReport linkedReport() {
  // The blanks at both ends and the non-ASCII dash make the fixture line settle what becomes of
  // them in the stored message.
  return FeedbackReport(firstId, FeedbackReport::Category::bug, " Export froze \u2014 twice ",
                        "me@example.com", wireAppContext(), FeedbackLink("person-1", secondId));
}

FeedbackReport plainReport() {
  return FeedbackReport(firstId, FeedbackReport::Category::feedback, "x", std::nullopt, wireAppContext());
}

// 250, 251 and 255 never occur in valid UTF-8, so the key cannot pass into a JSON string as raw
// text and has to be encoded.
DeviceKey deviceKey() { return {DeviceKey::Storage::software, ByteVector{0, 1, 2, 250, 251, 255}}; }

PromoImage promoImage() { return {"https://example.com/a.png", 640, 360, "image/png"}; }

PromoItem fullPromoItem() {
  PromoItem item;
  item.id = "p1";
  item.title = "Stickers \u2728";
  item.description = "New \"packs\"";
  item.url = "https://example.com/p1";
  item.cta = "Open";
  item.kind = PromoItem::Kind::website;
  item.platforms = {"linux", "macos"};
  item.image = promoImage();
  // Given as b before a, so the fixture bytes also fix the order in which the entries are written.
  item.metadata = {{"b", "2"}, {"a", "1"}};
  return item;
}

// Leaves cta, image, kind, platforms and metadata untouched, so the fixture shows which defaults
// are written and which keys are dropped.
PromoItem sparsePromoItem() {
  PromoItem item;
  item.id = "p2";
  item.title = "t";
  item.description = "";
  item.url = "u";
  return item;
}

PromoPanel promoPanel() {
  return {"panel", "More apps", "From us", "2026-11-30T10:00:00.000Z", {fullPromoItem(), sparsePromoItem()}};
}

SurveyQuestion ratingQuestion() {
  return {"q1", SurveyQuestion::Kind::rating, "How likely?", 10, std::nullopt};
}

// Mirrors ratingQuestion: that one has the number and no options, this one the options and no
// number. Together they cover both optionals present and absent.
SurveyQuestion choiceQuestion() {
  return {"q2", SurveyQuestion::Kind::multiple, "Which?", std::nullopt, std::vector<std::string>{"a", "b"}};
}

SurveyConditions fullConditions() {
  SurveyConditions conditions;
  conditions.platforms = std::vector<std::string>{"linux"};
  conditions.minBuild = "100";
  conditions.maxBuild = "200";
  conditions.minVersion = "1.2";
  conditions.event = SurveyConditions::EventCount{"export_done", 3};
  conditions.waitDays = 7;
  conditions.once = true;
  return conditions;
}

Survey fullSurvey() {
  return {"s1",
          "Export survey",
          {ratingQuestion(), choiceQuestion()},
          fullConditions(),
          "2027-01-01T00:00:00.000Z"};
}

Survey sparseSurvey() { return {"s2", "Empty", {}, SurveyConditions{}, std::nullopt}; }

SurveyState surveyState() {
  // The time is queuedAt in milliseconds plus a half: 1,764,547,200.25 s is 1,764,547,200,250 ms,
  // then .5. The count of -2 would expose any clamping to zero.
  return {1'764'547'200'250.5, {{"export_done", 4}, {"app_open", -2}}, {"s1", "s2"}, {"s1"}};
}

TEST(RecordWire, ClientAndPromotionRecords) {
  // The largest 64-bit signed value has to come out digit for digit. Passed through a double it
  // would round up to 9223372036854775808.
  expectWireForm<QueueStatus>("QueueStatus",
                              {{3, 1, 2, 4}, {std::numeric_limits<std::int64_t>::max(), 0, -1, 0}});
  expectWireForm<PromoImage>("PromoImage", {promoImage()});
  expectWireForm<PromoItem>("PromoItem", {fullPromoItem(), sparsePromoItem()});
  expectWireForm<PromoPanel>("PromoPanel", {promoPanel(), PromoPanel{"p", "", "", "", {}}});
  expectWireForm<PromoStore>("PromoStore", {{1'764'547'200'250.5, promoPanel()}, {0, std::nullopt}});
}

TEST(RecordWire, SurveyRecords) {
  expectWireForm<SurveyQuestion>("SurveyQuestion", {ratingQuestion(), choiceQuestion()});
  expectWireForm<SurveyConditions>("SurveyConditions", {fullConditions(), SurveyConditions{}});
  expectWireForm<Survey>("Survey", {fullSurvey(), sparseSurvey()});
  expectWireForm<SurveyState>("SurveyState", {surveyState(), SurveyState{}});
  expectWireForm<SurveyStore>(
      "SurveyStore", {{surveyState(), 1'764'547'300'000.0, std::vector<Survey>{fullSurvey(), sparseSurvey()}},
                      {SurveyState{}, std::nullopt, std::nullopt}});
}

TEST(RecordWire, FeedbackRecords) {
  expectWireForm<FeedbackLink>("FeedbackLink",
                               {FeedbackLink("person-1", secondId), FeedbackLink("person-2")});
  expectWireForm<FeedbackReport>("FeedbackReport", {linkedReport(), plainReport()});
  expectWireForm<FeedbackReceipt>("FeedbackReceipt",
                                  {{secondId, "2026-12-01 10:00", FeedbackReceipt::Status::duplicate}});
  // The first entry fills both trailing optionals; the second leaves them out and uses queuedAt
  // for both of its dates.
  expectWireForm<PendingFeedback>(
      "PendingFeedback",
      {{linkedReport(), queuedAt, 3, retryAt, "http_503", std::vector<StoredAttachment>{storedAttachment()}},
       {plainReport(), queuedAt, 0, queuedAt, std::nullopt, std::nullopt}});
  expectWireForm<StoredAttachment>("StoredAttachment", {storedAttachment()});
  expectWireForm<AttachmentReference>("AttachmentReference", {{firstId, "proof-1"}});
}

TEST(RecordWire, ContextAndEventRecords) {
  AppContext other = wireAppContext();
  // The constructor takes no platform, so the second instance gets its value by assignment.
  other.platform = "macos";
  expectWireForm<AppContext>("AppContext", {wireAppContext(), other});

  DeviceProfile profile;
  profile.chip = "AMD Ryzen 7";
  profile.model = "ThinkPad,1";
  profile.memoryGB = 16;
  profile.performanceCores = 8;
  // Zero here and false below are set values, while the second instance leaves the fields
  // untouched. The two fixture lines keep the cases apart.
  profile.efficiencyCores = 0;
  profile.gpuCores = 10;
  profile.gpuWorkingSetGB = 10.7;
  profile.osBuild = "24A335";
  profile.translated = false;
  expectWireForm<DeviceProfile>("DeviceProfile", {profile, DeviceProfile{}});

  // The seed is fixed because the events are compared with stored bytes. Both events share this
  // source, so changing the seed or the order in which they are built can change what each one
  // draws.
  SeededRandomSource random(7);
  // With no variables passed in, the environment of the machine running the test does not reach
  // the events through this host.
  const HostEnvironment host = HostEnvironment::withVariables({});
  TelemetryEvent full("export_done", {{"frames", 12}, {"ratio", 1.5}, {"name", "a"}},
                      EventCategory::diagnostics, wireAppContext(), secondId, "person-1",
                      {{"$structured", true}}, queuedAt, {&random, &host});
  // Assigned after construction, so the record holds exactly these values whatever the constructor
  // made of its own argument. They include a null, which must be told apart from a missing key,
  // and a list of mixed types.
  full.properties = {
      {"frames", 12}, {"ratio", 1.5}, {"nothing", nullptr}, {"list", BeaconryValue::Array{1, "b"}}};
  full.set = PropertyMap{{"plan", "pro"}};
  full.setOnce = PropertyMap{{"first", 1}};
  full.unset = std::vector<std::string>{"old", "older"};
  TelemetryEvent sparse("app_open", {}, EventCategory::usage, wireAppContext(), std::nullopt, std::nullopt,
                        {}, retryAt, {&random, &host});
  // Clears whatever construction may have put there, so the sparse line shows an empty map.
  sparse.properties = {};
  expectWireForm<TelemetryEvent>("TelemetryEvent", {full, sparse});
}

TEST(RecordWire, IdentityRecords) {
  InstallationIdentity identity;
  identity.id = firstId;
  identity.enrollmentSecret = std::string(64, 'a');
  identity.credential = "bearer-1";
  identity.signingKey = deviceKey();
  identity.bound = true;
  InstallationIdentity fresh;
  fresh.id = secondId;
  // Two characters against 64 in the other instance: the wire form is expected to carry a secret
  // of either length.
  fresh.enrollmentSecret = "00";
  expectWireForm<InstallationIdentity>("InstallationIdentity", {identity, fresh});
  // The second key has no bytes, so the fixture also fixes how empty data is written.
  expectWireForm<DeviceKey>("DeviceKey", {deviceKey(), {DeviceKey::Storage::secureEnclave, {}}});
  expectWireForm<SigningKeyBody>("SigningKeyBody", {{"ecdsa-p256-sha256", "MFkw", "software"}});
}

TEST(RecordWire, CrashAndErrorRecords) {
  // The second load address is the largest unsigned 64-bit value. It does not fit a signed integer
  // and a double would round it, so it must stay unsigned both ways.
  expectWireForm<BinaryImage>(
      "BinaryImage", {{"libzoetra.so", 0x7f0000000000, 0x1000, "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", true},
                      {"x", std::numeric_limits<std::uint64_t>::max(), 0, "", false}});
  const BeaconryValue exception = crashException("SIGSEGV", "signal", false, "bad access",
                                                 BeaconryValue::Array{BeaconryValue::Object{{"a", 1}}});
  expectWireForm<CrashReport>("CrashReport", {{{exception}, secondId, "1.4.0", "140", retryAt, "signal"},
                                              {{}, std::nullopt, "1", "2", queuedAt, "metrickit"}});
}

// Encoding refuses what JSON cannot hold, whichever field it sits in.
TEST(RecordWire, NonFiniteNumbersAreNotWritten) {
  // JSON has no number for NaN or infinity. The checks place one in a plain field, in an optional
  // field and inside an event's property map, since the refusal must not depend on depth.
  const double nan = std::nan("");
  EXPECT_EQ(test::thrownCode([&] { PromoStore{nan, std::nullopt}.encode(); }), EncodingError::invalidValue);
  SurveyStore store;
  store.fetchedAt = std::numeric_limits<double>::infinity();
  EXPECT_EQ(test::thrownCode([&] { store.encode(); }), EncodingError::invalidValue);
  SeededRandomSource random(1);
  const HostEnvironment host = HostEnvironment::withVariables({});
  TelemetryEvent event("a", {}, EventCategory::usage, wireAppContext(), std::nullopt, std::nullopt, {},
                       queuedAt, {&random, &host});
  // Set directly on the finished event, so the bad number reaches encode() without passing through
  // the constructor.
  event.set = PropertyMap{{"x", nan}};
  EXPECT_EQ(test::thrownCode([&] { event.encode(); }), EncodingError::invalidValue);
}

}  // namespace
}  // namespace beaconry
