// AttachmentSender: the intent, upload and finalize requests of one attachment.
#include "Feedback/AttachmentSender.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "Client/ClientFiles.h"
#include "Support/Encoding.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "Support/PrivateFile.h"

namespace beaconry {
namespace {

// Carries one attachment through its HTTP requests in a fixed order: a JSON announcement, a PUT of
// the bytes unless the reply says "ready", and a finalizing POST. The id in the first reply forms
// the path of the later requests. Each request goes through one local helper that sets the
// timeout, checks for a stop and insists on status 200. Every failure leaves as an exception, so a
// reference is returned only once finalizing has succeeded.
constexpr std::chrono::seconds requestTimeout{15};

}  // namespace

AttachmentReference AttachmentSender::send(const StoredAttachment& attachment, const Uuid& reportId,
                                           std::stop_token stop) const {
  const auto exchange = [&](HttpRequest request) {
    // Tested before each request, so a stop that arrives between two of them prevents the next
    // from being sent.
    if (stop.stop_requested()) raise(CancellationError::cancelled, "attachment upload stopped");
    request.timeout = requestTimeout;
    TransportResponse response;
    try {
      response = transport->send(request, stop);
    } catch (const std::system_error&) {
      // A stop can surface as a transport error; it is then reported as a cancellation. Without a
      // stop the original error goes on unchanged.
      if (stop.stop_requested()) raise(CancellationError::cancelled, "attachment upload stopped");
      throw;
    }
    if (response.status != 200) throw AttachmentFailure(response.status);
    return response;
  };

  Json intent = Json::object();
  intent["schemaVersion"] = 1;
  intent["clientId"] = attachment.clientId.text();
  intent["requestId"] = reportId.text();
  intent["proof"] = attachment.proof;
  intent["filename"] = attachment.filename;
  intent["mime"] = attachment.mime;
  intent["size"] = attachment.size;
  intent["sha256"] = attachment.sha256;
  HttpRequest announce("POST", configuration.url("api/v1/attachments"));
  announce.setHeader("Content-Type", "application/json");
  announce.setHeader("X-Beaconry-Key", configuration.publicKey());
  announce.body = dumpJson(intent);
  const TransportResponse announced = exchange(std::move(announce));

  const Json reply = parseJson(announced.body);
  const RecordReader reader(reply, "AttachmentIntent");
  const Uuid id = reader.uuid("id");
  const std::string state = reader.string("state");
  const std::string path = "api/v1/attachments/" + id.text();

  // In the "ready" state the local file is not touched, so it need not exist any more.
  if (state != "ready") {
    const std::filesystem::path file = directory / attachment.clientId.text();
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) raiseFileError(errno, "stat", file);
    // Comparing sizes first avoids reading and hashing a file that cannot match.
    if (static_cast<std::int64_t>(info.st_size) != attachment.size)
      raise(ClientError::damagedQueue, "attachment size");
    // One byte more than expected is enough to see that the file grew since.
    const auto bytes = readFileUpTo(file, static_cast<std::size_t>(attachment.size));
    // Catches content that changed while its size stayed the same, before any byte is uploaded.
    if (!bytes || hexEncode(sha256(*bytes)) != attachment.sha256)
      raise(ClientError::damagedQueue, "attachment digest");

    HttpRequest upload("PUT", configuration.url(path));
    upload.setHeader("Content-Type", attachment.mime);
    upload.setHeader("X-Beaconry-Key", configuration.publicKey());
    upload.setHeader("Authorization", "Bearer " + attachment.proof);
    upload.body = *bytes;
    exchange(std::move(upload));
  }

  // Sent in both cases, after an upload and for an attachment that was already "ready".
  HttpRequest finalize("POST", configuration.url(path + "/finalize"));
  finalize.setHeader("Content-Type", "application/json");
  finalize.setHeader("X-Beaconry-Key", configuration.publicKey());
  finalize.setHeader("Authorization", "Bearer " + attachment.proof);
  exchange(std::move(finalize));
  return {id, attachment.proof};
}

}  // namespace beaconry
