// Fetching one model file: resuming, restarting, refreshing expired links, refusals, oversize bodies,
// staged files of every length, redirections and error bodies.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>

#include "DownloadKit.h"
#include "ModelCatalog/Sha256Stream.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;
using test::DownloadBench;
using test::FileAnswer;
using test::FileServer;
using test::RecordedRequest;

const std::string fileBody = test::fileBytes(1000);

std::string linkExpiredBody() { return R"({"error":{"code":"link_expired","message":"expired"}})"; }

// A JSON refusal carrying "link_expired" that is one byte longer than the error bodies kept.
std::string paddedExpiry() {
  const std::string head = R"({"error":{"code":"link_expired"},"pad":")";
  const std::string tail = R"("})";
  return head + std::string(16'385 - head.size() - tail.size(), 'p') + tail;
}

using Answer = std::function<FileAnswer(int index, const RecordedRequest&)>;
// A fresh record for the refresher, made from the server and the record being installed.
using Fresh = std::function<std::optional<ModelManifest::Model>(const FileServer&, ModelManifest::Model)>;

struct TransferCase {
  const char* name;
  std::string staged;  // what is staged before the install; empty for nothing
  Answer answer;
  std::optional<ModelInstallError> error;  // nothing: the install succeeds
  std::vector<std::string> ranges;         // the Range header of each request, "" for none
  std::vector<int> pauses;                 // milliseconds between attempts
  std::int64_t stagedAfterFailure = -1;    // -1: the staged file is gone
  Fresh fresh = nullptr;
  int refreshes = 0;

  friend void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }
};

FileAnswer cut(FileAnswer answer, std::size_t after) {
  answer.closeAfter = after;
  return answer;
}

Fresh relinked(const char* path) {
  return [path](const FileServer& server, ModelManifest::Model model) -> std::optional<ModelManifest::Model> {
    model.files[0].url = server.url(path);
    return model;
  };
}

