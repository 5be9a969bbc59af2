// TelemetryClient: the signed request envelope of every call to the service, and its error answers.
#include <system_error>

#include "Client/ServiceReplies.h"
#include "Client/TelemetryClient.h"
#include "Client/Unlocked.h"
#include "Identity/RequestSigner.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"

namespace beaconry {

TransportResponse TelemetryClient::send(Lock& lock, std::string_view path, const Json& body,
                                        const InstallationIdentity* identity, std::stop_token stop) {
  HttpRequest request("POST", config_.url(path));
  request.timeout = TelemetryClient::requestTimeout;
  request.setHeader(sdkHeaderName, sdkHeaderValue());
  request.setHeader("Content-Type", "application/json");
  request.setHeader("X-Beaconry-Key", config_.publicKey());
  if (identity != nullptr && identity->credential)
    request.setHeader("Authorization", "Bearer " + *identity->credential);
  request.body = dumpJson(body);
  if (request.body.size() > maximumRequestBytes) raise(ClientError::invalidReport, "request body too large");
  if (identity != nullptr && identity->signingKey) {
    try {
      RequestSigner::sign(request, identity->id, *identity->signingKey, environment_.clock->now());
    } catch (const std::system_error& error) {
      // Which key failed how is no business of the caller: it can only try again later.
      raise(ClientError::storageUnavailable, std::string("signing: ") + error.what());
    }
  }
  try {
    return unlocked(lock, [&] { return transport_->send(request, stop); });
  } catch (const std::system_error&) {
    // A request cut short because the caller stopped is that caller's cancellation, not a fault of
    // the network that would raise the back-off.
    if (stop.stop_requested()) raise(CancellationError::cancelled, "stopped during a request");
    throw;
  }
}

std::optional<std::string> TelemetryClient::errorCode(const TransportResponse& response) {
  return failureCode(response.body);
}

}  // namespace beaconry
