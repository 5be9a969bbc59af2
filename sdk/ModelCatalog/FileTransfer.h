// FileTransfer: one attempt to fetch a model file into its staged copy, hashing and counting the body
// as it is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "ModelCatalog/ProgressCounter.h"
#include "ModelCatalog/Sha256Stream.h"
#include "ModelCatalog/TransferSettings.h"

namespace beaconry {

struct FileRequest {
  std::string url;
  std::string userAgent;
  // Sent as "X-Beaconry-Installation", and dropped once a redirection leaves the first host.
  std::optional<std::string> installationId;
  // Asked for with "Range: bytes=<offset>-" when above 0.
  std::int64_t offset = 0;
};

// "error"."code" of a refusal's JSON body; nothing when the body is not such JSON. Never throws.
std::optional<std::string> refusalCode(std::string_view body) noexcept;
// Whether a 206 answer's Content-Range continues the staged file at `offset`.
bool rangeContinues(std::string_view contentRange, std::int64_t offset);

// Made for one attempt and not reused. Runs entirely on the calling thread (one libcurl easy handle).
class FileTransfer {
 public:
  struct Outcome {
    enum class Kind { refused, failed, completed, oversize, storage };
    Kind kind = Kind::failed;
    // refused: the HTTP status.
    long status = 0;
    // refused: "error"."code" of a JSON error body, when it decodes.
    std::optional<std::string> code;
    // failed: the transport's code (a CURLcode), or connectionLost for a body cut short.
    std::int64_t networkCode = 0;
    // failed: the caller's stop ended it.
    bool stopped = false;
  };

  static constexpr std::size_t errorBodyLimit = 16'384;
  static constexpr int maximumRedirects = 10;
  // The code a body that ends before its declared length is reported with.
  static constexpr std::int64_t connectionLost = -1005;

  // `written` is the staged bytes the request's offset continues from; `hasher` covers them.
  FileTransfer(std::filesystem::path destination, std::int64_t expected, ProgressCounter& counter,
               Sha256Stream hasher, std::int64_t written);
  FileTransfer(const FileTransfer&) = delete;
  FileTransfer& operator=(const FileTransfer&) = delete;
  ~FileTransfer();

  // Never throws for anything the network or the disk does; the staged file is flushed and closed
  // when it returns.
  Outcome run(FileRequest request, const TransferSettings& settings, std::stop_token stop);

  const Sha256Stream& hasher() const noexcept { return hasher_; }
  std::int64_t written() const noexcept { return written_; }

 private:
  struct Hop;
  bool onResponse(Hop& hop, long status);
  std::size_t onData(Hop& hop, const char* data, std::size_t length);
  void closeHandle() noexcept;

  std::filesystem::path destination_;
  std::int64_t expected_;
  ProgressCounter& counter_;
  Sha256Stream hasher_;
  std::int64_t written_;
  int handle_ = -1;
  long status_ = 0;
  std::string errorBody_;
  // Set by a response or data event; wins over what the end of the transfer says.
  std::optional<Outcome::Kind> early_;
};

}  // namespace beaconry
