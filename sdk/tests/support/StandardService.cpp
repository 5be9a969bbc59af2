// StandardService: enrolment, binding and the signature check, written apart from the SDK's signer so
// that a fault there cannot hide itself.
#include "support/StandardService.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>

#include "Client/TelemetryClient.h"

namespace beaconry::test {
namespace {

using nlohmann::json;

// Plays the service's side of the protocol for tests: the constructor ties each route to a
// handler, which checks the request, updates maps guarded by mutex_ and answers in JSON. Batch,
// reset, deletion and export go through authenticate, which finds the installation by its bearer
// credential, verifies the signature and logs the outcome. Enrolment and binding do those steps
// themselves, because the key to check against arrives in the body. Attachments and feedback rest
// on a proof string instead of a signature. An attachment has to be announced, uploaded and
// finalized, in that order, before feedback may refer to it.
std::optional<std::string> base64Decode(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as decoded zero bytes, so the true length has to be worked out
  // from the "=" signs. "QQ==" gives n = 3, less 2, leaving the single byte "A".
  std::size_t length = static_cast<std::size_t>(n);
  if (text.ends_with("=="))
    length -= 2;
  else if (text.ends_with("="))
    length -= 1;
  out.resize(length);
  return out;
}

std::string bodyDigest(const std::string& body) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest);
  // For 32 digest bytes this is 4 * 11 + 1 = 45: 44 characters and the terminating NUL that
  // EVP_EncodeBlock also writes. The resize drops the NUL, and stripping the one "=" leaves 43.
  std::string b64(4 * ((sizeof digest + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, sizeof digest);
  b64.resize(static_cast<std::size_t>(n));
  while (!b64.empty() && b64.back() == '=') b64.pop_back();
  // The digest goes into the signed text as unpadded URL-safe base64, while keys and signatures
  // stay in the standard alphabet that base64Decode reads.
  std::ranges::replace(b64, '+', '-');
  std::ranges::replace(b64, '/', '_');
  return b64;
}

std::string lower(std::string text) {
  // The inner cast matters: std::tolower is undefined for negative values, which a plain char
  // above 127 may hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Gives two lower-case digits per byte, high half first, so 16 bytes make 32 characters and 0xA7
// becomes "a7".
std::string randomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes));
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // Read as unsigned so that the shift gives 0 to 15; a negative char would index outside the
  // digit table.
  for (const unsigned char c : raw) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A version 4 UUID in upper case.
std::string randomUuid() {
  const std::string hex = randomHex(16);
  // Digits 12 and 16 of the 32 are skipped and replaced by the fixed version "4" and variant "8",
  // which leaves 30 random digits in groups of 8, 4, 3, 3 and 12.
  return upper(hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-4" + hex.substr(13, 3) + "-8" +
               hex.substr(17, 3) + "-" + hex.substr(20, 12));
}

Reply failure(int status, const std::string& code) {
  return Reply::json(status, json{{"error", {{"code", code}}}}.dump());
}

std::optional<json> parsed(const std::string& body) {
  // The false turns parse exceptions off, so malformed text comes back as a discarded value.
  // Arrays and scalars are refused as well, since callers look up members by name.
  json value = json::parse(body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

}  // namespace

StandardService::StandardService(FakeService& service) {
  // Every handler captures `this`, so this object must still exist whenever a route is called.
  service.on("/api/v1/installations", [this](const RecordedRequest& r) { return enrol(r); });
  service.on("/api/v1/installations/bind", [this](const RecordedRequest& r) { return bind(r); });
  service.on("/api/v2/batch", [this](const RecordedRequest& r) { return batch(r); });
  service.on("/api/v1/installations/reset", [this](const RecordedRequest& r) { return reset(r); });
  service.on("/api/v1/installations/delete", [this](const RecordedRequest& r) { return remove(r); });
  service.on("/api/v1/installations/export", [this](const RecordedRequest& r) { return exportPage(r); });
  service.on("/api/v1/attachments", [this](const RecordedRequest& r) { return announceAttachment(r); });
  // Serves both the upload and the finalize request; attachment() tells them apart by the end of
  // the path.
  service.on("/api/v1/attachments/*", [this](const RecordedRequest& r) { return attachment(r); });
  service.on("/api/v1/feedback", [this](const RecordedRequest& r) { return feedback(r); });
  // Both feedback versions share one handler and one receipt map, so a request id sent to v1
  // counts as a duplicate on v2.
  service.on("/api/v2/feedback", [this](const RecordedRequest& r) { return feedback(r); });
}

bool StandardService::verify(const RecordedRequest& request, const std::string& installation,
                             const std::string& publicKey) {
  const auto timestamp = request.header("X-Beaconry-Timestamp");
  const auto signatureText = request.header("X-Beaconry-Signature");
  if (!timestamp || !signatureText) return false;
  // The signed text is six fields joined by newlines, with none at the end. The id is signed in
  // lower case although the maps hold it in upper case; path and timestamp are taken exactly as
  // received.
  const std::string text = "BEACONRY-SIG-1\n" + upper(request.method) + "\n" + request.path + "\n" +
                           lower(installation) + "\n" + *timestamp + "\n" + bodyDigest(request.body);
  const auto der = base64Decode(publicKey);
  const auto signature = base64Decode(*signatureText);
  if (!der || !signature) return false;
  // d2i_PUBKEY moves the pointer it is given past the bytes it read, so it gets a separate cursor.
  const auto* cursor = reinterpret_cast<const unsigned char*>(der->data());
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PUBKEY(nullptr, &cursor, long(der->size())),
                                                          EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
  // The result is 1 for a match, 0 for a mismatch and possibly negative for an error; comparing
  // with 1 keeps an error from counting as true.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                          signature->size(), reinterpret_cast<const unsigned char*>(text.data()),
                          text.size()) == 1;
}

// Takes mutex_ itself, and the mutex is not recursive, so a caller must not hold it already.
void StandardService::log(const RecordedRequest& request, std::string installation, bool valid) {
  const std::lock_guard lock(mutex_);
  checks_.push_back({request.path, std::move(installation), valid});
}

std::optional<std::string> StandardService::installationOfCredential(const RecordedRequest& request) const {
  const auto authorization = request.header("Authorization");
  if (!authorization || !authorization->starts_with("Bearer ")) return std::nullopt;
  const std::string credential = authorization->substr(7);
  const std::lock_guard lock(mutex_);
  // The map is keyed by id, so finding a credential means walking all entries. The id is returned
  // as a copy and stays usable after the lock is released.
  for (const auto& [id, installation] : installations_)
    if (installation.credential == credential) return id;
  return std::nullopt;
}

std::optional<std::string> StandardService::authenticate(const RecordedRequest& request) {
  const auto id = installationOfCredential(request);
  std::string key;
  if (id) {
    const std::lock_guard lock(mutex_);
    // The key is copied out so that the signature check runs without the lock, which log() then
    // needs to take.
    key = installations_.at(*id).publicKey;
  }
  const bool valid = id && verify(request, *id, key);
  log(request, id.value_or(""), valid);
  if (!valid) return std::nullopt;
  return id;
}

// The request is verified with the very key it brings, which shows that the sender holds the
// matching private key. A malformed body gets 400 before any check is logged.
Reply StandardService::enrol(const RecordedRequest& request) {
  const auto body = parsed(request.body);
  if (!body || !body->contains("installationId") || !(*body)["installationId"].is_string() ||
      !body->contains("signingKey") || !(*body)["signingKey"].contains("publicKey"))
    return failure(400, "invalid_request");
  const std::string id = upper((*body)["installationId"].get<std::string>());
  const std::string key = (*body)["signingKey"]["publicKey"].get<std::string>();
  // No credential exists yet at this point, so a request that carries an Authorization header is
  // refused even if its signature verifies.
  const bool valid = verify(request, id, key) && !request.header("Authorization");
  log(request, id, valid);
  if (!valid) return failure(401, "invalid_signature");

  const std::string credential = std::string(TelemetryClient::credentialPrefix) + "_" + randomHex(16);
  {
    const std::lock_guard lock(mutex_);
    // Enrolling the same id again, in any letter case, replaces the whole entry, so the earlier
    // credential stops matching.
    installations_[id] = {key, credential, body->value("enrollmentSecret", "")};
  }
  return Reply::json(200,
                     json{{"installationId", id}, {"credential", credential}, {"deviceBound", true}}.dump());
}

// Swaps the key of an installation known by its credential, which stays the same. The signature
// must verify with the new key from the body, not the stored one, so authenticate cannot be used
// here. Unlike enrol, a malformed body is also logged as a failed check.
Reply StandardService::bind(const RecordedRequest& request) {
  const auto body = parsed(request.body);
  const auto id = installationOfCredential(request);
  if (!body || !body->contains("signingKey") || !(*body)["signingKey"].contains("publicKey")) {
    log(request, id.value_or(""), false);
    return failure(400, "invalid_request");
  }
  if (!id) {
    log(request, "", false);
    return failure(401, "invalid_credential");
  }
  const std::string key = (*body)["signingKey"]["publicKey"].get<std::string>();
  const bool valid = verify(request, *id, key);
  log(request, *id, valid);
  if (!valid) return failure(401, "invalid_signature");
  const std::lock_guard lock(mutex_);
  installations_[*id].publicKey = key;
  return Reply::json(200, "{}");
}

// Every event accepted, each named by its index and uuid.
Reply StandardService::batch(const RecordedRequest& request) {
  const auto installation = authenticate(request);
  if (!installation) return failure(401, "invalid_signature");
  const auto body = parsed(request.body);
  if (!body || !body->contains("events") || !(*body)["events"].is_array())
    return failure(400, "invalid_request");
  json results = json::array();
  std::int64_t index = 0;
  // After the loop index equals the number of events: three events are answered as 0, 1 and 2, and
  // 3 is added to the installation's total.
  for (const auto& event : (*body)["events"])
    results.push_back({{"index", index++}, {"status", "accepted"}, {"uuid", event.value("uuid", "")}});
  {
    const std::lock_guard lock(mutex_);
    batches_.push_back(request.body);
    events_[*installation] += index;
  }
  return Reply::json(200, json{{"results", results}}.dump());
}

// The installation is forgotten: its credential no longer works.
Reply StandardService::reset(const RecordedRequest& request) {
  const auto installation = authenticate(request);
  if (!installation) return failure(401, "invalid_credential");
  // Locked only now because authenticate takes the same mutex; locking earlier would deadlock.
  const std::lock_guard lock(mutex_);
  // The event count is kept, unlike in remove(), so enrolling again under the same id carries on
  // from the old total.
  installations_.erase(*installation);
  return Reply::json(200, "{}");
}

Reply StandardService::remove(const RecordedRequest& request) {
  const auto installation = authenticate(request);
  if (!installation) return failure(401, "invalid_credential");
  const std::lock_guard lock(mutex_);
  installations_.erase(*installation);
  events_.erase(*installation);
  return Reply::json(200, R"({"status":"deleted"})");
}

// Two pages: the count of events held, then an empty last page.
Reply StandardService::exportPage(const RecordedRequest& request) {
  const auto installation = authenticate(request);
  if (!installation) return failure(401, "invalid_credential");
  const auto body = parsed(request.body);
  if (!body) return failure(400, "invalid_request");
  // The presence of a cursor alone selects the last page; its value is not compared with "c1".
  if (body->contains("cursor")) return Reply::json(200, R"({"schemaVersion":1,"events":[]})");
  const std::lock_guard lock(mutex_);
  // An installation that has sent no batch gets a fresh entry here and reports 0.
  return Reply::json(
      200, json{{"schemaVersion", 1}, {"nextCursor", "c1"}, {"eventCount", events_[*installation]}}.dump());
}

// A new id in lower case (the client must upper-case it in its paths), or the id already holding
// finalized bytes for the same client id and proof, "ready".
Reply StandardService::announceAttachment(const RecordedRequest& request) {
  const auto body = parsed(request.body);
  if (!body || request.method != "POST") return failure(400, "invalid_request");
  // A missing size becomes -1, which no body length can equal, so such an attachment can be
  // announced but its upload ends in "content_mismatch".
  Attachment announced{upper(body->value("clientId", "")),
                       body->value("proof", ""),
                       body->value("mime", ""),
                       body->value("size", std::int64_t{-1}),
                       body->value("sha256", ""),
                       false,
                       false};
  const std::lock_guard lock(mutex_);
  for (const auto& [id, held] : attachments_) {
    // Only finalized attachments are reused; announcing a pending one again creates another id.
    if (held.finalized && held.clientId == announced.clientId && held.proof == announced.proof)
      return Reply::json(200, json{{"id", lower(id)}, {"state", "ready"}}.dump());
  }
  const std::string id = randomUuid();
  attachments_[id] = announced;
  return Reply::json(200, json{{"id", lower(id)}, {"state", "pending"}}.dump());
}

// PUT ".../<ID>" with the bytes, or POST ".../<ID>/finalize".
Reply StandardService::attachment(const RecordedRequest& request) {
  std::string rest = request.path.substr(std::string_view("/api/v1/attachments/").size());
  const bool finalize = rest.ends_with("/finalize");
  if (finalize) rest.resize(rest.size() - std::string_view("/finalize").size());
  const std::lock_guard lock(mutex_);
  // The id is looked up as it stands in the path, so a lower-case one gets 404.
  const auto found = attachments_.find(rest);
  if (found == attachments_.end()) return failure(404, "unknown_attachment");
  Attachment& held = found->second;
  // A missing header compares unequal to any string, so it is refused like a wrong proof.
  if (request.header("Authorization") != "Bearer " + held.proof) return failure(401, "invalid_proof");
  if (finalize) {
    // Finalizing needs a matching upload first; repeating it afterwards succeeds again.
    if (request.method != "POST" || !held.uploaded) return failure(409, "not_uploaded");
    held.finalized = true;
    return Reply::json(200, "");
  }
  if (request.method != "PUT" || request.header("Content-Type") != held.mime)
    return failure(400, "invalid_request");
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(request.body.data()), request.body.size(), digest);
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : digest) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  // The hex above is lower case, so the announced hash must be too. A mismatch leaves the state
  // untouched and the bytes can be sent again.
  if (static_cast<std::int64_t>(request.body.size()) != held.size || hex != held.sha256)
    return failure(400, "content_mismatch");
  held.uploaded = true;
  return Reply::json(200, "");
}

