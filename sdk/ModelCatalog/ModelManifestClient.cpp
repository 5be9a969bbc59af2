// ModelManifestClient: one GET with the stored entity tag, the cache files replaced only by a manifest
// that validated.
#include "ModelCatalog/ModelManifestClient.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "Support/PrivateFile.h"
#include "Support/Text.h"

namespace beaconry {
namespace {

// A tag goes back out in a header line, so it must be text that cannot break that line.
bool isUsableTag(std::string_view tag) {
  if (tag.empty() || tag.size() > ModelManifestClient::maximumTagBytes || !isValidUtf8(tag)) return false;
  for (const char c : tag) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

ModelManifestClient::ModelManifestClient(ClientConfiguration configuration, std::filesystem::path cacheFile,
                                         std::filesystem::path etagFile,
                                         std::shared_ptr<FeedbackTransport> session, std::string userAgent,
                                         ManifestClientSettings settings)
    : configuration_(std::move(configuration)),
      cacheFile_(std::move(cacheFile)),
      etagFile_(std::move(etagFile)),
      session_(std::move(session)),
      userAgent_(std::move(userAgent)),
      settings_(settings) {}

std::optional<FetchedManifest> ModelManifestClient::fetch(std::stop_token stop) const noexcept {
  try {
    const std::optional<ModelManifest> cached = loadCache();
    try {
      return fetchOrThrow(std::move(stop), cached);
    } catch (...) {
      if (!cached) return std::nullopt;
      return FetchedManifest{*cached, ManifestSource::cache};
    }
  } catch (...) {
    // Only running out of memory gets here; nothing is answered rather than something half-made.
    return std::nullopt;
  }
}

std::optional<ModelManifest> ModelManifestClient::loadCache() const {
  return ModelManifest::readFile(cacheFile_);
}

std::optional<std::string> ModelManifestClient::loadTag() const {
  try {
    std::optional<std::string> tag = readFileUpTo(etagFile_, maximumTagBytes);
    if (!tag || !isUsableTag(*tag)) return std::nullopt;
    return tag;
  } catch (const std::system_error&) {
    // Without a tag the manifest is simply fetched in full.
    return std::nullopt;
  }
}

std::optional<FetchedManifest> ModelManifestClient::fetchOrThrow(
    std::stop_token stop, const std::optional<ModelManifest>& cached) const {
  HttpRequest request("GET", configuration_.url("api/v2/models"));
  request.timeout = settings_.timeout;
  request.maximumReplyBytes = ModelManifest::maximumBytes;
  request.setHeader("X-Beaconry-Key", configuration_.publicKey());
  request.setHeader("User-Agent", userAgent_);
  request.setHeader("Accept", "application/json");
  // A tag only vouches for the cache it was stored with; without a usable cache it would let a 304
  // confirm nothing.
  if (cached) {
    if (std::optional<std::string> tag = loadTag()) request.setHeader("If-None-Match", std::move(*tag));
  }

  const TransportResponse response = session_->send(request, std::move(stop));
  if (response.status == 304) {
    if (!cached) return std::nullopt;
    return FetchedManifest{*cached, ManifestSource::network};
  }
  if (response.status != 200) {
    if (!cached) return std::nullopt;
    return FetchedManifest{*cached, ManifestSource::cache};
  }

  ModelManifest manifest = ModelManifest::parse(response.body);
  // The old tag goes before the new body arrives: a tag left beside a body it never described would
  // let a later 304 confirm a manifest the service never tagged. If it cannot go, nothing changes.
  if (::unlink(etagFile_.c_str()) != 0 && !isMissingFileError(errno)) {
    throw std::system_error(errno, std::generic_category(), "remove " + etagFile_.string());
  }
  privateModelWrite(response.body, cacheFile_);
  const auto etag = response.headers.find("etag");
  if (etag != response.headers.end() && isUsableTag(etag->second)) privateModelWrite(etag->second, etagFile_);
  return FetchedManifest{std::move(manifest), ManifestSource::network};
}

}  // namespace beaconry
