// Feedback records: the report's limits, linking and unlinking, and the JSON the queue file keeps.
#include "Models/FeedbackRecords.h"

#include <gtest/gtest.h>

#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

using Category = FeedbackReport::Category;

const AppContext context("1.4.0", "140", "x86_64", "12.5");
// parse() returns an optional that is dereferenced unchecked, so these literals must stay
// well-formed.
const Uuid requestId = *Uuid::parse("6F9619FF-8B86-4011-B42D-00CF4FC964FF");
const Uuid sessionId = *Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");

// Builds a report only to see whether its constructor throws. An empty code means it was accepted,
// which lets the tables compare both outcomes in the same way.
std::error_code makeCode(std::string_view message, std::optional<std::string> contact = std::nullopt) {
  return test::thrownCode([&] { FeedbackReport(requestId, Category::bug, message, contact, context); });
}

TEST(FeedbackReport, MessageIsTrimmedAndCountedInUtf16Units) {
  const std::string astral = "\xF0\x9F\x90\xB1";  // one character, two UTF-16 units
  struct Case {
    std::string message;
    bool accepted;
  };
  // The limit of 6,000 applies after trimming, so blanks around a full message do no harm. 3,000
  // astral characters make exactly 6,000 units, and one more letter is too many. The bytes E2 80
  // A8 C2 A0 are U+2028 and U+00A0; both are trimmed, which leaves an empty and therefore refused
  // message.
  const Case cases[] = {
      {std::string(6'000, 'a'), true},
      {std::string(6'001, 'a'), false},
      {" \n" + std::string(6'000, 'a') + "\r\n\t", true},
      {test::repeated(astral, 3'000), true},
      {test::repeated(astral, 3'000) + "a", false},
      {test::repeated(astral, 3'001), false},
      // Three bytes but one unit each: 6,000 of them fit although they take 18,000 bytes.
      {test::repeated("\xE2\x82\xAC", 6'000), true},
      {"   \n\r\n  ", false},
      {"\xE2\x80\xA8\xC2\xA0", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(makeCode(c.message),
              c.accepted ? std::error_code() : make_error_code(ClientError::invalidReport))
        << c.message.size() << " bytes";
  }
  const FeedbackReport report(requestId, Category::feedback, "\n  It crashed.\u2003\n", std::nullopt,
                              context);
  EXPECT_EQ(report.message, "It crashed.");
}

TEST(FeedbackReport, ContactIsMeasuredInBytesUntrimmed) {
  // The limit is 254 bytes. The three-byte character fits 84 times, at 252 bytes, but not 85
  // times, at 255.
  EXPECT_EQ(makeCode("hi", std::string(254, 'c')), std::error_code());
  EXPECT_EQ(makeCode("hi", std::string(255, 'c')), ClientError::invalidReport);
  EXPECT_EQ(makeCode("hi", test::repeated("\xE2\x82\xAC", 84)), std::error_code());
  EXPECT_EQ(makeCode("hi", test::repeated("\xE2\x82\xAC", 85)), ClientError::invalidReport);
  // The leading blank is counted, giving 255 bytes. Trimming first would have let this contact
  // pass.
  EXPECT_EQ(makeCode("hi", " " + std::string(254, 'c')), ClientError::invalidReport);

  // An empty contact becomes no contact and its key is left out, while a single blank is kept as
  // it is. Only the empty string is treated as not given.
  const FeedbackReport empty(requestId, Category::bug, "hi", "", context);
  EXPECT_EQ(empty.contact, std::nullopt);
  EXPECT_FALSE(empty.toJson().contains("contact"));
  const FeedbackReport blank(requestId, Category::bug, "hi", " ", context);
  EXPECT_EQ(blank.contact, " ");
  EXPECT_EQ(blank.toJson()["contact"], " ");
}

TEST(FeedbackReport, LinkedReportAndItsUnlinkedCopy) {
  const FeedbackReport linked(requestId, Category::bug, " Export froze ", "me@example.com", context,
                              FeedbackLink("5E0A5B74-6D0B-4B89-9C3D-2B2F4E1C7A10", sessionId));
  EXPECT_TRUE(linked.isLinked());
  EXPECT_EQ(linked.id(), requestId);
  // The text pins the key order and the trimmed message. A linked report has schema version 2 and
  // ends with the two ids; the unlinked copy below has version 1 and neither id, but the same
  // request id.
  EXPECT_EQ(dumpJson(linked.toJson()),
            R"({"schemaVersion":2,"requestId":"6F9619FF-8B86-4011-B42D-00CF4FC964FF","category":"bug",)"
            R"("message":"Export froze","contact":"me@example.com","context":{"appVersion":"1.4.0",)"
            R"("appBuild":"140","platform":"linux","architecture":"x86_64","osVersion":"12.5"},)"
            R"("distinctId":"5E0A5B74-6D0B-4B89-9C3D-2B2F4E1C7A10",)"
            R"("sessionId":"0F8FAD5B-D9CB-469F-A165-70867728950E"})");
  EXPECT_EQ(FeedbackReport::fromJson(linked.toJson()), linked);

  const FeedbackReport plain = linked.unlinked();
  EXPECT_FALSE(plain.isLinked());
  EXPECT_EQ(dumpJson(plain.toJson()),
            R"({"schemaVersion":1,"requestId":"6F9619FF-8B86-4011-B42D-00CF4FC964FF","category":"bug",)"
            R"("message":"Export froze","contact":"me@example.com","context":{"appVersion":"1.4.0",)"
            R"("appBuild":"140","platform":"linux","architecture":"x86_64","osVersion":"12.5"}})");
  // Unlinking a report that has no link changes nothing, so it can be repeated without harm.
  EXPECT_EQ(plain.unlinked(), plain);
}

TEST(FeedbackReport, UnlinkingADecodedReportThatBreaksTheRulesKeepsItWhole) {
  // A session without a distinct id is not a link, and an over-long decoded message cannot be remade.
  const Json orphanSession = parseJson(
      R"({"schemaVersion":2,"requestId":"6f9619ff-8b86-4011-b42d-00cf4fc964ff","category":"feedback",)"
      R"("message":"  x  ","sessionId":"0F8FAD5B-D9CB-469F-A165-70867728950E","context":)" +
      dumpJson(context.toJson()) + "}");
  const auto orphan = FeedbackReport::fromJson(orphanSession);
  // With no distinct id there is nothing to unlink, so the report comes back equal, its stray
  // session id and version 2 included.
  EXPECT_EQ(orphan.unlinked(), orphan);
  // Decoding does not trim, unlike the constructor. A stored message comes back exactly as it was
  // written.
  EXPECT_EQ(orphan.message, "  x  ");

  // Starts from a valid linked report and then replaces the message in its JSON, because the
  // constructor would refuse 6,001 characters.
  Json tooLong =
      FeedbackReport(requestId, Category::bug, "x", std::nullopt, context, FeedbackLink("person-1")).toJson();
  tooLong["message"] = std::string(6'001, 'm');
  const auto decoded = FeedbackReport::fromJson(tooLong);
  EXPECT_EQ(decoded.unlinked(), decoded);
  // unlinked() does not promise a report without a link: when the copy cannot be built, the
  // original is returned with its ids. Code that needs the ids gone has to ask isLinked()
  // afterwards.
  EXPECT_TRUE(decoded.unlinked().isLinked());
}

TEST(FeedbackReport, DecodingNeedsKnownCategoriesAndRequiredKeys) {
  const Json valid = FeedbackReport(requestId, Category::bug, "x", std::nullopt, context).toJson();
  struct Case {
    const char* key;
    const char* replacement;  // nullptr removes the key
    std::error_code expected;
  };
  // The replacements are JSON text, so strings bring their own quotes. A value of the wrong type
  // is a typeMismatch, a well-typed value that is not allowed is dataCorrupted, and an absent key
  // is keyNotFound, also inside the nested context. Category names are case-sensitive.
  const Case cases[] = {
      {"category", R"("Bug")", DecodingError::dataCorrupted},
      {"category", R"("question")", DecodingError::dataCorrupted},
      {"category", "1", DecodingError::typeMismatch},
      {"message", nullptr, DecodingError::keyNotFound},
      {"schemaVersion", nullptr, DecodingError::keyNotFound},
      {"requestId", R"("6F9619FF")", DecodingError::dataCorrupted},
      {"context", R"({"appVersion":"1"})", DecodingError::keyNotFound},
      {"sessionId", R"("nope")", DecodingError::dataCorrupted},
      {"contact", "3", DecodingError::typeMismatch},
  };
  for (const auto& c : cases) {
    // Starts from a fresh copy, so a case contains only its own fault.
    Json json = valid;
    if (c.replacement == nullptr) {
      json.erase(c.key);
    } else {
      json[c.key] = parseJson(c.replacement);
    }
    EXPECT_EQ(test::thrownCode([&] { FeedbackReport::fromJson(json); }), c.expected) << c.key;
  }
  EXPECT_EQ(fromRawValue<Category>("feedback"), Category::feedback);
  EXPECT_EQ(fromRawValue<Category>("FEEDBACK"), std::nullopt);
}

TEST(FeedbackLink, RefusesIllegalDistinctIds) {
  // The ids break the distinct id rules by being empty, starting with a blank or tab, or looking
  // like an e-mail address.
  for (const char* id : {"", " person-1", "someone@example.com", "\tperson"}) {
    EXPECT_EQ(test::thrownCode([&] { FeedbackLink link(id); }), ClientError::invalidReport) << id;
  }
  const FeedbackLink link("person-1", sessionId);
  EXPECT_EQ(dumpJson(link.toJson()),
            R"({"distinctId":"person-1","sessionId":"0F8FAD5B-D9CB-469F-A165-70867728950E"})");
  EXPECT_EQ(FeedbackLink::fromJson(link.toJson()), link);
  EXPECT_EQ(dumpJson(FeedbackLink("person-1").toJson()), R"({"distinctId":"person-1"})");
  // Decoding applies no rules.
  EXPECT_EQ(FeedbackLink::fromJson(parseJson(R"({"distinctId":""})")).distinctId, "");
}

TEST(FeedbackReceipt, RoundTripsAndRefusesUnknownStatuses) {
  const char* text = R"({"receiptId":"0F8FAD5B-D9CB-469F-A165-70867728950E","receivedAt":"2026-12-01 10:00",)"
                     R"("status":"duplicate"})";
  const auto receipt = FeedbackReceipt::fromJson(parseJson(text));
  EXPECT_EQ(receipt.status, FeedbackReceipt::Status::duplicate);
  // The time of receipt stays plain text. This value has neither seconds nor a zone and still
  // round-trips unchanged.
  EXPECT_EQ(receipt.receivedAt, "2026-12-01 10:00");
  EXPECT_EQ(dumpJson(receipt.toJson()), text);
  for (const char* status : {R"("rejected")", R"("Accepted")", "null"}) {
    Json json = parseJson(text);
    json["status"] = parseJson(status);
    // Any error will do here, because null and an unknown word need not fail in the same way.
    EXPECT_NE(test::thrownCode([&] { FeedbackReceipt::fromJson(json); }), std::error_code()) << status;
  }
}

TEST(PendingFeedback, QueueEntryRoundTripsWithDatesSinceTwoThousandOne) {
  const std::string report =
      dumpJson(FeedbackReport(requestId, Category::bug, "x", std::nullopt, context).toJson());
  const std::string minimal =
      R"({"report":)" + report + R"(,"queuedAt":786240000.25,"attempts":0,"nextAttemptAt":786240000.25})";
  // Both optional keys are missing from the minimal entry. They must decode as absent, and the
  // dump further down must not add them.
  const auto entry = PendingFeedback::fromJson(parseJson(minimal));
  EXPECT_EQ(entry.id(), requestId);
  EXPECT_EQ(entry.failureCode, std::nullopt);
  EXPECT_EQ(entry.attachments, std::nullopt);
  // 2025-12-01 00:00:00.25 UTC.
  EXPECT_EQ(entry.queuedAt, Date{std::chrono::seconds{1'764'547'200} + std::chrono::milliseconds{250}});
  EXPECT_EQ(dumpJson(entry.toJson()), minimal);

  PendingFeedback retried = entry;
  retried.attempts = 3;
  retried.failureCode = "http_503";
  retried.nextAttemptAt = Date{std::chrono::seconds{1'764'550'800}} + std::chrono::microseconds{123'457};
  retried.attachments = {
      {*Uuid::parse("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"), "p", "log.txt", "text/plain", 12, "ab"}};
  // Goes through text, not just the Json value, so the printed digits must be enough to restore
  // the microseconds. Near 786 million a double moves in steps of about 0.12 microseconds, fine
  // enough for that.
  const auto back = PendingFeedback::fromJson(parseJson(dumpJson(retried.toJson())));
  EXPECT_EQ(back, retried);
  EXPECT_EQ(dumpJson(back.toJson()), dumpJson(retried.toJson()));
  // A date finer than the file holds comes back to the nearest microsecond, and stays there.
  retried.nextAttemptAt += std::chrono::nanoseconds{400};
  const auto again = PendingFeedback::fromJson(retried.toJson());
  EXPECT_EQ(again.nextAttemptAt, back.nextAttemptAt);
  // Once rounded to 123,457 microseconds, the date must not drift with further saves and loads.
  EXPECT_EQ(PendingFeedback::fromJson(again.toJson()), again);
  // An empty list is kept apart from no list.
  retried.attachments.emplace();
  EXPECT_EQ(PendingFeedback::fromJson(retried.toJson()).attachments, std::vector<StoredAttachment>{});
}

TEST(PendingFeedback, DecodingRefusesDatesNoClockHolds) {
  const Json report = FeedbackReport(requestId, Category::bug, "x", std::nullopt, context).toJson();
  // The numbers parse as JSON but lie outside the clock's range: -1e12 seconds is about 31,700
  // years before 2001. They must be refused before a conversion could overflow.
  for (const char* date : {"1e300", "-1e12", R"("today")", "null"}) {
    Json json = {{"report", report}, {"queuedAt", parseJson(date)}, {"attempts", 0}, {"nextAttemptAt", 0}};
    EXPECT_NE(test::thrownCode([&] { PendingFeedback::fromJson(json); }), std::error_code()) << date;
  }
  const Json early = {{"report", report}, {"queuedAt", -0.5}, {"attempts", 0}, {"nextAttemptAt", 0}};
  // A negative number alone is no error; -0.5 is half a second before the reference date.
  EXPECT_EQ(PendingFeedback::fromJson(early).queuedAt, referenceDate - std::chrono::milliseconds{500});
}

TEST(FeedbackDelivery, OutcomesCompareByCaseAndPayload) {
  const FeedbackReceipt receipt{sessionId, "now", FeedbackReceipt::Status::accepted};
  const FeedbackDelivery received{FeedbackDelivery::Received{requestId, receipt}};
  const FeedbackDelivery queued{FeedbackDelivery::Queued{requestId}};
  const FeedbackDelivery failed{FeedbackDelivery::Failed{requestId, "too_large"}};
  // The right side is built anew from the same id and receipt, so equality rests on content. The
  // two failures below share the case and the id and differ only in their code.
  EXPECT_EQ(received, (FeedbackDelivery{FeedbackDelivery::Received{requestId, receipt}}));
  EXPECT_NE(received, queued);
  EXPECT_NE(failed, (FeedbackDelivery{FeedbackDelivery::Failed{requestId, "offline"}}));
  EXPECT_EQ(failed.requestId(), requestId);
}

}  // namespace
}  // namespace beaconry
