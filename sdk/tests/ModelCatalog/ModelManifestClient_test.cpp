// The manifest client against the loopback service: the request it sends, what each answer does to the
// two cache files, and the fallback to the last good copy.
#include "ModelCatalog/ModelManifestClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Transport/URLSessionTransport.h"
#include "support/FakeService.h"
#include "support/TestSupport.h"

// Its own namespace: its Json (nlohmann's unordered one) would hide the SDK's from the headers
// that a later test of its unity batch includes.
namespace beaconry::model_manifest_client_tests {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::FakeService;
using test::fileMode;
using test::fileText;
using test::repeated;
using test::Reply;

// 4 × 1024 × 1024 bytes, the largest body and the largest cache file that are accepted. The cases
// below test this size and one byte more.
constexpr std::size_t cap = 4'194'304;

// A complete manifest with one model. Passing schema 2 keeps the JSON well formed and changes just
// the version, so a refusal can come from nothing else.
std::string manifestBody(const std::string& slug, int schema = 1) {
  const Json file = {{"path", "weights.bin"},
                     {"size", 10},
                     {"sha256", repeated("ab", 32)},
                     {"url", "https://cdn.example/weights.bin"}};
  const Json model = {{"slug", slug},
                      {"name", "Tiny"},
                      {"category", "text"},
                      {"family", "tiny"},
                      {"license", "mit"},
                      {"install", "none"},
                      {"role", "writer"},
                      {"recommended", false},
                      {"deprecated", false},
                      {"files", Json::array({file})},
                      {"version", {{"version", "1"}, {"quantization", "q4"}, {"format", "gguf"}}}};
  return Json{{"schemaVersion", schema}, {"models", Json::array({model})}}.dump();
}

// A valid manifest grown with trailing blanks (still valid JSON) to exactly `size` bytes.
std::string paddedTo(const std::string& body, std::size_t size) {
  // `size` must not be below the length of the body: the subtraction is unsigned and would wrap to
  // a huge count, at which std::string throws.
  return body + std::string(size - body.size(), ' ');
}

// The given headers replace those of the reply altogether, so a call without any serves an answer
// that has no tag.
Reply ok(std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  Reply reply = Reply::json(200, std::move(body));
  reply.headers = std::move(headers);
  return reply;
}

// The parent folder has to exist already. A stream that fails to open writes nothing and reports
// nothing here.
void writeFile(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// One exchange with the files before it, the reply, and the files after it. In the optional file
// fields, nothing means that the file is absent, while an empty string is a file with no bytes.
struct Case {
  const char* name;
  std::optional<std::string> cacheBefore;
  std::optional<std::string> tagBefore;
  Reply reply;
  std::optional<std::string> answeredSlug;  // the first model's slug; nothing for no answer
  // Compared just when there is an answer. Rows without one still fill it in, to reach the fields
  // that follow.
  ManifestSource source = ManifestSource::network;
  // The tag expected in If-None-Match. Nothing means that the header must be absent, as when the
  // cache is missing, oversized or invalid: a 304 would then confirm a body the client does not
  // have.
  std::optional<std::string> sentTag;
  std::optional<std::string> cacheAfter;  // nothing: no file
  std::optional<std::string> tagAfter;
};

TEST(ModelManifestClient, AnswersAndKeepsTheCacheByTheServiceReply) {
  const std::string a = manifestBody("alpha");
  const std::string b = manifestBody("beta");
  // 255 letters and two quotes make 257 bytes, one over the limit. Without its first character it
  // is 256 bytes long and is kept, even though the opening quote is then missing.
  const std::string tag257 = "\"" + repeated("t", 255) + "\"";
  Reply chunkedOver = ok(paddedTo(b, cap + 1));
  // A chunked reply declares no length, so the client can find the excess just by counting bytes
  // as they arrive. The plain oversized row covers the declared length.
  chunkedOver.chunked = true;
  chunkedOver.pieceBytes = 65'536;
  // Copies the chunked set-up and changes the body alone, so the two rows differ by a single byte
  // around the limit.
  Reply chunkedAtCap = chunkedOver;
  chunkedAtCap.body = paddedTo(b, cap);
  Reply timesOut = Reply::json(200, b);
  // The test does not open this gate, so the exchange has to end through the client's own time
  // limit.
  timesOut.hold = std::make_shared<test::Gate>();

  const std::vector<Case> cases = {
      {"first 200 with a tag",
       {},
       {},
       ok(b, {{"ETag", "\"v1\""}}),
       "beta",
       ManifestSource::network,
       {},
       b,
       "\"v1\""},
      {"304 confirms the cache", a, "\"v1\"", Reply::json(304, ""), "alpha", ManifestSource::network,
       "\"v1\"", a, "\"v1\""},
      {"304 without a cache",
       {},
       "\"v1\"",
       Reply::json(304, ""),
       {},
       ManifestSource::network,
       {},
       {},
       "\"v1\""},
      {"500 with a cache", a, "\"v1\"", Reply::json(500, b), "alpha", ManifestSource::cache, "\"v1\"", a,
       "\"v1\""},
      {"500 without a cache", {}, {}, Reply::json(500, b), {}, ManifestSource::cache, {}, {}, {}},
      {"time-out with a cache", a, {}, timesOut, "alpha", ManifestSource::cache, {}, a, {}},
      {"empty tag file", a, "", Reply::json(304, ""), "alpha", ManifestSource::network, {}, a, ""},
      {"missing tag file", a, {}, Reply::json(304, ""), "alpha", ManifestSource::network, {}, a, {}},
      {"oversized cache sends no tag",
       paddedTo(a, cap + 1),
       "\"v1\"",
       Reply::json(304, ""),
       {},
       ManifestSource::network,
       {},
       paddedTo(a, cap + 1),
       "\"v1\""},
      {"cache of exactly 4 MiB is used", paddedTo(a, cap), "\"v1\"", Reply::json(304, ""), "alpha",
       ManifestSource::network, "\"v1\"", paddedTo(a, cap), "\"v1\""},
      {"invalid cache sends no tag",
       manifestBody("alpha", 2),
       "\"v1\"",
       Reply::json(304, ""),
       {},
       ManifestSource::network,
       {},
       manifestBody("alpha", 2),
       "\"v1\""},
      {"200 without a tag deletes the old one",
       a,
       "\"v1\"",
       ok(b),
       "beta",
       ManifestSource::network,
       "\"v1\"",
       b,
       {}},
      {"200 with a 257-byte tag deletes it",
       a,
       "\"v1\"",
       ok(b, {{"ETag", tag257}}),
       "beta",
       ManifestSource::network,
       "\"v1\"",
       b,
       {}},
      {"tag of 256 bytes kept",
       a,
       {},
       ok(b, {{"ETag", tag257.substr(1)}}),
       "beta",
       ManifestSource::network,
       {},
       b,
       tag257.substr(1)},
      {"upper-case header name, weak tag",
       a,
       {},
       ok(b, {{"ETAG", "W/\"v2\""}}),
       "beta",
       ManifestSource::network,
       {},
       b,
       "W/\"v2\""},
      {"schema 2 leaves both files", a, "\"v1\"", ok(manifestBody("beta", 2), {{"ETag", "\"v2\""}}), "alpha",
       ManifestSource::cache, "\"v1\"", a, "\"v1\""},
      {"schema 2 without a cache",
       {},
       {},
       ok(manifestBody("beta", 2)),
       {},
       ManifestSource::cache,
       {},
       {},
       {}},
      {"truncated JSON", a, {}, ok(b.substr(0, b.size() / 2)), "alpha", ManifestSource::cache, {}, a, {}},
      {"declared one byte over 4 MiB",
       a,
       {},
       ok(paddedTo(b, cap + 1)),
       "alpha",
       ManifestSource::cache,
       {},
       a,
       {}},
      {"chunked past 4 MiB", a, {}, chunkedOver, "alpha", ManifestSource::cache, {}, a, {}},
      {"chunked at exactly 4 MiB",
       a,
       {},
       chunkedAtCap,
       "beta",
       ManifestSource::network,
       {},
       paddedTo(b, cap),
       {}},
  };

  // Each row has its own service and folder, so request counts and cache files start from nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService service;
    service.on("/api/v2/models", c.reply);
    test::TemporaryFolder folder;
    // Two levels below the temporary folder, so that the rows starting without files also show the
    // client creating a missing parent.
    const fs::path data = folder.path() / "app" / "catalog";
    // Skipped when the row has no earlier file. The client then has to make both folders itself,
    // and their modes are checked further down.
    if (c.cacheBefore || c.tagBefore) fs::create_directories(data);
    if (c.cacheBefore) writeFile(data / "models-manifest.json", *c.cacheBefore);
    if (c.tagBefore) writeFile(data / "models-manifest.etag", *c.tagBefore);
    TransportSettings settings;
    // Short for the held reply, so that case ends quickly; a minute of silence for every other
    // reply, as a 4 MiB reply under the thread sanitizer on a loaded machine went quiet for longer
    // than 1.5 s and was answered from the cache as a time-out.
    const std::chrono::milliseconds limit(c.reply.hold ? 1'500 : 60'000);
    settings.idleTimeout = limit;
    const ModelManifestClient client(ClientConfiguration(service.url("/"), "pk_live", true),
                                     data / "models-manifest.json", data / "models-manifest.etag",
                                     std::make_shared<URLSessionTransport>(settings),
                                     "App/1.0 beaconry-models/1", {limit});

    const auto answer = client.fetch();
    // Checked with ASSERT because the lines below use both optionals, and reading an empty one is
    // undefined.
    ASSERT_EQ(answer.has_value(), c.answeredSlug.has_value());
    if (answer) {
      EXPECT_EQ(answer->manifest.models.at(0).slug, *c.answeredSlug);
      EXPECT_EQ(answer->source, c.source);
    }
    // One request for each fetch, whatever the reply: a 500 or a time-out goes straight to the
    // cache and is not tried again.
    ASSERT_EQ(service.requestCount(), 1u);
    const auto request = service.requests().front();
    EXPECT_EQ(request.method, "GET");
    // Both sides are optional, so this also fails when a tag is sent that should have been left
    // out.
    EXPECT_EQ(request.header("If-None-Match"), c.sentTag);
    EXPECT_EQ(request.header("X-Beaconry-Key"), "pk_live");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "App/1.0 beaconry-models/1");
    EXPECT_TRUE(request.header("X-Beaconry-SDK").has_value());

    // Keeps a missing file apart from an empty one. The row with an empty tag file needs this,
    // since it expects the file to stay there with no bytes in it.
    const auto contentOf = [](const fs::path& file) -> std::optional<std::string> {
      if (!fs::exists(file)) return std::nullopt;
      return fileText(file);
    };
    EXPECT_EQ(contentOf(data / "models-manifest.json"), c.cacheAfter);
    EXPECT_EQ(contentOf(data / "models-manifest.etag"), c.tagAfter);
    // Modes are checked just where the client made the cache itself. Folders and files laid down
    // by the test take their modes from the process's umask and would prove nothing.
    if (!c.cacheBefore && c.cacheAfter) {
      EXPECT_EQ(fileMode(folder.path() / "app"), 0700u);
      EXPECT_EQ(fileMode(data), 0700u);
      EXPECT_EQ(fileMode(data / "models-manifest.json"), 0600u);
      if (c.tagAfter) {
        EXPECT_EQ(fileMode(data / "models-manifest.etag"), 0600u);
      }
    }
    // Counts what is in the folder against the files the row expects, for example 1 + 1 = 2 for a
    // body with a tag. The existence check comes first because iterating over a missing folder
    // throws.
    EXPECT_FALSE(fs::exists(data) && std::distance(fs::directory_iterator(data), fs::directory_iterator()) >
                                         (c.cacheAfter ? 1 : 0) + (c.tagAfter ? 1 : 0))
        << "a temporary file was left behind";
  }
}

