// The model manifest: decoding by the record rules, the checks that keep service data off unsafe paths,
// and the derived values.
#include "ModelCatalog/ModelManifest.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Support/Errors.h"
#include "support/TestSupport.h"

// Its own namespace: its Json (nlohmann's unordered one) would hide the SDK's from the headers
// that a later test of its unity batch includes.
namespace beaconry::model_manifest_tests {
namespace {

using Json = nlohmann::json;
using Kind = ModelManifest::ValidationError::Kind;
using test::repeated;
using test::thrownCode;

// 64 lower-case hex digits, 16 repeated four times, the length of a SHA-256 digest written as hex.
// The case with 63 digits drops its first character, so a change to this value also changes that
// case.
const std::string digest = repeated("0123456789abcdef", 4);

// The url is built from the path once, here. A case that later changes only the path leaves the
// old url in place, so the url stays well-formed and only the path rule can fail.
Json file(const std::string& path) {
  return {{"path", path}, {"size", 10}, {"sha256", digest}, {"url", "https://cdn.example/" + path}};
}

// Two files of 10 bytes each and no sizeBytes, which is where the total of 20 in the last test
// comes from. The order matters as well: index 0 is weights.bin and index 1 is config/a.json, and
// the cases below address the files by index. Optional keys such as id, tags and description are
// left out, so the plain manifest also covers their absence.
Json model(const std::string& slug) {
  return {{"slug", slug},
          {"name", "Tiny"},
          {"category", "text"},
          {"family", "tiny"},
          {"license", "mit"},
          {"install", "on_demand"},
          {"role", "writer"},
          {"recommended", true},
          {"deprecated", false},
          {"version", {{"version", "1.0"}, {"quantization", "q4"}, {"format", "gguf"}}},
          {"files", Json::array({file("weights.bin"), file("config/a.json")})}};
}

// Two valid models; each case below breaks one thing.
Json manifest() { return {{"schemaVersion", 1}, {"models", Json::array({model("first"), model("second")})}}; }

// Decoding happens outside the try block, so a manifest that fails to decode throws out of this
// function instead of passing for a validation result. An empty result means that validate()
// returned normally.
std::optional<ModelManifest::ValidationError> validationOf(const Json& json) {
  const ModelManifest decoded = ModelManifest::decode(json.dump());
  try {
    decoded.validate();
  } catch (const ModelManifest::ValidationError& error) {
    return error;
  }
  return std::nullopt;
}

// One row of the validation table: the change is applied to a fresh valid manifest, and an empty
// expected value means the changed manifest must still pass.
struct ValidationCase {
  const char* name;
  std::function<void(Json&)> change;
  std::optional<ModelManifest::ValidationError> expected;
};

// The path stays empty for slug and version errors, since those concern the model and not one of
// its files. Equality is checked on the whole error, so a stray path would fail the case.
ModelManifest::ValidationError error(Kind kind, std::string slug, std::string path = {}) {
  return {kind, std::move(slug), std::move(path)};
}

// The setters change the second model, and for files its second entry. Everything before that
// stays valid, so an error that names "second" also shows that the check goes past the first
// model.
void setSlug(Json& json, const std::string& slug) { json["models"][1]["slug"] = slug; }
void setPath(Json& json, const std::string& path) { json["models"][1]["files"][1]["path"] = path; }
void setFile(Json& json, const char* key, Json value) {
  json["models"][1]["files"][1][key] = std::move(value);
}
// The built version has no id, so this adds the key and leaves the version text "1.0" as it is. A
// refusal is then due to the id alone.
void setVersionId(Json& json, const std::string& id) { json["models"][1]["version"]["id"] = id; }

// Cases with two faults pin the order of the checks: the schema first, then model by model the
// slug, the version and the files. The others probe one rule from both sides, for example a slug
// of 128 bytes that passes and one of 129 that does not.
TEST(ModelManifestValidation, RefusesTheFirstBrokenRuleAndPassesItsEdges) {
  // The untouched path of the file that setFile changes. Size, digest and url errors must report
  // it, because those changes leave the path alone.
  const std::string p = "config/a.json";
  // Paths are compared without regard to case within a model: WEIGHTS.bin collides with
  // weights.bin, which matters on file systems that ignore case. The receipt's name is refused
  // only at the top of the folder; under sub/ it passes.
  const std::vector<ValidationCase> cases = {
      {"valid as built", [](Json&) {}, std::nullopt},
      {"schema 2 before any model",
       [](Json& j) {
         // Both the schema and the first slug are broken here ("X" is upper-case and too short).
         // The schema error must win, and it carries the number found, 2.
         j["schemaVersion"] = 2;
         j["models"][0]["slug"] = "X";
       },
       ModelManifest::ValidationError::schema(2)},
      {"no models", [](Json& j) { j["models"] = Json::array(); }, std::nullopt},
      {"model without files", [](Json& j) { j["models"][1]["files"] = Json::array(); }, std::nullopt},
      {"slug ab", [](Json& j) { setSlug(j, "ab"); }, std::nullopt},
      {"slug a1", [](Json& j) { setSlug(j, "a1"); }, std::nullopt},
      {"slug 0-x", [](Json& j) { setSlug(j, "0-x"); }, std::nullopt},
      {"slug a_b.c-d", [](Json& j) { setSlug(j, "a_b.c-d"); }, std::nullopt},
      {"slug of 128 bytes", [](Json& j) { setSlug(j, repeated("a", 128)); }, std::nullopt},
      {"slug of 129 bytes", [](Json& j) { setSlug(j, repeated("a", 129)); },
       error(Kind::invalidSlug, repeated("a", 129))},
      {"one-character slug", [](Json& j) { setSlug(j, "a"); }, error(Kind::invalidSlug, "a")},
      {"slug starting with -", [](Json& j) { setSlug(j, "-ab"); }, error(Kind::invalidSlug, "-ab")},
      {"slug starting with .", [](Json& j) { setSlug(j, ".ab"); }, error(Kind::invalidSlug, ".ab")},
      {"upper-case slug", [](Json& j) { setSlug(j, "aB"); }, error(Kind::invalidSlug, "aB")},
      {"slug with a blank", [](Json& j) { setSlug(j, "a b"); }, error(Kind::invalidSlug, "a b")},
      {"duplicate slug after the first model's files",
       [](Json& j) {
         // The second model repeats the slug "first" while the first model has a bad file size.
         // The file error is expected, so duplicates are found while walking the models and not in
         // a pass of their own beforehand.
         setSlug(j, "first");
         j["models"][0]["files"][0]["size"] = -1;
       },
       error(Kind::invalidFile, "first", "weights.bin")},
      {"duplicate slug", [](Json& j) { setSlug(j, "first"); }, error(Kind::duplicateSlug, "first")},
      {"empty version id beside a fine version", [](Json& j) { setVersionId(j, ""); },
       error(Kind::invalidVersion, "second")},
      {"version key with /", [](Json& j) { j["models"][1]["version"]["version"] = "1/2"; },
       error(Kind::invalidVersion, "second")},
      {"version id with /", [](Json& j) { setVersionId(j, "/"); }, error(Kind::invalidVersion, "second")},
      {"version id starting with .", [](Json& j) { setVersionId(j, ".x"); },
       error(Kind::invalidVersion, "second")},
      {"version id of 128 bytes", [](Json& j) { setVersionId(j, repeated("v", 128)); }, std::nullopt},
      {"version id of 129 bytes", [](Json& j) { setVersionId(j, repeated("v", 129)); },
       error(Kind::invalidVersion, "second")},
      {"version check before the files",
       [](Json& j) {
         // An empty id and an absolute path in the same model: the version error has to come out
         // first.
         setVersionId(j, "");
         setPath(j, "/abs");
       },
       error(Kind::invalidVersion, "second")},
      {"absolute path", [](Json& j) { setPath(j, "/etc/passwd"); },
       error(Kind::invalidPath, "second", "/etc/passwd")},
      {"two slashes", [](Json& j) { setPath(j, "a//b"); }, error(Kind::invalidPath, "second", "a//b")},
      {"trailing slash", [](Json& j) { setPath(j, "a/"); }, error(Kind::invalidPath, "second", "a/")},
      {"piece .", [](Json& j) { setPath(j, "a/./b"); }, error(Kind::invalidPath, "second", "a/./b")},
      {"piece ..", [](Json& j) { setPath(j, "a/../../b"); }, error(Kind::invalidPath, "second", "a/../../b")},
      {"backslash", [](Json& j) { setPath(j, "a\\b"); }, error(Kind::invalidPath, "second", "a\\b")},
      {"empty path", [](Json& j) { setPath(j, ""); }, error(Kind::invalidPath, "second", "")},
      {"path of 1025 bytes", [](Json& j) { setPath(j, repeated("p", 1025)); },
       error(Kind::invalidPath, "second", repeated("p", 1025))},
      {"path of 1024 bytes", [](Json& j) { setPath(j, repeated("p", 1024)); }, std::nullopt},
      {"the receipt's own name", [](Json& j) { setPath(j, ".virovadivirur-model.json"); },
       error(Kind::invalidPath, "second", ".virovadivirur-model.json")},
      {"the receipt's name in a subfolder", [](Json& j) { setPath(j, "sub/.virovadivirur-model.json"); },
       std::nullopt},
      {"paths equal but for case", [](Json& j) { setPath(j, "WEIGHTS.bin"); },
       error(Kind::duplicatePath, "second", "WEIGHTS.bin")},
      {"same path in two models",
       [](Json& j) {
         // The first model also has a weights.bin, so this shows that paths need to be unique only
         // within one model. The second model's own weights.bin is renamed too, or the case would
         // fail as a duplicate inside that model.
         j["models"][1]["files"][1]["path"] = "weights.bin";
         j["models"][1]["files"][0]["path"] = "other.bin";
       },
       std::nullopt},
      {"size -1", [](Json& j) { setFile(j, "size", -1); }, error(Kind::invalidFile, "second", p)},
      {"size 0", [](Json& j) { setFile(j, "size", 0); }, std::nullopt},
      {"upper-case hex digest", [](Json& j) { setFile(j, "sha256", repeated("0123456789ABCDEF", 4)); },
       error(Kind::invalidFile, "second", p)},
      {"63 digits", [](Json& j) { setFile(j, "sha256", digest.substr(1)); },
       error(Kind::invalidFile, "second", p)},
      {"scheme ftp", [](Json& j) { setFile(j, "url", "ftp://host/x"); },
       error(Kind::invalidFile, "second", p)},
      {"no scheme", [](Json& j) { setFile(j, "url", "host/x"); }, error(Kind::invalidFile, "second", p)},
      {"scheme HTTPS", [](Json& j) { setFile(j, "url", "HTTPS://host/x"); }, std::nullopt},
      {"scheme Http", [](Json& j) { setFile(j, "url", "Http://host/x"); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that one change cannot leak into the next.
    Json json = manifest();
    c.change(json);
    const auto got = validationOf(json);
    // This has to be an ASSERT: once both sides agree on having a value, the dereference of
    // c.expected below is valid. A mismatch ends the whole test, so later cases do not run.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << (got ? got->what() : "valid");
    if (got) {
      EXPECT_EQ(*got, *c.expected) << got->what() << " " << got->slug() << " " << got->path();
    }
  }
}

// Covers types and presence only; validate() is never called. A missing required key and a null
// one give different codes, keyNotFound and valueNotFound. A whole number written as 2.0 is a
// valid size, while 1.5 and 1e19 are not, the latter being above the int64 maximum of about
// 9.22e18.
TEST(ModelManifestDecoding, RefusesWrongTypesAndAcceptsNullOptionals) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::error_code expected;  // empty: decodes
  };
  // The return type must be spelled out: without it the lambda would return a copy, and the edits
  // would never reach the manifest. The cases capture this pointer by reference, so it has to
  // outlive them.
  Json& (*first)(Json&) = [](Json& j) -> Json& { return j["models"][0]; };
  const std::vector<Case> cases = {
      {"1.5 as size", [&](Json& j) { first(j)["files"][0]["size"] = 1.5; }, DecodingError::typeMismatch},
      {"2.0 as size", [&](Json& j) { first(j)["files"][0]["size"] = 2.0; }, {}},
      {"size as text", [&](Json& j) { first(j)["files"][0]["size"] = "10"; }, DecodingError::typeMismatch},
      {"size past int64", [&](Json& j) { first(j)["files"][0]["size"] = 1e19; }, DecodingError::typeMismatch},
      {"empty url", [&](Json& j) { first(j)["files"][0]["url"] = ""; }, DecodingError::dataCorrupted},
      {"url with a blank", [&](Json& j) { first(j)["files"][0]["url"] = "https://a b"; },
       DecodingError::dataCorrupted},
      {"url with a line break", [&](Json& j) { first(j)["files"][0]["url"] = "https://a\nb"; },
       DecodingError::dataCorrupted},
      {"missing slug", [&](Json& j) { first(j).erase("slug"); }, DecodingError::keyNotFound},
      {"missing files", [&](Json& j) { first(j).erase("files"); }, DecodingError::keyNotFound},
      {"missing quantization", [&](Json& j) { first(j)["version"].erase("quantization"); },
       DecodingError::keyNotFound},
      {"missing models", [](Json& j) { j.erase("models"); }, DecodingError::keyNotFound},
      {"null required", [&](Json& j) { first(j)["name"] = nullptr; }, DecodingError::valueNotFound},
      {"1 as boolean", [&](Json& j) { first(j)["recommended"] = 1; }, DecodingError::typeMismatch},
      {"null optionals",
       [&](Json& j) {
         // For an optional key, null must count the same as absence. The required name, set to
         // null in an earlier case, is refused instead.
         for (const char* key :
              {"id", "description", "tags", "sourceUrl", "variantGroup", "sizeBytes", "minVersion"})
           first(j)[key] = nullptr;
         for (const char* key : {"contextLength", "dimensions", "requiresMemoryMb", "id", "publishedAt"})
           first(j)["version"][key] = nullptr;
       },
       {}},
      {"unknown keys",
       [&](Json& j) {
         // Keys that the decoder does not know are ignored, inside a model and at the top level,
         // so a service can add fields without breaking this reader.
         first(j)["future"] = {{"x", 1}};
         j["extra"] = true;
       },
       {}},
      {"tags with a number",
       [&](Json& j) {
         // One element of the wrong type refuses the whole manifest; the good tag is not kept on
         // its own.
         first(j)["tags"] = Json::array({"a", 1});
       },
       DecodingError::typeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json json = manifest();
    c.change(json);
    EXPECT_EQ(thrownCode([&] { ModelManifest::decode(json.dump()); }), c.expected);
  }
  // Not JSON at all, cut short, or nested past what the reader follows: a decoding error, never more.
  const std::string deep = repeated("[", 129) + repeated("]", 129);
  // The deep text has 129 balanced brackets on each side, so it is well-formed JSON and not merely
  // cut short. "[]" is well-formed too, but its top level is no object.
  for (const std::string& bad :
       {std::string("{"), manifest().dump().substr(0, 40), deep, std::string("[]")}) {
    // Any non-zero code will do here; which one is left open. The message is cut to 20 characters
    // because the nested text has 258.
    EXPECT_TRUE(thrownCode([&] { ModelManifest::parse(bad); })) << bad.substr(0, 20);
  }
}

// The JSON key "id" is stored as modelId, while id() returns the slug. Mixing the two up would
// give "svc-7" where "first" is expected.
TEST(ModelManifestDecoding, KeepsIdAsModelIdAndRoundTripsThroughItsOwnEncoding) {
  Json json = manifest();
  json["models"][0]["id"] = "svc-7";
  json["models"][0]["tags"] = {"small", "fast"};
  json["models"][0]["version"]["contextLength"] = 4096;
  const ModelManifest parsed = ModelManifest::parse(json.dump());
  // An ASSERT, because the lines below index both models.
  ASSERT_EQ(parsed.models.size(), 2u);
  EXPECT_EQ(parsed.models[0].modelId, "svc-7");
  EXPECT_EQ(parsed.models[0].id(), "first");
  EXPECT_EQ(parsed.models[0].version.contextLength, 4096);
  EXPECT_EQ(parsed.models[1].tags, std::nullopt);
  EXPECT_EQ(ModelManifest::parse(parsed.encode()), parsed);
  // An optional that was not set is left out of the encoding, not written as null.
  EXPECT_EQ(Json::parse(parsed.encode())["models"][1].count("description"), 0u);
}

// Starts from a decoded model and then changes its fields directly, so these values are derived
// without validate() having run. The steps build on each other, and their order matters.
TEST(ModelManifestModel, DerivesTotalVersionKeyAndInstallTime) {
  // The model is copied out, since the decoded manifest is a temporary that is gone after this
  // statement.
  ModelManifest::Model m = ModelManifest::decode(manifest().dump()).models[0];
  EXPECT_EQ(m.totalBytes(), 20);
  m.files.clear();
  EXPECT_EQ(m.totalBytes(), 0);
  m.sizeBytes = 0;
  m.files = {{"a", 5, digest, "https://x"}};
  EXPECT_EQ(m.totalBytes(), 0);  // a given size wins, even 0
  // The size of 0 given above would win over any files, so it must be cleared before the sum can
  // be tested.
  m.sizeBytes.reset();
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  // The first two sizes add up to 4 more than the int64 maximum, so the sum must stop at the
  // maximum instead of overflowing. The third file checks that it also stays there when more is
  // added.
  m.files = {
      {"a", most - 1, digest, "https://x"}, {"b", 5, digest, "https://x"}, {"c", 1, digest, "https://x"}};
  EXPECT_EQ(m.totalBytes(), most);

  EXPECT_EQ(m.versionKey(), "1.0");
  // An id that is present wins over the version text even when it is empty. There is no fallback
  // to "1.0", in line with the validation case that refuses an empty id beside a fine version.
  m.version.id = "";
  EXPECT_EQ(m.versionKey(), "");
  m.version.id = "build-9";
  EXPECT_EQ(m.versionKey(), "build-9");

  // Only the exact lower-case text at_install counts; other spellings and the empty text mean no.
  for (const auto& [install, expected] : std::vector<std::pair<std::string, bool>>{
           {"at_install", true}, {"on_demand", false}, {"AT_INSTALL", false}, {"", false}}) {
    m.install = install;
    EXPECT_EQ(m.installsAtInstall(), expected) << install;
  }
}

}  // namespace
}  // namespace beaconry::model_manifest_tests
