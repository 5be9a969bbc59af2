// The feedback queue store: the queue file and its damage, the limits, repeats, attachment files and
// their permissions, the operations that change the queue without sending, and leftover files.
#include "Feedback/FeedbackClient.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "Feedback/FeedbackKit.h"
#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

using test::context;

// Nothing here sends; a request reaching the transport is a fault.
class NoTransport final : public FeedbackTransport {
 public:
  // ADD_FAILURE marks the test as failed but lets it run on, and raise then leaves the function,
  // which has no response to give.
  TransportResponse send(const HttpRequest&, std::stop_token) override {
    ADD_FAILURE() << "the store sent a request";
    raise(TransportError::cannotConnectToHost);
  }
};

// Each call draws a new request id, so two calls never give the same report. A test that repeats a
// report has to keep the object.
FeedbackReport report(std::string_view message = "It crashed",
                      std::optional<FeedbackLink> link = std::nullopt) {
  return FeedbackReport(Uuid::random(), FeedbackReport::Category::bug, message, std::nullopt, context, link);
}

// A well-formed record with no file behind it, for queue files in which only the recorded sizes
// matter.
StoredAttachment storedOf(std::int64_t size) {
  return {Uuid::random(), std::string(64, 'a'), "reviewed-diagnostics.txt", "text/plain",
          size,           std::string(64, 'b')};
}

// An entry queued at the reference date, with no attempts and no failure code. An empty list of
// sizes gives an attachment list that is present but empty, which is not the same as none.
PendingFeedback entryWith(std::vector<std::int64_t> sizes) {
  std::vector<StoredAttachment> attachments;
  for (const auto size : sizes) attachments.push_back(storedOf(size));
  return {report(), referenceDate, 0, referenceDate, std::nullopt, attachments};
}

// Clients made by one test share the folder, transport and clock, so a second makeClient() acts
// like a restart of the program on the same files.
class FeedbackClientTest : public ::testing::Test {
 protected:
  FeedbackClient makeClient() { return FeedbackClient(configuration, folder.path(), transport, clock); }
  std::filesystem::path queueFile() const { return folder.path() / "feedback-v1.json"; }
  std::filesystem::path attachments() const { return folder.path() / "attachments-v1"; }
  void writeQueueFile(const std::string& text) const { std::ofstream(queueFile(), std::ios::binary) << text; }
  std::vector<std::string> attachmentFiles() const {
    std::vector<std::string> names;
    // With an error code the iterator reports a missing folder without throwing, and the loop then
    // runs over nothing.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(attachments(), error)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Tells a file that was written again from one left alone even when the bytes are equal, since a
  // file put in place of another has its own inode. A missing file gives 0.
  static ino_t inode(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  }

  test::TemporaryFolder folder;
  ClientConfiguration configuration{"https://feedback.example.com", "project-key"};
  NoTransport transport;
  // queuedAt is stored as seconds from the reference date, so an entry made at this time reads
  // 800000000.0 in the file.
  ManualClock clock{referenceDate + std::chrono::seconds{800'000'000}};
};

TEST_F(FeedbackClientTest, NoFileIsAnEmptyQueueAndCreatesNothing) {
  auto client = makeClient();
  EXPECT_TRUE(client.pending().empty());
  // Loading must leave no trace: neither a queue file nor an attachment folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(FeedbackClientTest, EnqueueWritesSortedFileAndPrivateAttachmentFiles) {
  auto client = makeClient();
  const auto plain = report("No attachments");
  client.enqueue(plain, {});
  const auto notes = FeedbackAttachment::text("log line\n");
  const auto withFile = report("With a file");
  const std::vector<FeedbackAttachment> files = {notes};
  client.enqueue(withFile, files);

  const auto text = test::fileText(queueFile());
  const auto json = nlohmann::json::parse(text);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0]["attachments"], nlohmann::json::array());
  // An entry that has not failed leaves the key out and does not write null.
  EXPECT_FALSE(json[0].contains("failureCode"));
  EXPECT_EQ(json[0]["queuedAt"], 800'000'000.0);
  // nlohmann::json keeps object keys sorted, so parsing and dumping gives the same bytes only if
  // the client wrote them in that order and without spaces.
  EXPECT_EQ(json.dump(), text);  // compact, and already in sorted key order at every level
  EXPECT_EQ(json[1]["attachments"][0]["clientId"], notes.id().text());
  EXPECT_EQ(json[1]["report"]["requestId"], withFile.requestId.text());

  // Each file is named by its attachment's id alone, without the attachment's filename or an
  // extension.
  EXPECT_EQ(attachmentFiles(), std::vector<std::string>{notes.id().text()});
  EXPECT_EQ(test::fileText(attachments() / notes.id().text()), "log line\n");
  // Only the owner may read or write the files or enter the folder, as they hold what a person
  // wrote or attached.
  EXPECT_EQ(test::fileMode(queueFile()), 0600u);
  EXPECT_EQ(test::fileMode(attachments() / notes.id().text()), 0600u);
  EXPECT_EQ(test::fileMode(attachments()), 0700u);

  // A second client reads back what the first wrote; a file without "attachments" reads as none.
  EXPECT_EQ(makeClient().pending(), client.pending());
  auto stripped = nlohmann::json::parse(text);
  stripped[0].erase("attachments");
  writeQueueFile(stripped.dump());
  // Read as absent, not as an empty list, so the difference survives loading.
  EXPECT_FALSE(makeClient().pending()[0].attachments.has_value());
}