const TransferCase transferCases[] = {
    {"CutTwiceThenResumed",
     "",
     [](int i, const RecordedRequest&) {
       if (i == 0) return cut(FileAnswer::whole(fileBody), 400);
       if (i == 1) return cut(FileAnswer::from(fileBody, 400), 300);
       return FileAnswer::from(fileBody, 700);
     },
     std::nullopt,
     {"", "bytes=400-", "bytes=700-"},
     {300, 600}},
    {"CutThreeTimes",
     "",
     [](int i, const RecordedRequest&) {
       if (i == 0) return cut(FileAnswer::whole(fileBody), 400);
       return cut(FileAnswer::from(fileBody, i == 1 ? 400 : 500), 100);
     },
     ModelInstallError::network(-1005),
     {"", "bytes=400-", "bytes=500-"},
     {300, 600},
     600},
    {"RangeIgnoredStartsOver",
     fileBody.substr(0, 400),
     [](int, const RecordedRequest&) { return FileAnswer::whole(fileBody); },
     std::nullopt,
     {"bytes=400-"},
     {}},
    {"RangeAtAnotherOffsetCountsAsRefused",
     fileBody.substr(0, 400),
     [](int, const RecordedRequest&) { return FileAnswer::from(fileBody, 100); },
     ModelInstallError::http(416),
     {"bytes=400-", "", ""},
     {}},
    {"ExpiredLinkRefreshedAndResumed",
     fileBody.substr(0, 400),
     [](int, const RecordedRequest& request) {
       return request.path == "/new" ? FileAnswer::from(fileBody, 400)
                                     : FileAnswer::refusal(403, linkExpiredBody());
     },
     std::nullopt,
     {"bytes=400-", "bytes=400-"},
     {},
     -1,
     relinked("/new"),
     1},
    {"ExpiresAgainAfterTheRefresh",
     fileBody.substr(0, 400),
     [](int, const RecordedRequest&) { return FileAnswer::refusal(403, linkExpiredBody()); },
     ModelInstallError::linkExpired(),
     {"bytes=400-", "bytes=400-"},
     {},
     400,
     relinked("/new"),
     1},
    {"RefreshListsTheSameLink",
     "",
     [](int, const RecordedRequest&) { return FileAnswer::refusal(403, linkExpiredBody()); },
     ModelInstallError::linkExpired(),
     {""},
     {},
     -1,
     relinked("/file"),
     1},
    {"RefreshListsAnotherSize",
     "",
     [](int, const RecordedRequest&) { return FileAnswer::refusal(403, linkExpiredBody()); },
     ModelInstallError::linkExpired(),
     {""},
     {},
     -1,
     [](const FileServer& server, ModelManifest::Model model) -> std::optional<ModelManifest::Model> {
       model.files[0].url = server.url("/new");
       model.files[0].size += 1;
       return model;
     },
     1},
    {"RefreshListsAnotherVersion",
     "",
     [](int, const RecordedRequest&) { return FileAnswer::refusal(403, linkExpiredBody()); },
     ModelInstallError::linkExpired(),
     {""},
     {},
     -1,
     [](const FileServer& server, ModelManifest::Model model) -> std::optional<ModelManifest::Model> {
       model.files[0].url = server.url("/new");
       model.version.version = "2.0";
       return model;
     },
     1},
    {"ForbiddenWithAnotherCode",
     "",
     [](int, const RecordedRequest&) { return FileAnswer::refusal(403, R"({"error":{"code":"quota"}})"); },
     ModelInstallError::http(403),
     {""},
     {}},
    {"ForbiddenWithoutBody",
     "",
     [](int, const RecordedRequest&) { return FileAnswer::refusal(403); },
     ModelInstallError::http(403),
     {""},
     {}},
    {"NotFound",
     "",
     [](int, const RecordedRequest&) { return FileAnswer::refusal(404, "gone"); },
     ModelInstallError::http(404),
     {""},
     {}},
    {"ErrorBodyCutAtSixteenKiB",
     "",
     [](int, const RecordedRequest&) { return FileAnswer::refusal(403, paddedExpiry()); },
     ModelInstallError::http(403),
     {""},
     {},
     -1,
     relinked("/new"),
     0},
    {"BodyLongerThanTheFile",
     "",
     [](int, const RecordedRequest&) { return FileAnswer::whole(fileBody + "x"); },
     ModelInstallError::checksum("weights/model.bin"),
     {""},
     {}},
    {"StagedLongerThanTheFile",
     fileBody + "tail",
     [](int, const RecordedRequest&) { return FileAnswer::whole(fileBody); },
     std::nullopt,
     {""},
     {}},
    {"StagedWholeAndRight",
     fileBody,
     [](int, const RecordedRequest&) { return FileAnswer::refusal(500); },
     std::nullopt,
     {},
     {}},
    {"StagedWholeAndWrong",
     test::fileBytes(1000, 'b'),
     [](int, const RecordedRequest&) { return FileAnswer::refusal(500); },
     ModelInstallError::checksum("weights/model.bin"),
     {},
     {}},
};

class FileTransferTable : public ::testing::TestWithParam<TransferCase> {};

TEST_P(FileTransferTable, EndsAsTheServerAnswers) {
  const TransferCase& c = GetParam();
  DownloadBench bench;
  std::atomic<int> served{0};
  FileServer server([&](const RecordedRequest& request) { return c.answer(served++, request); });
  const auto model =
      test::modelOf("tiny-model", {test::manifestFile("weights/model.bin", fileBody, server.url("/file"))});
  const fs::path staged = bench.staged(model, "weights/model.bin");
  if (!c.staged.empty()) test::writeFile(staged, c.staged);
  std::atomic<int> refreshes{0};
  ModelDownloader::Refresh refresh = [&]() -> std::optional<ModelManifest::Model> {
    ++refreshes;
    return c.fresh ? c.fresh(server, model) : std::nullopt;
  };

  std::optional<ModelInstallError> error;
  try {
    bench.install(model, refresh);
  } catch (const ModelInstallError& e) {
    error = e;
  }

  EXPECT_EQ(error, c.error);
  EXPECT_EQ(test::ranges(server), c.ranges);
  std::vector<int> pauses;
  for (const auto pause : bench.pauses) pauses.push_back(static_cast<int>(pause.count()));
  EXPECT_EQ(pauses, c.pauses);
  EXPECT_EQ(refreshes, c.refreshes);
  if (c.error) {
    EXPECT_EQ(fs::exists(staged) ? ModelDownloader::size(staged) : -1, c.stagedAfterFailure);
    EXPECT_FALSE(fs::exists(bench.installed(model, "weights/model.bin")));
  } else {
    EXPECT_EQ(test::fileText(bench.installed(model, "weights/model.bin")), fileBody);
  }
}