// A receipt; "duplicate" for a request id seen before. Every attachment reference must name a
// finalized attachment with its proof.
Reply StandardService::feedback(const RecordedRequest& request) {
  const auto body = parsed(request.body);
  if (!body || request.method != "POST" || !body->contains("requestId") || !(*body)["requestId"].is_string())
    return failure(400, "invalid_request");
  const std::lock_guard lock(mutex_);
  // References are checked before the receipt is recorded, so a refused report does not use up its
  // request id.
  for (const auto& reference : body->value("attachments", json::array())) {
    const auto found = attachments_.find(upper(reference.value("id", "")));
    if (found == attachments_.end() || !found->second.finalized ||
        found->second.proof != reference.value("proof", ""))
      return failure(400, "invalid_attachment");
  }
  const std::string requestId = upper((*body)["requestId"].get<std::string>());
  const bool duplicate = receipts_.contains(requestId);
  // Only the first sighting creates a receipt; a repeat is answered with the same receiptId.
  if (!duplicate) receipts_[requestId] = randomUuid();
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The remainder is the part within the second: 1700000000123 gives 123, printed as ".123".
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return Reply::json(200, json{{"receiptId", receipts_[requestId]},
                               {"receivedAt", text},
                               {"status", duplicate ? "duplicate" : "accepted"}}
                              .dump());
}

std::map<std::string, StandardService::Attachment> StandardService::attachments() const {
  // The getters return copies made under the lock, so a test can read them while handlers run.
  const std::lock_guard lock(mutex_);
  return attachments_;
}

std::vector<std::string> StandardService::batches() const {
  const std::lock_guard lock(mutex_);
  return batches_;
}

std::vector<StandardService::Check> StandardService::checks() const {
  const std::lock_guard lock(mutex_);
  return checks_;
}

bool StandardService::sawBadSignature() const {
  const std::lock_guard lock(mutex_);
  // A malformed bind request counts here too, although it was answered with 400.
  return std::ranges::any_of(checks_, [](const Check& c) { return !c.signatureValid; });
}

std::map<std::string, StandardService::Installation> StandardService::installations() const {
  const std::lock_guard lock(mutex_);
  return installations_;
}

}  // namespace beaconry::test