TEST_F(FeedbackClientTest, DamagedFilesRefuseEveryLoadUntilCleared) {
  // encodeQueue also writes queues that break the limits, so the refusals below come from loading.
  const auto valid = [](std::vector<PendingFeedback> queue) { return FeedbackClient::encodeQueue(queue); };
  std::string padded = valid({entryWith({})});
  // Spaces after the opening bracket leave the JSON valid and bring the file to 131,073 bytes, one
  // over the limit, so size is the only thing wrong with it.
  padded.insert(1, 131'073 - padded.size(), ' ');
  std::vector<PendingFeedback> many(21, entryWith({}));
  // The 21 copies share one request id at first. Each gets its own here, or the row would be
  // refused as a repeat and not for its count.
  for (auto& entry : many) entry.report.requestId = Uuid::random();
  auto twice = entryWith({});
  auto shared = entryWith({10});
  auto sharer = entryWith({20});
  // Different reports and sizes but one attachment id. Files are named by that id, so two entries
  // would claim the same file.
  sharer.attachments->front().clientId = shared.attachments->front().clientId;
  auto noQueuedAt = nlohmann::json::parse(valid({entryWith({})}));
  noQueuedAt[0].erase("queuedAt");

  struct Case {
    const char* name;
    std::string file;
  };
  // The sizes are one step past each limit. In the row on the sum, six attachments of 5,242,880
  // bytes make 31,457,280, exactly the limit, and the last single byte goes over it; no entry
  // there has more than three attachments.
  const Case cases[] = {
      {"131,073 bytes", padded},
      {"21 entries", valid(many)},
      {"a repeated request id", valid({twice, twice})},
      {"4 attachments", valid({entryWith({1, 1, 1, 1})})},
      {"a size of 0", valid({entryWith({0})})},
      {"a size of 5,242,881", valid({entryWith({5'242'881})})},
      {"sizes adding up to 31,457,281",
       valid({entryWith({5'242'880, 5'242'880, 5'242'880}), entryWith({5'242'880, 5'242'880, 5'242'880}),
              entryWith({1})})},
      {"one client id in two entries", valid({shared, sharer})},
      {"an object in place of the array", "{}"},
      {"an entry without queuedAt", noQueuedAt.dump()},
      {"not JSON", "[{"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeQueueFile(c.file);
    auto client = makeClient();
    const auto linked = report("linked", FeedbackLink("user-1"));
    EXPECT_EQ(test::thrownCode([&] { client.pending(); }), ClientError::damagedQueue);
    EXPECT_EQ(test::thrownCode([&] { client.enqueue(linked, {}); }), ClientError::damagedQueue);
    EXPECT_EQ(test::thrownCode([&] { client.cancel(linked.requestId); }), ClientError::damagedQueue);
    EXPECT_EQ(test::thrownCode([&] { client.forgetActivityLinks(); }), ClientError::damagedQueue);
    // Every refusal leaves the damaged file as it was, byte for byte.
    EXPECT_EQ(test::fileText(queueFile()), c.file);

    // Clearing is the way out: it works without a readable queue, and the same client can be used
    // again afterwards.
    client.clearPending();
    client.enqueue(linked, {});
    EXPECT_EQ(client.pending().size(), 1u);
    EXPECT_EQ(makeClient().pending().size(), 1u);
  }
}

// A message of 3-byte characters, then ASCII, making the report's JSON exactly `bytes` long.
FeedbackReport reportOfSize(std::size_t bytes) {
  // The length of everything but the message: a report with a one-letter message, less that
  // letter. It holds for other reports too, because ids in text form all have the same length.
  const auto base = dumpJson(report("a").toJson()).size() - 1;
  const std::size_t body = bytes - base;
  // As many 3-byte characters as fit, then 0 to 2 letters for the rest. A body of 16,000 bytes
  // gives 5,333 characters, or 15,999 bytes, and one letter. `bytes` must be larger than the base,
  // or the unsigned subtraction wraps.
  const std::size_t euros = body / 3;
  auto message = test::repeated("\xE2\x82\xAC", euros) + std::string(body - euros * 3, 'a');
  auto made = report(message);
  EXPECT_EQ(dumpJson(made.toJson()).size(), bytes);
  return made;
}

TEST_F(FeedbackClientTest, ReportCountBytesAndVolumeLimits) {
  auto client = makeClient();
  // 16,384 bytes of JSON is the largest report accepted; one byte more is refused as the report's
  // fault, not as a full queue.
  EXPECT_NO_THROW(client.enqueue(reportOfSize(16'384), {}));
  EXPECT_EQ(test::thrownCode([&] { client.enqueue(reportOfSize(16'385), {}); }), ClientError::invalidReport);
  client.clearPending();

  // Large reports fill the file before the count.
  int accepted = 0;
  std::error_code full;
  // Eight such reports come to 128,000 bytes and a ninth would pass 131,072, so the file limit is
  // reached well before 20 entries.
  while (!full && accepted < 20) {
    full = test::thrownCode([&] { client.enqueue(reportOfSize(16'000), {}); });
    if (!full) ++accepted;
  }
  EXPECT_EQ(full, ClientError::queueFull);
  EXPECT_LT(accepted, 20);
  EXPECT_LE(std::filesystem::file_size(queueFile()), 131'072u);
  // What was accepted can be loaded again: the limit applied when writing is no looser than the
  // one applied when reading.
  EXPECT_EQ(makeClient().pending().size(), static_cast<std::size_t>(accepted));
  client.clearPending();

  // The 21st report leaves no attachment file behind.
  for (int i = 0; i < 20; ++i) client.enqueue(report(), {});
  const std::vector<FeedbackAttachment> one = {FeedbackAttachment::text("x")};
  // The count is already at 20, and the refusal must not leave the attachment's file on disk.
  EXPECT_EQ(test::thrownCode([&] { client.enqueue(report(), one); }), ClientError::queueFull);
  EXPECT_TRUE(attachmentFiles().empty());
  EXPECT_EQ(client.pending().size(), 20u);
}

TEST_F(FeedbackClientTest, AttachmentVolumeIsCountedOverTheWholeQueue) {
  const std::vector<FeedbackAttachment> largestText = {FeedbackAttachment::text(std::string(65'536, 't'))};
  // The last stored size is lowered by `room`, which leaves exactly that much of the 31,457,280
  // bytes. The new attachment has 65,536 bytes, so the first round reaches the limit and the
  // second passes it by one byte.
  for (const std::int64_t room : {65'536, 65'535}) {
    SCOPED_TRACE(room);
    // No files exist for these entries, so the total is taken from the recorded sizes.
    writeQueueFile(FeedbackClient::encodeQueue(
        {entryWith({5'242'880, 5'242'880, 5'242'880}), entryWith({5'242'880, 5'242'880, 5'242'880 - room})}));
    auto client = makeClient();
    const auto code = test::thrownCode([&] { client.enqueue(report(), largestText); });
    if (room == 65'536) {
      EXPECT_EQ(code, std::error_code{});
      EXPECT_EQ(client.pending().size(), 3u);
    } else {
      EXPECT_EQ(code, ClientError::queueFull);
      EXPECT_TRUE(attachmentFiles().empty());
    }
  }
  auto client = makeClient();
  client.clearPending();
  // Four are refused because an entry may have three at most. The vector holds copies, which also
  // share one id.
  const std::vector<FeedbackAttachment> four(4, FeedbackAttachment::text("a"));
  EXPECT_EQ(test::thrownCode([&] { client.enqueue(report(), four); }), ClientError::invalidReport);
  // Two copies are within the count and fail for their shared id alone. The code is invalidReport,
  // while an id already stored in the queue gives conflictingRequest.
  const std::vector<FeedbackAttachment> same(2, FeedbackAttachment::text("a"));
  EXPECT_EQ(test::thrownCode([&] { client.enqueue(report(), same); }), ClientError::invalidReport);
  EXPECT_TRUE(attachmentFiles().empty());
}

TEST_F(FeedbackClientTest, RepeatsChangeNothingAndConflictsWriteNothing) {
  auto client = makeClient();
  const std::vector<FeedbackAttachment> files = {FeedbackAttachment::text("one"),
                                                 FeedbackAttachment::text("two")};
  const auto sent = report("Export hangs");
  client.enqueue(sent, files);
  const auto before = test::fileText(queueFile());
  const auto node = inode(queueFile());
  // Time moves on so that an entry queued again would carry a new time and show in the file.
  clock.advance(std::chrono::seconds{5});
  // Same request id, same report and same attachments in the same order count as a repeat and
  // succeed without writing.
  client.enqueue(sent, files);
  EXPECT_EQ(test::fileText(queueFile()), before);
  EXPECT_EQ(inode(queueFile()), node);

  auto otherMessage = sent;
  otherMessage.message = "Export hangs at 50%";
  EXPECT_EQ(test::thrownCode([&] { client.enqueue(otherMessage, files); }), ClientError::conflictingRequest);
  // The order of the attachments is part of the request, so the same two files swapped are a
  // different one.
  const std::vector<FeedbackAttachment> reordered = {files[1], files[0]};
  EXPECT_EQ(test::thrownCode([&] { client.enqueue(sent, reordered); }), ClientError::conflictingRequest);
  EXPECT_EQ(test::thrownCode([&] { client.enqueue(sent, {}); }), ClientError::conflictingRequest);

  // Another report reusing a stored id: refused, even when that id's file has gone missing.
  const std::vector<FeedbackAttachment> reused = {files[0]};
  EXPECT_EQ(test::thrownCode([&] { client.enqueue(report(), reused); }), ClientError::conflictingRequest);
  // The check goes by the ids recorded in the queue, so removing the file does not free its id.
  std::filesystem::remove(attachments() / files[0].id().text());
  EXPECT_EQ(test::thrownCode([&] { client.enqueue(report(), reused); }), ClientError::conflictingRequest);
  EXPECT_EQ(test::fileText(queueFile()), before);

  // A file already there under the second id: the first file this call wrote goes again.
  const auto fresh = FeedbackAttachment::text("fresh");
  const auto taken = FeedbackAttachment::text("taken");
  // Put there after the client's first load, which would have removed a file that the queue does
  // not name.
  std::ofstream(attachments() / taken.id().text()) << "someone else's";
  const std::vector<FeedbackAttachment> pair = {fresh, taken};
  // The files are written in order: `fresh` succeeds, `taken` meets an existing file, and the call
  // undoes its own file while leaving the other as it was.
  EXPECT_EQ(test::thrownCode([&] { client.enqueue(report(), pair); }), ClientError::conflictingRequest);
  EXPECT_FALSE(std::filesystem::exists(attachments() / fresh.id().text()));
  EXPECT_EQ(test::fileText(attachments() / taken.id().text()), "someone else's");
  EXPECT_EQ(test::fileText(queueFile()), before);
}

TEST_F(FeedbackClientTest, FailedWritesLeaveQueueFileAndFolderAsTheyWere) {
  // Blocked by what is in the way, not by permissions (the tests may run as root).
  {
    std::ofstream(attachments()) << "not a folder";
    auto client = makeClient();
    // The report has no attachments, yet the call fails on the blocked folder, and before the
    // queue file is written.
    const auto code = test::thrownCode([&] { client.enqueue(report(), {}); });
    // The operating system's own error comes through here, not one of the client's codes.
    EXPECT_EQ(code.category(), std::generic_category()) << code.message();
    EXPECT_FALSE(std::filesystem::exists(queueFile()));
    EXPECT_TRUE(client.pending().empty());
    EXPECT_EQ(test::fileText(attachments()), "not a folder");
    std::filesystem::remove(attachments());
  }
  {
    auto client = makeClient();
    client.enqueue(report(), {});
    const auto before = client.pending();
    std::filesystem::remove(queueFile());
    // A file cannot take the place of a directory, so saving fails even for root.
    std::filesystem::create_directory(queueFile());
    EXPECT_EQ(test::thrownCode([&] { client.enqueue(report(), {}); }), ClientError::storageUnavailable);
    EXPECT_EQ(test::thrownCode([&] { client.clearPending(); }), ClientError::storageUnavailable);
    // The queue in memory changes only once it is saved; after both failures it still holds the
    // one report.
    EXPECT_EQ(client.pending(), before);
    EXPECT_TRUE(std::filesystem::is_directory(queueFile()));
    EXPECT_TRUE(std::filesystem::is_empty(queueFile()));
  }
}

TEST_F(FeedbackClientTest, CancelClearAndForgettingLinks) {
  auto client = makeClient();
  const std::vector<FeedbackAttachment> files = {FeedbackAttachment::text("a"),
                                                 FeedbackAttachment::text("b")};
  const auto first = report("first");
  // Linked with both a person and a session, so forgetting has two fields to clear.
  const auto second = report("second", FeedbackLink("person-7", Uuid::random()));
  client.enqueue(first, files);
  client.enqueue(second, {});

  // Unknown id: the same bytes written again.
  const auto before = test::fileText(queueFile());
  const auto node = inode(queueFile());
  // Cancelling an id that is not queued succeeds and still saves: equal bytes in a new file.
  client.cancel(Uuid::random());
  EXPECT_EQ(test::fileText(queueFile()), before);
  EXPECT_NE(inode(queueFile()), node);

  client.forgetActivityLinks();
  auto queue = client.pending();
  ASSERT_EQ(queue.size(), 2u);
  // Without its link the report goes back to schema version 1. The attachments of the other report
  // are not touched.
  EXPECT_EQ(queue[1].report.schemaVersion, 1);
  EXPECT_FALSE(queue[1].report.distinctId);
  EXPECT_FALSE(queue[1].report.sessionId);
  EXPECT_EQ(queue[0].attachments->size(), 2u);
  EXPECT_EQ(attachmentFiles().size(), 2u);
  const auto unlinkedNode = inode(queueFile());
  client.forgetActivityLinks();  // nothing linked now: nothing written
  EXPECT_EQ(inode(queueFile()), unlinkedNode);

  // Cancelling takes the report's attachment files along with its entry.
  client.cancel(first.requestId);
  EXPECT_TRUE(attachmentFiles().empty());
  ASSERT_EQ(client.pending().size(), 1u);
  EXPECT_EQ(makeClient().pending()[0].id(), second.requestId);

  client.clearPending();
  // Clearing removes the whole folder but keeps the queue file, now an empty array.
  EXPECT_FALSE(std::filesystem::exists(attachments()));
  EXPECT_EQ(test::fileText(queueFile()), "[]");
  client.clearPending();  // without the folder
  EXPECT_TRUE(client.pending().empty());
}

TEST_F(FeedbackClientTest, FirstLoadRemovesFilesNoQueuedAttachmentNames) {
  const std::vector<FeedbackAttachment> files = {FeedbackAttachment::text("kept")};
  {
    // This client ends with the block, so the next one has to load from disk, which is when
    // leftovers are removed.
    auto client = makeClient();
    client.enqueue(report(), files);
  }
  // A write cut before the queue recorded it, and a writer's temporary file.
  const auto stray = Uuid::random().text();
  std::ofstream(attachments() / stray) << "a person's screenshot";
  // The name starts with the id of an attachment that is kept, so files must be judged by the
  // whole name and not by how it begins.
  std::ofstream(attachments() / (files[0].id().text() + ".tmp-Ab12Cd")) << "half";

  auto client = makeClient();
  // Making the client does not load anything; this first call does, and clears up on the way.
  EXPECT_EQ(client.pending().size(), 1u);
  EXPECT_EQ(attachmentFiles(), std::vector<std::string>{files[0].id().text()});

  // The stray id is free to be used again.
  std::ofstream(attachments() / stray) << "again";
  // The clean-up belongs to each client's first load. The client above has had its own, so a new
  // one is needed to remove the file written since.
  auto reopened = makeClient();
  EXPECT_NO_THROW(reopened.pending());
  EXPECT_FALSE(std::filesystem::exists(attachments() / stray));
}

}  // namespace
}  // namespace beaconry