INSTANTIATE_TEST_SUITE_P(Fetch, FileTransferTable, ::testing::ValuesIn(transferCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileTransfer, ProgressDropsWhenTheServerIgnoresTheRange) {
  DownloadBench bench;
  FileServer server([](const RecordedRequest&) { return FileAnswer::whole(fileBody); });
  const auto model =
      test::modelOf("tiny-model", {test::manifestFile("weights/model.bin", fileBody, server.url("/file"))});
  test::writeFile(bench.staged(model, "weights/model.bin"), fileBody.substr(0, 400));

  bench.install(model);

  ASSERT_GE(bench.reports.size(), 2u);
  EXPECT_EQ(bench.reports.front(), (ModelInstallProgress{400, 1000}));
  EXPECT_EQ(bench.reports[1], (ModelInstallProgress{0, 1000}));
  EXPECT_EQ(bench.reports.back(), (ModelInstallProgress{1000, 1000}));
}

TEST(FileTransfer, RedirectionKeepsTheInstallationHeaderOnlyOnTheFirstHost) {
  struct Case {
    const char* host;
    bool keeps;
  };
  for (const Case c : {Case{"127.0.0.1", true}, Case{"localhost", false}}) {
    DownloadBench bench;
    FileServer* self = nullptr;
    FileServer server([&](const RecordedRequest& request) {
      return request.path == "/file" ? FileAnswer::redirect(self->url("/moved", c.host))
                                     : FileAnswer::whole(fileBody);
    });
    self = &server;
    const auto model =
        test::modelOf("tiny-model", {test::manifestFile("weights/model.bin", fileBody, server.url("/file"))});

    bench.install(model);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u) << c.host;
    EXPECT_EQ(requests[0].header("X-Beaconry-Installation"), "install-1");
    EXPECT_EQ(requests[1].header("X-Beaconry-Installation").has_value(), c.keeps) << c.host;
    EXPECT_EQ(requests[1].header("Accept-Encoding"), "identity");
    EXPECT_EQ(requests[1].header("User-Agent"), "Zoetra/1.4 beaconry-models/1");
  }
}

TEST(FileTransfer, TooManyRedirectionsAnswerWithTheLastOne) {
  DownloadBench bench;
  FileServer* self = nullptr;
  std::atomic<int> hops{0};
  FileServer server([&](const RecordedRequest&) {
    return FileAnswer::redirect(self->url("/hop" + std::to_string(++hops)));
  });
  self = &server;
  const auto model =
      test::modelOf("tiny-model", {test::manifestFile("weights/model.bin", fileBody, server.url("/file"))});

  EXPECT_THROW(
      {
        try {
          bench.install(model);
        } catch (const ModelInstallError& e) {
          EXPECT_EQ(e, ModelInstallError::http(302));
          throw;
        }
      },
      ModelInstallError);
  EXPECT_EQ(server.requests().size(), 11u);
}

TEST(HashPrefix, ContinuesToTheDigestOfTheWholeFile) {
  test::TemporaryFolder folder;
  const std::string bytes = test::fileBytes(3 * (1 << 20) + 17);
  test::writeFile(folder.path() / "f", bytes);
  Sha256Stream stream = Sha256Stream::hashPrefix(folder.path() / "f", 2 * (1 << 20) + 5);
  const std::string rest = bytes.substr(2 * (1 << 20) + 5);
  stream.update({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()});
  EXPECT_EQ(stream.hexDigest(), test::digestOf(bytes));
  EXPECT_EQ(test::thrownCode([&] { Sha256Stream::hashPrefix(folder.path() / "f", bytes.size() + 1); }),
            std::errc::io_error);
  EXPECT_EQ(test::thrownCode([&] { Sha256Stream::hashPrefix(folder.path() / "missing", 1); }),
            std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace beaconry