TEST(ModelManifestClient, NeverLeavesAnOldTagBesideANewBody) {
  FakeService service;
  service.on("/api/v2/models", ok(manifestBody("beta"), {{"ETag", "\"v2\""}}));
  test::TemporaryFolder folder;
  const fs::path cache = folder.path() / "models-manifest.json";
  const fs::path tag = folder.path() / "models-manifest.etag";
  const std::string old = manifestBody("alpha");
  // An old body without a usable tag. Its slug differs from the one the service sends, so the
  // answer shows which copy was used.
  writeFile(cache, old);
  // A tag that cannot be removed: a folder of that name with something in it.
  fs::create_directories(tag / "inside");
  ::chmod(folder.path().c_str(), 0755);
  const ModelManifestClient client(ClientConfiguration(service.url("/"), "pk", true), cache, tag,
                                   std::make_shared<URLSessionTransport>(), "App/1.0 beaconry-models/1");

  // The service replies 200 with a new body, but the old tag cannot be removed, so the client
  // keeps the old body and answers from it.
  const auto answer = client.fetch();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->manifest.models.at(0).slug, "alpha");
  EXPECT_EQ(answer->source, ManifestSource::cache);
  // The tag has to go before the body is replaced. An old tag beside a new body could later bring
  // a 304 that confirms the wrong content.
  EXPECT_EQ(fileText(cache), old);
  EXPECT_TRUE(fs::is_directory(tag / "inside"));

  // Once the tag can go, the new body and its own tag arrive; the existing folder keeps its mode.
  fs::remove_all(tag);
  // The same client is used again, so the failed attempt must leave nothing behind in it that
  // blocks a later success.
  const auto next = client.fetch();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->source, ManifestSource::network);
  EXPECT_EQ(fileText(cache), manifestBody("beta"));
  EXPECT_EQ(fileText(tag), "\"v2\"");
  // The client gives mode 0700 to folders it creates. This one existed with 0755, and its mode
  // belongs to whoever made it.
  EXPECT_EQ(fileMode(folder.path()), 0755u);
}

TEST(ModelManifestClient, AnswersNothingWithoutCacheOrService) {
  test::TemporaryFolder folder;
  // Nothing normally listens on port 1 of the loopback address, so the connection fails without
  // any fake service being needed.
  const ModelManifestClient client(ClientConfiguration("http://127.0.0.1:1/", "pk", true),
                                   folder.path() / "m.json", folder.path() / "m.etag",
                                   std::make_shared<URLSessionTransport>(), "App/1.0 beaconry-models/1");
  // Having neither a reply nor a cache is an empty result and not an exception, so callers must
  // test the optional before they use it.
  EXPECT_EQ(client.fetch(), std::nullopt);
  // A cache path that is a folder, not a file, is no cache either.
  fs::create_directories(folder.path() / "m.json");
  // Opening or reading a folder as a file must not escape as an error either. The result is the
  // same as with no cache at all.
  EXPECT_EQ(client.fetch(), std::nullopt);
}

}  // namespace
}  // namespace beaconry::model_manifest_client_tests
